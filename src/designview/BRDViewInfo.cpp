// The design view as the photo information panel's data source.
#include "designview/BRDView.h"

#include "designer/BRDPhotoElement.h"
#include "images/BRImage.h"
#include "images/LMInfoPanel.h"

namespace {
// The panel's top left corner lies this far right of and above the selection's top right corner.
const QPoint kInfoPanelOffset(20, -30);
} // namespace

// Each call rebuilds m_infoObjects, which holds on to the image so that the raw pointer handed out
// stays valid at least until the next call. Every early return leaves the list empty.
std::vector<LMInfo *> BRDView::selectedObjects()
{
    m_infoObjects.clear();
    if (!m_selectedElement)
        return {};
    // Only a picture frame's own photo counts, not one it shows of a frame it follows.
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(m_selectedElement->photoElement());
    if (!photo || photo->parent() != m_selectedElement.get() || photo->isEmpty())
        return {};
    const std::shared_ptr<BRImage> image = m_services->imageForPath(photo->imagePath());
    if (!image)
        return {};
    m_infoObjects.push_back(image);
    return {image.get()};
}

std::vector<LMInfo *> BRDView::allObjects()
{
    return {};
}

// The view offers nothing beyond its selection, so whatever the index, the answer is null, in step
// with the empty allObjects().
LMInfo *BRDView::infoObjectAtIndex(int index)
{
    Q_UNUSED(index)
    return nullptr;
}

// selectElement() calls this last, once m_selectedElement is the new one. Only a panel already on
// screen is refreshed; selecting never opens it.
void BRDView::selectionDidChange()
{
    LMInfoPanel *panel = m_services->infoPanel();
    if (panel && panel->isVisible())
        panel->showWindowForSender(this);
}

void BRDView::showPhotoInfo()
{
    const auto photo = m_selectedElement ? std::dynamic_pointer_cast<BRDPhotoElement>(m_selectedElement->photoElement())
                                         : nullptr;
    if (!photo || photo->imagePath().isEmpty())
        return;
    const std::shared_ptr<BRImage> image = m_services->imageForPath(photo->imagePath());
    showInfoForImage(image.get());
}

void BRDView::toggleInformation()
{
    LMInfoPanel *panel = m_services->infoPanel();
    if (panel && panel->isVisible())
        panel->orderOut();
    else
        showPhotoInfo();
}

void BRDView::showInfoForImage(BRImage *image)
{
    if (!image)
        return;
    // Either path is enough; only an image with both empty is turned away.
    const QString path = image->attributes().value(LMInfoImagePathKey).toString();
    if (path.isEmpty() && image->path().isEmpty())
        return;
    LMInfoPanel *panel = m_services->infoPanel();
    if (!panel)
        return;
    // Placed only while hidden, so a visible panel stays where it is.
    if (!panel->isVisible())
        panel->moveWindowTo(infoPanelOrigin(panel->windowSize()));
    panel->showWindowForSender(this);
}

QPoint BRDView::infoPanelOrigin(QSize panelSize) const
{
    // A corner at (500, 300) on the screen gives (520, 270) before keptOnScreen(). Without a
    // selection the empty rectangle's corner is (0, 0), the view's own top left.
    const QRectF selection = m_selectedElement ? m_selectedElement->drawingRect() : QRectF();
    const QPoint corner = mapToGlobal(selection.topRight()).toPoint();
    return LMInfoPanel::keptOnScreen(corner + kInfoPanelOffset, panelSize);
}
