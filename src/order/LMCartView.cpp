/*
 * Shows the shopping cart as a scrolling list of rows grouped under category headings. A reload
 * makes one row per cart entry, sorts the rows, works out their tops, sizes the widget to its clip
 * and then places the controls. Painting, hit tests, tool tips and focus moves all take their
 * geometry from rowFrame, so they agree only while the row tops match the rows. Control widgets
 * exist just near the visible part, and moves and resizes of the view create and delete them. Tab
 * and Shift+Tab are therefore steered row by row here instead of by Qt's focus chain.
 */
#include "order/LMCartView.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

#include "chrome/LMChromeFont.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "order/LMCartRow.h"
#include "order/LMOrderHost.h"

namespace {

const QString kCartViewPluralName = QStringLiteral("dispname_pl");
constexpr int kCartViewBottomMargin = 10;
constexpr qreal kCartViewHeadingInset = 10;
// Measured from the heading's top: the text gets the 20 units between the inset and this height,
// and the gray line is drawn here.
constexpr qreal kCartViewHeadingLine = 30;
constexpr qreal kCartViewHitInset = 10;

// Takes the first non-empty plural name found while climbing from the product's parent to the
// root, so the nearest ancestor wins. The product's own attribute is not consulted. Without any
// plural name, or without an item or product, the row's category name serves, and an empty
// category gives an empty heading.
QString cartViewHeadingText(const LMCartRow &row)
{
    const BRProductPtr product = row.item() ? row.item()->product() : nullptr;
    for (BRProductPtr node = product ? product->parent() : nullptr; node; node = node->parent()) {
        const QString plural = node->attribute(kCartViewPluralName);
        if (!plural.isEmpty())
            return LMLocalizedString(plural);
    }
    const QString category = row.categoryName();
    return category.isEmpty() ? QString() : LMLocalizedString(category);
}

} // namespace

LMCartView::LMCartView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer erases the background before a paint, so drawRect must fill the whole dirty
    // rectangle first, or old pixels would stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

LMCartView::~LMCartView()
{
    // The rows' controls are children: let the rows delete them first.
    m_cells.clear();
}

QFont LMCartView::bigStringBoldDict()
{
    return LMChromeFont::systemFont(12, true);
}

QColor LMCartView::bigStringBoldColor()
{
    return QColor::fromRgbF(1.0 / 3, 1.0 / 3, 1.0 / 3);
}

QString LMCartView::headingTextForRow(int index) const
{
    const LMCartRow *row = rowAtIndex(index);
    return row ? cartViewHeadingText(*row) : QString();
}

bool LMCartView::rowStartsHeading(int index) const
{
    return index >= 0 && index < int(m_startsHeading.size()) && m_startsHeading.at(size_t(index));
}

LMCartRow *LMCartView::rowAtIndex(int index) const
{
    return index >= 0 && index < int(m_cells.size()) ? m_cells.at(size_t(index)).get() : nullptr;
}

BRCartItemPtr LMCartView::itemAtIndex(int index) const
{
    const LMCartRow *row = rowAtIndex(index);
    return row ? row->item() : nullptr;
}

void LMCartView::reloadData()
{
    LM_reloadData(false);
}

// Replaces every row, so row pointers obtained from rowAtIndex before a full reload are dangling
// afterwards. With keepRows set, nothing is touched.
void LMCartView::LM_reloadData(bool keepRows)
{
    if (keepRows)
        return;
    // 1. Start over from the shared cart.
    m_cells.clear();
    m_rowTops.clear();
    m_startsHeading.clear();
    // No widget is -1 wide, so the next placeControls treats the width as new.
    m_placedWidth = -1;
    scrollToTop();
    m_cart = BRShoppingCart::sharedShoppingCart();
    std::vector<std::unique_ptr<LMCartRow>> rows;
    // Target, delegate and the controls flag are copied into the row as they stand now. A prints
    // row gets its entry both as item and as prints item, and no delegate. The unchecked cast
    // holds because prints is passed as true just for entries of the cart's prints().
    const auto makeRow = [this](const BRCartItemPtr &item, bool prints) {
        auto row = std::make_unique<LMCartRow>();
        row->setIsPrintsCartItem(prints);
        row->setItem(item);
        if (prints)
            row->setPrintsItem(std::static_pointer_cast<BRPrintsCartItem>(item));
        row->setTarget(m_appController);
        row->setRemoveAction(&LMOrderHost::cartViewDeleteItem);
        row->setEditAction(&LMOrderHost::cartViewEditItem);
        row->setDrawsControls(m_drawsControls);
        if (!prints)
            row->setDelegate(m_delegate);
        return row;
    };
    // 2. A row for each format with prints.
    for (const BRPrintsCartItemPtr &prints : m_cart->prints())
        if (prints->numberOfImages() > 0)
            rows.push_back(makeRow(prints, true));
    // 3. A row for each other item.
    for (const BRCartItemPtr &item : m_cart->items())
        rows.push_back(makeRow(item, false));
    // 4. Stable: rows of one category keep the cart's order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::unique_ptr<LMCartRow> &a, const std::unique_ptr<LMCartRow> &b) {
                         return LM_cartRowSort(a.get(), b.get());
                     });
    if (LMLog::sharedLogger()->logLevel() >= LMLog::Debug) {
        QStringList names;
        for (const std::unique_ptr<LMCartRow> &row : rows)
            names << row->description();
        LMLogDebug("Sorted rows: %@", names.join(QStringLiteral(", ")));
    }
    // 5. and 6. Place the rows and their controls.
    initForSortedForRows(std::move(rows));
    updateFrame();
    // A reload that leaves the size unchanged causes no resize event, so the new rows would get no
    // controls without this call. Rows already served by such an event are skipped.
    placeControls();
    update();
}

// Takes ownership of the rows, which must arrive sorted: a heading starts wherever the category
// differs from the row before, so scattered rows of one category would repeat it. Shading restarts
// under each heading. Categories A, A, A, B give plain, shaded, plain, plain and return 2.
int LMCartView::initForSortedForRows(std::vector<std::unique_ptr<LMCartRow>> rows)
{
    m_cells = std::move(rows);
    m_numberOfHeadings = 0;
    QString category;
    bool alternate = false;
    for (size_t index = 0; index < m_cells.size(); ++index) {
        LMCartRow &row = *m_cells.at(index);
        const QString rowCategory = row.categoryName();
        // The index test gives the first row a heading even when its category is empty and so
        // equals the initial string.
        const bool startsHeading = index == 0 || rowCategory != category;
        if (startsHeading) {
            ++m_numberOfHeadings;
            alternate = false;
        }
        category = rowCategory;
        row.setTag(int(index));
        row.setIsAlternateColor(m_drawsControls && alternate);
        alternate = !alternate;
    }
    layoutRows();
    linkKeyLoop();
    return m_numberOfHeadings;
}

// Reserves a heading strip above each row that starts a category. With H for HeadingHeight,
// categories A, A, B give tops H, H + 80 and 2H + 160. The heading test must stay the same as in
// initForSortedForRows, because contentHeight relies on the count made there.
void LMCartView::layoutRows()
{
    m_rowTops.assign(m_cells.size(), 0);
    m_startsHeading.assign(m_cells.size(), false);
    int y = 0;
    QString category;
    for (size_t index = 0; index < m_cells.size(); ++index) {
        const QString rowCategory = m_cells.at(index)->categoryName();
        if (index == 0 || rowCategory != category) {
            m_startsHeading[index] = true;
            y += HeadingHeight;
        }
        category = rowCategory;
        m_rowTops[index] = y;
        y += LMCartRow::rowHeight();
    }
}

// Qt accepts a tab order only between widgets of one window, so the order is left alone while the
// next view is in another.
void LMCartView::linkKeyLoop()
{
    // Within the list the keyboard runs row by row (focusNextPrevChild);
    // from the list it goes on to the view that follows it.
    if (m_drawsControls && m_nextKeyView && m_nextKeyView->window() == window())
        setTabOrder(this, m_nextKeyView);
}

int LMCartView::contentHeight() const
{
    return m_numberOfHeadings * HeadingHeight + int(m_cells.size()) * LMCartRow::rowHeight() + kCartViewBottomMargin;
}

// In a scroll area the parent is the viewport and the scroll area is its parent, hence the look
// two levels up. Under a plain parent the list itself is moved.
void LMCartView::scrollToTop()
{
    QWidget *clip = parentWidget();
    if (auto *scroll = qobject_cast<QAbstractScrollArea *>(clip ? clip->parentWidget() : nullptr))
        scroll->verticalScrollBar()->setValue(0);
    else if (clip)
        move(x(), 0);
}

// The parent's area in list coordinates: a list moved to y -200 under a parent 400 high gives y
// 200, height 400. It isn't cut to the list's own bounds.
QRect LMCartView::visibleRect() const
{
    QWidget *clip = parentWidget();
    if (!clip)
        return rect();
    return QRect(mapFrom(clip, QPoint(0, 0)), clip->size());
}

void LMCartView::updateFrame()
{
    QWidget *clip = parentWidget();
    // The event filter follows the list to a new parent; otherwise resizes of the new parent would
    // go unnoticed.
    if (clip != m_watchedParent) {
        if (m_watchedParent)
            m_watchedParent->removeEventFilter(this);
        m_watchedParent = clip;
        if (clip)
            clip->installEventFilter(this);
    }
    const QRect visible = visibleRect();
    // At least as tall as the clip, so a short list still paints the whole area.
    const QSize size(visible.width(), std::max(contentHeight(), visible.height()));
    if (clip && this->size() != size)
        resize(size);
}

bool LMCartView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Resize)
        updateFrame();
    // The base class lets the event through, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The vertical place comes from the layout, the horizontal extent from the visible part. An index
// out of range gives an empty frame.
QRectF LMCartView::rowFrame(int index) const
{
    if (index < 0 || index >= int(m_rowTops.size()))
        return {};
    const QRect visible = visibleRect();
    return QRectF(visible.x(), m_rowTops.at(size_t(index)), visible.width(), LMCartRow::rowHeight());
}

// Returns -1 over headings, below the rows and in the outer 10 units at either side: in a row from
// x 0 to 400, x 5 misses and x 15 hits.
int LMCartView::LM_rowIndexUnderPoint(const QPointF &point) const
{
    for (int index = 0; index < int(m_cells.size()); ++index)
        if (rowFrame(index).adjusted(kCartViewHitInset, 0, -kCartViewHitInset, 0).contains(point))
            return index;
    return -1;
}

// ---- Keyboard and mouse

void LMCartView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (m_cells.empty() || !m_drawsControls)
        return;
    // Coming back from the view after the list: its last control.
    if (event->reason() == Qt::BacktabFocusReason) {
        focusControl(int(m_cells.size()) - 1, -1, Qt::BacktabFocusReason);
        return;
    }
    focusControl(0, 0, event->reason() == Qt::TabFocusReason ? Qt::TabFocusReason : Qt::OtherFocusReason);
}

// A negative controlIndex means the last control, and one too large is cut to the last: with three
// controls, both -1 and 7 choose index 2. Rows may differ in their number of controls.
void LMCartView::focusControl(int rowIndex, int controlIndex, Qt::FocusReason reason)
{
    LMCartRow *row = rowAtIndex(rowIndex);
    if (!row)
        return;
    // A row out of sight gets its controls first, and is scrolled to.
    row->placeControls(rowFrame(rowIndex), this);
    const QList<QWidget *> controls = row->controlsInKeyOrder();
    if (controls.isEmpty())
        return;
    QWidget *control = controls.at(controlIndex < 0 ? controls.size() - 1 : std::min<int>(controlIndex, int(controls.size()) - 1));
    // The margin is 80 / 2 + 4 = 44 around the row's center, which brings the full row and 4 units
    // above and below it into view.
    if (auto *scroll = qobject_cast<QScrollArea *>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
        scroll->ensureVisible(0, int(rowFrame(rowIndex).center().y()), 0, LMCartRow::rowHeight() / 2 + 4);
    control->setFocus(reason);
}

// Qt passes Tab from a child control up to here. Controls are created as rows scroll into reach,
// so their order in Qt's chain need not match the rows. Tab on the last control of row 2 goes to
// the first of row 3; Shift+Tab on the first control of row 2 goes to the last of row 1.
bool LMCartView::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    for (int index = 0; index < int(m_cells.size()); ++index) {
        LMCartRow &row = *m_cells.at(size_t(index));
        if (!row.hasControls())
            continue;
        const QList<QWidget *> controls = row.controlsInKeyOrder();
        const int at = int(controls.indexOf(focus));
        if (at < 0)
            continue;
        const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        if (next && at + 1 < controls.size())
            controls.at(at + 1)->setFocus(reason);
        else if (next && index + 1 < int(m_cells.size()))
            focusControl(index + 1, 0, reason);
        else if (next && m_nextKeyView)
            m_nextKeyView->setFocus(reason);
        else if (!next && at > 0)
            controls.at(at - 1)->setFocus(reason);
        else if (!next && index > 0)
            focusControl(index - 1, -1, reason);
        else if (!next)
            focusBeforeTheList();
        else
            return QWidget::focusNextPrevChild(next);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

// Walks back from the list rather than from the focused control. The list and its children are
// passed over, because focusing the list with this reason would make focusInEvent jump to the last
// row. If no widget qualifies, the focus stays put.
void LMCartView::focusBeforeTheList()
{
    for (QWidget *widget = previousInFocusChain(); widget && widget != this; widget = widget->previousInFocusChain()) {
        if (isAncestorOf(widget) || !widget->isVisible() || !widget->isEnabled() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        widget->setFocus(Qt::BacktabFocusReason);
        return;
    }
}

void LMCartView::wheelEvent(QWheelEvent *event)
{
    // Ctrl with the wheel zooms elsewhere; here it does nothing.
    if (event->modifiers() & Qt::ControlModifier) {
        // Accepting keeps the event from reaching the parent, so nothing scrolls.
        event->accept();
        return;
    }
    // An ignored wheel event goes on to the parent, which lets a surrounding scroll area scroll.
    event->ignore();
}

bool LMCartView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const QPoint point = static_cast<QHelpEvent *>(event)->pos();
    // Cleared first, so a badge that supplies no text hides the tip instead of showing the
    // previous one again.
    m_toolTip.clear();
    for (int index = 0; index < int(m_cells.size()); ++index) {
        const QRectF badge = LMCartRow::qualityBadgeRect(rowFrame(index));
        if (badge.contains(point)) {
            LMQualityIndicator::setTooltipForLevel(m_cells.at(size_t(index))->qualityLevel(), badge, *this);
            break;
        }
    }
    if (m_toolTip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_toolTip, this);
    }
    return true;
}

// Only stores the text for event(), which has already matched the pointer to the badge; the
// rectangle is unused and the result is 0 in every case.
int LMCartView::addToolTipRect(const QRectF &, const QString &text)
{
    m_toolTip = text;
    return 0;
}

// ---- Drawing

void LMCartView::placeControls()
{
    if (!m_drawsControls)
        return;
    // Only the rows in sight and a screen above and below have controls:
    // a long cart would otherwise keep thousands of widgets on the list.
    const QRect visible = visibleRect();
    // For a visible part at y 800 with height 400, the band runs from 400 to 1600.
    const QRectF band = visible.adjusted(0, -visible.height(), 0, visible.height());
    const bool newWidth = m_placedWidth != width();
    m_placedWidth = width();
    for (int index = 0; index < int(m_cells.size()); ++index) {
        LMCartRow &row = *m_cells.at(size_t(index));
        const QRectF frame = rowFrame(index);
        if (frame.intersects(band)) {
            if (newWidth || !row.hasControls())
                row.placeControls(frame, this);
        } else if (row.hasControls() && !row.hasFocusedControl()) {
            // A row holding the focus is spared, since deleting its focused control would drop the
            // keyboard focus; a later pass can release it.
            row.releaseControls();
        }
    }
}

void LMCartView::moveEvent(QMoveEvent *event)
{
    // A scroll area scrolls by moving its widget, so this is where scrolling brings controls to
    // the rows coming near.
    QWidget::moveEvent(event);
    placeControls();
}

void LMCartView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void LMCartView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}

void LMCartView::drawRect(QPainter &painter, const QRectF &rect)
{
    // 1. The background.
    painter.fillRect(rect, backgroundColor());
    // 2. Headings in bold.
    const QRect visible = visibleRect();
    // With no rows the content is just the 10 of bottom margin, so the visible height wins and the
    // message is centered in view.
    const qreal height = std::max(contentHeight(), visible.height());
    painter.setFont(bigStringBoldDict());
    painter.setPen(bigStringBoldColor());
    // 3. An empty cart says so.
    if (m_cells.empty()) {
        painter.drawText(QRectF(visible.x(), 0, visible.width(), height), Qt::AlignCenter,
                         LMLocalizedString(QStringLiteral("Your Shopping Cart is empty")));
        return;
    }
    // 4. Each row under its category's heading.
    for (int index = 0; index < int(m_cells.size()); ++index) {
        const QRectF frame = rowFrame(index);
        if (m_startsHeading.at(size_t(index))) {
            const QRectF heading(frame.x(), frame.y() - HeadingHeight, frame.width(), HeadingHeight);
            if (heading.intersects(rect)) {
                // Set again for each heading, because the line below the previous one left a gray
                // pen.
                painter.setFont(bigStringBoldDict());
                painter.setPen(bigStringBoldColor());
                painter.drawText(QRectF(heading.x() + kCartViewHeadingInset, heading.y() + kCartViewHeadingInset,
                                        heading.width() - 2 * kCartViewHeadingInset, kCartViewHeadingLine - kCartViewHeadingInset),
                                 Qt::AlignLeft | Qt::AlignTop, headingTextForRow(index));
                painter.setPen(QPen(Qt::gray, 1));
                // The half unit centers the one-unit pen on a pixel row, from 30 to 31 below the
                // heading's top.
                painter.drawLine(QPointF(heading.x() + kCartViewHeadingInset, heading.y() + kCartViewHeadingLine + 0.5),
                                 QPointF(heading.right() - kCartViewHeadingInset, heading.y() + kCartViewHeadingLine + 0.5));
            }
        }
        // Tested apart from the heading, as a repaint may touch just one of the two.
        if (frame.intersects(rect))
            m_cells.at(size_t(index))->drawWithFrame(painter, frame, this);
    }
}
