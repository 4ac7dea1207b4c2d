#pragma once

#include <QAbstractItemModel>

#include "images/LMImageNode.h"

// The source list as an item model over the node tree: the root's first
// child (always a separator) is hidden, the other separators of the root
// level are rows that cannot be selected, and separators inside nodes do not
// show. Events are never rows: they are browsed in the events view. Main
// thread only.
class LMSourceListModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit LMSourceListModel(LMImageNode::Ptr root, QObject *parent = nullptr);

    // After the tree changed: every index is made again.
    void reloadData();
    LMImageNode *nodeForIndex(const QModelIndex &index) const;
    // The invalid index for the root or a node that is no row.
    QModelIndex indexForNode(LMImageNode *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The rows under a node, in order.
    QList<LMImageNode::Ptr> rowsOf(LMImageNode *node) const;

    LMImageNode::Ptr m_root;
};
