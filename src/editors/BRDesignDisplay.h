#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <atomic>
#include <memory>
#include <thread>

#include "editors/BRBookEditorSelectionView.h"
#include "editors/BRBookElementsView.h"
#include "editors/BRLayoutsViewDelegate.h"
#include "editors/BookSidePanel.h"
#include "layouts/LMLayoutApplier.h"

class BRBookEditorSelectionView;
class BRDBookView;
class BRDElement;
class BRDPrintElement;
class BREffectGroup;
class BREffectsView;
class BRLayoutSelectorTabButton;
class BRLayoutsView;
class BRProduct;
class BookDisplay;
class LMResourceManager;
class LayoutThumbnails;
class LazyArray;
class QAction;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;

// The book editor's side panel above the spread editor: strips of page
// layouts, cover layouts, backgrounds and decoration effects and the matrix
// of new elements, each applied by double click, Return, a context menu or
// a drag onto a page. It follows the spread editor's selection and places
// the photo zoom panel under a selected picture frame. Applying to the book
// and the effect worker live in BRDesignDisplayApplying.cpp. Main thread,
// except loadLayoutsForBook and decodeStripPictures (the load's threads)
// and the effect worker.
class BRDesignDisplay : public QObject,
                        public BookSidePanel,
                        public BRLayoutsViewDelegate,
                        public BRBookElementsViewDelegate,
                        private LMLayoutApplierViews
{
    Q_OBJECT
public:
    // Tab identifiers.
    static inline const QString LayoutsTab = QStringLiteral("layouts");
    static inline const QString CoverLayoutsTab = QStringLiteral("coverLayouts");
    static inline const QString BackgroundsTab = QStringLiteral("backgrounds");
    static inline const QString EffectsTab = QStringLiteral("effects");
    static inline const QString AdditionalElementsTab = QStringLiteral("additionalElements");
    // Kinds of layoutsViewApplySelectionOf.
    static inline const QString LayoutsKind = QStringLiteral("layouts");
    static inline const QString BackgroundsKind = QStringLiteral("backgrounds");
    static inline const QString WhiteBackgroundPath = QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp");
    static inline const QString PhotobooksFilter = QStringLiteral("Photobooks");
    // Layout thumbnails are rendered as high as the strips show them: each is
    // the cell's own picture, with no larger picture made and scaled down.
    static constexpr qreal ThumbnailRenderHeight = BRBookEditorSelectionView::DefaultImageHeight;

    // Builds its views into the editor's side panel pane. Not owning the editor.
    explicit BRDesignDisplay(BookDisplay &display, QObject *parent = nullptr);
    ~BRDesignDisplay() override;

    // ---- BookSidePanel
    void loadLayoutsForBook(const std::shared_ptr<BRBook> &book) override; // loading thread or main thread
    void decodeStripPictures(const std::shared_ptr<DecoInventoryController> &effects) override; // any thread
    void loadDecoEffectsFromController(const std::shared_ptr<DecoInventoryController> &controller) override;
    void loadBackgroundsFromController(const std::shared_ptr<BackgroundInventoryController> &controller) override;
    void selectBackgroundsTab() override;
    void selectEffectsTab() override;
    void bookViewChangedBounds() override;
    void updateView() override;
    void adjustForSelectedElement(const std::shared_ptr<BRDElement> &element, bool whileDragging) override;
    void layoutsViewApplySelectionOf(const QString &kind, int index, int mode) override;
    void editorWillClose() override;

    // ---- Set-up and thumbnails
    // The layouts' thumbnails, ThumbnailRenderHeight high and as wide as the
    // book's cover page in proportion, the first PreparedThumbnailCount drawn
    // now (on the loading thread), the others when the strip first shows them.
    static constexpr int PreparedThumbnailCount = 32;
    static std::shared_ptr<LayoutThumbnails> layoutThumbnails(LazyArray *layouts,
                                                              const std::shared_ptr<BRProduct> &product,
                                                              const BRBook &book);
    void updateLayoutsView(BRLayoutsView *strip, const std::shared_ptr<LayoutThumbnails> &thumbnails);
    void selectLayoutsTab() override;
    void selectNewElementsTab() override;
    // Cells of the backgrounds strip, or of the layout strip the shown page uses.
    int numberOfItemsInStrip(const QString &kind) const override;
    QString selectedTabIdentifier() const;
    QVariantList additionalElements() const { return m_additionalElements; }
    QStringList backgrounds() const { return m_backgrounds; }
    // The backgrounds strip's cell of a stored background path; -1 when it is not shown.
    int backgroundCellForPath(const QString &path) const;
    std::shared_ptr<LMResourceManager> resourceManager() const { return m_resourceManager; }

    // ---- Strip and matrix delegates
    QMenu *layoutsViewWillDisplayContextMenu(BRBookEditorSelectionView *strip) override;
    void layoutsViewChangedSelectionWithDoubleClick(BRBookEditorSelectionView *strip) override;
    void bookElementsViewDoubleClicked(const QVariantMap &data) override;
    // Enables a context menu item for the selection.
    bool validateMenuItem(QAction *item) const;

    // ---- The ten context menu actions
    void setLayoutToSelectedPage() { applyLayoutsMenu(LayoutsKind, LMLayoutApplier::SelectedPage); }
    void setLayoutToAllPages() { applyLayoutsMenu(LayoutsKind, LMLayoutApplier::AllPages); }
    void setLayoutToPagesFromSelected() { applyLayoutsMenu(LayoutsKind, LMLayoutApplier::FollowingPages); }
    void setBackgroundToSelectedPage() { applyLayoutsMenu(BackgroundsKind, LMLayoutApplier::SelectedPage); }
    void setBackgroundToAllPages() { applyLayoutsMenu(BackgroundsKind, LMLayoutApplier::AllPages); }
    void setBackgroundToPagesFromSelected() { applyLayoutsMenu(BackgroundsKind, LMLayoutApplier::FollowingPages); }
    void setEffectToSelectedImage() { applyEffectsMenu(4); }
    void setEffectToEveryImageOnSelectedPage() { applyEffectsMenu(0); }
    void setEffectToImageAndFollowing() { applyEffectsMenu(1); }
    void setEffectToEveryImage() { applyEffectsMenu(3); }

    // ---- Applying (BRDesignDisplayApplying.cpp)
    void BR_layoutsViewApplySelectionOf(const QString &kind, int index,
                                        const QList<std::shared_ptr<BRDPrintElement>> &printDefs);
    static bool BR_isPrintDefFixed(const BRDElement &printDef);
    bool BR_applyLayout(const std::shared_ptr<BRDPrintElement> &layout,
                        const std::shared_ptr<BRDPrintElement> &printDef);
    bool BR_applyDoubleSidedLayout(const std::shared_ptr<BRDPrintElement> &layout,
                                   const std::shared_ptr<BRDPrintElement> &printDef);
    bool BR_applySingleLayout(const std::shared_ptr<BRDPrintElement> &layout,
                              const std::shared_ptr<BRDPrintElement> &printDef);

    // ---- Effects (BRDesignDisplayApplying.cpp). One run at a time.
    void effectsViewApplySelectionForIndex(int index, int mode);
    void cancelEffectsThread();
    bool isApplyingEffects() const { return m_applyingEffectsThreadIsRunning.load(); }
    void willApplyEffectsToNumberOfImages(int count);
    void BR_updateBookViewForEffectApplication();
    void updateEffectProgressWithPercentage(double fraction);
    void finishedApplyingEffects();
    // 0.0 to 1.0.
    double effectProgress() const;
    // How long one turn of the main thread may apply frames for before it
    // hands back (at least one frame a turn; 0 gives one frame a turn). Long
    // enough that quick frames do not each pay for a hand-off and a turn of
    // the event loop; short enough that two turns and a page list redraw in a
    // row still leave the progress and Cancel live.
    static constexpr int DefaultEffectTurnMilliseconds = 5;
    static void setEffectTurnMilliseconds(int milliseconds);

    // ---- Views, for the editor's layout and for tests
    QWidget *panelView() const { return m_panel; }
    BRLayoutsView *layoutsView() const { return mLayoutsView; }
    BRLayoutsView *coverLayoutsView() const { return mCoverLayoutsView; }
    BRLayoutsView *backgroundsView() const { return mBackgroundsView; }
    BREffectsView *effectsView() const { return mEffectsView; }
    BRBookElementsView *additionalElementsMatrix() const { return mAdditionalElementsMatrix; }
    BRLayoutSelectorTabButton *layoutsButton() const { return mLayoutsButton; }
    BRLayoutSelectorTabButton *backgroundsButton() const { return mBackgroundsButton; }
    BRLayoutSelectorTabButton *effectsButton() const { return mEffectsButton; }
    BRLayoutSelectorTabButton *newElementsButton() const { return mNewElementsButton; }
    QMenu *layoutsContextMenu() const { return m_layoutsContextMenu; }
    QMenu *backgroundsContextMenu() const { return m_backgroundsContextMenu; }
    QMenu *effectsContextMenu() const { return m_effectsContextMenu; }
    QProgressBar *threadProgress() const { return mThreadProgress; }
    QPushButton *cancelEffectsButton() const { return m_cancelButton; }

protected:
    // Strips follow their scroll area's size.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // An effect run ended, cancelled or not (main thread).
    void effectsFinished();

private:
    // Set-up (BRDesignDisplay.cpp)
    void BR_fillAdditionalElementsArray();
    void buildViews();
    void awakeFromNib();
    void BR_createContextMenusForBookEditorView();
    QMenu *createMenu(const QList<std::pair<const char *, void (BRDesignDisplay::*)()>> &items);
    void showTab(const QString &identifier);
    void setButtonStates(BRLayoutSelectorTabButton *on);
    void updateButtonsForPage();
    void setEditingEnabled(bool enabled);
    void LM_moveZoomSlider(const std::shared_ptr<BRDElement> &element, bool whileDragging);
    void fillLayoutStrips(const std::shared_ptr<LMResourceManager> &manager,
                          const std::shared_ptr<LayoutThumbnails> &layouts,
                          const std::shared_ptr<LayoutThumbnails> &covers);
    void applyLayoutsMenu(const QString &kind, int mode);
    void applyEffectsMenu(int mode);
    BRDBookView *bookView() const;
    // Applying (BRDesignDisplayApplying.cpp)
    void applyInnerLayout(int index, const QList<std::shared_ptr<BRDPrintElement>> &printDefs);
    void applyCoverLayout(int index);
    void threadedApplyEffect(int count);
    // From position on, as many frames as fit into one turn; the position after them.
    int applyEffectsInOneTurn(int position);
    void applyEffectToFrame(int position);
    // LMLayoutApplierViews
    std::shared_ptr<BRDPrintElement> selectedPrintDef() const override;
    void clearElementSelection() override;
    void clearPrintDefSelection() override;
    void clearPageListSelection() override;
    void selectPrintDef(const std::shared_ptr<BRDElement> &printDef) override;
    void selectElementInDef(const std::shared_ptr<BRDElement> &printDef) override;
    void selectInPageList(const std::shared_ptr<BRDElement> &element) override;
    void redraw() override;

    BookDisplay &mBookDisplay;
    QPointer<QWidget> m_panel;
    QStackedWidget *mLayoutsTabView = nullptr;
    BRLayoutsView *mLayoutsView = nullptr;
    BRLayoutsView *mCoverLayoutsView = nullptr;
    BRLayoutsView *mBackgroundsView = nullptr;
    BREffectsView *mEffectsView = nullptr;
    BRBookElementsView *mAdditionalElementsMatrix = nullptr;
    BRLayoutSelectorTabButton *mLayoutsButton = nullptr;
    BRLayoutSelectorTabButton *mBackgroundsButton = nullptr;
    BRLayoutSelectorTabButton *mNewElementsButton = nullptr;
    BRLayoutSelectorTabButton *mEffectsButton = nullptr;
    QProgressBar *mThreadProgress = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPointer<QWidget> m_progressRow;
    std::shared_ptr<LMResourceManager> m_resourceManager;
    QStringList m_backgrounds;
    QVariantList m_additionalElements;
    QMenu *m_layoutsContextMenu = nullptr;
    QMenu *m_backgroundsContextMenu = nullptr;
    QMenu *m_effectsContextMenu = nullptr;
    // The selected side's page is fixed: the strips and tabs are off.
    bool m_editingDisabled = false;
    // The frame the zoom panel stands under.
    std::weak_ptr<BRDElement> m_zoomElement;

    // The effect run. Frames and group stay with the main thread, which
    // alone touches them; the worker only counts, checks the flag and hands over.
    std::atomic<bool> m_applyingEffectsThreadIsRunning{false};
    std::atomic<bool> m_effectWorkerDone{true};
    std::thread m_effectThread;
    std::unique_ptr<QObject> m_handoff;
    QList<std::shared_ptr<BRDElement>> m_effectFrames;
    std::shared_ptr<BREffectGroup> m_effectGroup;
    // When the spread and the page list were last redrawn during the run.
    QElapsedTimer m_effectRedrawClock;
};
