/*
 * Holds the detail items of an alert as a flat, read-only list model and turns each into one line
 * of text. Views ask through data(), which goes by way of objectValue() to the static
 * textForItem(), so other callers can get the same text without a model.
 */
#include "helpers/LMErrorTableController.h"

#include "platform/Error.h"
#include "platform/Format.h"

LMErrorTableController::LMErrorTableController(QObject *parent)
    : QAbstractListModel(parent)
{
}

void LMErrorTableController::setErrors(const QVariantList &errors)
{
    // The list must change between these two calls, since attached views drop their indexes and
    // read the rows anew.
    beginResetModel();
    m_errors = errors;
    endResetModel();
}

QString LMErrorTableController::objectValue(int row) const
{
    if (row < 0 || row >= m_errors.size())
        return {};
    return textForItem(m_errors.at(row));
}

QString LMErrorTableController::textForItem(const QVariant &item)
{
    QString text;
    // Types are compared exactly, so a number is not converted as a string but goes to describe().
    // An Error with title "A" and suggestion "B" gives "A: B", without a suggestion just "A".
    if (item.metaType() == QMetaType::fromType<Error>()) {
        const Error error = item.value<Error>();
        const QString suggestion = error.localizedRecoverySuggestion();
        text = suggestion.isEmpty() ? error.localizedDescription()
                                    : error.localizedDescription() + QStringLiteral(": ") + suggestion;
    } else if (item.metaType() == QMetaType::fromType<QString>()) {
        text = item.toString();
    } else {
        text = platform::describe(item);
    }
    // A row and a list line hold one line each.
    text.replace(u'\n', u' ');
    return text;
}

int LMErrorTableController::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent reports none.
    return parent.isValid() ? 0 : numberOfRows();
}

QVariant LMErrorTableController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() != 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return objectValue(index.row());
    return {};
}
