#pragma once

#include <QListWidget>
#include <QObject>
#include <QPushButton>
#include <QScrollArea>
#include <QPointer>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include "chrome/LMSplitView.h"
#include "designer/BRBook.h"
#include "designview/BRDViewDelegate.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductOptionsView.h"
#include "layouts/LMCollageCreator.h"
#include "layouts/LMStylesDrawer.h"
#include "model/product/BRProduct.h"

class BRDPrintElement;
class Error;
class LMCollageCreator;
class LMProductEditorHost;
class LMProductPagesController;
class LMProductTypeWriter;
class LMStylesController;
class LMZarnpageManager;
class QAbstractButton;

// A second editor for designed products and photo books: a page list, a
// design view that follows the selected page, a column of option popups,
// the styles drawer above the design, collage mode and a text panel. It
// loads behind a loading screen on a worker thread, edits and saves books,
// and cannot order.
//
// Nothing in the main window opens it: the application controller's
// showEditorForProduct and showEditorForItem are its only entry points
// (tests and the screenshot harness use them). Main thread only, except
// loadProductInThread.
class LMProductEditor : public QObject,
                        public BRDViewDelegate,
                        public LMCollageCreatorDelegate,
                        public LMProductOptionsViewDelegate,
                        public LMSplitViewDelegate
{
    Q_OBJECT
    Q_PROPERTY(BRProductPtr selectedProduct READ selectedProduct NOTIFY selectedProductChanged)
    Q_PROPERTY(BRBookPtr currentBook READ currentBook NOTIFY currentBookChanged)
    Q_PROPERTY(QVariantList pages READ pages NOTIFY pagesChanged)
public:
    // The top pane's height while the drawer is open.
    static constexpr int StylesHeight = 141;
    static constexpr double CollageZoom = 2.0;
    static constexpr double NormalZoom = 1.0;
    static inline const QString PhotoBooksCategory = QStringLiteral("PhotoBooks");
    static inline const QString CalendarsCategory = QStringLiteral("Calendars");

    explicit LMProductEditor(QObject *parent = nullptr);
    ~LMProductEditor() override;

    void setHost(LMProductEditorHost *host) { m_host = host; } // not owned
    // Builds the views and binds them; once.
    void awakeFromNib();

    // ---- Activation and saving (LMProductEditor.cpp)
    void activateForProduct(const BRProductPtr &product);
    bool activateForSavedProductAtPath(const QString &path);
    // No path: the book in place; else a package at path. NO without a book.
    bool saveProductAtPath(const QString &path, Error *error);
    void deactivate();
    void backToList();
    void addToCart();
    void toggleBookCutAreas(QAbstractButton *sender);
    void showPreview();
    void openStylesDrawer() {}
    bool saveProduct();
    bool isLoading() const { return m_loadsRunning > 0; }

    BRProductPtr selectedProduct() const override;
    BRBookPtr currentBook() const { return m_currentBook; }
    QVariantList pages() const { return m_pages; }

    // ---- Pages (LMProductEditorPages.cpp)
    // Calendars: the print definitions; a product whose design is a page: root alone; else its pages.
    static QVariantList loadPagesForProduct(const BRProductPtr &product, const BRDElementPtr &root);
    static QVariantList makeContainerForPageElements(const QList<BRDElementPtr> &elements);
    // The category name of the product or its nearest ancestor that has one.
    static QString categoryNameOf(const BRProductPtr &product);
    // Down "defchild" (the first child where it names none) to a leaf.
    static BRProductPtr defaultLeaf(const BRProductPtr &product);
    // The photo elements past the page shown (all pages when none is) that
    // pictures may flow into: each page's left side, then its right one,
    // until there are more than the pictures or, after a page, when the view
    // wants no new ones.
    static QList<BRDPhotoElementPtr> extraPhotoElements(const BRBook &book, const BRDElementPtr &shown, int pictureCount,
                                                        const std::function<bool()> &addsNew);

    // ---- Editing (LMProductEditorPages.cpp)
    bool optionsViewShouldChangeToProduct(LMProductOptionsView &view, const BRProductPtr &product) override;
    bool optionsViewShouldChangeToProduct(const BRProductPtr &product);
    void enableCollageModeForCurrentProduct(bool enable) override;
    bool enableCollageMode(bool enable);

    // ---- Design view delegate (LMProductEditorPages.cpp)
    bool answersSelectedProduct() const override { return true; }
    QString className() const override { return QStringLiteral("LMProductEditor"); }
    void doubleClickedElement(BRDView &view, const BRDElementPtr &element) override;
    void clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element) override;
    bool shouldManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode) override;
    bool receivedPasteboard(BRDView &view, const QMimeData *pasteboard) override;
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override;

    // ---- Top splitter (LMProductEditorViews.cpp)
    void setupSplitView();
    int splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex) override;
    void splitViewClickedDividerDouble(LMSplitView *splitView, bool doubleClick) override;
    void splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize) override;

    // ---- Views (LMProductEditorViews.cpp)
    QWidget *mainView() const { return m_mainView; }
    QWidget *rightView() const { return m_rightView; }
    QWidget *centerLoadingView() const { return m_centerLoadingView; }
    QWidget *rightLoadingView() const { return m_rightLoadingView; }
    LMProductDesignView *designView() const { return m_designView; }
    LMProductOptionsView *optionsView() const { return m_optionsView; }
    QListWidget *listView() const { return m_listView; }
    LMProductPagesController *pagesController() const { return m_pagesController; }
    LMSplitView *topSplitter() const { return m_topSplitter; }
    QWidget *topView() const { return m_topView; }
    LMStylesDrawer *stylesView() const { return m_stylesView; }
    LMStylesController *stylesController() const;
    LMZarnpageManager *zarnpageManager() const { return m_zarnpageManager; }
    LMProductTypeWriter *textPanelController() const { return m_textPanelController; }
    LMCollageCreator *collageCreator() const { return m_collageCreator; }
    QPushButton *cutAreasButton() const { return m_cutAreasButton; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *saveButton() const { return m_saveButton; }
    QPushButton *previewButton() const { return m_previewButton; }
    QPushButton *cartButton() const { return m_cartButton; }

    void cleanGUI();
    void initEditGUI();
    void initLoadGUI();

signals:
    void selectedProductChanged();
    void currentBookChanged();
    void pagesChanged();
    // The editing views are shown for a freshly loaded product.
    void productLoaded();

private:
    struct LoadResult;
    // LMProductEditor.cpp
    void beginLoadingProduct(const BRProductPtr &product);
    // Runs on the worker: reads the catalogue and the book, builds the pages; touches no view.
    static std::shared_ptr<LoadResult> loadProductInThread(const BRProductPtr &product, LMCollageCreator *collage);
    static BRBookPtr loadPhotobookForProduct(const BRProductPtr &product);
    void didLoadProduct(const std::shared_ptr<LoadResult> &result);
    void joinFinishedThreads(bool all);
    void setPages(const QVariantList &pages);
    void setSelectedProduct(const BRProductPtr &product);
    void setCurrentBook(const BRBookPtr &book);
    // LMProductEditorViews.cpp
    void buildViews();
    void bindViews();
    void reloadPageList();
    // LMProductEditorPages.cpp
    QVariantList pagesCarriedOver(const BRProductPtr &product) const;
    bool bookSwitchMayDropFilledPages(const BRProductPtr &product) const;

    LMProductEditorHost *m_host = nullptr;
    bool m_awake = false;
    // Outlets.
    QPointer<QWidget> m_mainView, m_rightView, m_topView, m_bottomView, m_editView;
    QPointer<LMSplitView> m_topSplitter;
    QPointer<LMProductDesignView> m_designView;
    QPointer<QScrollArea> m_designScrollArea;
    QPointer<QListWidget> m_listView;
    QPointer<LMProductOptionsView> m_optionsView;
    QPointer<LMStylesDrawer> m_stylesView;
    QPointer<QPushButton> m_cutAreasButton, m_backButton, m_saveButton, m_previewButton, m_cartButton;
    LMProductPagesController *m_pagesController = nullptr;
    LMZarnpageManager *m_zarnpageManager = nullptr;
    LMProductTypeWriter *m_textPanelController = nullptr;
    LMCollageCreator *m_collageCreator = nullptr;
    // The loading screen.
    QPointer<QWidget> m_centerLoadingView, m_rightLoadingView;
    // State.
    BRProductPtr m_selectedProduct;
    BRBookPtr m_currentBook;
    QVariantList m_pages;
    // Each activation counts up; a load's result is shown only while it is the newest.
    // The thumbnail renderer draws over this editor's design view: gone with it.
    bool m_registeredTransformer = false;
    bool m_collageModeApplied = false;
    bool m_applyingCollageMode = false;
    int m_loadGeneration = 0;
    int m_loadsRunning = 0;
    bool m_joiningThreads = false;
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> m_workers;
};
