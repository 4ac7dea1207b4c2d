// The design view's state, settings, zoom and fit-width layout, its root
// element and the photo zoom slider.
#include "designview/BRDView.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRDGuide.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"
#include "renderer/BRRendererCachingSystem.h"

#include <QAbstractSlider>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTimer>

#include <cmath>

namespace {
// Resizes closer together than this belong to one live resize.
constexpr int kLiveResizeGapMs = 150;
constexpr int kZoomAnimationMs = 500;
} // namespace

BRDView::BRDView(QWidget *parent)
    : QWidget(parent)
    , m_renderer(std::make_unique<BRRenderer>())
    , m_manipulator(std::make_unique<BRDManipulator>())
{
    // The renderer keeps a pointer back to this view, which the destructor clears again.
    m_renderer->setView(this);
    m_manipulator->setShowsKnobs(true);
    // Qt then skips erasing the background before a paint, so whatever the paint code leaves out
    // keeps its old pixels.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // 1. and 2. Automatic layout and alignment guides as the settings say.
    BRPreferences *preferences = BRPreferences::preferences();
    m_useQuillet = preferences->keyValue(BRPrefsDesignerViewUsesQuillet).toBool();
    // Both copies start equal, and setUseQuillet writes them together.
    m_useQuilletBeforeDragging = m_useQuillet;
    // A bundle without the key counts as guides off; its value is read only when the key is there.
    m_useAlignmentGuides = preferences->hasBundleKey(BRBundleUseAlignmentGuides)
        && preferences->bundleBoolValue(BRBundleUseAlignmentGuides);
    // 3. Follow the notifications and the end of a live resize.
    observeNotifications();
    // Each resizeEvent restarts this timer, so it fires once, 150 ms after the last resize of a
    // chain.
    m_liveResizeEnd = new QTimer(this);
    m_liveResizeEnd->setSingleShot(true);
    m_liveResizeEnd->setInterval(kLiveResizeGapMs);
    // A lone resize also ends up here, but with the flag still false, so nothing runs. The flag is
    // cleared before the call, so a resize caused by the handler does not find it set.
    connect(m_liveResizeEnd, &QTimer::timeout, this, [this] {
        if (std::exchange(m_inLiveResize, false))
            viewDidEndLiveResize();
    });
    // 4. The drag-and-drop layer answers the drags themselves.
    setAcceptDrops(true);
}

BRDView::~BRDView()
{
    // The handlers capture this, so they have to go before the view's members do.
    NotificationCenter::defaultCenter()->removeObserver(this);
    // Photos still waiting for a preview must not find the renderer gone.
    m_renderer->setView(nullptr);
}

void BRDView::observeNotifications()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    center->addObserver(this, TextEditorOpenedNotification, [this](const Notification &) { startTextEditing(); });
    center->addObserver(this, TextEditorClosedNotification, [this](const Notification &) { stopTextEditing(); });
    // The cast is unchecked: whoever posts this name must pass a BRDGuide as the object. A null
    // object is ignored.
    center->addObserver(this, BRDGuide::ChangedNotification, [this](const Notification &note) {
        if (note.object)
            guideChanged(*static_cast<const BRDGuide *>(note.object));
    });
    center->addObserver(this, BRImageLoadedNotification,
                        [this](const Notification &note) { newImageLoaded(note.object, note.userInfo); });
    center->addObserver(this, BRImageDataLoadedNotification,
                        [this](const Notification &note) { imageDataLoaded(note.object); });
}

// ---- Settings

void BRDView::setKeyboardControlEnabled(bool enabled)
{
    m_isKeyboardControlEnabled = enabled;
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
}

void BRDView::setShowsTooltips(bool shows)
{
    m_showsTooltips = shows;
    if (!shows)
        m_toolTips.clear();
    else
        setNeedsDisplay();
}

// The add-new flag is raised on every call, even when the mode stays the same.
void BRDView::setUseQuillet(bool use)
{
    m_quilletShouldAddNew = true;
    if (use != m_useQuillet) {
        m_useQuillet = use;
        m_useQuilletBeforeDragging = use;
    }
}

void BRDView::setCurrentDraggingType(const QString &type)
{
    if (type != m_currentDraggingType)
        m_currentDraggingType = type;
}

void BRDView::startTextEditing()
{
    m_isEditingText = true;
    LMLogDebug("is editing text");
}

void BRDView::stopTextEditing()
{
    m_isEditingText = false;
    LMLogDebug("stopped editing text");
}

// A delegate that answers for the selected product decides alone: if it returns null, its current
// product is not tried.
std::shared_ptr<BRProduct> BRDView::currentProduct() const
{
    if (!m_delegate)
        return nullptr;
    if (m_delegate->answersSelectedProduct())
        return m_delegate->selectedProduct();
    if (m_delegate->answersCurrentProduct())
        return m_delegate->currentProduct();
    return nullptr;
}

// ---- Zoom and layout

QSize BRDView::visibleSize() const
{
    return parentWidget() ? parentWidget()->size() : size();
}

// With the view at (0, -120) in an 800 x 600 parent, this gives (0, 120, 800 x 600) in view
// coordinates.
QRect BRDView::visibleRect() const
{
    // The scroll area moves the view by the scrolled distance.
    return QRect(-pos(), visibleSize());
}

void BRDView::setZoom(float zoom, bool animated)
{
    if (zoom == m_zoom || !std::isfinite(zoom) || zoom <= 0.0f)
        return;
    // Set ahead of the animation, so zoom() answers the target value while the frame is still
    // growing.
    m_zoom = zoom;
    const QSize visible = visibleSize();
    const QSize frameSize(qRound(visible.width() * double(zoom)), qRound(visible.height() * double(zoom)));
    if (!animated) {
        resize(frameSize);
        return;
    }
    // Each animation step arrives as a resizeEvent. Steps closer than 150 ms count as a live
    // resize, so after the first one the preview check waits for the end.
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kZoomAnimationMs);
    animation->setStartValue(geometry());
    animation->setEndValue(QRect(pos(), frameSize));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The height only ever grows beyond the visible area: at 800 x 600, a required 1130.2 gives 800 x
// 1131, while a required 400 leaves 800 x 600.
QSize BRDView::fitWidthFrameSize() const
{
    const QSize visible = visibleSize();
    int height = visible.height();
    if (m_fitsWidth && m_rootElement) {
        const double required = BRRenderer::requiredViewHeightForElement(*m_rootElement, visible.width());
        // Converting an infinite or NaN height to int would be undefined.
        if (std::isfinite(required))
            height = std::max(height, int(std::ceil(required)));
    }
    return {visible.width(), height};
}

// m_zoom is neither read nor changed here; switching the mode off gives the frame the plain
// visible size.
void BRDView::setFitWidth(bool fits)
{
    m_fitsWidth = fits;
    m_renderer->setFitsWidth(fits);
    resize(fitWidthFrameSize());
    setNeedsDisplay();
}

// Resizes at 0, 60 and 120 ms: the first finds the timer idle and calls frameDidChange, the next
// two set the live flag and skip it, and at about 270 ms the timer calls viewDidEndLiveResize.
void BRDView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // There is no live-resize flag: resizes following each other closely are one.
    if (m_liveResizeEnd->isActive())
        m_inLiveResize = true;
    m_liveResizeEnd->start();
    if (!m_inLiveResize)
        frameDidChange();
}

void BRDView::frameDidChange()
{
    checkRootElementForBiggerImageLoading();
    m_needsLayout = true;
}

void BRDView::viewDidEndLiveResize()
{
    checkRootElementForBiggerImageLoading();
    configGuides();
}

// ---- Root element

void BRDView::setRootElement(const BRDElementPtr &root)
{
    // A load that finishes while the mouse is held ends the drag; the old
    // design hears nothing more of it.
    if (m_tracking) {
        m_tracking.reset();
        unsetCursor();
    }
    m_rootElement = root;
    // Only removing the design drops the cached effects; replacing one design with another does
    // not.
    if (!root)
        BRRendererCachingSystem::sharedCachingSystem()->removeCachedEffectsForRenderer(*m_renderer);
    if (root)
        root->createPhotoElements();
    // Manipulator, selection and guides belong to the old design. They are cleared before
    // syncZoomSlider, which reads the selection and so disables the slider.
    m_manipulator->attachToElement(nullptr);
    m_selectedElement.reset();
    m_activeGuides.reset();
    m_drawAlignmentGuides = false;
    syncZoomSlider();
    if (root) {
        root->setSnapsToImageRect(false);
        checkRootElementForBiggerImageLoading();
    }
    setNeedsDisplay();
}

// ---- Photo zoom slider

void BRDView::setZoomSlider(QAbstractSlider *slider)
{
    // Without this the former slider would go on zooming the selected photo.
    if (m_imageZoomSlider)
        disconnect(m_imageZoomSlider, nullptr, this, nullptr);
    m_imageZoomSlider = slider;
    if (slider)
        connect(slider, &QAbstractSlider::valueChanged, this, [this, slider] { zoomSliderChanged(slider); });
    syncZoomSlider();
}

QAbstractSlider *BRDView::zoomSlider() const
{
    return m_imageZoomSlider;
}

// Null unless the selection is a filled picture frame whose photo element is a BRDPhotoElement.
std::shared_ptr<BRDPhotoElement> BRDView::selectedFramePhoto() const
{
    if (!m_selectedElement || m_selectedElement->type() != BRDElement::PictureType || m_selectedElement->isEmpty())
        return nullptr;
    return std::dynamic_pointer_cast<BRDPhotoElement>(m_selectedElement->photoElement());
}

// The value is how far the photo's width exceeds its minimum: 150 over a minimum of 100 gives 50,
// and the minimum itself gives 0. QAbstractSlider clamps the value to its range, and with signals
// blocked that leaves the photo untouched.
void BRDView::syncZoomSlider()
{
    QAbstractSlider *slider = m_imageZoomSlider;
    if (!slider)
        return;
    // Showing the value is no change of it.
    const QSignalBlocker quiet(slider);
    const std::shared_ptr<BRDPhotoElement> photo = selectedFramePhoto();
    const double minimum = photo ? photo->minimumSize().width() : 0.0;
    const double percent = minimum > 0.0 ? (photo->size().width() / minimum - 1.0) * 100.0 : 0.0;
    if (!photo || !std::isfinite(percent)) {
        slider->setEnabled(false);
        slider->setValue(0);
        return;
    }
    slider->setEnabled(true);
    slider->setValue(int(std::lround(percent)));
}

// Turns the percentage back into a width and passes it on as a fraction of the optimal width:
// slider 50, minimum 100 and optimal 400 give 1.5 * 100 / 400 = 0.375.
void BRDView::zoomSliderChanged(QAbstractSlider *slider)
{
    const std::shared_ptr<BRDPhotoElement> photo = selectedFramePhoto();
    if (!slider || !photo)
        return;
    // A photo without a minimum or an optimal width has no zoom to set.
    const double minimum = photo->minimumSize().width();
    const double optimal = photo->optimalSize().width();
    // A zero optimal width yields infinity or NaN here, not a crash, and the next check refuses
    // it. The negated comparisons there also catch NaN widths.
    const double zoom = (slider->value() / 100.0 + 1.0) * minimum / optimal;
    if (!(minimum > 0.0) || !(optimal > 0.0) || !std::isfinite(zoom))
        return;
    // The selection cannot be null here, since selectedFramePhoto found the photo through it. The
    // zoom is set before the preview check so that the check sees the new size.
    m_selectedElement->setPhotoZoom(float(zoom));
    checkForBiggerImageLoading(photo);
    setNeedsDisplay();
}
