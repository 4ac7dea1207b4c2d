#pragma once

#include "chrome/BRImageButtonCell.h"
#include "images/LMImageNode.h"

class QTreeView;

// The source list's row: the node's icon and name, the selection background
// across the whole list and, on the selected row of a source that can be
// closed or ejected, its close or eject button. Rows hold source nodes
// (LMSourceListModel). Main thread only.
class LMImageNodeCell : public BRImageButtonCell
{
    Q_OBJECT
public:
    static inline const QString CloseImageName = QStringLiteral("src_close_folder");
    static inline const QString EjectImageName = QStringLiteral("src_eject");
    static inline const QString SelectionImageName = QStringLiteral("selection_background");
    static inline const QString InactiveSelectionImageName = QStringLiteral("selection_background_inactive");
    static constexpr int RowHeight = 20;

    explicit LMImageNodeCell(QObject *parent = nullptr);

    // The node of the row last drawn or tracked.
    LMImageNode::Ptr node() const { return m_node; }
    void setNode(const LMImageNode::Ptr &node) { m_node = node; }
    BRImageButtonCell *clone(QObject *parent = nullptr) const override;

    // The button at its image's size near the row's right end.
    QRectF buttonFrameForCellFrame(const QRectF &frame) const override;
    // No picture area: a click beside the button is the list's.
    QRectF imageViewFrameForCellFrame(const QRectF &frame) const override;
    qreal determineNeededWidth() const override;
    // Whether the row shows its button: selected and removable.
    static bool showsButton(const QModelIndex &index, const QStyleOptionViewItem &option);
    // The button's image for the row's node: eject for a device, else close.
    static QString buttonImageNameForNode(const LMImageNode &node);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

private:
    // The node behind a source-list row; null for other models.
    static LMImageNode *nodeOfIndex(const QModelIndex &index);
    void drawSelection(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    void drawSeparator(QPainter *painter, const QStyleOptionViewItem &option) const;

    // Kept from the row last drawn or tracked, as the cell's object value.
    mutable LMImageNode::Ptr m_node;
};
