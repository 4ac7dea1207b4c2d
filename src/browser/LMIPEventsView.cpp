/*
 * Shows one cell per event, whose key picture gives way to the event's other pictures as the mouse
 * moves across it. Drawing a cell enters its index in m_tracked, and mouse movement searches only
 * those cells. The hovered cell's modifier selects a picture, which updateCell fetches through the
 * events source. The hover ends and the tracked set is emptied before a new layout or a change of
 * the visible range. While the source reports the view as filtered, cells, layout, selection count
 * and dragging fall back to the base grid.
 */
#include "browser/LMIPEventsView.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "browser/BRImageViewDataSource.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageProvider.h"

namespace {

const QString kNameKeyIPEventsView = QStringLiteral("name");
const QString kDate2Key = QStringLiteral("Date2");
constexpr qreal kCaptionGapIPEventsView = 10;
constexpr qreal kCellMarginIPEventsView = 10;

// Counts the lines switched on, not those that have text. The space for dates and keywords is thus
// reserved even though they appear only on hover, and the square keeps its size when the mouse
// enters.
int shownLines(const BRImageView &view)
{
    return int(view.displaysImageCaptions()) + int(view.displaysImageDates()) + int(view.displaysImageRatings())
        + int(view.displaysImageKeywords());
}

// Cuts the longer side of rect to fit bounds, centred, and the source by the same share.
void cropToBounds(QRectF &rect, QRectF &source, const QRectF &bounds)
{
    // Differences up to 0.01 count as rounding. A picture of 150 by 100 in bounds of 100 by 100
    // loses a third of its width, so a source 600 wide loses 100 at each side; cutting both by one
    // share keeps the picture undistorted.
    if (rect.width() - bounds.width() > 0.01) {
        const qreal share = (rect.width() - bounds.width()) / rect.width();
        rect = QRectF(rect.center().x() - bounds.width() / 2, rect.y(), bounds.width(), rect.height());
        source.adjust(source.width() * share / 2, 0, -source.width() * share / 2, 0);
    } else if (rect.height() - bounds.height() > 0.01) {
        const qreal share = (rect.height() - bounds.height()) / rect.height();
        rect = QRectF(rect.x(), rect.center().y() - bounds.height() / 2, rect.width(), bounds.height());
        source.adjust(0, source.height() * share / 2, 0, -source.height() * share / 2);
    }
}

// The event frame drawn around the key picture, and the backdrop behind a skimmed one.
void drawEventFrame(QPainter &painter, const QRectF &content, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // A pen 3 wide on a path 3.5 inside covers 2 to 5, which hides the edge of the hole that
    // frameOverlay cuts at 3.
    path.addRoundedRect(content.adjusted(3.5, 3.5, -3.5, -3.5), 6, 6);
    if (hovered) {
        painter.fillPath(path, QColor(20, 20, 20));
    } else {
        painter.setPen(QPen(QColor(235, 235, 235), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();
}

// What a key picture's square shows over the picture: the corners outside
// its rounded clip in the background colour, and the event frame. Every
// square of a grid has one size, so it is drawn once: clipping each picture
// to a rounded path and stroking the frame cost most of a scrolling frame.
const QImage &frameOverlay(const QSizeF &size, const QColor &background, qreal ratio)
{
    // One overlay is kept for all views, together with the size, background and pixel ratio it was
    // made for. A call with other values redraws it, so the returned reference must be used before
    // the next call.
    static QImage overlay;
    static QColor overlayBackground;
    const QSize pixels = (size * ratio).toSize();
    if (overlay.size() == pixels && overlayBackground == background && overlay.devicePixelRatio() == ratio)
        return overlay;
    overlay = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    overlay.setDevicePixelRatio(ratio);
    overlay.fill(background);
    overlayBackground = background;
    QPainter painter(&overlay);
    const QRectF content(QPointF(0, 0), size);
    QPainterPath clip;
    clip.addRoundedRect(content.adjusted(3, 3, -3, -3), 6, 6);
    painter.setRenderHint(QPainter::Antialiasing);
    // Painting a transparent colour in the normal mode would change nothing; this mode erases the
    // background inside the path. The normal mode has to be back before the frame is drawn over
    // the edge.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(clip, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    drawEventFrame(painter, content, false);
    return overlay;
}

std::shared_ptr<BRImage> pooledImageForRecord(const QVariantMap &record)
{
    // The result can be null, which both callers test for.
    return BRImagePool::pool()->addImageAtPath(record.value(LMImageRecordImagePathKey).toString(),
                                               record.value(LMImageRecordThumbPathKey).toString());
}

} // namespace

// ---- Cell

QString LMIPEventsViewCell::stringOfCaption()
{
    return cachedString(QStringLiteral("stringOfCaption"),
                        [this] { return image() ? image()->attributes().value(kNameKeyIPEventsView).toString() : QString(); },
                        true);
}

QString LMIPEventsViewCell::stringOfDate()
{
    return cachedString(QStringLiteral("stringOfDate"), [this] {
        if (!image())
            return QString();
        const QVariantMap record = image()->attributes();
        // Pictures of one day differ in their times: the day is what counts.
        const QString first = extensions::onlyDateString(record.value(LMImageRecordDateKey).toDate());
        const QString last = extensions::onlyDateString(record.value(kDate2Key).toDate());
        // An event within one day gives an empty string, and drawInFrame then leaves the date line
        // out.
        if (first == last)
            return QString();
        return first + QStringLiteral(" - ") + last;
    }, true);
}

void LMIPEventsViewCell::drawInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view)
{
    const bool max = view.isMaxSize();
    if (max) {
        BRImageViewCell::drawInFrame(painter, frame, view);
        return;
    }
    const int lines = shownLines(view);
    const qreal textHeight = lines * view.captionHeight();
    const qreal gap = lines > 0 ? kCaptionGapIPEventsView : 0;
    // The square takes what the width and the height both allow after the margins and text. A
    // frame of 200 by 250 with two lines of 15 gives min(190, 200) = 190. The lower limit of 0
    // keeps a tiny frame from producing a negative side.
    const qreal side = std::max<qreal>(0, std::min(frame.width() - kCellMarginIPEventsView,
                                                   frame.height() - gap - textHeight - kCellMarginIPEventsView));
    QRectF content(frame.x() + (frame.width() - side) / 2, frame.y() + kCellMarginIPEventsView, side, side);
    // Mouse movement is tested against this rectangle, so it has to be stored on each draw.
    setContentFrame(content);

    const QImage &preview = representation();
    // A preview that is still empty has size 0, and the scales below divide by it. For a preview
    // of 400 by 300 and a side of 200, the key picture is scaled to about 267 by 200 and cropped,
    // a skimmed one to 200 by 150.
    const qreal w = std::max(1, preview.width());
    const qreal h = std::max(1, preview.height());
    // The key picture fills its square; a skimmed one shows whole.
    const qreal scale = m_hovered ? std::min(side / w, side / h) : std::max(side / w, side / h);
    const QSizeF size = sizeForImage(QSizeF(w * scale, h * scale), preview);

    QRectF source(0, 0, preview.width(), preview.height());
    const QRectF bounds = m_hovered ? content.adjusted(4, 4, -4, -4) : content;
    // The hovered cell is clipped to a rounded path and gets its backdrop before the picture. The
    // other cells draw the picture unclipped and cover its corners with the shared overlay
    // afterwards, so the costly clip is paid for the hovered cell alone. The save here is matched
    // by the restore after the picture.
    if (m_hovered) {
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(content.adjusted(3, 3, -3, -3), 6, 6);
        painter.setClipPath(clip, Qt::IntersectClip);
        drawEventFrame(painter, content, true);
    }
    QRectF rect = imageRectForImage(QRectF(bounds.center().x() - size.width() / 2,
                                           bounds.center().y() - size.height() / 2, size.width(), size.height()),
                                    preview);
    cropToBounds(rect, source, bounds);
    drawImage(painter, preview, rect, source);
    // Stored after cropping, so it describes the part of the picture that is visible.
    setImageFrame(rect);
    if (m_hovered)
        painter.restore();
    else if (content.width() > 0 && content.height() > 0)
        // The frame stands on the background the grid's pass has filled.
        painter.drawImage(content.topLeft(), frameOverlay(content.size(), view.backgroundColor(),
                                                          painter.device()->devicePixelRatioF()));

    if (isSelected()) {
        // The ring has the inactive highlight colour while the view lacks the keyboard focus.
        const QPalette::ColorGroup group = view.hasFocus() ? QPalette::Active : QPalette::Inactive;
        QPainterPath ring;
        ring.addRoundedRect(content.adjusted(2, 2, -2, -2), 4, 4);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(view.palette().color(group, QPalette::Highlight), 4));
        painter.drawPath(ring);
        painter.restore();
    }
    if (lines == 0)
        return;
    QStringList texts;
    if (view.displaysImageCaptions())
        texts << stringOfCaption();
    if (view.displaysImageRatings())
        texts << stringOfRating();
    // Texts before this position use the caption colour, the hover-only ones after it are grey.
    // The drawing loop compares line numbers with it, so each text has to stay on one line.
    const qsizetype plain = texts.size();
    if (m_hovered) {
        if (view.displaysImageDates() && !stringOfDate().isEmpty())
            texts << stringOfDate();
        if (view.displaysImageKeywords())
            texts << stringOfKeywords();
    }
    if (texts.isEmpty())
        return;
    const QFont font = view.captionFont();
    const std::vector<QStaticText> &laidOut = laidOutLines(texts.join(QLatin1Char('\n')), font, frame.width());
    painter.save();
    painter.setFont(font);
    // Lines start below the square after the gap, each centred by its own measured width.
    qreal y = content.bottom() + gap;
    for (std::size_t i = 0; i < laidOut.size(); ++i) {
        painter.setPen(qsizetype(i) < plain ? view.captionColor() : QColor(Qt::gray));
        painter.drawStaticText(QPointF(frame.x() + (frame.width() - laidOut[i].size().width()) / 2, y), laidOut[i]);
        y += view.captionHeight();
    }
    painter.restore();
}

// ---- Layouter

BRImageViewLayoutInfo LMIPEventsViewLayouterImpl::retileImagesForCountAndGroups(BRImageViewLayoutHost &host,
                                                                               float width)
{
    // A filtered grid shows single pictures, which the base layout already handles.
    if (m_traditional)
        return BRImageViewLayouterImpl::retileImagesForCountAndGroups(host, width);
    resetRows();
    // Has to run before the rows are counted, since the count divides by m_cellsPerRow and the row
    // rectangles use m_cellHeight.
    tileCellSize(host, width);
    BRImageViewDataSource *source = host.dataSource();
    const unsigned events = source ? source->numberOfGoupsInImageView(host.imageView()) : 0;
    // Rounds up: 10 events with 4 per row give (10 + 3) / 4 = 3 rows. Without a data source there
    // are no events, no rows and a height of 0.
    const unsigned rows = (events + m_cellsPerRow - 1) / m_cellsPerRow;
    for (unsigned r = 0; r < rows; ++r) {
        Row row;
        row.rect = QRectF(0, float(r) * m_cellHeight, width, m_cellHeight);
        row.first = int(r * m_cellsPerRow);
        // The last row holds the remainder, 2 of 10 events in rows of 4. A remainder of 0 means
        // that the last row is full, not empty.
        const unsigned rest = events % m_cellsPerRow;
        row.length = int(r + 1 == rows && rest != 0 ? rest : m_cellsPerRow);
        m_rows.push_back(row);
    }
    m_height = float(rows) * m_cellHeight;

    BRImageViewLayoutInfo info;
    info.width = width;
    info.height = m_height;
    info.cellHeight = m_cellHeight;
    info.cellWidth = m_cellWidth;
    info.rowCount = rows;
    info.cellsPerRow = m_cellsPerRow;
    // The data source counts every event as a group, but the layout treats all their cells as one.
    info.groupCount = 1;
    return info;
}

// ---- View

LMIPEventsView::LMIPEventsView(QWidget *parent)
    : BRImageView(parent)
{
    setLayouter(std::make_unique<LMIPEventsViewLayouterImpl>());
    // Skimming works with no button held, and Qt sends such movements only to a widget that tracks
    // the mouse.
    viewport()->setMouseTracking(true);
}

bool LMIPEventsView::isTraditional() const
{
    // Without an events source the view counts as unfiltered. The cast is needed because the
    // source takes a non-const view.
    return m_eventsSource && m_eventsSource->eventsViewIsFiltered(const_cast<LMIPEventsView *>(this));
}

std::shared_ptr<BRImageViewCell> LMIPEventsView::makeCell() const
{
    const bool filtered = isTraditional();
    LMLogDebug("eventsView thinks it is filtered: %d", int(filtered));
    if (filtered)
        return BRImageView::makeCell();
    return std::make_shared<LMIPEventsViewCell>();
}

LMIPEventsViewCell *LMIPEventsView::eventsCell(int index) const
{
    // Gives null for the plain cells of a filtered grid, so callers test the result. unhover also
    // relies on null for index -1.
    return dynamic_cast<LMIPEventsViewCell *>(objectAtIndex(index));
}

int LMIPEventsView::imageViewNeedsNeededPixelSizeForCell(const BRImageViewCell *cell) const
{
    // A skimmed picture is shown whole, so the base class's size is enough for it.
    const auto *events = dynamic_cast<const LMIPEventsViewCell *>(cell);
    if (events && events->isHovered())
        return BRImageView::imageViewNeedsNeededPixelSizeForCell(cell);
    // The key picture is cropped to fill its square, so even small cells want the bigger preview.
    if (imageSize() < 200 || zoomValue() < 100)
        return 400;
    // Only a cell at image size 200 or more and zoom 100 or more gets this far. It asks for 1200
    // if its picture has the biggest preview; a missing cell or picture gives 400.
    const bool hasVeryBig = cell && cell->image() && cell->image()->hasImage(BRImage::Slot::VeryBig);
    return hasVeryBig ? 1200 : 400;
}

void LMIPEventsView::imageDrawnAtIndex(QPainter &painter, int index, const QRectF &imageFrame)
{
    BRImageView::imageDrawnAtIndex(painter, index, imageFrame);
    // A tag of 0 means not yet tracked, hence index + 1: the first cell would otherwise look
    // untracked forever. Later draws of a tagged cell skip the insertion.
    if (LMIPEventsViewCell *cell = eventsCell(index); cell && cell->trackingAreaTag() == 0) {
        cell->setTrackingAreaTag(index + 1);
        m_tracked.insert(index);
    }
}

void LMIPEventsView::removeTrackingRectsForCells()
{
    // The tags must be reset along with the set, or the next draw would take the cells for tracked
    // and leave them out. Indexes that no longer have an event cell are passed over.
    for (int index : m_tracked)
        if (LMIPEventsViewCell *cell = eventsCell(index))
            cell->setTrackingAreaTag(0);
    m_tracked.clear();
}

void LMIPEventsView::imageViewWillBeLayouted()
{
    // The hover ends first, while its index still refers to the cell laid out before. The layouter
    // learns here whether the grid is filtered, ahead of the layout that depends on it.
    unhover();
    removeTrackingRectsForCells();
    if (auto *layouter = dynamic_cast<LMIPEventsViewLayouterImpl *>(this->layouter()))
        layouter->setTraditional(isTraditional());
}

void LMIPEventsView::visibleRangesWillChange()
{
    unhover();
    removeTrackingRectsForCells();
}

unsigned LMIPEventsView::selectableCellCount() const
{
    BRImageViewDataSource *source = dataSource();
    if (isTraditional() || !source)
        return imageCount();
    // Only cells that stand for an event can be selected, even if the grid has more.
    return std::min(imageCount(), source->numberOfGoupsInImageView(const_cast<LMIPEventsView *>(this)));
}

std::vector<std::shared_ptr<BRImage>> LMIPEventsView::imageViewNeedsAllImagesForDragAtIndex(int index)
{
    BRImageViewDataSource *source = dataSource();
    if (isTraditional() || !m_eventsSource || !source)
        return BRImageView::imageViewNeedsAllImagesForDragAtIndex(index);
    std::vector<std::shared_ptr<BRImage>> images;
    // The cell index doubles as the group number, so dragging one cell takes all pictures of its
    // event. Empty records and pictures the pool cannot supply are skipped, so the result may be
    // shorter than the count.
    const unsigned count = source->numberOfCellsGroupNumber(unsigned(index), this);
    for (unsigned j = 0; j < count; ++j) {
        const QVariantMap record = m_eventsSource->eventsViewNeedsImageAtIndex(this, index, int(j));
        if (record.isEmpty())
            continue;
        auto image = pooledImageForRecord(record);
        if (!image)
            continue;
        image->setAttributes(record);
        images.push_back(std::move(image));
    }
    return images;
}

int LMIPEventsView::skimModifier(int current, int count, qreal left, qreal width, qreal x, qreal dx)
{
    if (count <= 0)
        return current;
    // With more pictures than points across the cell, position alone could not reach them all, so
    // each movement steps by one and wraps round. At picture 0 of 500, a step left gives (-1 % 500
    // + 500) % 500 = 499; the added count is needed because % keeps the sign in C++.
    if (count > width) {
        // The key picture's place is the event's business: stepping starts at either end.
        if (current == LMIPEventsViewCell::KeyPictureModifier)
            return dx < 0 ? count - 1 : 0;
        const int next = dx < 0 ? current - 1 : current + 1;
        return (next % count + count) % count;
    }
    if (width <= 0)
        return 0;
    // Divides the width evenly among the pictures: with 10 over 200 points, 45 points in gives
    // floor(2.25) = 2. At the right edge the formula yields 10, which the clamp brings down to 9.
    return std::clamp(int(std::floor((x - left) * count / width)), 0, count - 1);
}

void LMIPEventsView::updateCell(int index, LMIPEventsViewCell &cell)
{
    if (!m_eventsSource)
        return;
    // The modifier must already be set, since it decides which record is asked for. If the record
    // is empty or the pool has no picture, the cell stays as it was.
    const QVariantMap record = m_eventsSource->eventsViewNeedsImageAtIndex(this, index, cell.modifier());
    if (record.isEmpty())
        return;
    auto image = pooledImageForRecord(record);
    if (!image)
        return;
    // The event's name, dates and count stay with the cell whichever picture it shows.
    if (cell.image())
        image->setAttributes(cell.image()->attributes());
    // Taken before the picture is replaced and put back afterwards, so the cell has something to
    // draw meanwhile. Copying a QImage shares its pixels and costs little.
    const QImage shown = cell.representation();
    cell.setImage(std::move(image));
    cell.setRepresentation(shown);
    // The picture shown so far stays until the next draw finds this one's
    // preview in memory, or asks the loader's workers for it and redraws the
    // cell when it comes: decoding a large picture here would stall every movement.
    cell.setRepresentationPixelSize(0);
}

void LMIPEventsView::setHoveredIndex(int index)
{
    // Repeated movements inside one cell stop here; going on would reset the cell to its key
    // picture each time.
    if (index == m_hoveredIndex)
        return;
    unhover();
    LMIPEventsViewCell *cell = eventsCell(index);
    if (!cell)
        return;
    m_hoveredIndex = index;
    cell->setHovered(true);
    // Hovering takes the keyboard focus, which also turns the selection ring to its active colour.
    setFocus(Qt::MouseFocusReason);
    viewport()->update();
}

void LMIPEventsView::unhover()
{
    // The index is cleared before anything else, so a nested call finds no hovered cell. It is
    // also how the method copes with being called when nothing is hovered.
    const int index = std::exchange(m_hoveredIndex, -1);
    LMIPEventsViewCell *cell = eventsCell(index);
    if (!cell)
        return;
    // The key picture is fetched again only if skimming had replaced it.
    if (cell->modifier() != LMIPEventsViewCell::KeyPictureModifier) {
        cell->setModifier(LMIPEventsViewCell::KeyPictureModifier);
        updateCell(index, *cell);
    }
    cell->setHovered(false);
    viewport()->update();
}

void LMIPEventsView::mouseMoveEvent(QMouseEvent *event)
{
    // The last position is updated even for movements that return early, so dx is measured from
    // the previous event, not from the last skim.
    const qreal dx = event->position().x() - std::exchange(m_lastMouseX, event->position().x());
    // A held button means a drag or a selection, which the base class handles, as it does all
    // movements in a filtered grid.
    if (event->buttons() != Qt::NoButton || isTraditional()) {
        unhover();
        BRImageView::mouseMoveEvent(event);
        return;
    }
    // Content frames are in grid coordinates, the event in viewport ones: at a scroll position of
    // 400, a pointer at y 30 is tested as 430.
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    int index = -1;
    for (int tracked : m_tracked) {
        const LMIPEventsViewCell *cell = eventsCell(tracked);
        if (cell && cell->contentFrame().contains(p)) {
            index = tracked;
            break;
        }
    }
    if (index < 0 || !visibleRect().contains(p)) {
        unhover();
        return;
    }
    setHoveredIndex(index);
    LMIPEventsViewCell *cell = eventsCell(index);
    BRImageViewDataSource *source = dataSource();
    // A purely vertical movement still starts the hover above but does not change the picture.
    if (!cell || !source || dx == 0)
        return;
    const int count = int(source->numberOfCellsGroupNumber(unsigned(index), this));
    const QRectF content = cell->contentFrame();
    const int modifier = skimModifier(cell->modifier(), count, content.x(), content.width(), p.x(), dx);
    if (modifier == cell->modifier())
        return;
    // Set before updateCell, which reads the modifier from the cell.
    cell->setModifier(modifier);
    updateCell(index, *cell);
    viewport()->update();
}

bool LMIPEventsView::viewportEvent(QEvent *event)
{
    // Once the pointer has left, no more movements arrive to end the hover, so it is ended here.
    if (event->type() == QEvent::Leave)
        unhover();
    return BRImageView::viewportEvent(event);
}
