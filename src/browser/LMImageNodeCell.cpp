/*
 * Draws the rows of the source list and narrows the mouse presses that reach their button. paint()
 * finds the node behind the index, then draws either a separator line or, in this order, the
 * selection background, the button, the icon and the name, each later part lying over the earlier
 * ones. Painting and mouse handling both widen the row with widenedFrame() and ask showsButton(),
 * so they agree on the row's frame and on whether it has a button. One cell serves many rows, so
 * m_node and the button's image change from row to row.
 */
#include "browser/LMImageNodeCell.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

#include <algorithm>

#include "browser/LMSourceListModel.h"
#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "helpers/LMLocalizedString.h"
#include "images/LMDisplayNode.h"
#include "images/LMSavedFolderNode.h"
#include "images/LMStyledTitle.h"

namespace {
constexpr qreal kTitleInset = 3;
constexpr qreal kIconSize = 16;
constexpr qreal kIconGap = 4;
constexpr int kSeparatorHeight = 8;
const QColor kSeparatorColor(0xa0, 0xa0, 0xa0);

// Null for a null node and for a node that is not a display node; callers test for it.
LMDisplayNode *displayNodeImageNodeCell(LMImageNode *node)
{
    return dynamic_cast<LMDisplayNode *>(node);
}

// The cell's frame reaches the right edge of the list.
QRectF widenedFrame(const QStyleOptionViewItem &option)
{
    const QRectF frame = option.rect;
    const qreal viewWidth = option.widget ? option.widget->width() : frame.right() + 1;
    const QWidget *viewport = option.widget;
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        viewport = view->viewport();
    // Measured to the viewport's right edge, so a scroll bar beside it is left out. In a viewport
    // 200 wide, a row at x 20 becomes 180 wide; a row that is already wider keeps its width.
    const qreal width = (viewport ? viewport->width() : viewWidth) - frame.x();
    return QRectF(frame.x(), frame.y(), std::max(width, frame.width()), frame.height());
}

bool isActive(const QStyleOptionViewItem &option)
{
    const QWidget *view = option.widget;
    return view && view->hasFocus() && view->window()->isActiveWindow();
}
} // namespace

LMImageNodeCell::LMImageNodeCell(QObject *parent) : BRImageButtonCell(parent)
{
    // The image is set before cellSize() is read, as the button takes its image's size.
    buttonCell().image = LMChromeImages::image(CloseImageName);
    setButtonCellSize(buttonCell().cellSize());
    setImageCellSize(QSizeF(kIconSize, kIconSize));
}

BRImageButtonCell *LMImageNodeCell::clone(QObject *parent) const
{
    auto *copy = new LMImageNodeCell(parent);
    // The constructor has already set the images and sizes; only the action and the node must be
    // carried over. The const_cast is there because buttonCell() is not const.
    copy->buttonCell().action = const_cast<LMImageNodeCell *>(this)->buttonCell().action;
    copy->m_node = m_node;
    return copy;
}

LMImageNode *LMImageNodeCell::nodeOfIndex(const QModelIndex &index)
{
    // An index from another model, such as a proxy, gives null here, and paint() then draws
    // nothing for the row.
    const auto *model = qobject_cast<const LMSourceListModel *>(index.model());
    return model && index.isValid() ? model->nodeForIndex(index) : nullptr;
}

QString LMImageNodeCell::buttonImageNameForNode(const LMImageNode &node)
{
    return node.nodeType() == LMImageNode::Device ? EjectImageName : CloseImageName;
}

bool LMImageNodeCell::showsButton(const QModelIndex &index, const QStyleOptionViewItem &option)
{
    // Mouse events reach the cell without the row's selected state: ask the list.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const bool selected = (option.state & QStyle::State_Selected)
                          || (view && view->selectionModel() && view->selectionModel()->isSelected(index));
    if (!selected)
        return false;
    LMDisplayNode *display = displayNodeImageNodeCell(nodeOfIndex(index));
    return display && display->isRemovable();
}

QRectF LMImageNodeCell::buttonFrameForCellFrame(const QRectF &frame) const
{
    const QSizeF size = const_cast<LMImageNodeCell *>(this)->buttonCell().cellSize();
    // The 2 taken off the height lifts the button one unit above the centre: 16 high in a row of
    // 20, it starts 1 below the row's top, not 2.
    return QRectF(frame.width() - size.width() + 5, frame.y() + (frame.height() - size.height() - 2) * 0.5,
                  size.width(), size.height());
}

QRectF LMImageNodeCell::imageViewFrameForCellFrame(const QRectF &) const
{
    return {};
}

qreal LMImageNodeCell::determineNeededWidth() const
{
    return 0;
}

QSize LMImageNodeCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    LMImageNode *node = nodeOfIndex(index);
    // An index without a node gets the normal row height.
    const int height = node && node->nodeType() == LMImageNode::Separator ? kSeparatorHeight : RowHeight;
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), height);
}

void LMImageNodeCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    LMImageNode *node = nodeOfIndex(index);
    if (!node)
        return;
    // Shares ownership, so the node outlives its removal from the list for as long as the cell
    // refers to it. The node must itself be held by a shared pointer.
    m_node = node->shared_from_this();
    painter->save();
    if (node->nodeType() == LMImageNode::Separator) {
        drawSeparator(painter, option);
        painter->restore();
        return;
    }
    // 1.-2. Work out the frame and the title's place.
    const QRectF frame = widenedFrame(option);
    QRectF titleRect(frame.x() + kTitleInset, frame.y(), frame.width() - 2 * kTitleInset, frame.height());
    QColor textColor(Qt::black);
    // 3. Draw the selection.
    if (option.state & QStyle::State_Selected) {
        textColor = Qt::white;
        drawSelection(painter, option, index);
        if (showsButton(index, option)) {
            ButtonSubCell &button = const_cast<LMImageNodeCell *>(this)->buttonCell();
            // Set on each draw, since the button may still carry the image of another row, close
            // instead of eject.
            button.image = LMChromeImages::image(buttonImageNameForNode(*node));
            const QRectF buttonFrame = buttonFrameForCellFrame(frame);
            LMChromeImages::draw(*painter, button.image, buttonFrame, false, button.highlighted ? 0.6 : 1.0);
            // The title starts kTitleInset inside the frame, so this width makes it end exactly at
            // the button's left edge.
            titleRect.setWidth(buttonFrame.x() - kTitleInset - frame.x());
        }
    }
    // 4. The icon, then the name cut in its middle.
    const LMDisplayNode *display = displayNodeImageNodeCell(node);
    // A node with no styled title yields a default one, which goes through the same steps below.
    const LMStyledTitle title = display ? display->regularContents().value<LMStyledTitle>() : LMStyledTitle();
    qreal x = titleRect.x();
    if (!title.icon.isNull()) {
        LMChromeImages::draw(*painter, title.icon,
                             QRectF(x, titleRect.y() + (titleRect.height() - kIconSize) / 2, kIconSize, kIconSize));
        // For a title starting at x 23 the name begins at 43 with the gap and at 39 without it.
        x += kIconSize + (title.blankAfterIcon ? kIconGap : 0);
    }
    const QFont font = LMChromeFont::systemFont(title.pointSize > 0 ? title.pointSize : LMChromeFont::SmallSystemFontSize);
    painter->setFont(font);
    // A folder that cannot be read says so; its tooltip gives the reason.
    QString shownName = title.name;
    if (!node->attributeForKey(LMSavedFolderNode::UnreadableReasonKey).toString().isEmpty()) {
        shownName = LMLocalizedString(QStringLiteral("%@ (cannot be read)"), title.name);
        // A selected row keeps the white text chosen for the selection background.
        if (!(option.state & QStyle::State_Selected))
            textColor = Qt::darkGray;
    }
    painter->setPen(textColor);
    // The width stops at 0 when the icon leaves no room, so the rectangle never turns negative.
    const QRectF nameRect(x, titleRect.y(), std::max<qreal>(0, titleRect.right() - x), titleRect.height());
    const QString name = QFontMetricsF(font).elidedText(shownName, Qt::ElideMiddle, nameRect.width());
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, name);
    painter->restore();
}

void LMImageNodeCell::drawSelection(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QRectF frame = option.rect;
    // The widened width counts from the row's x, so adding x gives the right edge: 20 + 180 = 200.
    const qreal viewWidth = frame.x() + widenedFrame(option).width();
    const QImage background = LMChromeImages::image(isActive(option) ? SelectionImageName : InactiveSelectionImageName);
    // Starts at 0 whatever the row's indentation and one unit above the row: a row at y 40, 20
    // high, is covered from 39 to 60.
    const QRectF target(0, frame.y() - 1, viewWidth, frame.height() + 1);
    if (background.isNull())
        painter->fillRect(target, option.palette.highlight());
    else
        LMChromeImages::draw(*painter, background, target);
    // The background covers the disclosure arrow the list drew first: draw it again.
    const auto *tree = qobject_cast<const QTreeView *>(option.widget);
    if (!tree || !index.model()->hasChildren(index))
        return;
    QStyleOption arrow;
    // initFrom() fills in the rectangle, state and palette from the tree, so the row's own values
    // must be set after it.
    arrow.initFrom(tree);
    // The arrow's place is the one indentation step directly left of the row: x 0 to 20 for a row
    // at 20 with an indentation of 20.
    arrow.rect = QRect(int(frame.x()) - tree->indentation(), int(frame.y()), tree->indentation(), int(frame.height()));
    // State_Children is what makes the style draw an arrow for the branch, and State_Open turns it
    // to the expanded form.
    arrow.state = QStyle::State_Item | QStyle::State_Children | QStyle::State_Enabled;
    if (tree->isExpanded(index))
        arrow.state |= QStyle::State_Open;
    // White is set for three roles, so the arrow shows on the selection whichever of them the
    // style paints with.
    arrow.palette.setColor(QPalette::WindowText, Qt::white);
    arrow.palette.setColor(QPalette::ButtonText, Qt::white);
    arrow.palette.setColor(QPalette::Text, Qt::white);
    tree->style()->drawPrimitive(QStyle::PE_IndicatorBranch, &arrow, painter, tree);
}

void LMImageNodeCell::drawSeparator(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QRectF frame = option.rect;
    const qreal right = frame.x() + widenedFrame(option).width();
    const qreal y = frame.y() + frame.height() * 0.5;
    painter->setPen(QPen(kSeparatorColor, 1));
    // In a viewport 200 wide the line runs from x 8 to 188, regardless of the row's indentation.
    painter->drawLine(QPointF(8, y), QPointF(right - 12, y));
}

bool LMImageNodeCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Only the selected row of a removable source has a button to press.
    if (event->type() == QEvent::MouseButtonPress && !showsButton(index, option))
        return false;
    // Updated before the base class handles the event, so that node() already gives this row
    // during the handling.
    if (LMImageNode *node = nodeOfIndex(index))
        m_node = node->shared_from_this();
    QStyleOptionViewItem widened = option;
    // The base class gets the same widened frame that paint() uses to place the button; with the
    // narrower row the two would differ.
    widened.rect = widenedFrame(option).toRect();
    return BRImageButtonCell::editorEvent(event, model, widened, index);
}
