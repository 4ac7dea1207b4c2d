#pragma once

#include <QAbstractListModel>

#include "model/product/BRProduct.h"

// The rows of a product list as the table shows them: one catalogue node a
// row. The row value (ProductRole) is the node's product root, as the cells
// expect it. Main thread only.
class LMProductListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ProductRole = Qt::UserRole + 1 };

    explicit LMProductListModel(QObject *parent = nullptr);

    // Replaces every row; the selection of a view on the model is cleared.
    void setProducts(const BRProductList &products);
    const BRProductList &products() const { return m_products; }
    // Null outside the rows.
    BRProductPtr productAtRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the translated display name; ProductRole: the row's product root.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    BRProductList m_products;
};
