/*
 * Holds the arranged entries and the selected indexes, and signals changes to either. setContent()
 * arranges a new list and drops the selection, whose indexes meant the old order;
 * setArrangedObjects() keeps it.
 */
#include "preferences/LMProvidersArrayController.h"

#include "images/LMSourcesController.h"

namespace {
const QString kEnabledKey = QStringLiteral("enabled");
}

LMProvidersArrayController::LMProvidersArrayController(QObject *parent) : QObject(parent) {}

void LMProvidersArrayController::setContent(const QVariantList &content)
{
    m_selection.clear();
    m_arranged = LMSourcesController().arrangeObjects(content);
    emit arrangedObjectsChanged();
    emit selectionIndexesChanged();
}

void LMProvidersArrayController::setArrangedObjects(const QVariantList &arranged)
{
    // Read before the list is replaced: with index 1 selected and its flag going from false to
    // true, [false] differs from [true] and the signal follows.
    const QVariantList before = selectedEnabledValues();
    m_arranged = arranged;
    emit arrangedObjectsChanged();
    if (selectedEnabledValues() != before)
        emit selectionEnabledChanged();
}

void LMProvidersArrayController::setSelectionIndexes(const QList<int> &indexes)
{
    m_selection = indexes;
    emit selectionIndexesChanged();
    // A click always reports, even on the entry that was selected already.
    emit selectionEnabledChanged();
}

QVariantList LMProvidersArrayController::selectedEnabledValues() const
{
    QVariantList values;
    // An index outside the list adds an invalid value instead of failing.
    for (int index : m_selection)
        values << m_arranged.value(index).toMap().value(kEnabledKey);
    return values;
}
