// The design view's drawing, tooltips, alignment guides, and the bigger
// previews it asks for while photos grow on screen.
#include "designview/BRDView.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRDGuide.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"
#include "renderer/BRRendererCachingSystem.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>

namespace {
constexpr int kPreviewPollMs = 100;
const QString kSucceededKey = QStringLiteral("succeeded");
const QString kUserInfoKey = QStringLiteral("userInfo");
const QString kSenderKey = QStringLiteral("sender");
const QString kRedrawRectKey = QStringLiteral("redrawRect");

// Whether a picture request's sender is a view of this very class.
bool isSenderOfClass(const QVariant &sender, const QMetaObject *metaObject)
{
    const QPointer<QObject> object = sender.value<QPointer<QObject>>();
    return object && object->metaObject() == metaObject;
}
} // namespace

// A preview asked for, polled until it is there or its load failed.
struct BRDView::PreviewWait
{
    QString imagePath;
    std::shared_ptr<BRImage> image;
    BRDElementPtr element; // the photo's frame, kept while waiting
    BRImage::Slot slot = BRImage::Slot::Big;
};

// ---- Drawing

void BRDView::setNeedsDisplay()
{
    update();
}

namespace {
// Empty for a rectangle that cannot be drawn into.
QRect pixelArea(const QRectF &rect)
{
    if (rect.isValid() && std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()))
        return rect.toAlignedRect();
    return {};
}
} // namespace

void BRDView::setNeedsDisplayInRect(const QRectF &rect)
{
    if (const QRect area = pixelArea(rect); !area.isEmpty())
        update(area);
}

QRect BRDView::drawnAreaOfElement(BRDElement &element) const
{
    // Two pixels more each way for the antialiased edges.
    const QRectF drawn = m_renderer->viewRectForElement(element, m_rootElement.get(), *this);
    return pixelArea(drawn.adjusted(-2.0, -2.0, 2.0, 2.0));
}

void BRDView::setNeedsDisplayForElement(BRDElement &element)
{
    if (const QRect area = drawnAreaOfElement(element); !area.isEmpty())
        update(area);
}

void BRDView::displayElement(BRDElement &element)
{
    if (const QRect area = drawnAreaOfElement(element); !area.isEmpty())
        repaint(area);
}

void BRDView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawRect(painter, QRectF(event->rect()));
}

void BRDView::drawRect(QPainter &painter, const QRectF &dirtyRect)
{
    // 1. A beep on each redraw, when asked for while debugging.
    if (BRPreferences::preferences()->boolForCompanyKey(BRDViewBeepOnRedraw))
        QApplication::beep();
    // 2. Only the tooltips of what is drawn again: the renderer sets those
    // anew, and a partial drawing must not lose the others' tooltips.
    if (m_showsTooltips)
        m_toolTips.removeIf([&dirtyRect](const QPair<QRectF, QString> &tip) { return tip.first.intersects(dirtyRect); });
    // 3. The background, or a resize to the width that fits.
    if (!m_fitsWidth) {
        if (backgroundColor().isValid())
            painter.fillRect(dirtyRect, backgroundColor());
    } else {
        // Growing while painting would paint again at once; the next turn does it.
        if (fitWidthFrameSize() != size())
            QMetaObject::invokeMethod(this, [this] { resize(fitWidthFrameSize()); }, Qt::QueuedConnection);
        if (backgroundColor().isValid())
            painter.fillRect(rect(), backgroundColor());
    }
    // 4. The design.
    m_renderer->renderDesign(m_rootElement, this, dirtyRect, painter);
    // 5. Lay the guides out again after a change.
    if (willDrawAlignmentGuides() && m_needsLayout)
        configGuides();
    // 6. The alignment guides, in the print's own coordinates.
    if (m_drawAlignmentGuides && m_activeGuides) {
        painter.save();
        if (const std::optional<QTransform> printTransform = m_manipulator->printTransform())
            painter.setWorldTransform(*printTransform, true);
        m_activeGuides->drawGuidesInRect(painter, dirtyRect);
        painter.restore();
    }
    // 7. The layout is current now.
    m_needsLayout = false;
}

// ---- Tooltips

int BRDView::addToolTipRect(const QRectF &rect, const QString &text)
{
    m_toolTips.append({rect, text});
    return int(m_toolTips.size());
}

QString BRDView::toolTipAtPoint(QPointF point) const
{
    for (auto tip = m_toolTips.crbegin(); tip != m_toolTips.crend(); ++tip) {
        if (tip->first.contains(point))
            return tip->second;
    }
    return {};
}

// ---- Alignment guides

void BRDView::configGuides()
{
    m_activeGuides.reset();
    const BRDElement *attached = m_manipulator->attachedElement();
    if (!attached || !willDrawAlignmentGuides())
        return;
    m_activeGuides = std::make_unique<BRDAlignmentGuides>();
    m_activeGuides->buildGuideListForElement(*attached, bounds(), false);
}

void BRDView::setDrawsAlignmentGuides(bool draws)
{
    if (!draws && m_drawAlignmentGuides && m_activeGuides) {
        if (const BRDElement *attached = m_manipulator->attachedElement())
            m_activeGuides->updateDrawRectsForElement(*attached, std::nullopt, *this, m_manipulator->printTransform());
        m_activeGuides->deactivate();
    }
    m_drawAlignmentGuides = draws;
}

void BRDView::guideChanged(const BRDGuide &guide)
{
    QRectF area = guide.drawRect();
    if (const std::optional<QTransform> printTransform = m_manipulator->printTransform())
        area = printTransform->mapRect(area);
    setNeedsDisplayInRect(area);
}

// ---- Bigger previews while working

void BRDView::checkForBiggerImageLoading(const std::shared_ptr<BRDPhotoElement> &photo)
{
    if (!photo || photo->imagePath().isEmpty())
        return;
    BRDElement *frame = photo->parent();
    const double zoom = frame ? frame->photoZoom() : 1.0;
    const double d = zoom * photo->drawingRect().width();
    // 1. to 3. A larger image for a picture drawn large or zoomed in.
    BRImage::Slot slot;
    if (d > 400.0 || (zoom > 1.0 && d > 200.0))
        slot = BRImage::Slot::VeryBig;
    else if (d > 180.0 || (zoom > 1.0 && d > 90.0))
        slot = BRImage::Slot::Big;
    else
        return;
    const std::shared_ptr<BRImage> image = m_services->imageForPath(photo->imagePath());
    if (!image || image->hasImage(slot) || image->isLoading(slot))
        return;
    if (slot == BRImage::Slot::VeryBig)
        LMLogDebug("Start loading very gib image %@", photo->imagePath());
    else
        LMLogDebug("Start loading big image %@", photo->imagePath());
    image->previewForSlot(slot, std::nullopt);
    auto wait = std::make_shared<PreviewWait>();
    wait->imagePath = photo->imagePath();
    wait->image = image;
    wait->element = frame ? frame->shared_from_this() : nullptr;
    wait->slot = slot;
    QTimer::singleShot(kPreviewPollMs, this, [this, wait] { checkForLoadedImagePath(wait); });
}

void BRDView::checkForLoadedImagePath(const std::shared_ptr<PreviewWait> &wait)
{
    // Only the preview asked for is waited for: a small photo loads no big preview.
    if (wait->image->previewForSlot(wait->slot, std::nullopt).isNull()) {
        if (wait->image->failedToLoad()) {
            LMLogWarn("Stopped waiting for image %@: its preview could not be loaded", wait->imagePath);
            return;
        }
        QTimer::singleShot(kPreviewPollMs, this, [this, wait] { checkForLoadedImagePath(wait); });
        return;
    }
    const QString path = wait->image->path();
    LMLogDebug("Finished loading image %@", path);
    if (m_rootElement) {
        for (const BRDElementPtr &element : m_rootElement->childrenWithType(BRDElement::PhotoType, true)) {
            auto *photo = dynamic_cast<BRDPhotoElement *>(element.get());
            if (!photo || photo->imagePath() != path)
                continue;
            LMLogDebug("Updating photodef at center %@ with image %@", extensions::stringFromPoint(photo->center()), path);
            photo->setImagePath(path, false);
        }
    }
    setNeedsDisplay();
}

void BRDView::checkRootElementForBiggerImageLoading()
{
    if (!m_rootElement)
        return;
    for (const BRDElementPtr &element : m_rootElement->childrenWithType(BRDElement::PhotoType, true))
        checkForBiggerImageLoading(std::dynamic_pointer_cast<BRDPhotoElement>(element));
}

// ---- Finished preview loads

void BRDView::newImageLoaded(const void *image, const QVariantMap &userInfo)
{
    // 1. The image object is known only by identity: it is matched against
    // the pool's objects of the shown pictures, never read.
    if (!userInfo.value(kSucceededKey).toBool())
        return;
    const QList<BRDPhotoElementPtr> showing = photosShowingImage(image);
    if (showing.isEmpty())
        return;
    // 2. Drop the old image and its cached effects.
    BRRendererCachingSystem *cache = BRRendererCachingSystem::sharedCachingSystem();
    for (const BRDPhotoElementPtr &photo : std::as_const(showing)) {
        photo->resetImage();
        cache->removeCachedEffectImageForRenderer(*m_renderer, *photo);
    }
    // 3. Redraw the whole view, or only the given rectangle.
    const bool hasInfo = userInfo.contains(kUserInfoKey);
    const QVariantMap info = userInfo.value(kUserInfoKey).toMap();
    const QVariant sender = info.value(kSenderKey);
    const QRectF redrawRect = info.value(kRedrawRectKey).toRectF();
    if (hasInfo && sender.isValid() && !isSenderOfClass(sender, metaObject()))
        setNeedsDisplay();
    else if (hasInfo && redrawRect != QRectF())
        setNeedsDisplayInRect(redrawRect);
    else
        setNeedsDisplay();
    // 4. Tell the page that it needs drawing.
    NotificationCenter::defaultCenter()->post(PageNeedsDisplayNotification, this, info);
}

void BRDView::imageDataLoaded(const void *image)
{
    if (m_renderer->drawsQualityIndicator() && !photosShowingImage(image).isEmpty())
        setNeedsDisplay();
}

QList<BRDPhotoElementPtr> BRDView::photosShowingImage(const void *image) const
{
    QList<BRDPhotoElementPtr> showing;
    if (!m_rootElement || !image)
        return showing;
    BRImagePool *pool = BRImagePool::pool();
    for (const BRDPhotoElementPtr &photo : m_rootElement->allPhotoElements()) {
        const QString path = photo->imagePath();
        if (!path.isEmpty() && pool->containsImageForPath(path) && pool->imageForPath(path).get() == image)
            showing.append(photo);
    }
    return showing;
}

QVariant BRDView::imageRequestSender() const
{
    return QVariant::fromValue(QPointer<QObject>(const_cast<BRDView *>(this)));
}

// ---- Events the platform delivers differently

bool BRDView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAtPoint(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    case QEvent::ShortcutOverride:
        // The keys the view answers itself come to it before any menu's shortcut.
        if (m_isKeyboardControlEnabled && wantsKey(static_cast<QKeyEvent *>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress: {
        // Tab walks the elements first; the focus moves on only after the last.
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_isKeyboardControlEnabled && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(key);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(event);
}
