#pragma once

#include "designer/BRDAlignmentGuides.h"
#include "designer/BRDElement.h"
#include "designer/BREffectGroup.h"
#include "designview/BRDDragContents.h"
#include "designview/BRDManipulator.h"
#include "designview/BRDViewDelegate.h"
#include "designview/BRDViewServices.h"
#include "images/LMInfo.h"
#include "renderer/BRRendererView.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BRDGuide;
class BRDPhotoElement;
class BRImage;
class BRProduct;
class BRRenderer;
class QAbstractSlider;
class QDrag;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QKeyEvent;
class QMouseEvent;
class QTimer;
struct Notification;

// The editing surface of every designed product and photo book page: shows
// one design tree through its own renderer, asks for bigger previews as
// photos grow on screen, and lets the user select, move, resize, rotate,
// pan and nudge elements, snapping to the neighbours' edges. The owner puts
// it into a QScrollArea (not widget-resizable); the scroll area's viewport is
// the visible document area. Reports to its delegate. Main thread only.
class BRDView : public QWidget, public BRRendererView, public BRDGuideView, public LMInfoDataSource
{
    Q_OBJECT

public:
    // Posted by the text sheet while it is open; the view refuses drags meanwhile.
    static inline const QString TextEditorOpenedNotification = QStringLiteral("LMTextEditorOpenedNotification");
    static inline const QString TextEditorClosedNotification = QStringLiteral("LMTextEditorClosedNotification");
    // Posted with the view as object after each edit and each finished load.
    static inline const QString PageNeedsDisplayNotification = QStringLiteral("LMPageNeedsDisplay");
    // The move mask of a new view: print definitions, frames, photos and labels.
    static constexpr int DefaultMoveMask = BRDElement::PrintType | BRDElement::PictureType | BRDElement::PhotoType
        | BRDElement::LabelType;
    // What the view takes from drags and the clipboard, in the order it looks for them.
    static QStringList acceptedPasteboardTypes();
    // The answers to the platform's drag questions.
    static constexpr int DragOperationNone = 0;
    static constexpr int DragOperationCopy = 1;
    static constexpr int DragOperationGeneric = 4;
    // States of a drag in automatic layout mode.
    enum QuilletDragState { QuilletIdle = 1, QuilletPreviewShown = 2, QuilletLayoutFailed = 3 };

    explicit BRDView(QWidget *parent = nullptr);
    ~BRDView() override;

    // ---- Delegate and parts
    BRDViewDelegate *delegate() const override { return m_delegate; }
    void setDelegate(BRDViewDelegate *delegate) { m_delegate = delegate; } // not owned
    // Alerts, the information panel and pictures come through these; the program's own until set. Not owned.
    BRDViewServices *services() const { return m_services; }
    void setServices(BRDViewServices *services) { m_services = services ? services : BRDViewServices::shared(); }
    BRRenderer *renderer() const { return m_renderer.get(); }
    BRDManipulator *manipulator() const override { return m_manipulator.get(); }
    BRDElementPtr rootElement() const override { return m_rootElement; }
    BRDElementPtr selectedElement() const { return m_selectedElement; }
    BRDAlignmentGuides *activeGuides() const { return m_activeGuides.get(); }

    // ---- Settings
    float zoom() const { return m_zoom; }
    bool fitsWidth() const { return m_fitsWidth; }
    QSizeF border() const override { return m_border; }
    void setBorder(QSizeF border) { m_border = border; }
    bool drawsManipulator() const override { return m_drawsManipulator; }
    void setDrawsManipulator(bool draws) { m_drawsManipulator = draws; }
    bool isKeyboardControlEnabled() const { return m_isKeyboardControlEnabled; }
    // Also whether the view takes the keyboard focus.
    void setKeyboardControlEnabled(bool enabled);
    // An invalid colour leaves the design's surroundings unpainted.
    virtual QColor backgroundColor() const { return m_backgroundColor; }
    virtual void setBackgroundColor(const QColor &colour) { m_backgroundColor = colour; }
    bool showsTooltips() const override { return m_showsTooltips; }
    // Off removes every tooltip; on redraws, which sets them again.
    void setShowsTooltips(bool shows);
    int moveMask() const override { return m_moveMask; }
    void setMoveMask(int mask) { m_moveMask = mask; }
    bool allowsElementExchange() const { return m_allowsElementExchange; }
    void setAllowsElementExchange(bool allows) { m_allowsElementExchange = allows; }
    bool allowsEmptySelection() const { return m_allowsEmptySelection; }
    void setAllowsEmptySelection(bool allows) { m_allowsEmptySelection = allows; }
    bool alternateKeyDown() const override { return m_alternateKeyDown; }
    void setAlternateKeyDown(bool down) { m_alternateKeyDown = down; }
    bool drawsAlignmentGuides() const { return m_drawAlignmentGuides; }
    bool usesAlignmentGuides() const { return m_useAlignmentGuides; }
    bool useQuillet() const override { return m_useQuillet; }
    void setUseQuillet(bool use);
    bool quilletShouldAddNew() const { return m_quilletShouldAddNew; }
    int quilletDragState() const { return m_quilletDragState; }
    bool isDragging() const { return m_isDragging; }
    QString currentDraggingType() const { return m_currentDraggingType; }
    void setCurrentDraggingType(const QString &type);
    bool isEditingText() const { return m_isEditingText; }
    virtual void startTextEditing();
    virtual void stopTextEditing();
    // "Product"; the book views answer their own words.
    virtual QString viewType() const { return QStringLiteral("Product"); }
    // The delegate's "selectedProduct", else its "currentProduct"; null without either.
    std::shared_ptr<BRProduct> currentProduct() const;

    // ---- Zoom and layout
    // The frame becomes the visible area times the factor; animated over 0.5 s.
    void setZoom(float zoom, bool animated = false);
    void setFitWidth(bool fits);
    void frameDidChange();
    void viewDidEndLiveResize();

    // ---- Root element: resets the selection, the frame and a running drag of the mouse.
    virtual void setRootElement(const BRDElementPtr &root);

    // ---- The photo zoom slider (not owned): a percentage above the photo's minimum width.
    void setZoomSlider(QAbstractSlider *slider);
    QAbstractSlider *zoomSlider() const;
    void syncZoomSlider();
    void zoomSliderChanged(QAbstractSlider *slider);

    // ---- Drawing
    virtual void drawRect(QPainter &painter, const QRectF &dirtyRect);
    // Marks for redrawing: the whole view, or a rectangle in view units.
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const QRectF &rect) override;
    // Only where the element was drawn, for a change that stays within it.
    void setNeedsDisplayForElement(BRDElement &element);
    // The same area drawn at once.
    void displayElement(BRDElement &element);
    // That area in pixels; empty where the element cannot be drawn.
    QRect drawnAreaOfElement(BRDElement &element) const;

    // ---- Alignment guides
    // The edition's guides, switched over while Alt is held.
    bool willDrawAlignmentGuides() const { return m_useAlignmentGuides != m_alternateKeyDown; }
    void configGuides();
    void setDrawsAlignmentGuides(bool draws);
    void guideChanged(const BRDGuide &guide);

    // ---- Bigger previews while working
    void checkForBiggerImageLoading(const std::shared_ptr<BRDPhotoElement> &photo);
    void checkRootElementForBiggerImageLoading();
    // A preview load ended (the notification's object and user info).
    virtual void newImageLoaded(const void *image, const QVariantMap &userInfo);
    // A picture's size was read: the frames showing it get their quality badges.
    virtual void imageDataLoaded(const void *image);
    void imageDidLoad() {}

    // ---- Selection, mouse and keyboard
    // NO when an empty selection is not allowed.
    virtual bool selectElement(const BRDElementPtr &element);
    virtual void mouseDown(QMouseEvent *event);
    void trackMouseForElement(const BRDElementPtr &element, QMouseEvent *event);
    virtual void mouseUp(QMouseEvent *event);
    // The Alt key went down or up.
    void flagsChanged(bool alternateDown);
    virtual void keyDown(QKeyEvent *event);
    bool performKeyEquivalent(QKeyEvent *event);
    void insertNewline();
    void insertText(const QString &text);
    void insertTab();
    void insertBacktab();
    void deleteBackward() { deleteSelection(); }
    void deleteForward() { deleteSelection(); }
    // Frames and labels in the tab walk's order.
    BRDElementList LM_sortedElementsOfRoot() const;
    bool selectNextManipulatableElement();
    bool selectPreviousManipulatableElement();
    bool isTracking() const { return m_tracking.has_value(); }

    // ---- Clipboard and element commands (BRDViewClipboard.cpp)
    void copy();
    void cut();
    void paste();
    // The delete command: asks before a filled element goes.
    virtual void deleteSelection();
    void clear();
    void BR_delete();
    void BR_removeElement(const BRDElementPtr &element);
    void rotate90Clockwise();
    void fitFrameAroundImage();
    // The picture through the use tracker with the view's product.
    void setImagePath(const QString &path, BRDPhotoElement &photo);
    void removeAllPreviewsOnRoot(const BRDElementPtr &element);
    void removeAllPreviewsOnPrintDef(const BRDElementPtr &printDefinition);
    virtual QStringList LM_acceptedPasteboardTypes() const { return acceptedPasteboardTypes(); }
    // The first accepted type the pasteboard has; empty for none.
    QString firstAcceptedType(const QMimeData *pasteboard) const;

    // ---- Pasted and dropped data, new elements, pictures (BRDViewCreation.cpp)
    // Renderer points are millimetres in the target's frame; view points are not used.
    bool BR_addDataFromPasteboard(const QMimeData *pasteboard, const BRDElementPtr &target, QPointF rendererPoint,
                                  QPointF realPoint);
    bool BR_createNewElementFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint, QPointF realPoint,
                                           bool animate);
    bool createNewElementFromData(const QVariant &data, QPointF rendererPoint, QPointF realPoint, bool animate);
    // Pictures: paths or picture dictionaries.
    bool addImages(const QVariantList &pictures, const BRDElementPtr &element);
    bool addImages(const QVariantList &pictures, const BRDElementPtr &element, QPointF rendererPoint,
                   QPointF realPoint, bool animate);
    QVariantList LM_limitPastedImages(const QVariantList &pictures);
    // The pictures of a file list or the picture type into the target, as a paste or drop brings them.
    // A paste's pictures are checked on a worker and come in when it is done.
    bool addPicturesFromPasteboard(const QMimeData *pasteboard, const QString &type, const BRDElementPtr &target,
                                   QPointF rendererPoint, QPointF realPoint);
    bool addCheckedPictures(QStringList paths, const QString &type, const BRDElementPtr &target, QPointF rendererPoint,
                            QPointF realPoint, bool dragged);
    // A path or picture item into the photo as a paste puts it there; the
    // automatic layout designers fill their frames alike (the product
    // editor's without counting the picture's use).
    void fillPhoto(const QVariant &picture, const BRDPhotoElementPtr &photo, bool countsUse = true);

    // ---- Drag and drop (BRDViewDragging.cpp); answers are the DragOperation numbers
    struct DraggingInfo
    {
        const QMimeData *pasteboard = nullptr;
        QPointF location; // in the view
    };
    // Qt's drag events come through these; a view with drop rules of its own overrides them.
    virtual int draggingEntered(const DraggingInfo &info);
    virtual int draggingUpdated(const DraggingInfo &info);
    virtual void draggingExited(const DraggingInfo &info);
    virtual bool prepareForDragOperation(const DraggingInfo &info);
    virtual bool performDragOperation(const DraggingInfo &info);
    virtual void concludeDragOperation(const DraggingInfo &info);
    bool wantsPeriodicDraggingUpdates() const { return false; }
    bool ignoreModifierKeysWhileDragging() const { return true; }
    int draggingUpdatedForNormalMode(const DraggingInfo &info);
    int draggingUpdatedForPrintDefMode(const DraggingInfo &info);
    int draggingUpdatedForEffectType(const DraggingInfo &info);
    int draggingUpdatedForContentExchange(const DraggingInfo &info);
    int draggingUpdatedForQuilletMode(const DraggingInfo &info);
    // The exchange drag of a frame's picture or a label's text; true when one ran.
    bool LM_mouseDragged(QMouseEvent *event, const BRDElementPtr &element);
    bool exchangeElementContentBetween(const BRDElementPtr &source, const BRDElementPtr &target, QPointF rendererPoint,
                                       QPointF realPoint);
    bool LM_exchangeElementContentFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint, QPointF realPoint);
    bool applyEffectGroup(const BREffectGroupPtr &group, const BRDElementPtr &element);
    bool LM_applyEffectFromPasteboard(const QMimeData *pasteboard, QPointF rendererPoint, QPointF realPoint);
    // Runs the exchange drag; QDrag::exec by default, tests replace it. Null restores the default.
    using DragRunner = std::function<void(QDrag &drag)>;
    static void setDragRunner(DragRunner runner);
    // The element of the exchange drag under way, or null.
    static BRDElementPtr exchangeElement();
    // The answer to the platform's last drag entry or move.
    int lastDragOperation() const { return m_lastDragOperation; }

    // ---- Photo information
    void showPhotoInfo();
    void toggleInformation();
    void showInfoForImage(BRImage *image);
    void selectionDidChange();
    LMInfo *infoObjectAtIndex(int index) override;
    std::vector<LMInfo *> allObjects() override;
    std::vector<LMInfo *> selectedObjects() override;

    // ---- What the renderer asks
    QRectF bounds() const override { return QRectF(rect()); }
    QVariant imageRequestSender() const override;
    int addToolTipRect(const QRectF &rect, const QString &text) override;
    // The tooltip at a view point; empty for none.
    QString toolTipAtPoint(QPointF point) const;

protected:
    // The element-exchange drag; true when a drag ran, which ends the tracking.
    virtual bool mouseDraggedForElement(QMouseEvent *event, const BRDElementPtr &element);

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // State the drag-and-drop layer keeps.
    bool m_isDragging = false;
    QString m_currentDraggingType;
    bool m_quilletShouldAddNew = true;
    bool m_drawsManipulatorBeforeDragging = true;
    BRDElementPtr m_originalElementOverMouse;
    int m_indexOfDraggedOverPrintDef = -1;
    bool m_useQuilletBeforeDragging = false;
    int m_quilletDragState = 1;
    int m_lastDragOperation = DragOperationNone;
    BRDDragContents m_dragContents;

private:
    // One drag of the mouse from press to release.
    struct Tracking
    {
        BRDElementPtr element;
        float scale = 0.0f;
        bool advanced = false;
        QRectF printDefRect;
        int knob = BRDManipulator::NoKnob;
        bool manipulating = false;
        bool inside = true;
        bool changed = false;
        QPointF previous;
    };
    // A preview request being waited for.
    struct PreviewWait;

    void observeNotifications();
    // The shown photos whose pool image is this one (known by identity, never read).
    QList<BRDPhotoElementPtr> photosShowingImage(const void *image) const;
    QSize visibleSize() const;
    QRect visibleRect() const;
    QSize fitWidthFrameSize() const;
    void trackStep(QMouseEvent *event);
    void endTracking(QMouseEvent *event);
    void postEndOfDrag(const Tracking &tracking);
    // The keys the view takes before any menu shortcut.
    bool wantsKey(const QKeyEvent *event) const;
    // The step comes back as the guides snapped it.
    void applyManipulationStep(QMouseEvent *event, QPointF &step, QRectF &redraw);
    void alternateKeyChangedWhileTracking(bool alternateDown);
    QRectF refreshedDrawingRect(BRDElement &element) const;
    bool isOverSelection(QPointF point) const;
    void checkForLoadedImagePath(const std::shared_ptr<PreviewWait> &wait);
    std::shared_ptr<BRDPhotoElement> selectedFramePhoto() const;
    BRDElement *manipulableSelection() const;
    void nudgeSelection(int key, bool alternate, bool shift, double step);
    void resizeSelectionOnAllSides(double step);
    QPoint infoPanelOrigin(QSize panelSize) const;
    // Clipboard and drop helpers.
    bool confirmRemoval();
    void showPasteError(const QString &message);
    bool addDroppedFiles(const QMimeData *pasteboard, const BRDElementPtr &target, QPointF rendererPoint,
                         QPointF realPoint);
    QList<BRDPhotoElementPtr> candidatePhotos(BRDElementPtr &target) const;
    void createFramesForPictures(QVariantList &pictures, const BRDElementPtr &target, QPointF rendererPoint,
                                 QPointF realPoint, QList<BRDPhotoElementPtr> &photos);
    void applyEffectNames(BRDElement &frame, const QVariant &names);
    // Drag helpers.
    int deselectForEmptyHit();
    // A change of drop target redraws the old and the new target's areas only.
    void selectDropTarget(const BRDElementPtr &target);
    QRectF selectionArea() const;
    int quilletAddAt(const DraggingInfo &info, bool shouldAddNew);
    // The picture type's paths of the drag, as read when it entered.
    std::optional<QStringList> draggedPictures(const QMimeData *pasteboard) const;
    void restoreSavedPrintDefinition();
    void resetDragState();
    void finishDragOnPage(bool left);
    QPointF dropPointInMillimetres(QPointF position) const;

    BRDViewDelegate *m_delegate = nullptr;
    QPointer<QAbstractSlider> m_imageZoomSlider;
    BRDElementPtr m_rootElement;
    BRDElementPtr m_selectedElement;
    std::unique_ptr<BRRenderer> m_renderer;
    std::unique_ptr<BRDManipulator> m_manipulator;
    std::unique_ptr<BRDAlignmentGuides> m_activeGuides;
    bool m_drawsManipulator = true;
    bool m_allowsEmptySelection = true;
    bool m_allowsElementExchange = true;
    bool m_isKeyboardControlEnabled = true;
    bool m_showsTooltips = true;
    bool m_fitsWidth = false;
    bool m_drawAlignmentGuides = false;
    bool m_useAlignmentGuides = false;
    bool m_needsLayout = false;
    float m_zoom = 1.0f;
    QPointF m_mouseDownPoint;
    int m_moveMask = DefaultMoveMask;
    QSizeF m_border{0.0, 0.0};
    QColor m_backgroundColor = Qt::white;
    bool m_alternateKeyDown = false;
    bool m_useQuillet = false;
    bool m_isEditingText = false;

    std::optional<Tracking> m_tracking;
    QList<QPair<QRectF, QString>> m_toolTips;
    QTimer *m_liveResizeEnd = nullptr;
    bool m_inLiveResize = false;
    // The pictures the information panel was last handed, kept while it may read them.
    std::vector<std::shared_ptr<BRImage>> m_infoObjects;
    BRDViewServices *m_services = BRDViewServices::shared();
};
