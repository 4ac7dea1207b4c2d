#pragma once

#include "layouts/LMImageList.h"
#include "layouts/LMLayoutApplier.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <memory>

class BRBook;
class BRProduct;
class LMButtonsController;
class LMStylesDesignView;
class QMenu;

// The product editor's styles drawer: a tab per list (layouts, backgrounds,
// decorations, new elements) over one strip of thumbnails, filled from the
// editor's product, book and selected page, whose double click applies the
// cell to the design in the editor's view. It holds styles while there is a
// product and either a book or collage mode. Main thread only.
class LMStylesController : public QObject, public LMImageListDelegate, private LMLayoutApplierViews
{
    Q_OBJECT
    Q_PROPERTY(QVariant design READ design NOTIFY designChanged)
    Q_PROPERTY(std::shared_ptr<BRProduct> product READ product WRITE setProduct NOTIFY productChanged)
    Q_PROPERTY(std::shared_ptr<BRBook> book READ book WRITE setBook NOTIFY bookChanged)
    Q_PROPERTY(bool useCollageMode READ useCollageMode WRITE setUseCollageMode NOTIFY useCollageModeChanged)
    Q_PROPERTY(bool hasStyles READ hasStyles NOTIFY hasStylesChanged)
    Q_PROPERTY(QVariantList buttonList READ buttonList NOTIFY buttonListChanged)
    Q_PROPERTY(QList<QImage> imageList READ imageList NOTIFY imageListChanged)
public:
    static inline const QString EffectsList = QStringLiteral("effects");
    static inline const QString LayoutsList = QStringLiteral("layouts");
    static inline const QString BackgroundsList = QStringLiteral("backgrounds");
    static inline const QString ElementsList = QStringLiteral("elements");

    // The tab controller is the one the tab bar is bound to; the strip shows imageList.
    LMStylesController(LMButtonsController *buttonsController, LMImageList *strip, QObject *parent = nullptr);
    ~LMStylesController() override;

    // The first object of the editor's design selection (a page entry whose
    // "pageDef" is the page), nothing for an empty selection.
    QVariant design() const { return m_design; }
    void setDesign(const QVariantList &selection);
    std::shared_ptr<BRProduct> product() const { return m_product.lock(); }
    void setProduct(const std::shared_ptr<BRProduct> &product);
    std::shared_ptr<BRBook> book() const { return m_book.lock(); }
    void setBook(const std::shared_ptr<BRBook> &book);
    bool useCollageMode() const { return m_useCollageMode; }
    void setUseCollageMode(bool on);
    bool hasStyles() const;

    // The tab dictionaries for LMButtonsView; empty without book and collage mode.
    QVariantList buttonList() const;
    // The thumbnails of the chosen tab; empty without one.
    QList<QImage> imageList() const;
    // The cover layouts' thumbnails on a cover page, else the page layouts'.
    QList<QImage> layouts() const;
    QList<QImage> backgrounds() const { return m_backgroundImages; }
    QList<QImage> effects() const { return m_effectImages; }
    QList<QImage> newElements() const { return m_newElementImages; }
    // The stored background paths, index for index with backgrounds().
    QStringList backgroundPaths() const { return m_backgrounds; }
    QVariantList newElementRecords() const { return m_newElements; }
    QString listName() const { return m_listForName; }

    // Neither is owned; the list view is only redrawn after applying.
    void setDesignView(LMStylesDesignView *view) { m_designView = view; }
    void setListView(QWidget *view) { m_listView = view; }

    // Loads the lists when styles became possible, unloads them when product,
    // book and collage mode are all gone; announces the tabs and the strip.
    void refreshStyles();

    // Applies cell index of a list: mode 0 the selected side, 1 it and the
    // following ones, 2 every side but the cover's.
    void layoutsViewApplySelectionOf(const QString &listName, int index, int mode);

    void imageListChangedSelection(LMImageList *list, bool doubleClick) override;
    QMenu *imageListWillDisplayContextMenu(LMImageList *list) override;

    // How often the decoration thumbnails were made in this run (once at most).
    static int effectThumbnailBuildsForTests();
    // Tests switch editions: forget the decoration and background thumbnails of the run.
    static void resetForTests();

signals:
    void designChanged();
    void productChanged();
    void bookChanged();
    void useCollageModeChanged();
    void hasStylesChanged();
    void buttonListChanged();
    void imageListChanged();

private:
    void load();
    void unload();
    void loadLayouts();
    void loadBackgrounds();
    void loadEffects();
    void loadNewElements();
    void tabSelectionChanged();
    std::shared_ptr<class BRDPageElement> selectedPage() const;
    void applyLayout(int index, const QList<std::shared_ptr<BRDPrintElement>> &targets);
    void applyCoverLayout(int index);
    void applyEffect(int index);
    void applyNewElement(int index);
    QMenu *menuForList(const QString &listName);
    void redrawViews();

    // What the layout applier asks of the design view.
    std::shared_ptr<BRDPrintElement> selectedPrintDef() const override;
    void clearElementSelection() override;
    void clearPrintDefSelection() override;
    void selectPrintDef(const std::shared_ptr<BRDElement> &printDef) override;
    void selectElementInDef(const std::shared_ptr<BRDElement> &printDef) override;

    QPointer<LMButtonsController> m_buttonsController;
    QPointer<LMImageList> m_strip;
    LMStylesDesignView *m_designView = nullptr; // the editor's, not owned
    QPointer<QWidget> m_listView;
    std::weak_ptr<BRProduct> m_product; // bound, not kept alive here
    std::weak_ptr<BRBook> m_book;       // bound, not kept alive here
    QVariant m_design;
    bool m_useCollageMode = false;
    bool m_loaded = false;
    QString m_listForName;
    QStringList m_backgrounds;
    QVariantList m_newElements;
    QList<QImage> m_layoutImages, m_coverLayoutImages, m_backgroundImages, m_effectImages, m_newElementImages;
    QPointer<QMenu> m_contextMenu;
};
