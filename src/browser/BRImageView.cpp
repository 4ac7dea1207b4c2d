/*
 * Draws a scrolling grid of thumbnails from a data source, making cells, headers and previews as
 * painting needs them. Setters, scrolling and resizing mainly raise flags and ask for a repaint;
 * drawPass() then acts on the flags: it retiles if the layout is stale, finds the visible ranges
 * and draws them. A picture that is not loaded yet leaves a blank, and the load notification
 * repaints its place. Cells and selection are kept by image index, so reloadData() has to run
 * whenever the source's contents change.
 */
#include "browser/BRImageView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDataSource.h"
#include "browser/BRImageViewGroup.h"
#include "browser/BRZoomSlider.h"
#include "chrome/LMChromeImages.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "platform/NotificationCenter.h"

namespace {

const QString kImagePathKey = QStringLiteral("ImagePath");
const QString kThumbPathKey = QStringLiteral("ThumbPath");
const QString kRedrawRectKey = QStringLiteral("redrawRect");
const QString kSenderKey = QStringLiteral("sender");
const QString kUserInfoKey = QStringLiteral("userInfo");
const QString kDrawsUseCountSetting = QStringLiteral("BRPrefsImageViewDrawsUseCount");

constexpr int kRedrawDelayMs = 250;
// Serves twice: resizes closer together than this count as a live resize, and a pause this long
// ends it.
constexpr int kLiveResizeGapMs = 150;
constexpr float kHeaderGap = 10;
constexpr float kHeaderHeight = 35;
// Room under the last row.
constexpr float kBottomMargin = 20;
// About 3 ms of a frame on the development machine.
constexpr int kCaptionLayoutsPerPass = 32;

} // namespace

BRImageView::BRImageView(QWidget *parent)
    : QAbstractScrollArea(parent), m_layouter(std::make_unique<BRImageViewLayouterImpl>())
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setBackgroundColorWhite(0.25f);
    m_blankImageBright = LMChromeImages::image(QStringLiteral("ui_list_loading_white"));
    m_blankImageDark = LMChromeImages::image(QStringLiteral("ui_list_loading_black"));

    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    m_redrawTimer->setInterval(kRedrawDelayMs);
    connect(m_redrawTimer, &QTimer::timeout, this, &BRImageView::fireRedrawTimer);
    m_liveResizeEnd = new QTimer(this);
    m_liveResizeEnd->setSingleShot(true);
    m_liveResizeEnd->setInterval(kLiveResizeGapMs);
    connect(m_liveResizeEnd, &QTimer::timeout, this, [this] {
        // Passes during a live resize leave unmade cells blank, so one more pass is needed to fill
        // them in.
        m_liveResize = false;
        viewport()->update();
    });

    m_autoscrollTimer = new QTimer(this);
    m_autoscrollTimer->setInterval(100);
    connect(m_autoscrollTimer, &QTimer::timeout, this, &BRImageView::autoscroll);

    auto *center = NotificationCenter::defaultCenter();
    center->addObserver(this, BRImageLoadedNotification,
                        [this](const Notification &note) { newImageLoaded(note.userInfo); });
    center->addObserver(this, LMImageUseTracker::UseCountChangedNotification, [this](const Notification &) {
        if (displayUseCount())
            viewport()->update();
    });
}

BRImageView::~BRImageView()
{
    // The zoom value that matches the thumbnail size comes back next time;
    // only from the grid the user zooms: the others would overwrite it with
    // sizes the user never chose.
    if (!m_slider)
        return;
    // Reverses setSizeByZoomValue(): zoom 30 gave size 30 * 3 + 10 = 100, and (100 - 10) / 3 is 30
    // again.
    keepZoom(std::trunc((std::trunc(m_imageSize) - 10) / 3));
}

void BRImageView::keepZoom(float zoom)
{
    // The zoom restored at start (the default, on a first start) is the one
    // kept already: writing it would only make the start wait for the disk.
    BRPreferences *preferences = BRPreferences::preferences();
    if (preferences->keyValue(BRPrefsImageViewImageSize).toDouble() != double(zoom))
        preferences->setValue(double(zoom), BRPrefsImageViewImageSize);
}

void BRImageView::setLayouter(std::unique_ptr<BRImageViewLayouter> layouter)
{
    m_layouter = std::move(layouter);
    // The new layouter has placed nothing yet, so it has to retile before it is asked for ranges.
    m_needsLayout = true;
    viewport()->update();
}

// ---- Data

void BRImageView::reloadData()
{
    visibleRangesWillChange();
    if (m_dataSource)
        m_dataSource->prepareImagesForView(this);
    // The selection holds indexes into the old images, so it is cleared before the count and the
    // cells change.
    unselectAllCells();
    notifySelectionChanged();
    selectionDidChange();
    m_imageCount = m_dataSource ? m_dataSource->numberOfCellsInImageView(this) : 0;
    // Starts with empty slots; cachedCellAtIndex() fills them one at a time as cells are needed.
    m_cells = LMRawArray<BRImageViewCell>(m_imageCount);
    m_selectedFlags.assign(m_imageCount, false);
    m_cellsWithPreview.clear();
    // Sized by the source's own group count, anew on every reload: headers are
    // looked up by group number, and empty groups keep their numbers.
    m_groups = LMRawArray<BRImageViewGroup>(m_dataSource ? m_dataSource->numberOfGoupsInImageView(this) : 0);
    adaptZoom();
    m_needsLayout = true;
    // Lets the next pass make cells even if the grid still counts as scrolling or resizing.
    m_getImageAtAllCosts = true;
    if (m_dataSource) {
        // No answer leaves the scroll position alone, an empty rectangle goes to the top, and one
        // not wholly in view is scrolled to its upper edge.
        if (const auto rect = m_dataSource->imageViewNeedsVisibleRect(this)) {
            if (rect->isEmpty())
                setContentOffset(0);
            else if (!visibleRect().contains(*rect))
                setContentOffset(float(rect->y()));
        }
    }
    viewport()->update();
}

void BRImageView::removeAllImages()
{
    visibleRangesWillChange();
    unselectAllCells();
    notifySelectionChanged();
    selectionDidChange();
    m_cells = LMRawArray<BRImageViewCell>(0);
    m_selectedFlags.clear();
    m_cellsWithPreview.clear();
    // With a count of 0, drawRange() draws nothing even for ranges left over from before.
    m_imageCount = 0;
    viewport()->update();
}

std::shared_ptr<BRImageViewCell> BRImageView::makeCell() const
{
    return std::make_shared<BRImageViewCell>();
}

std::shared_ptr<BRImageViewGroup> BRImageView::makeGroup() const
{
    return std::make_shared<BRImageViewGroup>();
}

// Answers the cell already made for the index or, if makingNew, builds it from the source's
// record. The pointer is borrowed from m_cells, which reloadData() and removeAllImages() replace,
// so it must not be kept across them. A failed attempt stores nothing and is tried again on the
// next call.
BRImageViewCell *BRImageView::cachedCellAtIndex(int index, bool makingNew)
{
    if (index < 0 || unsigned(index) >= m_imageCount)
        return nullptr;
    if (auto cell = m_cells.objectAtIndex(unsigned(index)); cell || !makingNew)
        return cell.get();
    const QVariantMap record = m_dataSource ? m_dataSource->imageViewNeedsImageAtIndex(this, index) : QVariantMap();
    if (record.isEmpty())
        return nullptr;
    auto cell = makeCell();
    auto image = BRImagePool::pool()->addImageAtPath(record.value(kImagePathKey).toString(),
                                                     record.value(kThumbPathKey).toString());
    if (!image)
        return nullptr;
    image->setAttributes(record);
    cell->setImage(std::move(image));
    // The index may have been selected before its cell existed, so the new cell picks up that
    // state here.
    cell->setSelected(isSelectedIndex(index));
    m_cells.setObject(cell, unsigned(index));
    return cell.get();
}

// The index is that of an image; the data source translates it into the group number under which
// the header is stored.
BRImageViewGroup *BRImageView::cachedGroupAtIndex(int index, bool makingNew)
{
    if (m_groupIndexes.empty() || !m_dataSource)
        return nullptr;
    const unsigned number = m_dataSource->numberOfGroupAtIndex(unsigned(index), this);
    auto group = m_groups.objectAtIndex(number);
    if (!makingNew)
        return group.get();
    if (!group) {
        group = makeGroup();
        if (!m_groups.setObject(group, number))
            return nullptr;
    }
    // Asked for on each call with makingNew, so a header already made still picks up a changed
    // title on the next paint.
    const QVariantMap dictionary = m_dataSource->imageViewNeedsGroupAtIndex(this, unsigned(index));
    if (dictionary.isEmpty())
        return nullptr;
    group->setGroup(dictionary);
    return group.get();
}

std::shared_ptr<BRImage> BRImageView::imageAtIndex(int index)
{
    BRImageViewCell *cell = cachedCellAtIndex(index, true);
    return cell ? cell->image() : nullptr;
}

BRImageViewCell *BRImageView::objectAtIndex(int index) const
{
    return index >= 0 ? m_cells.objectAtIndex(unsigned(index)).get() : nullptr;
}

// ---- Sizes and looks

float BRImageView::maxImageSize() const
{
    const QRectF visible = visibleRect();
    return float(std::min(visible.width(), visible.height()));
}

void BRImageView::setImageSize(float size)
{
    // Asking for the current size again costs no layout.
    if (size <= 0 || size == m_imageSize)
        return;
    // Taken before the size changes, while the ranges and cell height still describe what is on
    // screen.
    saveAnchorCell();
    // In a viewport of 800 by 600 a request for 700 gives 600.
    m_imageSize = std::min(size, maxImageSize());
    markLayoutStale();
}

void BRImageView::setZoomValue(float zoom)
{
    zoom = std::clamp(zoom, minZoomValue(), maxZoomValue());
    // Just short of the maximum means the maximum.
    if (zoom > 97 && zoom < 100)
        zoom = 100;
    m_zoomValue = zoom;
    if (m_slider) {
        // The slider keeps its finer value when it is the one that moved.
        if (std::abs(m_slider->doubleValue() - double(zoom)) > 1e-4) {
            // Keeps the slider from reporting this change as if the user had moved it.
            const QSignalBlocker blocker(m_slider.data());
            m_slider->setDoubleValue(zoom);
        }
        // Only the grid the user zooms keeps its zoom for next time.
        keepZoom(zoom);
    }
    setSizeByZoomValue(zoom);
}

void BRImageView::setSizeByZoomValue(float zoom)
{
    // From 97 up the thumbnail fills the smaller side of the viewport. Below that the zoom is
    // rounded up first: 30 gives 100, and 30.4 gives 31 * 3 + 10 = 103.
    setImageSize(zoom >= 97 ? maxImageSize() : std::ceil(zoom) * 3 + 10);
}

void BRImageView::markLayoutStale()
{
    // Only a flag, so several changes before the next paint cost a single layout.
    m_needsLayout = true;
    viewport()->update();
}

// The six display switches work alike: they store the flag and mark the layout stale, even when
// the value is the same as before.
void BRImageView::setDisplaysImageCaptions(bool on)
{
    m_displaysCaptions = on;
    markLayoutStale();
}

void BRImageView::setDisplaysImageDates(bool on)
{
    m_displaysDates = on;
    markLayoutStale();
}

void BRImageView::setDisplaysImageRatings(bool on)
{
    m_displaysRatings = on;
    markLayoutStale();
}

void BRImageView::setDisplaysImageKeywords(bool on)
{
    m_displaysKeywords = on;
    markLayoutStale();
}

void BRImageView::setDrawsBordersAroundImages(bool on)
{
    m_drawsBorders = on;
    markLayoutStale();
}

void BRImageView::setDrawsShadows(bool on)
{
    m_drawsShadows = on;
    markLayoutStale();
}

bool BRImageView::displayUseCount() const
{
    const BRPreferences *preferences = BRPreferences::preferences();
    // The bundle setting can only switch the badges off; when it is missing they follow
    // m_drawsUseCount alone.
    return m_drawsUseCount
        && (!preferences->hasBundleKey(kDrawsUseCountSetting) || preferences->bundleBoolValue(kDrawsUseCountSetting));
}

void BRImageView::setBackgroundColorWhite(float white)
{
    // Written as a negated range test so that NaN is refused along with values outside 0 to 1.
    if (!(white >= 0 && white <= 1))
        return;
    m_backgroundWhite = white;
    m_backgroundColor = QColor::fromRgbF(white, white, white);
    // Gives a border that stands out from the background: white 0.25 gives 0.8, and white 1 gives
    // 0.2.
    const float border = std::abs(0.8f * white - 1);
    m_borderColor = QColor::fromRgbF(border, border, border);
    m_captionColor = white >= 0.5f ? Qt::black : Qt::white;
    m_needsCells = true;
    viewport()->update();
}

// The grid measures in points of one logical pixel each, so its type is
// sized in pixels: the header band and caption lines are laid out for it.
QFont BRImageView::captionFont() const
{
    QFont font;
    font.setBold(true);
    // Cells up to 100 wide get 9 pixels, wider ones 10.
    font.setPixelSize(m_cellWidth + 20 <= 120 ? 9 : 10);
    return font;
}

float BRImageView::captionHeight() const
{
    const QFontMetricsF metrics(captionFont());
    return float(metrics.ascent() + metrics.descent() + 4);
}

bool BRImageView::mayLayOutCaptionInFrame(const QRectF &frame) const
{
    // The pass has used up its share of caption layouts. The frame joins the waiting area, which
    // drawPass() has repainted in a later pass.
    if (m_captionLayoutsLeft == 0) {
        m_captionsWaiting = m_captionsWaiting.united(frame);
        return false;
    }
    // Below zero: a cell drawn outside a pass, which has no later pass to wait for.
    if (m_captionLayoutsLeft > 0)
        --m_captionLayoutsLeft;
    return true;
}

// ---- Geometry and scrolling

QRectF BRImageView::visibleRect() const
{
    const QSize size = viewport()->size();
    // In content coordinates: the scroll bar's value is the y of the first visible line.
    // Subtracting it turns a content rectangle into a viewport one.
    return QRectF(0, verticalScrollBar()->value(), size.width(), size.height());
}

float BRImageView::scrollerWidth() const
{
    return float(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
}

void BRImageView::setFrameHeight(float height)
{
    m_frameHeight = height;
    const int page = viewport()->height();
    // Content 1000.4 high in a viewport of 600 gives a range of 0 to 401; content that fits gives
    // 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(height)) - page));
    verticalScrollBar()->setPageStep(page);
    verticalScrollBar()->setSingleStep(std::max(1, int(m_cellHeight)));
}

void BRImageView::setContentOffset(float y)
{
    // The scroll bar limits the value to its range, so callers may pass offsets beyond either end.
    verticalScrollBar()->setValue(int(std::lround(y)));
}

QRectF BRImageView::cellRectForCellAtIndex(int index) const
{
    if (index < 0 || !m_layouter)
        return {};
    // An index the layouter does not know gives an empty rectangle.
    const auto range = m_layouter->drawRangeForCellAtIndex(index);
    return range ? QRectF(range->origin, QSizeF(m_cellWidth, m_cellHeight)) : QRectF();
}

QRectF BRImageView::cellRectForCell(const BRImageViewCell *cell) const
{
    return cellRectForCellAtIndex(int(m_cells.indexOfObject(cell)));
}

QRectF BRImageView::cellRectUnderPoint(const QPointF &point, bool *onImage)
{
    return cellRectForCellAtIndex(cellIndexUnderPoint(point, onImage, nullptr));
}

void BRImageView::scrollCellAtIndexToVisible(int index, bool centered)
{
    const QRectF rect = cellRectForCellAtIndex(index);
    const QRectF visible = visibleRect();
    // A cell at y 1000, 100 high in a viewport of 600, scrolls to 1050 - 300 = 750. Without
    // centring, the grid moves just far enough to show the cell, or not at all if it is in view.
    if (centered)
        setContentOffset(float(rect.y() + m_cellHeight / 2 - visible.height() / 2));
    else if (rect.top() < visible.top())
        setContentOffset(float(rect.top()));
    else if (rect.bottom() > visible.bottom())
        setContentOffset(float(rect.bottom() - visible.height()));
    viewport()->update();
}

void BRImageView::scrollContentsBy(int, int)
{
    if (visibleRect().width() == 0)
        return;
    m_needsCells = true;
    // While set, drawRange() makes no new cells and leaves blanks for missing ones, which keeps
    // scrolling cheap; fireRedrawTimer() clears it.
    m_inScroll = true;
    viewport()->update();
}

void BRImageView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The first resize only starts the clock; a second one within 150 ms marks the change as live.
    if (m_lastResize.isValid() && m_lastResize.elapsed() < kLiveResizeGapMs)
        m_liveResize = true;
    m_lastResize.start();
    if (m_liveResize)
        m_liveResizeEnd->start();
    frameDidChange();
}

void BRImageView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        viewDidMoveToWindow();
}

void BRImageView::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // An ancestor may have moved into another window without telling the grid.
    viewDidMoveToWindow();
}

void BRImageView::viewDidMoveToWindow()
{
    QWidget *now = window();
    // A widget without a parent is its own window, so the grid has not been placed anywhere yet.
    // The same window again needs no reload.
    if (now == this || now == m_window)
        return;
    m_window = now;
    reloadData();
    setSizeByZoomValue(zoomValue());
}

void BRImageView::frameDidChange()
{
    if (visibleRect().width() == 0)
        return;
    saveAnchorCell();
    m_needsLayout = true;
    // The content height is unchanged, but the scroll range and page step depend on the new
    // viewport height.
    setFrameHeight(m_frameHeight);
    // The maximum-size thumbnail follows the window.
    setSizeByZoomValue(m_zoomValue);
    viewport()->update();
}

// ---- Layout and visible ranges

float BRImageView::retileForImageCountAndGroups()
{
    if (!m_layouter)
        return 0;
    imageViewWillBeLayouted();
    const BRImageViewLayoutInfo info = m_layouter->retileImagesForCountAndGroups(*this);
    // Content never gets shorter than the viewport: in one of 600, rows of 590 give 610 with the
    // margin, and rows of 300 give 600.
    const float height = std::ceil(std::max(float(visibleRect().height()), info.height + kBottomMargin));
    m_imageXCount = int(info.cellsPerRow);
    m_imageYCount = int(info.rowCount);
    m_groupIndexes = info.groupIndexes;
    m_groupsOnNewRow = info.groupsOnNewRow;
    m_cellHeight = info.cellHeight;
    m_cellWidth = info.cellWidth;
    // The scroll step follows the cell height, which can change while the total height stays the
    // same, so both are compared.
    if (height != m_frameHeight || verticalScrollBar()->singleStep() != int(m_cellHeight))
        setFrameHeight(height);
    imageViewWasLayouted();
    return info.width;
}

// Runs after a retile or a scroll, since the ranges are looked up in the layouter's current
// tiling. It applies a pending anchor first, because that moves the visible rectangle.
void BRImageView::saveVisibleCellRanges()
{
    if (m_savedCenteredCellIndex >= 0) {
        // The images may have changed since the anchor was saved, so an index past the end falls
        // back to the first cell.
        const int index = unsigned(m_savedCenteredCellIndex) >= m_imageCount ? 0 : m_savedCenteredCellIndex;
        // Used up before scrolling, so the next pass does not pull the grid back to the same cell.
        m_savedCenteredCellIndex = -1;
        scrollCellAtIndexToVisible(index, true);
    }
    visibleRangesWillChange();
    int hint = 0;
    if (!m_visibleCellRanges.empty())
        hint = std::max(0, m_visibleCellRanges[m_visibleCellRanges.size() / 2].row);
    m_visibleCellRanges = m_layouter->drawRangesForRect(visibleRect(), hint);
    releaseFarPreviews();
    // At maximum size an existing selection follows the picture in the middle of the viewport. If
    // that one alone is selected already, nothing is announced; otherwise repeated passes would
    // keep reporting the same selection.
    if (isMaxSize() && !m_visibleCellRanges.empty() && !m_selection.empty()) {
        const int centre = m_layouter->drawRangeAtPoint(visibleRect().center(), nullptr);
        if (centre >= 0 && !(m_selection.size() == 1 && m_selection.front() == centre)) {
            unselectAllCells();
            selectCellAtIndex(centre);
            notifySelectionChanged();
        }
    }
}

// Picks the range whose last row lies closest to the middle of the viewport, then its middle cell:
// a range from 20 with 5 cells gives 22. With no usable range the anchor already saved is
// returned, which may be -1.
int BRImageView::centeredCellIndex() const
{
    const double centre = visibleRect().center().y();
    const BRImageViewDrawRange *best = nullptr;
    double bestDistance = 0;
    for (const auto &range : m_visibleCellRanges) {
        if (!range.rowRect)
            continue;
        const double middle = std::trunc(range.rowRect->bottom() - m_cellHeight / 2);
        const double distance = std::abs(middle - centre);
        if (!best || distance < bestDistance) {
            best = &range;
            bestDistance = distance;
        }
    }
    return best ? best->first + best->length / 2 : m_savedCenteredCellIndex;
}

void BRImageView::saveAnchorCell()
{
    // A grid at its top stays there: centring its middle cell again after the
    // frame shrinks (the event details bar appearing) would push the first row away.
    if (m_selection.empty() && visibleRect().y() <= 0 && m_savedCenteredCellIndex < 0)
        return;
    // The first selected cell is the anchor, whether or not it is in view; without a selection it
    // is the cell nearest the middle.
    m_savedCenteredCellIndex = m_selection.empty() ? centeredCellIndex() : m_selection.front();
}

bool BRImageView::isGroupStart(int index) const
{
    // The binary search relies on the layouter giving the group starts in ascending order.
    return std::binary_search(m_groupIndexes.begin(), m_groupIndexes.end(), unsigned(index));
}

// ---- Drawing

void BRImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    painter.translate(0, -visibleRect().y());
    drawPass(painter);
}

void BRImageView::drawPass(QPainter &painter)
{
    const QRectF visible = visibleRect();
    if (visible.width() == 0 || !m_layouter)
        return;
    float width = float(visible.width());
    if (!m_liveResize && !m_needsLayout) {
        // After a mere scroll the tiling still holds, so only the visible ranges are looked up
        // again.
        if (m_needsCells) {
            m_needsCells = false;
            saveVisibleCellRanges();
        }
    } else {
        // Both flags are cleared before the work: scrolling to the anchor raises m_needsCells
        // again, and that must survive for the next pass.
        m_needsLayout = false;
        m_needsCells = false;
        const float assumed = retileForImageCountAndGroups();
        saveVisibleCellRanges();
        // The background and the headers extend to the layout's width when it is wider than the
        // viewport.
        if (assumed - width > 0.1f)
            width = assumed;
    }
    // The layout may have scrolled to its anchor.
    const QRectF drawn = visibleRect();
    painter.resetTransform();
    painter.translate(0, -drawn.y());
    painter.fillRect(QRectF(drawn.x(), drawn.y(), width, drawn.height()), m_backgroundColor);
    m_toolTips.clear();
    m_captionLayoutsLeft = kCaptionLayoutsPerPass;
    m_captionsWaiting = QRectF();
    for (const auto &range : m_visibleCellRanges)
        drawRange(painter, range, width);
    // Lifts the limit, so a cell drawn outside a pass may lay out its caption at once.
    m_captionLayoutsLeft = -1;
    if (!m_captionsWaiting.isNull()) {
        // Not from within the paint: the repaint manager takes the dirty region before painting.
        QTimer::singleShot(0, this, [this, waiting = m_captionsWaiting] {
            // The area is in content coordinates and is converted when the timer fires, so
            // scrolling in between does not misplace the repaint.
            viewport()->update(waiting.translated(0, -visibleRect().y()).toAlignedRect());
        });
    }
    if (m_isDraggingSelectionRect) {
        QColor band = palette().color(QPalette::Inactive, QPalette::Highlight);
        band.setAlphaF(0.5);
        painter.fillRect(selectionRect(), band);
        band.setAlphaF(0.75);
        painter.setPen(QPen(band, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(selectionRect());
    }
    // Leads to one thorough pass after things settle. That pass has m_getImageAtAllCosts set and
    // does not start the timer again, or a grid at maximum size would repaint without end.
    if (!m_getImageAtAllCosts && (isMaxSize() || m_inScroll))
        startRedrawTimer();
    m_getImageAtAllCosts = false;
}

// Walks the cells from the range's origin, wrapping after m_imageXCount columns. It has to advance
// just as the layouter did when it tiled, or drawn cells and hit tests would no longer agree.
void BRImageView::drawRange(QPainter &painter, const BRImageViewDrawRange &range, float fillWidth)
{
    float x = float(range.origin.x());
    float y = float(range.origin.y());
    int column = 0;
    const bool headers = m_groupIndexes.size() > 1 && !isMaxSize();
    // Added as long to make room for the sum, and cut to the image count because a range can be
    // older than the present images.
    const int end = std::min<long>(long(range.first) + range.length, long(m_imageCount));
    for (int i = range.first; i < end; ++i) {
        if (headers && isGroupStart(i)) {
            // A group that starts in mid-row first closes that row. With cells 100 high and the
            // row at y 0, the header is drawn at 110 and the group's cells begin at 145.
            if (x != 0 && m_groupsOnNewRow) {
                y += m_cellHeight;
                x = 0;
                column = 0;
            }
            y += kHeaderGap;
            if (BRImageViewGroup *group = cachedGroupAtIndex(i, true))
                group->drawInFrame(painter, QRectF(x, y, fillWidth, kHeaderHeight), *this);
            y += kHeaderHeight;
        }
        const QRectF frame(x, y, m_cellWidth, m_cellHeight);
        // While scrolling or resizing only cells made earlier are used, unless this pass is to get
        // its images at all costs.
        BRImageViewCell *cell = cachedCellAtIndex(i, m_getImageAtAllCosts || !(m_liveResize || m_inScroll));
        if (cell)
            requestPreview(i, *cell, frame);
        if (cell && !cell->representation().isNull()) {
            cell->drawInFrame(painter, frame, *this);
            imageDrawnAtIndex(painter, i, cell->imageFrame());
        } else {
            BRImageViewCell::drawBlankImageInFrame(painter, frame, *this);
        }
        column += 1;
        x += m_cellWidth;
        if (column == m_imageXCount) {
            y += m_cellHeight;
            x = 0;
            column = 0;
        }
    }
}

// Brings the cell's preview to the size wanted now. If the picture is not ready the cell keeps
// what it has, and a later paint asks again.
void BRImageView::requestPreview(int index, BRImageViewCell &cell, const QRectF &frame)
{
    int want = imageViewNeedsNeededPixelSizeForCell(&cell);
    const int have = cell.representationPixelSize();
    if (want == have || !cell.image())
        return;
    // newImageLoaded() looks for these two keys to repaint just this cell. The frame is in content
    // coordinates; the largest size is requested without them.
    const QVariantMap info{{kRedrawRectKey, frame}, {kSenderKey, QVariant::fromValue(QPointer<QObject>(this))}};
    BRImage &image = *cell.image();
    const QImage preview = want == 400 ? image.bigImage(info) : want == 1200 ? image.veryBigImage() : image.midImage(info);
    if (preview.isNull() && image.failedToLoad()) {
        // It stays in the grid, marked, under its name.
        cell.setRepresentationPixelSize(want);
        cell.setRepresentation(BRImageViewCell::brokenMark(want));
        return;
    }
    // Keeps the old size on record, so wanted and present sizes still differ and the next pass
    // asks again.
    if (preview.isNull())
        want = have;
    cell.setRepresentationPixelSize(want);
    if (!preview.isNull()) {
        cell.setRepresentation(preview);
        // Remembered so that releaseFarPreviews() can drop the preview once the cell is far out of
        // view.
        m_cellsWithPreview.insert(index);
    }
}

void BRImageView::releaseFarPreviews()
{
    if (m_visibleCellRanges.empty())
        return;
    int low = m_visibleCellRanges.front().first;
    int high = low;
    for (const auto &range : m_visibleCellRanges) {
        low = std::min(low, range.first);
        high = std::max(high, range.first + range.length);
    }
    // A screenful on either side stays, so that scrolling back is instant.
    const int span = std::max(high - low, 1);
    for (auto it = m_cellsWithPreview.begin(); it != m_cellsWithPreview.end();) {
        // With cells 40 to 59 visible the span is 20, so previews of cells 20 to 79 stay. The
        // cells outside remain in m_cells and give up just their preview.
        if (*it >= low - span && *it < high + span) {
            ++it;
            continue;
        }
        if (BRImageViewCell *cell = objectAtIndex(*it))
            cell->dropPreview();
        it = m_cellsWithPreview.erase(it);
    }
}

// Sizes below 200 take the 180 preview, so zoom 63 (199) does and zoom 64 (202) asks for 400. At
// zoom 100 it is 1200 if that picture is already loaded or the pass gets images at all costs, else
// 400, so scrolling does not start the largest loads.
int BRImageView::imageViewNeedsNeededPixelSizeForCell(const BRImageViewCell *cell) const
{
    if (m_imageSize < 200)
        return 180;
    if (m_zoomValue < 100)
        return 400;
    const bool hasVeryBig = cell && cell->image() && cell->image()->hasImage(BRImage::Slot::VeryBig);
    return hasVeryBig || m_getImageAtAllCosts ? 1200 : 400;
}

void BRImageView::imageDrawnAtIndex(QPainter &painter, int index, const QRectF &imageFrame)
{
    if (!displayUseCount())
        return;
    const BRImageViewCell *cell = objectAtIndex(index);
    const QString path = cell && cell->image() ? cell->image()->path() : QString();
    if (path.isEmpty())
        return;
    // Uses are counted by file path, so cells showing the same file carry the same count.
    const int count = LMImageUseTracker::sharedTracker()->allUseCountForKey(path);
    if (count >= 1)
        LMImageUseTracker::drawBadgeWithCount(painter, count, imageFrame);
}

// ---- Redraws

void BRImageView::startRedrawTimer()
{
    // Starting a running timer restarts it, so it fires 250 ms after the last pass that asked for
    // it and not in the middle of steady scrolling.
    m_redrawTimer->start();
}

void BRImageView::fireRedrawTimer()
{
    // Scrolling counts as over, and the pass this triggers fills in the blanks left meanwhile and
    // may ask for the largest previews.
    m_inScroll = false;
    m_getImageAtAllCosts = true;
    viewport()->update();
}

void BRImageView::newImageLoaded(const QVariantMap &note)
{
    // A load that failed redraws too: the picture now shows its broken mark.
    const QVariant innerValue = note.value(kUserInfoKey);
    const QVariantMap inner = innerValue.toMap();
    const QVariant senderValue = inner.value(kSenderKey);
    // Null once the asking grid has been deleted; senderGiven still tells that there was one, so
    // its notification causes no repaint here.
    const QObject *sender = senderValue.value<QPointer<QObject>>().data();
    const bool senderGiven = senderValue.isValid();
    const QRectF rect = inner.value(kRedrawRectKey).toRectF();
    // A preview asked for by a grid of this class, or of a kind of it, redraws
    // only its cell here; a base grid's request does not reach a kind's grid.
    const bool kindOfThis = sender && sender->metaObject()->inherits(metaObject());
    if (innerValue.isValid() && (!senderGiven || kindOfThis) && !rect.isNull()) {
        viewport()->update(rect.translated(0, -visibleRect().y()).toAlignedRect());
        return;
    }
    // Without a sender or a usable rectangle the whole viewport is repainted; a request from some
    // other object is ignored.
    if (!senderGiven || sender == this)
        viewport()->update();
}
