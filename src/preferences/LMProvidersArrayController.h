#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

// The observable list behind the picture-sources pane: the arranged source
// entries (see LMSourcesController) and the selection a check box click
// makes. A click writes the changed list back through arrangedObjects.
// Main thread only.
class LMProvidersArrayController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList arrangedObjects READ arrangedObjects WRITE setArrangedObjects NOTIFY arrangedObjectsChanged)
    Q_PROPERTY(QList<int> selectionIndexes READ selectionIndexes WRITE setSelectionIndexes NOTIFY selectionIndexesChanged)
public:
    explicit LMProvidersArrayController(QObject *parent = nullptr);

    // The source entries as stored; arranged anew.
    void setContent(const QVariantList &content);
    QVariantList arrangedObjects() const { return m_arranged; }
    void setArrangedObjects(const QVariantList &arranged);
    QList<int> selectionIndexes() const { return m_selection; }
    void setSelectionIndexes(const QList<int> &indexes);

signals:
    void arrangedObjectsChanged();
    void selectionIndexesChanged();
    // The selection or the "enabled" flag of a selected entry changed.
    void selectionEnabledChanged();

private:
    QVariantList selectedEnabledValues() const;

    QVariantList m_arranged;
    QList<int> m_selection;
};
