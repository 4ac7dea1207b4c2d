/*
 * Shows print pictures in a thumbnail grid that is its own data source: records and copy counts
 * sit in two parallel lists, and a path map built on demand finds a count quickly. A record is
 * fetched first and its cell made from it next; imageDrawnAtIndex then lays tag, badge and quality
 * mark over the picture. Paste, delete, Return and drops go to the delegate, and the handlers do
 * not touch the lists themselves. A press on a cell being edited can start a crop drag, during
 * which moves, timer ticks and the release go to that cell instead of the base grid.
 */
#include "prints/BRPrintsImageView.h"

#include <algorithm>

#include <QApplication>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include "chrome/LMChromeImages.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/LMImageUseTracker.h"
#include "platform/NotificationCenter.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsImageViewDelegate.h"
#include "prints/LMPrintImageViewCell.h"

namespace {
const QString kPrintsGridImagePathKey = QStringLiteral("ImagePath");
} // namespace

BRPrintsImageView::BRPrintsImageView(QWidget *parent) : BRImageView(parent)
{
    setAllowsDrag(false);
    setBackgroundColorWhite(BackgroundWhite);
    setDisplayUseCount(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDataSource(this);
    setZoomValue(defaultZoomValue());
    // endCropTracking stops this timer without testing the pointer, so it has to exist before the
    // grid is filled, cleared or clicked.
    m_cropTimer = new QTimer(this);
    m_cropTimer->setInterval(CropPeriodMs);
    connect(m_cropTimer, &QTimer::timeout, this, &BRPrintsImageView::cropTick);
    // A size read off the main thread brings its quality badge.
    NotificationCenter::defaultCenter()->addObserver(this, BRImageDataLoadedNotification,
                                                     [this](const Notification &) { viewport()->update(); });
}

BRPrintsImageView::~BRPrintsImageView() = default;

// The delegate is kept here in its own type beside the base grid's pointer, so the print commands
// need no cast. It may be null: each command tests it before calling.
void BRPrintsImageView::setPrintsDelegate(BRPrintsImageViewDelegate *delegate)
{
    m_printsDelegate = delegate;
    setDelegate(delegate);
}

std::shared_ptr<BRImageViewCell> BRPrintsImageView::makeCell() const
{
    std::shared_ptr<LMPrintImageViewCell> cell = newPrintCell();
    // The grid makes a cell right after asking for its record.
    cell->setRecord(m_lastRecord);
    return cell;
}

std::shared_ptr<LMPrintImageViewCell> BRPrintsImageView::newPrintCell() const
{
    return std::make_shared<LMPrintImageViewCell>();
}

// ---- Filling

void BRPrintsImageView::removeAllImages()
{
    // Ends a drag before the base drops its cells, so that no timer tick is left running for a
    // cell that is gone.
    endCropTracking();
    BRImageView::removeAllImages();
    m_imageCounts.clear();
    m_attributes.clear();
    m_indexOfPath.clear();
}

void BRPrintsImageView::addImageWithAttributes(const QVariantMap &attributes, int imageCount)
{
    addImagesWithAttributes({attributes}, {imageCount});
}

// Appends to what the grid already holds; call removeAllImages first to replace it. The path map
// is emptied because its positions no longer cover the list, and the next count change by path
// builds it again.
void BRPrintsImageView::addImagesWithAttributes(const QVariantList &attributes, const QList<int> &imageCounts)
{
    endCropTracking();
    m_indexOfPath.clear();
    for (qsizetype i = 0; i < attributes.size(); ++i) {
        m_attributes.append(attributes.at(i).toMap());
        // A missing count becomes 1, which keeps both lists equally long: three records with the
        // counts {2} give 2, 1, 1.
        m_imageCounts.append(imageCounts.value(i, 1));
    }
    setDataSource(this);
    reloadData();
}

// Compares whole records one by one and changes the first equal one; a record not in the grid is
// ignored. For many changes the lookup by path is cheaper.
void BRPrintsImageView::setImageCountForImageWithAttributes(int imageCount, const QVariantMap &attributes)
{
    const auto match = std::find(m_attributes.cbegin(), m_attributes.cend(), attributes);
    if (match == m_attributes.cend())
        return;
    // The position in the records is also the position in the counts, which holds as long as both
    // lists grow and empty together.
    m_imageCounts[match - m_attributes.cbegin()] = imageCount;
    viewport()->update();
}

// The map is filled from the last record to the first, so that a path present twice ends at its
// earliest position: for positions 1 and 4, 4 is inserted first and then overwritten by 1. A path
// not in the grid changes nothing.
void BRPrintsImageView::setImageCountForImageAtPath(int imageCount, const QString &path)
{
    // Looked up, not searched: Add Copy of a thousand pictures sets a thousand counts.
    if (m_indexOfPath.isEmpty())
        for (qsizetype index = m_attributes.size() - 1; index >= 0; --index)
            m_indexOfPath.insert(m_attributes.at(index).value(kPrintsGridImagePathKey).toString(), int(index));
    const int index = m_indexOfPath.value(path, -1);
    if (index < 0)
        return;
    m_imageCounts[index] = imageCount;
    viewport()->update();
}

// ---- Data source

unsigned BRPrintsImageView::numberOfCellsInImageView(BRImageView *)
{
    return unsigned(m_attributes.size());
}

QVariantMap BRPrintsImageView::imageViewNeedsImageAtIndex(BRImageView *, int index)
{
    // Remembered for makeCell, which takes no index. An index outside the list gives an empty
    // record rather than a failure.
    m_lastRecord = m_attributes.value(index);
    return m_lastRecord;
}

unsigned BRPrintsImageView::numberOfGoupsInImageView(BRImageView *)
{
    return 1;
}

// With a single group, the group's size and the grid's size are the same number, whichever group
// is asked for.
unsigned BRPrintsImageView::numberOfCellsGroupNumber(unsigned, BRImageView *)
{
    return unsigned(m_attributes.size());
}

unsigned BRPrintsImageView::numberOfCellsInGroupAtIndex(unsigned, BRImageView *)
{
    return unsigned(m_attributes.size());
}

// The only group is group 0 and starts at cell 0.
unsigned BRPrintsImageView::indexOfGroupNumber(unsigned, BRImageView *)
{
    return 0;
}

unsigned BRPrintsImageView::numberOfGroupAtIndex(unsigned, BRImageView *)
{
    return 0;
}

QVariantMap BRPrintsImageView::imageViewNeedsGroupAtIndex(BRImageView *, unsigned)
{
    return {};
}

void BRPrintsImageView::prepareImagesForView(BRImageView *)
{
}

// ---- Overlays

void BRPrintsImageView::imageDrawnAtIndex(QPainter &painter, int index, const QRectF &rect)
{
    // 1. Refuse an index beyond the counts.
    if (index >= m_imageCounts.size()) {
        LMLogError("_imageCounts objectAtIndex %d called with only count %d. Canceling operation.", index,
                   int(m_imageCounts.size()));
        return;
    }
    // 2. A cell being edited draws itself.
    auto *cell = static_cast<LMPrintImageViewCell *>(objectAtIndex(index));
    if (cell && cell->isEditing())
        return;
    BRImage *image = cell ? cell->image().get() : nullptr;
    // 3. Mark optimized pictures.
    const LMPrintInfoPtr info = cell ? cell->printInfo() : nullptr;
    const QVariantMap userInfo = info ? info->userInfo() : QVariantMap();
    // An entry in the print's own info wins over the picture's flag, even when it says false; the
    // picture is asked only when the entry is missing.
    const bool optimized = userInfo.contains(LMPrintInfoOptimizationKey) ? userInfo.value(LMPrintInfoOptimizationKey).toBool()
                                                                          : image && image->appliesOptimization();
    if (optimized) {
        LMLogDebug("image %@ applies optimization!", image ? image->path() : QString());
        const QImage tag = LMChromeImages::image(OptimizeTagImage);
        // Drawn upwards from the point, as the platform composites.
        const QPointF point(rect.x() + rect.width() - tag.width() + 10, rect.y() + rect.height() - tag.height() + 20);
        // The tag's height is taken off because Qt draws downwards from the point. For a cell
        // ending at x 200 and y 150 and a tag of 30 by 30, the point is (180, 140) and the tag
        // covers x 180 to 210 and y 110 to 140, so it juts out 10 to the right.
        painter.drawImage(QPointF(point.x(), point.y() - tag.height()), tag);
    }
    // 4. A badge for more than one copy.
    const int count = m_imageCounts.at(index);
    if (count > 1)
        LMImageUseTracker::drawBadgeWithCount(painter, count, rect);
    // 5. The quality indicator, once the picture's size is known: a size
    // never read is read on the size reader's worker, and the grid drawn
    // again when it comes.
    if (image && image->knownImageData())
        drawQualityIndicatorForImage(painter, image, qualityIndicatorRectForImage(image, rect));
    else if (image)
        BRImageDataReader::sharedReader()->requestImageData(cell->image());
}

// ---- Commands

void BRPrintsImageView::paste()
{
    if (m_printsDelegate)
        m_printsDelegate->listTableViewReceivedPaste(this);
}

void BRPrintsImageView::deleteSelection()
{
    if (!m_printsDelegate)
        return;
    // A copy of the selection is walked, so a selection changed by the delegate during the loop
    // does not disturb it. The last argument is true for the final picture alone: three selected
    // pictures pass false, false, true.
    const std::vector<int> selection = selectedIndexes();
    for (std::size_t i = 0; i < selection.size(); ++i) {
        m_printsDelegate->removeImageWithAttributes(m_attributes.value(selection[i]), nullptr, false,
                                                    i + 1 == selection.size());
    }
    viewport()->update();
}

void BRPrintsImageView::insertNewline()
{
    if (m_printsDelegate)
        m_printsDelegate->dumpCuttedImage(this);
}

bool BRPrintsImageView::event(QEvent *event)
{
    // Select All chosen in this grid selects its prints, not the browser's
    // pictures that the window's command would select.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->matches(QKeySequence::SelectAll)) {
        // Accepting the override makes Qt deliver the keys as an ordinary key press instead of
        // firing the window's shortcut; keyPressEvent then passes them to the base grid.
        event->accept();
        return true;
    }
    return BRImageView::event(event);
}

void BRPrintsImageView::keyPressEvent(QKeyEvent *event)
{
    // Tested before the switch because paste is a key combination that differs by platform, while
    // the switch looks at the bare key.
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        deleteSelection();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        insertNewline();
        return;
    case Qt::Key_Space:
        // The grid's own opening, which Return does not take here.
        if (!selectedIndexes().empty() && m_printsDelegate)
            m_printsDelegate->imageViewDoubleClickedIndex(this, 0);
        return;
    default:
        BRImageView::keyPressEvent(event);
    }
}

// ---- Zoom

float BRPrintsImageView::thumbnailSizeForZoom(float zoom, float width)
{
    // The formula divides by the width, which is zero while the view has no size.
    if (width <= 0)
        return MinimumThumbnailSize;
    const double z = zoom;
    const double w = width;
    // The widths cancel down to zoom times width divided by GoldenRatio: a zoom of 0.2 in a view
    // 800 wide gives 160 / GoldenRatio. The size thus grows in step with both zoom and width.
    const float size = float((z / w) * (w / double(GoldenRatio)) * w);
    // Only the lower end is bounded; a large zoom is not cut off here.
    return std::max(size, MinimumThumbnailSize);
}

void BRPrintsImageView::setSizeByZoomValue(float zoom)
{
    setImageSize(thumbnailSizeForZoom(zoom, float(viewport()->width())));
}

void BRPrintsImageView::changeZoom(float value)
{
    setZoomValue(value);
    viewport()->update();
}

// ---- Crop dragging

LMPrintImageViewCell *BRPrintsImageView::trackingCell() const
{
    // A reload may have dropped the cell since the press.
    if (!m_trackingCell || objectAtIndex(m_trackingIndex) != m_trackingCell)
        return nullptr;
    // Up to this point the stored pointer has only been compared, never followed, so a cell
    // already destroyed does no harm.
    return m_trackingCell;
}

// Turns a position in the visible part into one in the whole grid: with the grid scrolled down by
// 300, a pointer at y 40 becomes 340. The x stays, as only the vertical offset is added.
QPointF BRPrintsImageView::contentPoint(const QMouseEvent *event) const
{
    return event->position() + QPointF(0, visibleRect().y());
}

void BRPrintsImageView::mousePressEvent(QMouseEvent *event)
{
    // A drag whose release never arrived is dropped here, so that a new press starts from a clean
    // state.
    endCropTracking();
    bool onImage = false;
    const int index = cellIndexUnderPoint(contentPoint(event), &onImage, nullptr);
    auto *cell = static_cast<LMPrintImageViewCell *>(objectAtIndex(index));
    if (cell && cell->isEditing()) {
        // The base grid tracks left presses only; a right press on the
        // edited cell ends its editing.
        if (event->button() == Qt::RightButton) {
            cell->trackMouse(event, cell->contentFrame(), *this);
            viewport()->update();
        } else if (cell->trackMouse(event, cell->contentFrame(), *this)) {
            // The cell took the press, so the base grid does not see it, and cell and index are
            // stored together for trackingCell to compare later. A press the cell declines falls
            // through to the base grid.
            m_trackingCell = cell;
            m_trackingIndex = index;
            m_cropTimer->start();
            return;
        }
    }
    BRImageView::mousePressEvent(event);
}

void BRPrintsImageView::mouseMoveEvent(QMouseEvent *event)
{
    LMPrintImageViewCell *cell = trackingCell();
    if (!cell) {
        BRImageView::mouseMoveEvent(event);
        return;
    }
    // The cell gets the point as it was before any scrolling; the new offset enters with the next
    // move.
    cell->trackMouseMoved(contentPoint(event), *this);
    // The grid follows a drag beyond its edges.
    const int y = int(event->position().y());
    if (y < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + y);
    else if (y > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + y - viewport()->height());
}

void BRPrintsImageView::mouseReleaseEvent(QMouseEvent *event)
{
    LMPrintImageViewCell *cell = trackingCell();
    if (!cell) {
        // Without a live cell the leftover drag state is cleared, and the base grid finishes its
        // own mouse handling.
        endCropTracking();
        BRImageView::mouseReleaseEvent(event);
        return;
    }
    m_cropTimer->stop();
    cell->trackMouseReleased();
    m_trackingCell = nullptr;
    m_trackingIndex = -1;
    viewport()->update();
}

// A tick that finds the cell replaced stops the timer itself, so a reload during a drag needs no
// extra step.
void BRPrintsImageView::cropTick()
{
    if (LMPrintImageViewCell *cell = trackingCell())
        cell->trackPeriodic();
    else
        endCropTracking();
}

// May be called with no drag under way: stopping an idle timer does nothing. It does not tell the
// cell, unlike a normal release.
void BRPrintsImageView::endCropTracking()
{
    m_cropTimer->stop();
    m_trackingCell = nullptr;
    m_trackingIndex = -1;
}

// ---- Drops

bool BRPrintsImageView::takesDrag(const QDropEvent *event) const
{
    // The source has to allow copying as well as carry pictures. Enter, move and drop share this
    // test, so they agree on what is welcome.
    return (event->possibleActions() & Qt::CopyAction) && BRListTableView::carriesPictures(event->mimeData());
}

void BRPrintsImageView::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt sends moves and the drop only after the enter event is accepted, so entering has to
    // answer just as moving does.
    dragMoveEvent(event);
}

void BRPrintsImageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!takesDrag(event)) {
        event->ignore();
        return;
    }
    // Set explicitly, since the source may propose a move; accepting that would tell it that its
    // pictures may be removed.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BRPrintsImageView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void BRPrintsImageView::dropEvent(QDropEvent *event)
{
    // The delegate is asked last, after the cheap tests, because its call carries out the drop;
    // its answer decides whether the source hears of success.
    const bool taken = takesDrag(event) && m_printsDelegate && m_printsDelegate->listTableViewReceivedDrag(event->mimeData());
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    viewport()->update();
}

void BRPrintsImageView::focusInEvent(QFocusEvent *event)
{
    // Focus back from a menu chooses no picture: the menu's command acts on
    // what was chosen when it opened (all pictures when none was).
    if (event->reason() == Qt::PopupFocusReason) {
        // Calls the scroll area directly, passing over the base grid's own focus handling, and so
        // repaints here.
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
        return;
    }
    BRImageView::focusInEvent(event);
}
