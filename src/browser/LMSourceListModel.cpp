/*
 * Presents the node tree to Qt views without keeping rows of its own. rowsOf() alone decides which
 * children are rows, and index(), rowCount() and indexForNode() all go through it, so their row
 * numbers agree. Each index carries a plain pointer to its node, which the model does not keep
 * alive through the index. After a change to the tree, reloadData() must therefore run before old
 * indexes are used again.
 */
#include "browser/LMSourceListModel.h"

#include <QIcon>
#include <QPixmap>

#include "images/LMDisplayNode.h"
#include "images/LMStyledTitle.h"

namespace {
// Gives null for a null node and for nodes of another type, so callers test the result.
LMDisplayNode *displayNodeSourceListModel(LMImageNode *node)
{
    return dynamic_cast<LMDisplayNode *>(node);
}
} // namespace

LMSourceListModel::LMSourceListModel(LMImageNode::Ptr root, QObject *parent)
    : QAbstractItemModel(parent), m_root(std::move(root))
{
}

void LMSourceListModel::reloadData()
{
    // Nothing happens between the two calls because rows are read from the tree on demand; the
    // reset makes views drop their indexes and ask again.
    beginResetModel();
    endResetModel();
}

QList<LMImageNode::Ptr> LMSourceListModel::rowsOf(LMImageNode *node) const
{
    if (node == m_root.get()) {
        QList<LMImageNode::Ptr> rows = m_root->children();
        // Root children separator, A, separator, B become rows A, separator, B, so row 0 is the
        // root's second child.
        if (!rows.isEmpty())
            rows.removeFirst();
        return rows;
    }
    // An event node reports no rows beneath it, whatever children it has.
    if (!node || node->attributeForKey(LMNodeIsIPhotoEventKey).toBool())
        return {};
    if (LMDisplayNode *display = displayNodeSourceListModel(node))
        return display->childrenWithoutSeparators();
    return {};
}

LMImageNode *LMSourceListModel::nodeForIndex(const QModelIndex &index) const
{
    // Qt uses the invalid index for the top level, which here stands for the root.
    return index.isValid() ? static_cast<LMImageNode *>(index.internalPointer()) : m_root.get();
}

QModelIndex LMSourceListModel::indexForNode(LMImageNode *node) const
{
    if (!node || node == m_root.get() || !node->parent())
        return {};
    // Searches the visible rows rather than all children, so a hidden separator is not found and
    // gets the invalid index.
    const QList<LMImageNode::Ptr> siblings = rowsOf(node->parent());
    for (qsizetype row = 0; row < siblings.size(); ++row) {
        if (siblings[row].get() == node)
            return createIndex(int(row), 0, node);
    }
    return {};
}

QModelIndex LMSourceListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const QList<LMImageNode::Ptr> rows = rowsOf(nodeForIndex(parent));
    if (row >= rows.size())
        return {};
    // The pointer must be the same one indexForNode() stores, since Qt compares it when testing
    // indexes for equality.
    return createIndex(row, 0, rows[row].get());
}

QModelIndex LMSourceListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    // For a top-level row the parent node is the root, which indexForNode() turns into the invalid
    // index Qt expects.
    return indexForNode(nodeForIndex(child)->parent());
}

int LMSourceListModel::rowCount(const QModelIndex &parent) const
{
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(rowsOf(nodeForIndex(parent)).size());
}

int LMSourceListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

bool LMSourceListModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant LMSourceListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    LMImageNode *node = nodeForIndex(index);
    LMDisplayNode *display = displayNodeSourceListModel(node);
    const bool separator = node->nodeType() == LMImageNode::Separator;
    switch (role) {
    case Qt::DisplayRole:
        if (separator || !display)
            return QString();
        return display->regularContents().value<LMStyledTitle>().name;
    case Qt::DecorationRole: {
        if (separator || !display)
            return {};
        const QImage icon = display->regularContents().value<LMStyledTitle>().icon;
        // A null image becomes an invalid variant, so the view gets no decoration instead of an
        // empty icon.
        return icon.isNull() ? QVariant() : QVariant(QIcon(QPixmap::fromImage(icon)));
    }
    case Qt::ToolTipRole:
        if (separator || !display)
            return {};
        return display->tooltip();
    case Qt::SizeHintRole:
        // Separators are 8 high; for other rows the invalid variant leaves the size to the
        // delegate.
        return separator ? QVariant(QSize(0, 8)) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags LMSourceListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the enabled and selectable flags, a separator can be neither clicked into the
    // selection nor reached by keyboard.
    if (nodeForIndex(index)->nodeType() == LMImageNode::Separator)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
