#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "designer/BRBook.h"
#include "editors/BRBookListView.h"
#include "editors/BRDBookViewDelegate.h"
#include "editors/BRProductOptionsView.h"
#include "editors/LMBookAutoSaveHost.h"
#include "editors/LMBookOrderHost.h"
#include "layouts/LMBookEditorHost.h"
#include "model/product/BRProduct.h"
#include "platform/Error.h"

class BRBackgroundView;
class BackgroundInventoryController;
class BookDisplayHost;
class BookDisplayWindow;
class BookSidePanel;
class DecoInventoryController;
class LMAutoFillController;
class LMBookAutoSave;
class LMBookOrderChecks;
class LMBookTextSheet;
class LMBookCartItem;
class LMQuilletChoosers;
class QuilletDesigner;
class QAction;
class QColor;
class QMenu;
class QTimer;
struct Notification;

// The photo book editor: opens a new book from a product's template package
// (optionally filled with pictures), a saved book or a cart item's book,
// builds it on a loading thread while the panes show "Loading...", and
// swaps the finished book, its layout designer and choosers in on the main
// thread. It drives the spread editor, the page list and the option
// popups, keeps the panes and the order and back buttons in place, and
// cleans up when the editor is left. Main thread only unless said.
class BookDisplay : public QObject,
                    public LMBookEditorHost,
                    public BRDBookViewDelegate,
                    public BRProductOptionsViewDelegate,
                    public LMSplitViewDelegate,
                    public LMTitleViewDelegate,
                    public LMBookAutoSaveHost,
                    public LMBookOrderHost
{
    Q_OBJECT
public:
    static inline const QString AutoSaveEnabledKey = QStringLiteral("BRPrefsAutoSaveEnabled");
    static inline const QString AutoSaveIntervalKey = QStringLiteral("BRPrefsAutoSaveInterval");
    static inline const QString DesignerViewUsesQuilletKey = QStringLiteral("BRPrefsDesignerViewUsesQuillet");
    static inline const QString ContainsEffectsKey = QStringLiteral("BRBundleContainsEffects");
    static inline const QString NoPricesKey = QStringLiteral("noPricesPhotobooks");
    static inline const QString ProblemsLoadingKey = QStringLiteral("problemsLoadingPhotobook");
    static inline const QString LoadingTitleKey = QStringLiteral("Loading...");
    static inline const QString LoadingPhotobookKey = QStringLiteral("Loading Photobook...");
    static inline const QString MissingPicturesTitleKey = QStringLiteral("Missing pictures");
    static inline const QString MissingPicturesMessageKey = QStringLiteral(
        "This photo book uses pictures that cannot be found. Their frames are marked until the pictures are back in their places.");
    static constexpr int SidePanelMaximumHeight = 141;

    explicit BookDisplay(QObject *parent = nullptr);
    ~BookDisplay() override;

    // ---- Set-up and accessors (BookDisplay.cpp)
    void setHost(BookDisplayHost *host) { m_host = host; } // not owned
    // Not owned; null restores the editor's own side panel.
    void setSidePanel(BookSidePanel *panel);
    BookSidePanel &sidePanel() const { return *m_sidePanel; }
    void awakeFromNib();
    BookDisplayWindow &views() const { return *m_window; }
    LMBookAutoSave &autoSave() const { return *m_autoSave; }
    LMBookOrderChecks &orderChecks() const { return *m_orderChecks; }
    QWidget *mainView() const;
    QWidget *rightView() const;
    BRDBookView *designView() const;
    BRBookListView *bookListView() const;
    bool isLoading() const { return m_loadThread.joinable(); }
    bool quilletAvailableFlag() const { return m_quilletAvailable; }
    bool returnsToCartView() const { return m_returnToCartView; }
    BRBookPtr bookToEdit() const { return m_bookToEdit; }
    std::shared_ptr<LMBookCartItem> editingCartItem() const { return m_editingCartItem; }
    QWidget *centerLoadingView() const { return m_centerLoadingView; }
    QWidget *rightLoadingView() const;
    LMAutoFillController &autoFillController();

    // ---- Entry points (BookDisplay.cpp)
    void activateForProduct(const BRProductPtr &product, const QVariantList &images = {});
    void loadBookAtPath(const QString &path);
    void showDetailViewForCartItem(const std::shared_ptr<LMBookCartItem> &item);
    void deactivate();
    // The title with name and price, or "Loading..." without a product.
    void BR_updateDetailViewForCurrentProduct();
    void setIndexOfPage(int index);

    // ---- Loading (BookDisplayLoading.cpp)
    void BR_showLoadingProgressView();
    // Tests hold the loading thread here (called on it before the book is read).
    static void setLoadGateForTests(std::function<void()> gate);

    // ---- Panes (BookDisplayPanes.cpp)
    bool splitViewCanCollapseSubview(LMSplitView *splitView, QWidget *subview) const;
    int splitViewConstrainMinCoordinate(LMSplitView *splitView, int proposedMinimum, int dividerIndex) override;
    int splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex) override;
    void splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize) override;
    void splitViewClickedDividerDouble(LMSplitView *splitView, bool doubleClick) override;
    // subview: the pane about to collapse or expand.
    void splitViewWillToggle(QWidget *subview);
    void splitViewDidResizeSubviews(LMSplitView *splitView);
    // Moves the order and back buttons into bar (the spread editor's or the page list's).
    void moveOrderButtonToView(QWidget *bar);

    // ---- Saving and leaving (BookDisplaySaving.cpp)
    // Both save on a saving thread behind a progress sheet and answer once it has ended.
    bool saveBookWithError(Error *error) override;
    bool saveBookAtPath(const QString &path, bool asPackage, Error *error);
    // The back button: back to the cart or the photo book list.
    void showListView();
    // The order button.
    void addToCart();
    // LMBookAutoSaveHost and LMBookOrderHost
    bool hasBook() const override { return m_book != nullptr; }
    bool isBusy() const override;
    void saveBook() override;
    QWidget *window() const override;
    bool savePhotoBookAs(Error *error) override;
    bool revertPhotoBookDesignerViewsToCategory(int category) override;
    void presentError(const Error &error) override;

    // ---- LMBookEditorHost
    std::shared_ptr<BRBook> book() const override { return m_book; }
    BRDView *bookView() const override;
    BRDElementPtr selectedPrintDef() const override;
    void selectPrintDef(const BRDElementPtr &printDefinition) override;
    int indexOfPage() const override { return m_showingIndex; }
    std::shared_ptr<BRProduct> currentProduct() const override { return m_currentProduct; }
    void setCurrentProduct(const BRProductPtr &product) { m_currentProduct = product; }
    void redisplaySpreadView() override;
    void redisplayPageList() override;
    void setOptionsProduct(const std::shared_ptr<BRBookProduct> &product) override;
    LMQuilletChoosers &choosers() override { return *m_choosers; }
    QuilletDesigner *quilletDesigner() const { return m_quilletDesigner.get(); }

    // ---- Commands (BookDisplayCommands.cpp)
    // Shows the spread at the current index in the spread editor and the page list, with its label.
    void BR_showCurrentBookPage();
    void showNextPage();
    void showPreviousPage();
    void showBookPreview();
    // The full-screen preview ended on a page; ignored without a book or while the editor is left.
    void previewDidEnd(const Notification &notification);
    void bookListViewSelectedPageAtIndex(int index, bool right);
    bool bookListViewMovePageAt(int source, int destination, bool doubleSided);
    // pagePosition: 1 left, 2 right, 4 double-sided.
    bool bookListViewMovePrintDefOfPage(int page, int pagePosition, int destination, bool rightSided);
    bool quilletAvailable() const { return m_quilletAvailable; }
    bool useQuillet() const;
    void setUseQuillet(bool use);
    QString zarnPageButtonTitle() const;
    void applyNextLayoutToSelectedPrintDef() override;
    void applyPreviousLayoutToSelectedPrintDef() override;
    void Zarn_applyLayoutToSelectedPrintDef(int step);
    void Zarn_showZarnpageGUI(bool show);
    bool isShowingZarnpageGUI() const;
    // Picture paths, image records or images, as the browser hands them on.
    void addImagesWithAttributesToBook(const QVariantList &images);
    bool hasVisibleCutAreas() const;
    // sender: the menu item to retitle, or null.
    void toggleBookCutAreas(QAction *sender = nullptr);
    void updateCutAreaInfoLabel();
    // 0 backgrounds, 1 effects, 2 layouts, 3 new elements; others only open the pane.
    void openStylesDrawerAtIndex(int index);
    void showStylesDrawer();
    void autoFill();
    void showBookInfo();
    // The title bar's information button and the menus.
    void showProductInfo(LMResizableTitleView *sender = nullptr) override;
    bool willShowProductInfo() const override { return true; }
    void changedBackgroundColor(const QColor &colour);
    void setKeyViewForAfterLast(QWidget *view);
    // Removes the effects entry (tag 1) where the edition has no effects.
    void menuNeedsUpdate(QMenu *menu);
    // action: the menu command's name; the spread commands need a spread to act on.
    bool validateMenuItem(const QString &action) const;
    void combineToDoublePage();
    void splitDoublePage();
    // The sheet a double click on a text opens; made on first use.
    LMBookTextSheet &textSheet();

    // ---- Design view delegate (BookDisplayDelegate.cpp)
    QString className() const override { return QStringLiteral("BookDisplay"); }
    bool answersCurrentProduct() const override { return true; }
    bool isBookDisplay() const override { return true; }
    bool shouldSelectElement(BRDView &view, const BRDElementPtr &element) override;
    void didSelectElement(BRDView &view, const BRDElementPtr &element, bool allowsManipulation,
                          bool whileDragging) override;
    void willManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode) override;
    bool shouldManipulateElement(BRDView &view, const BRDElementPtr &element, int knobCode) override;
    void didManipulateElement(BRDView &view, const BRDElementPtr &element) override;
    void doubleClickedElement(BRDView &view, const BRDElementPtr &element) override;
    void clickedIndicatorForElement(BRDView &view, const BRDElementPtr &element) override;
    bool shouldAddImages(BRDView &view, const QStringList &images, QPointF point, const BRDElementPtr &pastedTo,
                         std::optional<QList<BRDPhotoElementPtr>> &photoElements) override;
    bool receivedPasteboard(BRDView &view, const QMimeData *pasteboard) override;
    void didEnterPhotobookPageDuringQuillDrag(BRDView &view, const BRDElementPtr &page) override;
    void didLeavePhotobookPageDuringQuillDrag(BRDView &view, const BRDElementPtr &page) override;
    void didPerformQuillDragOnPage(BRDView &view, const BRDElementPtr &page) override;
    void bookViewChangedBounds(BRDBookView &view) override;
    void bookViewReceivedMouseUpEvent(BRDBookView &view) override;
    void removeBackground() override;
    BRDElementPtr selectedElement() const { return m_selectedElement; }

    // ---- Option popups delegate (BookDisplayCommands.cpp)
    bool answersOptionsViewShouldChangeToProduct() const override { return true; }
    // Always NO: the editor switches the book itself, after asking before pages with content go.
    bool optionsViewShouldChangeToProduct(BRProductOptionsView &view, const BRProductPtr &product) override;

signals:
    // A load ended on the main thread: the book is shown, or the editor was left.
    void bookLoaded(bool success);

private:
    struct LoadRequest
    {
        QString path;
        BRProductPtr product;
        QVariantList images;
    };
    struct LoadResult;
    class PageListDelegate;

    // BookDisplay.cpp
    void loadInventories();
    void updateOrderButtonForActivation();
    // BookDisplayLoading.cpp
    void LM_loadBookAtPath(const QString &path, const BRProductPtr &product, const QVariantList &images);
    void startLoad(const LoadRequest &request);
    std::shared_ptr<LoadResult> threadLoadBookAtPath(const LoadRequest &request);
    void threadFinished(const std::shared_ptr<LoadResult> &result);
    void applyLoadedBook(LoadResult &result);
    void removeLoadingViews();
    void reportMissingPictures(const QStringList &paths);
    // Counts each picture the book holds as used by its product.
    void countPicturesOfBook();
    // A new book's pictures go into its empty frames in page order.
    void fillEmptyFramesWithPictures(const QVariantList &pictures);
    void joinLoadThread();
    // BookDisplayCommands.cpp
    void observeEditorNotifications();
    void switchToProduct(const BRProductPtr &product);
    // BookDisplayPanes.cpp
    void observeSplitViews();
    void followEnclosingSplitViews();

    BookDisplayHost *m_host = nullptr;
    std::unique_ptr<BookDisplayWindow> m_window;
    std::unique_ptr<BookSidePanel> m_ownSidePanel;
    BookSidePanel *m_sidePanel = nullptr;
    std::unique_ptr<PageListDelegate> m_pageListDelegate;
    LMAutoFillController *m_autoFillController = nullptr;
    LMBookAutoSave *m_autoSave = nullptr;
    LMBookOrderChecks *m_orderChecks = nullptr;

    BRBookPtr m_book;
    int m_showingIndex = 0;
    BRProductPtr m_currentProduct;
    BRBookPtr m_bookToEdit;
    // The opened package whose preview is missing or outdated: written once
    // its first spread is drawn.
    QString m_outdatedPreviewPackage;
    std::shared_ptr<LMBookCartItem> m_editingCartItem;
    bool m_returnToCartView = false;
    QPointer<QWidget> m_centerLoadingView;
    QPointer<BRBackgroundView> m_rightLoadingView;
    std::unique_ptr<QuilletDesigner> m_quilletDesigner;
    std::unique_ptr<LMQuilletChoosers> m_choosers;
    std::shared_ptr<DecoInventoryController> m_decoInventoryController;
    std::shared_ptr<BackgroundInventoryController> m_backgroundInventoryController;
    bool m_quilletAvailable = true;
    bool m_awake = false;
    bool m_deactivating = false;
    // Kept for the editor's life: the fonts chosen for missing ones stay with it.
    QPointer<LMBookTextSheet> m_textSheet;
    BRDElementPtr m_selectedElement;

    std::thread m_loadThread;
    // Set by the loading thread as its last act; the main thread never waits
    // for a thread that may still wait for it (the book's questions to the user).
    std::shared_ptr<std::atomic<bool>> m_loadThreadDone;
    // Leaving the editor makes a finish still queued from an earlier load stale.
    int m_loadGeneration = 0;
    std::optional<LoadRequest> m_pendingLoad;
    QList<int> m_observers;
    QList<QPointer<LMSplitView>> m_followedSplitViews;
    // The side panel's height while open, kept through layouts that squeeze it.
    int m_sidePanelHeight = SidePanelMaximumHeight;
};
