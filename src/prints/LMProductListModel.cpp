/*
 * Feeds a view from a list of catalogue nodes: setProducts swaps the whole list, and the other
 * methods read it by row.
 */
#include "prints/LMProductListModel.h"

#include "helpers/LMConfiguration.h"

namespace {
const QString kProductListDisplayNameKey = QStringLiteral("dispname");
}

LMProductListModel::LMProductListModel(QObject *parent) : QAbstractListModel(parent) {}

void LMProductListModel::setProducts(const BRProductList &products)
{
    // The swap must lie between the two reset calls, so that views drop their old indexes before
    // they read the new rows.
    beginResetModel();
    m_products = products;
    endResetModel();
}

BRProductPtr LMProductListModel::productAtRow(int row) const
{
    return row >= 0 && row < m_products.size() ? m_products.at(row) : nullptr;
}

int LMProductListModel::rowCount(const QModelIndex &parent) const
{
    // Rows exist only under the invalid root index; a row has no children.
    return parent.isValid() ? 0 : int(m_products.size());
}

QVariant LMProductListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, which gives null and so an empty value.
    const BRProductPtr product = productAtRow(index.row());
    if (!product || index.column() != 0)
        return {};
    if (role == ProductRole)
        return QVariant::fromValue(product->productRoot());
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return LMConfiguration::shared()->localizedString(product->attribute(kProductListDisplayNameKey));
    return {};
}

Qt::ItemFlags LMProductListModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the space outside the rows, so drops are accepted there too.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled : Qt::ItemIsDropEnabled;
}
