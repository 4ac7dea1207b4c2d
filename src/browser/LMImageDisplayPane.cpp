// The source pane's display modes beside the editors: the outline or one or
// two pop-ups on the bar of a split view whose top pane height picks the
// mode, the mirroring of the selection between them, and the moves of the
// source list between the main window and the editors.
#include "browser/LMImageDisplay.h"

#include <QComboBox>
#include <QEvent>
#include <QResizeEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "browser/LMImageNodeCell.h"
#include "browser/LMRatingSearchField.h"
#include "browser/LMSourceListModel.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMPopUpButton.h"
#include "helpers/LMGuiExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "images/LMDisplayNode.h"
#include "images/LMStyledTitle.h"

namespace {
const QString kSplitterHandle = QStringLiteral("ui_splitter_handle");
// Holds an item's depth in the tree. addNodeItem writes it; the delegate reads it in paint and in
// sizeHint. An item without the value reads as 0 and is not indented.
constexpr int kLevelRole = Qt::UserRole + 1;
// One step for both the outline and the pop-ups, so a node sits equally deep in either.
constexpr int kIndentPerLevel = 14;
// Taken off on the left and on the right, so a pop-up is 40 narrower than the bar.
constexpr int kBarInset = 20;
// The text QComboBox::insertSeparator stores under the accessible description role. Qt sets it, so
// this value has to match Qt's and can't be chosen freely.
const QString kSeparatorMark = QStringLiteral("separator");

// An event is listed in the pop-ups as a single item: the filling methods check this before they
// descend and leave its children out.
bool isEvent(const LMImageNode &node)
{
    return node.attributeForKey(LMNodeIsIPhotoEventKey).toBool();
}

bool isSeparatorItem(const QModelIndex &index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == kSeparatorMark;
}

// Reports resizes of the watched views.
class ResizeWatcher : public QObject
{
public:
    ResizeWatcher(QObject *parent, std::function<void(QObject *, const QSize &)> report)
        : QObject(parent), m_report(std::move(report))
    {
    }

protected:
    // Returns false even for a resize, so the watched view still handles the event itself; true
    // would swallow it and leave its layout at the old size.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_report(watched, static_cast<QResizeEvent *>(event)->size());
        return false;
    }

private:
    std::function<void(QObject *, const QSize &)> m_report;
};

// Pop-up items indented by their level, separators as grey lines.
class PopUpItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (isSeparatorItem(index)) {
            // The painter is shared by the rows of the list, so the grey pen must not leak into
            // the next one.
            painter->save();
            painter->setPen(QColor(0xb8, 0xb8, 0xb8));
            const int y = option.rect.center().y();
            painter->drawLine(option.rect.left() + 4, y, option.rect.right() - 4, y);
            painter->restore();
            return;
        }
        QStyleOptionViewItem item = option;
        // Fills in the text, icon and state of the index; without it the copied option would draw
        // an empty row.
        initStyleOption(&item, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (!style)
            return;
        // The highlight spans the row; only the content moves in.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        // Moves only the left edge, so the content also gets narrower: level 2 starts 28 to the
        // right and has 28 less width for its text.
        item.rect.setLeft(item.rect.left() + index.data(kLevelRole).toInt() * kIndentPerLevel);
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The width of 0 keeps a separator from having a say in how wide the list gets.
        if (isSeparatorItem(index))
            return QSize(0, 7);
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // Adds the same indent that paint takes away, so a deep name is not cut off. Rows are at
        // least 20 high, even with a small font.
        return QSize(base.width() + index.data(kLevelRole).toInt() * kIndentPerLevel, std::max(base.height(), 20));
    }
};

// Makes a hidden pop-up that belongs to the bar but not to its layout. checkButtonFrames gives it
// its place and placeSourceListOnBar shows it.
LMPopUpButton *makePopUp(QWidget *bar, const QString &name)
{
    auto *popup = new LMPopUpButton(bar);
    popup->setObjectName(name);
    popup->setItemDelegate(new PopUpItemDelegate(popup));
    // Keeps the size hint independent of the item names, so a long album name doesn't change the
    // button's measure.
    popup->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    popup->hide();
    return popup;
}

// Adds the node as the last item with its title, icon and level. A node that is no LMDisplayNode
// gets an empty text but can still be chosen.
void addNodeItem(QComboBox *popup, const LMImageNode::Ptr &node, int level)
{
    const LMDisplayNode *display = dynamic_cast<const LMDisplayNode *>(node.get());
    const QVariant small = display ? display->smallContents() : QVariant();
    // For a plain string this yields an empty title, so the icon below is null and the text comes
    // from the string instead.
    const LMStyledTitle title = small.value<LMStyledTitle>();
    const QString text = small.canConvert<LMStyledTitle>() ? title.name : small.toString();
    const QIcon icon = title.icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(title.icon));
    // The node itself travels as the item's data; nodeOfPopUpItem reads it back when the user
    // chooses the item.
    popup->addItem(icon, text, LMImageNode::variantForNode(node));
    popup->setItemData(popup->count() - 1, level, kLevelRole);
}

// Compares node pointers, not names, so two albums of the same name are told apart. Separators
// take up positions too, which is why an item's place can't be worked out from the child's number.
// Returns -1 when the node isn't listed.
int indexOfNode(const QComboBox *popup, const LMImageNode *node)
{
    for (int i = 0; i < popup->count(); ++i) {
        if (LMImageDisplay::nodeOfPopUpItem(popup, i).get() == node)
            return i;
    }
    return -1;
}

// Climbs until the parent is the root: for root > A > B > C both C and B give A, and A gives
// itself. A node without a parent is returned as it is.
LMImageNode *topLevelAncestor(LMImageNode *node, const LMImageNode *root)
{
    while (node && node->parent() && node->parent() != root)
        node = node->parent();
    return node;
}
} // namespace

// --- The pane beside the editors ---

void LMImageDisplay::buildDesignerPane()
{
    // The split view doubles as the mark that the pane is built, so a second call changes nothing.
    if (m_splitView)
        return;
    m_nodeCell = new LMImageNodeCell(this);
    // The cell passes the row of the clicked button, which is not used here.
    m_nodeCell->buttonCell().action = [this](const QModelIndex &) { removeFolderFromList(); };
    m_outlineView->setItemDelegate(m_nodeCell);
    m_outlineView->setIndentation(kIndentPerLevel);

    m_splitView = new LMSplitView;
    m_splitView->setObjectName(QStringLiteral("sourceSplitView"));
    m_splitView->setVertical(false);
    m_splitView->setImage(LMChromeImages::image(kSplitterHandle));
    m_splitView->setDelegate(this);

    auto *top = new QWidget;
    top->setObjectName(QStringLiteral("sourceTopPane"));
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // sourceBar finds this view again by its class, as the first LMGradientView inside the top
    // pane. Another one put before it would be taken for the bar.
    m_sourceBar = new LMGradientView(top);
    m_sourceBar->setObjectName(QStringLiteral("sourceBar"));
    topLayout->addWidget(m_sourceBar);
    // This layout is for the outline, which joins it in Outline mode. The pop-ups are placed by
    // hand and must stay out of it.
    auto *barLayout = new QVBoxLayout(m_sourceBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    // Starts at the upper edge of the TwoPopUps range, so the first height reported from here
    // picks that mode.
    top->resize(240, TwoPopUpsHeight);

    m_designerBottomPane = new QWidget;
    m_designerBottomPane->setObjectName(QStringLiteral("sourceBottomPane"));
    auto *bottomLayout = new QVBoxLayout(m_designerBottomPane);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    auto *searchRow = new QWidget(m_designerBottomPane);
    auto *searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(6, 4, 6, 4);
    // The search fields for the editors must exist by now; buildSearch makes them. Adding the
    // stack to the layout also moves it into this pane.
    searchLayout->addWidget(m_searchStackBookView);
    bottomLayout->addWidget(searchRow);
    m_designerBottomPane->resize(240, 400);

    m_splitView->addSubview(top);
    m_splitView->addSubview(m_designerBottomPane);

    m_primaryPopUpButton = makePopUp(m_sourceBar, QStringLiteral("primaryPopUp"));
    m_secondaryPopUpButton = makePopUp(m_sourceBar, QStringLiteral("secondaryPopUp"));
    // activated comes from a choice by the user, not from setCurrentIndex, so mirroring the
    // outline into the pop-ups doesn't bounce back as a new selection.
    connect(m_primaryPopUpButton, &QComboBox::activated, this, [this] { primaryPopUpChangedSelection(); });
    connect(m_secondaryPopUpButton, &QComboBox::activated, this, [this] { secondaryPopUpChangedSelection(); });

    // The top pane's height picks the mode; the bar's width places the pop-ups.
    auto *watcher = new ResizeWatcher(this, [this, top](QObject *watched, const QSize &size) {
        if (watched == top)
            viewBoundsDidChange(size.height());
        else if (m_displayMode != Outline)
            checkButtonFrames();
    });
    // Installed after the pop-ups are made, because a reported height can lead to setDisplayMode,
    // which uses both of them.
    top->installEventFilter(watcher);
    m_sourceBar->installEventFilter(watcher);
    // New or gone sources show in the pop-ups at once, not at the next mode change.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // In Outline mode the pop-ups are hidden and can stay stale: checkButtonFrames refills
        // them when the mode changes back.
        if (m_displayMode != Outline)
            populatePrimaryPopupButton(m_rootNode);
    });
}

LMSplitView *LMImageDisplay::splitView()
{
    buildPane();
    return m_splitView;
}

QWidget *LMImageDisplay::designerBottomPane()
{
    buildPane();
    return m_designerBottomPane;
}

QWidget *LMImageDisplay::designerSearchView()
{
    return m_searchStackBookView;
}

// Null until buildDesignerPane has run. Being const it can't build the pane, so callers have to
// test the result.
QWidget *LMImageDisplay::sourceBar() const
{
    // The first bar inside the split view's top pane.
    QWidget *top = m_splitView ? m_splitView->firstSubview() : nullptr;
    return top ? extensions::firstSubviewOfClass<LMGradientView>(top) : nullptr;
}

// --- Display modes ---

int LMImageDisplay::displayModeForPaneHeight(int height)
{
    // Both limits belong to the smaller mode: a pane of exactly TwoPopUpsHeight shows two pop-ups,
    // and one pixel more shows the outline.
    if (height <= OnePopUpHeight)
        return OnePopUp;
    return height <= TwoPopUpsHeight ? TwoPopUps : Outline;
}

void LMImageDisplay::viewBoundsDidChange(int height)
{
    setDisplayMode(displayModeForPaneHeight(height));
}

// Switches between outline and pop-ups and carries the selection along. It runs for each reported
// height of the top pane, so the same mode comes in many times during a drag.
void LMImageDisplay::setDisplayMode(int mode)
{
    // 1. An unchanged mode needs only the buttons checked.
    if (mode == m_displayMode) {
        checkButtonFrames();
        return;
    }
    if (mode == Outline) {
        // 2. Switch the mode.
        synchronizeSelectionToOutline();
        m_primaryPopUpButton->hide();
        m_secondaryPopUpButton->hide();
        // Set after the selection was carried over, since synchronizeSelectionToOutline uses the
        // old mode to decide which pop-up holds the choice.
        m_displayMode = mode;
        placeSourceListOnBar();
        return;
    }
    // 3. While browsing the outline stays in the main window.
    QWidget *bar = sourceBar();
    if (bar && m_outlineView->parentWidget() == bar) {
        returnOutlineToPane();
        // An explicit hide lasts when the new parent is shown; displayOutlineViewInView shows the
        // outline again for the main window.
        m_outlineView->hide();
    }
    // Must come before the next two calls, which read the mode to place, fill and show the
    // pop-ups.
    m_displayMode = mode;
    checkButtonFrames();
    placeSourceListOnBar();
}

// Puts on the bar what the current mode calls for. In Outline mode the outline moves there only
// beside the editors; in the main window it stays in its own pane.
void LMImageDisplay::placeSourceListOnBar()
{
    QWidget *bar = sourceBar();
    if (!bar)
        return;
    if (m_displayMode == Outline) {
        if (!m_onDesignerScreens || m_outlineView->parentWidget() == bar)
            return;
        m_pane->layout()->removeWidget(m_outlineView);
        m_outlineView->setParent(bar);
        bar->layout()->addWidget(m_outlineView);
        // setParent hides a widget, so it has to be shown again after the move.
        m_outlineView->show();
        const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            m_outlineView->scrollTo(rows.first());
        m_outlineView->viewport()->update();
        return;
    }
    m_primaryPopUpButton->show();
    m_secondaryPopUpButton->setVisible(m_displayMode == TwoPopUps);
}

// Places the pop-ups, then refills them and takes over the outline's selection. It runs on bar
// resizes too, so whatever is set on the pop-ups elsewhere lasts only until the next one.
void LMImageDisplay::checkButtonFrames()
{
    QWidget *bar = sourceBar();
    if (m_displayMode == Outline || !bar)
        return;
    const QRect bounds = bar->rect();
    // A pop-up is no higher than its middle slice.
    auto heightOf = [](LMPopUpButton *popup) {
        // With a size hint of 26 and a middle slice of 22 the height is 22; without a slice it
        // stays 26.
        int height = popup->sizeHint().height();
        const QImage middle = popup->middleImage();
        if (!middle.isNull() && middle.height() < height)
            height = middle.height();
        return height;
    };
    // The heights count from the bar's bottom edge; our y grows downwards.
    auto fromBottom = [&bounds](int y, int height) { return bounds.y() + bounds.height() - y - height; };
    const int h = heightOf(m_primaryPopUpButton);
    const int x = bounds.x() + kBarInset;
    const int width = bounds.width() - 2 * kBarInset;
    // With two pop-ups the upper one starts 10 below the top of a bar that is TwoPopUpsHeight
    // high. A single one is about centred: if OnePopUpHeight were 30 and h 22, 2.5 is rounded up
    // to 3, which leaves 3 below and 5 above.
    const int y = m_displayMode == TwoPopUps ? TwoPopUpsHeight - h - 10
                                             : int(std::ceil((OnePopUpHeight - (h + 1)) * 0.5 - 1));
    m_primaryPopUpButton->setGeometry(x, fromBottom(y, h), width, h);
    if (m_displayMode == TwoPopUps) {
        const int secondary = heightOf(m_secondaryPopUpButton);
        m_secondaryPopUpButton->setGeometry(x, fromBottom(10, secondary), width, secondary);
    }
    // Refilling loses the current item, so the selection has to be mirrored after it, not before.
    populatePrimaryPopupButton(m_rootNode);
    synchronizeSelectionToPopup();
}

// --- Filling the pop-ups ---

LMImageNode::Ptr LMImageDisplay::nodeOfPopUpItem(const QComboBox *popup, int index)
{
    // Covers a current index of -1, which a pop-up has when nothing is chosen.
    if (!popup || index < 0 || index >= popup->count())
        return nullptr;
    return LMImageNode::nodeFromVariant(popup->itemData(index));
}

// Adds the children of a node and, one level deeper, their own children. A child at separatorLevel
// that was opened gets a line after its branch unless it is the last. separatorLevel is passed on
// unchanged, so deeper branches add no lines of this kind.
void LMImageDisplay::populatePopupButton(QComboBox *popup, const LMImageNode::Ptr &node, int level, int separatorLevel)
{
    const QList<LMImageNode::Ptr> children = node->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        const LMImageNode::Ptr &child = children[i];
        if (child->nodeType() == LMImageNode::Separator) {
            popup->insertSeparator(popup->count());
            continue;
        }
        addNodeItem(popup, child, level);
        if (child->childrenCount() > 0 && !isEvent(*child)) {
            populatePopupButton(popup, child, level + 1, separatorLevel);
            if (level == separatorLevel && i + 1 < children.size())
                popup->insertSeparator(popup->count());
        }
    }
}

// With one pop-up the whole tree goes in; with two, just the top level, since the second one lists
// the rest. For the children A (with a1 and a2), a separator and B, one pop-up shows A, a1, a2, a
// line and B.
void LMImageDisplay::populatePrimaryPopupButton(const LMImageNode::Ptr &root)
{
    QComboBox *popup = m_primaryPopUpButton;
    // clear and addItem change the current item, which would otherwise be signalled for each step.
    const QSignalBlocker blocker(popup);
    popup->clear();
    const QList<LMImageNode::Ptr> children = root->children();
    for (qsizetype i = 0; i < children.size(); ++i) {
        const LMImageNode::Ptr &child = children[i];
        // Separator nodes of the top level are left out; with one pop-up the line added after each
        // branch takes their place.
        if (child->nodeType() == LMImageNode::Separator)
            continue;
        addNodeItem(popup, child, 0);
        if (m_displayMode != OnePopUp)
            continue;
        if (!isEvent(*child))
            populatePopupButton(popup, child, 1, 1);
        if (i + 1 < children.size())
            popup->insertSeparator(popup->count());
    }
}

// Lists what lies below a top-level node. A null node leaves the pop-up empty.
void LMImageDisplay::populateSecondaryPopupButton(const LMImageNode::Ptr &node)
{
    QComboBox *popup = m_secondaryPopUpButton;
    const QSignalBlocker blocker(popup);
    popup->clear();
    if (!node)
        return;
    // The first item stands for the node itself, so choosing it selects the whole source and not
    // one of its children.
    popup->addItem(LMLocalizedString(QStringLiteral("All")), LMImageNode::variantForNode(node));
    popup->setItemData(0, 0, kLevelRole);
    if (!isEvent(*node))
        populatePopupButton(popup, node, 0, 0);
}

// --- Mirroring the selection ---

void LMImageDisplay::synchronizeSelectionToPopup()
{
    if (!m_primaryPopUpButton)
        return;
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    // Without a selection the first row counts, so the pop-ups show something. With several rows
    // selected the first one is taken.
    const QModelIndex row = rows.isEmpty() ? m_model->index(0, 0) : rows.first();
    if (!row.isValid())
        return;
    LMImageNode *node = m_model->nodeForIndex(row);
    const QSignalBlocker primaryBlocker(m_primaryPopUpButton);
    // A node below the top level needs both pop-ups: the first shows its top-level ancestor, the
    // second the node.
    if (m_displayMode != OnePopUp && node->parent() && node->parent() != m_rootNode.get()) {
        LMImageNode *top = topLevelAncestor(node, m_rootNode.get());
        m_primaryPopUpButton->setCurrentIndex(indexOfNode(m_primaryPopUpButton, top));
        populateSecondaryPopupButton(top->shared_from_this());
        const QSignalBlocker secondaryBlocker(m_secondaryPopUpButton);
        // A node that isn't listed, such as a child of an event, gives -1 and falls back to the
        // first item, "All".
        m_secondaryPopUpButton->setCurrentIndex(std::max(0, indexOfNode(m_secondaryPopUpButton, node)));
        return;
    }
    m_primaryPopUpButton->setCurrentIndex(indexOfNode(m_primaryPopUpButton, node));
    // Reached for a top-level node or with one pop-up. The refilled list stands on "All", and an
    // index of -1 empties it.
    populateSecondaryPopupButton(nodeOfPopUpItem(m_primaryPopUpButton, m_primaryPopUpButton->currentIndex()));
}

void LMImageDisplay::synchronizeSelectionToOutline()
{
    // With one pop-up the first holds the whole tree. With two, the second has the exact choice,
    // as its first item is the top-level node itself.
    QComboBox *popup = m_displayMode == OnePopUp ? m_primaryPopUpButton : m_secondaryPopUpButton;
    const LMImageNode::Ptr node = nodeOfPopUpItem(popup, popup ? popup->currentIndex() : -1);
    if (!node)
        return;
    // Opens the parent before the row is selected and scrolled to, so that the row can be seen.
    expandChild(node->parent(), true);
    const QModelIndex index = m_model->indexForNode(node.get());
    if (!index.isValid())
        return;
    m_outlineView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // NoUpdate moves the current row, from which the keyboard goes on, without touching the
    // selection just made.
    m_outlineView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_outlineView->scrollTo(index);
}

void LMImageDisplay::primaryPopUpChangedSelection()
{
    // The refill comes first and sets the second pop-up to "All", so the outline then selects the
    // top-level node and not the child chosen before.
    if (m_displayMode == TwoPopUps)
        populateSecondaryPopupButton(nodeOfPopUpItem(m_primaryPopUpButton, m_primaryPopUpButton->currentIndex()));
    synchronizeSelectionToOutline();
}

void LMImageDisplay::secondaryPopUpChangedSelection()
{
    synchronizeSelectionToOutline();
}

// --- Split view delegate ---

int LMImageDisplay::maximumTopPaneHeight() const
{
    if (!m_splitView)
        return 0;
    return int((m_splitView->height() - m_splitView->dividerThickness()) / MaximumShareDivisor);
}

int LMImageDisplay::splitViewConstrainMinCoordinate(LMSplitView *, int proposedMinimum, int dividerIndex)
{
    return dividerIndex == 0 ? OnePopUpHeight : proposedMinimum;
}

int LMImageDisplay::splitViewConstrainMaxCoordinate(LMSplitView *, int proposedMaximum, int dividerIndex)
{
    return dividerIndex == 0 ? maximumTopPaneHeight() : proposedMaximum;
}

int LMImageDisplay::splitViewConstrainSplitPosition(LMSplitView *, int proposedPosition, int dividerIndex)
{
    // Below SnapLimit the divider has just two resting places. One pixel above OnePopUpHeight
    // already jumps to TwoPopUpsHeight, so the pane doesn't stop at a height that fits neither.
    if (dividerIndex != 0 || proposedPosition >= SnapLimit)
        return proposedPosition;
    return proposedPosition <= OnePopUpHeight ? OnePopUpHeight : TwoPopUpsHeight;
}

// Gives a change of height to the bottom pane: the top keeps its fixed height with pop-ups, or its
// own height up to the maximum with the outline. In a view 400 high with a divider of 10 and a top
// of 84, the bottom starts at 94 and is 306 high.
void LMImageDisplay::splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &)
{
    QWidget *top = splitView->firstSubview();
    QWidget *bottom = splitView->lastSubview();
    if (!top || top == bottom) {
        splitView->adjustSubviews();
        return;
    }
    const int divider = splitView->dividerThickness();
    int height = m_displayMode == OnePopUp ? OnePopUpHeight : TwoPopUpsHeight;
    if (m_displayMode == Outline)
        height = std::min(top->height(), maximumTopPaneHeight());
    top->setGeometry(0, 0, splitView->width(), height);
    const int y = top->y() + height + divider;
    bottom->setGeometry(bottom->x(), y, splitView->width(), std::max(0, splitView->height() - height - divider));
}

// --- Placing the source list ---

QLineEdit *LMImageDisplay::activeTextField() const
{
    // Asks which pair is active, not which field: with a rating field active this still gives the
    // text field beside it.
    const bool designer = m_activeSearchField == m_searchFieldBookView || m_activeSearchField == m_ratingSearchFieldBookView;
    return designer ? m_searchFieldBookView : m_searchField;
}

LMRatingSearchField *LMImageDisplay::activeRatingField() const
{
    return activeTextField() == m_searchFieldBookView ? m_ratingSearchFieldBookView : m_ratingSearchField;
}

void LMImageDisplay::copySearchFields(QLineEdit *fromText, LMRatingSearchField *fromRating, QLineEdit *toText,
                                      LMRatingSearchField *toRating)
{
    // The active field moves to the same kind of field of the other pair.
    const bool ratingActive = m_activeSearchField == fromRating || m_activeSearchField == toRating;
    // The new pair becomes active after the copying. While the other pair is still active,
    // controlTextDidChange ignores the signals of the fields filled here, and no reload starts.
    toText->setText(fromText->text());
    toRating->setIntValue(fromRating->intValue());
    m_activeSearchField = ratingActive ? static_cast<QWidget *>(toRating) : toText;
}

void LMImageDisplay::returnOutlineToPane()
{
    auto *layout = static_cast<QVBoxLayout *>(m_pane->layout());
    if (m_outlineView->parentWidget() == m_pane && layout->indexOf(m_outlineView) >= 0)
        return;
    if (QWidget *old = m_outlineView->parentWidget(); old && old->layout())
        old->layout()->removeWidget(m_outlineView);
    m_outlineView->setParent(m_pane);
    // Back at the top of the pane, with a stretch of 1 to take up the spare height.
    layout->insertWidget(0, m_outlineView, 1);
}

// Moves the source list beside the editors when container is null, else into the container in the
// main window. The search text and rating go along.
void LMImageDisplay::displayOutlineViewInView(QWidget *container)
{
    QWidget *pane = sourcePane();
    if (!container) {
        // Beside the editors.
        copySearchFields(m_searchField, m_ratingSearchField, m_searchFieldBookView, m_ratingSearchFieldBookView);
        // Set before the call below, which leaves the outline where it is while this is false.
        m_onDesignerScreens = true;
        placeSourceListOnBar();
        checkButtonFrames();
        return;
    }
    copySearchFields(m_searchFieldBookView, m_ratingSearchFieldBookView, m_searchField, m_ratingSearchField);
    m_onDesignerScreens = false;
    returnOutlineToPane();
    // setDisplayMode may have hidden the outline when it changed to pop-ups, so it is shown
    // explicitly.
    m_outlineView->show();
    if (!container->layout()) {
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    if (pane->parentWidget() != container)
        container->layout()->addWidget(pane);
    pane->show();
    const QModelIndexList rows = m_outlineView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        m_outlineView->scrollTo(rows.first());
}
