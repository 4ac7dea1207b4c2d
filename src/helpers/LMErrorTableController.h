#pragma once

#include <QAbstractListModel>
#include <QVariantList>

// The data source of an alert's detail table: one row per item (an Error
// shows its title and detail, anything else its text form). Main thread only.
class LMErrorTableController : public QAbstractListModel
{
    Q_OBJECT
public:
    static inline const QString ColumnIdentifier = QStringLiteral("errors");

    explicit LMErrorTableController(QObject *parent = nullptr);

    void setErrors(const QVariantList &errors);
    QVariantList errors() const { return m_errors; }
    int numberOfRows() const { return int(m_errors.size()); }
    // The text the row shows; empty outside the list.
    QString objectValue(int row) const;

    // One line of text for an item of an alert's details.
    static QString textForItem(const QVariant &item);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QVariantList m_errors;
};
