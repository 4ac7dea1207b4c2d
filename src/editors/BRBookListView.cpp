/*
 * Keeps the page list's selection, row geometry and repaints. A click or an arrow key first moves
 * the selected index, then tells the book editor, then selects the matching element in the base
 * view with the delegate muted. Row positions all follow from the row height, so the widget is
 * resized to the page count whenever display is asked for. Edit notifications are observed only
 * between show and hide, and finished picture loads repaint either one rectangle or the whole
 * list.
 */
#include "editors/BRBookListView.h"

#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

namespace {
const QString kBookListEditedKey = QStringLiteral("Edited");
const QString kBookListForceDisplayKey = QStringLiteral("ForceDisplay");

// Null when the view has no parent or does not sit in a scroll area; callers then skip their
// scrolling steps.
QScrollArea *bookListScrollArea(const QWidget *view)
{
    // The view sits in the scroll area's viewport.
    QWidget *viewport = view->parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}
} // namespace

BRBookListView::BRBookListView(QWidget *parent) : BRDBookViewCommon(parent)
{
    setBorder(QSizeF(5, 40));
    setShowsTooltips(false);
    setDrawsManipulator(false);
    setKeyboardControlEnabled(false);
    // The list takes the focus for its arrow keys, though not the elements' keys.
    setFocusPolicy(Qt::StrongFocus);
    BRRenderer *r = renderer();
    r->setDrawsPreview(true);
    r->setDrawsPrintDefsInPreview(true);
    r->setDrawsEmptyBackgroundImages(false);
    // imageDataLoaded reads this setting back and repaints only while it is on.
    r->setDrawsQualityIndicator(true);
    r->setAntiAliased(false);
    r->setDrawsCutAreas(false);
}

BRBookListView::~BRBookListView()
{
    // The observers capture this, so they must be removed before the object goes, whether or not a
    // hide event came first.
    observeEdits(false);
}

// ---- Geometry

QRectF BRBookListView::rectForRow(int row) const
{
    // At the default height of 100, row 3 covers y 300 to 400. The row is not checked against the
    // book.
    return QRectF(0.0, row * m_rowHeight, width(), m_rowHeight);
}

QRectF BRBookListView::thumbnailRectForRow(int row) const
{
    // Leaves 3 points free on each side and 20 below for the page numbers: a row of 200 × 100
    // gives a thumbnail of 194 × 80.
    return QRectF(3.0, row * m_rowHeight, width() - 6.0, m_rowHeight - 20.0);
}

// Searches down from row 0 until a row starts below the widget. The widget's height sets the end,
// not the page count, so callers compare the result with the book themselves. MaximumRowSearch
// ends the loop even when a row height of 0 keeps each top at 0.
int BRBookListView::rowAtPoint(QPointF point) const
{
    for (int row = 0; row <= MaximumRowSearch; ++row) {
        const QRectF r = rectForRow(row);
        if (r.top() > height())
            return -1;
        // Rows meet edge to edge: each owns its top and left edges only.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return row;
    }
    return -1;
}

void BRBookListView::setNeedsDisplay()
{
    if (bookPtr()) {
        // Rounded up so that the last row is not cut: 7 pages of 33.5 make 234.5, hence 235.
        const int height = int(std::ceil(bookPtr()->pages().size() * m_rowHeight));
        if (this->height() != height)
            resize(width(), height);
        if (QScrollArea *area = bookListScrollArea(this)) {
            area->viewport()->setAutoFillBackground(true);
            QPalette palette = area->viewport()->palette();
            palette.setColor(QPalette::Window, Qt::white);
            area->viewport()->setPalette(palette);
        }
    }
    update();
}

QRectF BRBookListView::visibleArea() const
{
    const QRect visible = visibleRegion().boundingRect();
    // With nothing visible the whole widget stands in, so that halving the width still gives a
    // usable middle.
    return visible.isEmpty() ? QRectF(rect()) : QRectF(visible);
}

QRectF BRBookListView::pageRectInRow(const BRDElement &page, int row) const
{
    const QRectF thumb = thumbnailRectForRow(row);
    // The page is laid out in a box of the thumbnail's size at the origin, then moved to its row.
    return renderer()->drawingRectForElement(page, &page, QRectF(QPointF(0, 0), thumb.size())).translated(thumb.topLeft());
}

// ---- Selection

void BRBookListView::selectPageAtIndex(int index)
{
    // An index outside the book leaves the selection as it was; the repaint and the scroll still
    // follow.
    if (bookPtr() && index >= 0 && index < bookPtr()->pages().size())
        m_selectedIndex = index;
    setNeedsDisplay();
    // During a page drag, scrolling to the selection would shift the rows under the pointer.
    if (!m_dragging)
        scrollToSelection();
}

void BRBookListView::scrollToSelection()
{
    if (m_selectedIndex < 0)
        return;
    if (QScrollArea *area = bookListScrollArea(this)) {
        const QRectF row = rectForRow(m_selectedIndex);
        // Centre plus a margin of half the height brings the whole row into view: row 3 of height
        // 100 asks for 350 ± 50.
        area->ensureVisible(int(row.center().x()), int(row.center().y()), 0, int(row.height() / 2));
    }
}

// Goes by the stored selection, not by the pointer. The cover, a double-sided page and whole-page
// mode give the page itself; otherwise the selected side is returned.
BRDElementPtr BRBookListView::mouseOverElement() const
{
    if (!bookPtr() || m_selectedIndex < 0)
        return nullptr;
    const BRDPageElementPtr page = bookPtr()->pageAtIndex(m_selectedIndex);
    if (!page)
        return nullptr;
    if (m_onlySelectPage || page->isCover() || m_selectedIndex == 0 || page->doubleSidedPrintElement())
        return page;
    return m_rightSideSelected ? BRDElementPtr(page->rightPrintElement()) : BRDElementPtr(page->leftPrintElement());
}

bool BRBookListView::selectElement(const BRDElementPtr &element)
{
    // The element stands for the list's own selection; nobody else is told.
    BRDViewDelegate *delegate = BRDView::delegate();
    setDelegate(nullptr);
    const bool allowsEmpty = allowsEmptySelection();
    // Allowed for this one call so that a null element can clear the selection; the previous
    // setting is put back afterwards.
    setAllowsEmptySelection(true);
    BRDBookViewCommon::selectElement(element);
    setAllowsEmptySelection(allowsEmpty);
    setDelegate(delegate);
    return true;
}

void BRBookListView::mouseDown(QMouseEvent *event)
{
    const QPointF point = event->position();
    // Floored rather than truncated: y -1 at height 100 gives row -1, which is refused below,
    // while truncation would give row 0.
    const int row = int(std::floor(point.y() / m_rowHeight));
    if (!bookPtr() || row < 0 || row >= bookPtr()->pages().size())
        return;
    selectPageAtIndex(row);
    m_dragArmed = true;
    m_pressPoint = point;
    // Must be set before the editor is told and before mouseOverElement, as both use the side.
    m_rightSideSelected = point.x() > visibleArea().width() / 2.0;
    if (m_bookDisplay)
        m_bookDisplay->bookListViewSelectedPageAtIndex(row, m_rightSideSelected);
    selectElement(mouseOverElement());
}

void BRBookListView::keyDown(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        // The arrow keys are used up here even at either end of the list, where moveBy changes
        // nothing.
        moveBy(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    BRDBookViewCommon::keyDown(event);
}

// The selected side is kept, so the right side of page 3 leads to the right side of page 4. With
// nothing selected (-1), a step of 1 picks the cover and a step of -1 is ignored.
void BRBookListView::moveBy(int amount)
{
    if (!bookPtr())
        return;
    const int index = m_selectedIndex + amount;
    if (index < 0 || index >= bookPtr()->pages().size())
        return;
    selectPageAtIndex(index);
    if (m_bookDisplay)
        m_bookDisplay->bookListViewSelectedPageAtIndex(index, m_rightSideSelected);
    selectElement(mouseOverElement());
}

void BRBookListView::invalidateCurrent()
{
    // Acts only while row 0, the cover, is selected and no page drag is under way.
    if (!m_dragging && m_selectedIndex == 0)
        bindingCalls().flushImageCacheForInsideCover();
}

// ---- Notifications

void BRBookListView::showEvent(QShowEvent *event)
{
    BRDBookViewCommon::showEvent(event);
    observeEdits(true);
    if (QScrollArea *area = bookListScrollArea(this))
        area->verticalScrollBar()->setSingleStep(int(m_rowHeight));
}

void BRBookListView::hideEvent(QHideEvent *event)
{
    observeEdits(false);
    BRDBookViewCommon::hideEvent(event);
}

// Old observers go first, so repeated show events never leave two sets that would handle each
// notification twice.
void BRBookListView::observeEdits(bool observe)
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    for (int token : std::as_const(m_observations))
        center->removeObserver(token);
    m_observations.clear();
    if (!observe)
        return;
    m_observations << center->addObserver(this, BRDElement::WasEditedNotification,
                                          [this](const Notification &note) { pageWasEdited(note.userInfo); });
    m_observations << center->addObserver(this, PageNeedsDisplayNotification,
                                          [this](const Notification &note) { pageNeedsDisplay(note.userInfo); });
}

// An edit only raises the flag; the repaint waits for the notification that pageNeedsDisplay
// handles.
void BRBookListView::pageWasEdited(const QVariantMap &userInfo)
{
    if (userInfo.value(kBookListEditedKey).toBool())
        m_needsDisplay = true;
}

void BRBookListView::pageNeedsDisplay(const QVariantMap &userInfo)
{
    if ((m_needsDisplay || userInfo.value(kBookListForceDisplayKey).toBool()) && m_selectedIndex >= 0)
        update(rectForRow(m_selectedIndex).toAlignedRect());
}

void BRBookListView::newImageLoaded(const void *image, const QVariantMap &userInfo)
{
    Q_UNUSED(image)
    if (!userInfo.value(QStringLiteral("succeeded")).toBool())
        return;
    const QVariantMap request = userInfo.value(QStringLiteral("userInfo")).toMap();
    const QVariant senderValue = request.value(QStringLiteral("sender"));
    // The guarded pointer turns null once the sender is destroyed, and the request is then handled
    // like one without a sender.
    const QPointer<QObject> sender = senderValue.value<QPointer<QObject>>();
    const bool hasSender = senderValue.isValid() && sender;
    const QRectF redraw = request.value(QStringLiteral("redrawRect")).toRectF();
    // The rectangle is used only when no living sender is named or the sender is a page list;
    // another view's rectangle would not match these rows.
    if (!redraw.isNull() && (!hasSender || qobject_cast<BRBookListView *>(sender.data()))) {
        update(redraw.toAlignedRect());
        return;
    }
    // Pictures loaded for the spread editor beside the list repaint all rows; those of other
    // senders are ignored.
    if (hasSender && !(m_bookDisplay && m_bookDisplay->bookView() == sender.data()))
        return;
    update();
}

void BRBookListView::imageDataLoaded(const void *image)
{
    Q_UNUSED(image)
    if (renderer()->drawsQualityIndicator())
        update();
}

void BRBookListView::focusInEvent(QFocusEvent *event)
{
    BRDBookViewCommon::focusInEvent(event);
    update();
}

void BRBookListView::focusOutEvent(QFocusEvent *event)
{
    BRDBookViewCommon::focusOutEvent(event);
    update();
}

// ---- Binding images

bool BRBookListView::hasBindingImageForElement(const BRDElement &element) const
{
    Q_UNUSED(element)
    return true;
}

bool BRBookListView::hasOverlayBindingImageForElement(const BRDElement &element) const
{
    Q_UNUSED(element)
    return true;
}

void BRBookListView::drawInsideCoverBindingImageInRect(QPainter &painter, const QRectF &rect,
                                                       const BRDElementPtr &page, int pageIndex)
{
    // Looks the cover up anew for a single page; code that draws many rows can call
    // insideCoverForFrame once and pass the result to drawInsideCover.
    if (bookPtr())
        drawInsideCover(painter, rect, page, pageIndex, insideCoverForFrame(*bookPtr()));
}

BRBookListView::InsideCover BRBookListView::insideCoverForFrame(const BRBook &book)
{
    InsideCover insideCover;
    insideCover.target = insideCoverBindingTargetForBook(book, false);
    insideCover.cover = book.coverPageElement();
    // True only with both target and cover present, so drawInsideCover can dereference them after
    // testing hasImage alone.
    insideCover.hasImage = insideCover.target && insideCover.cover
        && bindingCalls().hasInsideCoverBindingImageForElement(*insideCover.target, *this);
    return insideCover;
}

void BRBookListView::drawInsideCover(QPainter &painter, const QRectF &rect, const BRDElementPtr &page, int pageIndex,
                                     const InsideCover &insideCover)
{
    const auto *pageElement = dynamic_cast<const BRDPageElement *>(page.get());
    if (!pageElement || pageElement->isCover() || pageIndex == 0 || !insideCover.hasImage)
        return;
    // The target is laid out relative to the cover, at the origin, then moved to the row. The
    // vertical shift comes from the page index, not from rect: page 3 at height 100 moves down by
    // 300.
    const QRectF targetRect =
        renderer()
            ->drawingRectForElement(*insideCover.target, insideCover.cover.get(), QRectF(QPointF(0, 0), rect.size()))
            .translated(rect.x(), pageIndex * m_rowHeight);
    // Saved and restored around the clip, which would otherwise cut off whatever is drawn next.
    painter.save();
    painter.setClipRect(targetRect);
    bindingCalls().drawInsideCoverBindingImageForElement(painter, *insideCover.target, *this, targetRect, targetRect);
    painter.restore();
}
