// The grid towards the information panel, the photo application, context
// menus, the print-quality badge and the zoom slider.
#include "browser/BRImageView.h"

#include <algorithm>

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <QWheelEvent>

#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDelegate.h"
#include "browser/BRZoomSlider.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/LMInfoPanel.h"
#include "images/LMiPhotoAppleScript.h"
#include "images/LMiPhotoModel.h"

namespace {

const QString kSuppressQualityWarning = QStringLiteral("kBRImageViewSuppressQualityWarning");
constexpr qreal kBadgeInset = 2;
constexpr qreal kBadgeSide = 15;

} // namespace

// ---- Pictures of the cells

std::vector<std::shared_ptr<BRImage>> BRImageView::images()
{
    // Cells without an image are left out, so a position in the result need not be the cell's
    // index.
    std::vector<std::shared_ptr<BRImage>> all;
    all.reserve(m_imageCount);
    for (int i = 0; i < int(m_imageCount); ++i)
        if (auto image = imageAtIndex(i))
            all.push_back(std::move(image));
    return all;
}

std::vector<std::shared_ptr<BRImage>> BRImageView::imageViewNeedsAllImagesForDragAtIndex(int index)
{
    auto image = imageAtIndex(index);
    return image ? std::vector<std::shared_ptr<BRImage>>{std::move(image)} : std::vector<std::shared_ptr<BRImage>>{};
}

std::vector<std::shared_ptr<BRImage>> BRImageView::selectedImages()
{
    std::vector<std::shared_ptr<BRImage>> selected;
    // Works on a copy, so the loop stays valid even if fetching an image changes the selection.
    const std::vector<int> indexes = m_selection;
    for (int index : indexes) {
        // A cell may contribute several pictures or none; they are added in the order of the
        // selection.
        auto pictures = imageViewNeedsAllImagesForDragAtIndex(index);
        selected.insert(selected.end(), pictures.begin(), pictures.end());
    }
    return selected;
}

// Searches only the cells made so far and returns the first match. The same object or an equal
// path counts, so a second BRImage for one file finds its cell too. The cell stays owned by the
// grid.
BRImageViewCell *BRImageView::imageCellForImage(const BRImage *image) const
{
    if (!image)
        return nullptr;
    for (unsigned i = 0; i < m_imageCount; ++i) {
        BRImageViewCell *cell = m_cells.objectAtIndex(i).get();
        if (cell && cell->image() && (cell->image().get() == image || cell->image()->path() == image->path()))
            return cell;
    }
    return nullptr;
}

// Goes from the image to its cell and from there to the index. A picture whose cell has not been
// made yet is not found, and the answer is false.
bool BRImageView::selectImage(const BRImage *image)
{
    BRImageViewCell *cell = imageCellForImage(image);
    if (!cell)
        return false;
    for (unsigned i = 0; i < m_imageCount; ++i)
        if (m_cells.objectAtIndex(i).get() == cell)
            return selectCellAtIndex(int(i));
    return false;
}

// ---- Information panel

LMInfo *BRImageView::infoObjectAtIndex(int index)
{
    return objectAtIndex(index);
}

std::vector<LMInfo *> BRImageView::allObjects()
{
    // Cells not made yet are left out rather than made all at once.
    std::vector<LMInfo *> all;
    for (unsigned i = 0; i < m_imageCount; ++i)
        if (BRImageViewCell *cell = m_cells.objectAtIndex(i).get())
            all.push_back(cell);
    return all;
}

std::vector<LMInfo *> BRImageView::selectedObjects()
{
    const std::vector<BRImageViewCell *> cells = selectedCells();
    return {cells.begin(), cells.end()};
}

// Refreshes the panel only while it is showing; a change of selection does not open it.
void BRImageView::selectionDidChange()
{
    LMInfoPanel *panel = LMInfoPanel::sharedPanel();
    if (panel && panel->isVisible())
        panel->showWindowForSender(this);
}

// A null image stands for the selected picture, provided exactly one is selected. The image only
// decides whether there is something to show: the panel is handed the grid itself as its sender.
void BRImageView::showInfoForImage(BRImage *image)
{
    // Keeps the picture alive while the raw pointer to it is used below.
    std::shared_ptr<BRImage> held;
    if (!image && m_selection.size() == 1) {
        held = imageAtIndex(m_selection.front());
        image = held.get();
    }
    if (!image || image->localPath().isEmpty())
        return;
    LMInfoPanel *panel = LMInfoPanel::sharedPanel();
    if (!panel)
        return;
    if (!panel->isVisible()) {
        // The panel's top left corner meets the selection's top right one,
        // kept on the screen at the right and at the top.
        const QSize size = panel->windowSize();
        const QRectF selection = cellRectForSelection();
        // Selection rectangles count from the top of the whole content, so the scroll offset comes
        // off first: a top of 1500 scrolled by 1200 lies 300 down in the viewport.
        const QPoint origin = viewport()->mapToGlobal(
            QPointF(selection.right(), selection.top() - visibleRect().y()).toPoint());
        panel->moveWindowTo(LMInfoPanel::keptOnScreen(origin, size));
    }
    panel->showWindowForSender(this);
}

void BRImageView::toggleInformation()
{
    LMInfoPanel *panel = LMInfoPanel::sharedPanel();
    if (panel && panel->isVisible())
        panel->orderOut();
    else
        showInfoForImage(nullptr);
}

// The text follows the panel and the enabling follows the selection, independently. The text is
// therefore updated even when the action is disabled, and a visible panel does not enable it
// without exactly one selected picture.
bool BRImageView::validateInfoAction(QAction *action) const
{
    const LMInfoPanel *panel = LMInfoPanel::sharedPanel();
    const bool visible = panel && panel->isVisible();
    action->setText(LMLocalizedString(visible ? QStringLiteral("Hide Photo Info") : QStringLiteral("Show Photo Info")));
    const bool enabled = m_selection.size() == 1;
    action->setEnabled(enabled);
    return enabled;
}

// True also means there was nothing to do: no selection, or no selected picture that has a
// thumbnail path and belongs to the library. Otherwise the script's own result is returned.
bool BRImageView::executeIPhotoScriptForSelection(bool edit)
{
    if (m_selection.empty())
        return true;
    const std::vector<int> indexes = m_selection;
    QString album;
    // The first selected picture names the album for the whole call; without a delegate or a name
    // the dictionary carries no album.
    if (m_delegate)
        if (const auto first = imageAtIndex(indexes.front()))
            album = m_delegate->selectedAlbumNameForImage(*first);
    QStringList paths;
    for (int index : indexes) {
        const auto image = imageAtIndex(index);
        if (!image)
            continue;
        const QString thumb = image->attributes().value(QStringLiteral("ThumbPath")).toString();
        if (!thumb.isEmpty() && LMiPhotoModel::sharedModel() && LMiPhotoModel::sharedModel()->isImageInLibrary(*image))
            paths << thumb;
    }
    if (paths.isEmpty())
        return true;
    QVariantMap dictionary{{QStringLiteral("PathArray"), paths}};
    if (!album.isEmpty())
        dictionary.insert(QStringLiteral("AlbumName"), album);
    return edit ? LMiPhotoAppleScript::iPhotoEdit(dictionary) : LMiPhotoAppleScript::iPhotoSelect(dictionary);
}

// ---- Context menu

void BRImageView::setContextMenu(QMenu *menu)
{
    m_contextMenu = menu;
}

QMenu *BRImageView::contextMenu() const
{
    return m_contextMenu;
}

// The point is in content coordinates, with the scroll offset already added. A fixed menu goes
// before the delegate's, and a point beside a picture gets neither.
QMenu *BRImageView::menuForPoint(const QPointF &point)
{
    bool onImage = false;
    const int index = cellIndexUnderPoint(point, &onImage, nullptr);
    if (index < 0 || !onImage)
        return nullptr;
    if (m_contextMenu)
        return m_contextMenu;
    QMenu *menu = m_delegate ? m_delegate->imageViewNeedsContextMenuForCellAtIndex(this, index) : nullptr;
    // A menu that is already the grid's child is not taken over again. The window flags are passed
    // along because setParent without them would turn the popup into an embedded widget.
    if (menu && menu->parent() != this) {
        // Ours now: it goes when it has closed, or with the grid.
        menu->setParent(this, menu->windowFlags());
        // Deferred deletion leaves the menu in place until it has finished closing and control is
        // back in the event loop.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    }
    return menu;
}

void BRImageView::contextMenuEvent(QContextMenuEvent *event)
{
    // A right click has selected like a left click already.
    if (QMenu *menu = menuForPoint(QPointF(event->pos()) + QPointF(0, visibleRect().y())))
        menu->popup(event->globalPos());
}

// ---- Print-quality badge

std::optional<LMQualityLevel> BRImageView::qualityLevelForImage(BRImage *image)
{
    if (!image || image->attributes().value(kSuppressQualityWarning).toBool() || !m_delegate)
        return std::nullopt;
    const auto size = m_delegate->printSizeInMillimeterForImage(*image, this);
    const auto resolution = m_delegate->printResolutionForImage(*image, this);
    if (!size || !resolution)
        return std::nullopt;
    // Turns the raw pointer back into shared ownership; the result is null if no shared pointer
    // owns the image.
    return LMQualityIndicator::knownQualityOfImage(image->weak_from_this().lock(), *size, *resolution);
}

bool BRImageView::willDrawQualityIndicatorForImage(BRImage *image)
{
    return LMQualityIndicator::willDrawQualityIndicatorForLevel(qualityLevelForImage(image), false);
}

void BRImageView::drawQualityIndicatorForImage(QPainter &painter, BRImage *image, const QRectF &rect)
{
    // Worked out once, so the badge and its tooltip speak of the same level.
    const std::optional<LMQualityLevel> level = qualityLevelForImage(image);
    LMQualityIndicator::drawQualityIndicatorForLevel(painter, level, rect, false);
    LMQualityIndicator::setTooltipForLevel(level, rect, *this);
}

// Sits inside the picture's top left corner: a picture at (100, 50) has its badge at (102, 52), 15
// on each side. The image itself plays no part.
QRectF BRImageView::qualityIndicatorRectForImage(const BRImage *, const QRectF &rect)
{
    return {rect.x() + kBadgeInset, rect.y() + kBadgeInset, kBadgeSide, kBadgeSide};
}

// Uses the image frame recorded when the cell was last drawn, so the badge's place follows the
// drawing. Without a cell the rectangle is empty.
QRectF BRImageView::qualityIndicatorRectAtIndex(int index)
{
    const BRImageViewCell *cell = cachedCellAtIndex(index, true);
    return cell ? qualityIndicatorRectForImage(cell->image().get(), cell->imageFrame()) : QRectF();
}

// The rectangle is in content coordinates, as viewportEvent adds the scroll offset before
// comparing. The number returned is the entry's position in the list.
int BRImageView::addToolTipRect(const QRectF &rect, const QString &text)
{
    m_toolTips.emplace_back(rect, text);
    return int(m_toolTips.size()) - 1;
}

bool BRImageView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QPointF point = QPointF(help->pos()) + QPointF(0, visibleRect().y());
        // Where rectangles overlap, the one added first wins.
        const auto hit = std::find_if(m_toolTips.begin(), m_toolTips.end(),
                                      [&point](const auto &tip) { return tip.first.contains(point); });
        if (hit != m_toolTips.end())
            QToolTip::showText(help->globalPos(), hit->second, viewport());
        else
            QToolTip::hideText();
        // The event counts as handled even without a hit, so the base class does not process it as
        // well.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- Wheel and zoom slider

void BRImageView::wheelEvent(QWheelEvent *event)
{
    // The control key turns the wheel into the system's screen zoom.
    if (event->modifiers() & Qt::ControlModifier) {
        // An ignored event passes on to the parent widget, and the grid does not scroll.
        event->ignore();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

BRZoomSlider *BRImageView::slider() const
{
    return m_slider;
}

void BRImageView::setSlider(BRZoomSlider *slider)
{
    // Cuts the old slider off from this grid, so moving it no longer changes the zoom here.
    if (m_slider)
        disconnect(m_slider, nullptr, this, nullptr);
    m_slider = slider;
    if (!slider)
        return;
    connect(slider, &BRZoomSlider::doubleValueChanged, this, [this](double value) {
        // Narrowed to float before comparing, since a double such as 0.1 differs from its float
        // form. A value equal to the present zoom is not set again.
        if (float(value) != m_zoomValue)
            setZoomValue(float(value));
    });
    // A new slider starts at the zoom the user left.
    setSliderMinValue(minZoomValue(), maxZoomValue(), defaultZoomValue());
}

void BRImageView::setSliderMinValue(float minimum, float maximum, float current)
{
    if (m_slider) {
        // Changing the range can move the slider's value; with its signals blocked, no value in
        // between reaches the zoom. The zoom is set once at the end, also when there is no slider.
        const QSignalBlocker blocker(m_slider.data());
        // The range goes first, so that the value is set against the new limits and not the old
        // ones.
        m_slider->setDoubleRange(minimum, maximum);
        m_slider->setDoubleValue(current);
    }
    setZoomValue(current);
}

// A preference that is missing or not a number gives 50. The value is not held to the zoom limits
// here.
float BRImageView::defaultZoomValue() const
{
    bool ok = false;
    const float value = BRPreferences::preferences()->keyValue(BRPrefsImageViewImageSize).toFloat(&ok);
    return ok ? value : 50;
}

// Applies the present limits anew while keeping the current zoom, taken from the slider if there
// is one.
void BRImageView::adaptZoom()
{
    setSliderMinValue(minZoomValue(), maxZoomValue(), m_slider ? float(m_slider->doubleValue()) : m_zoomValue);
}
