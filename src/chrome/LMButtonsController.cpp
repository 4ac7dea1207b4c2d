/*
 * Turns a list of entry maps into the ordered list the bar shows. setContent runs arrange, which
 * filters, groups and perhaps sorts, and keeps for each arranged entry its index in the content.
 * setArrangedObjectValue uses that index to write an edit to both lists. The selection is held
 * separately and is not adjusted when the content changes.
 */
#include "chrome/LMButtonsController.h"

#include <algorithm>

#include "helpers/LMExtensions.h"

namespace {
const QString kEnabled = QStringLiteral("enabled");
const QString kPlacement = QStringLiteral("placement");
const QString kPosition = QStringLiteral("position");
const QString kLeftMost = QStringLiteral("left_most");
const QString kLeft = QStringLiteral("left");
const QString kMiddle = QStringLiteral("middle");
const QString kRight = QStringLiteral("right");

// A missing or invalid value counts as enabled. Strings take their own path because
// QVariant::toBool calls a text such as "no" true.
bool isDisabled(const QVariantMap &entry)
{
    const auto it = entry.constFind(kEnabled);
    if (it == entry.constEnd() || !it->isValid())
        return false;
    const bool enabled = it->typeId() == QMetaType::QString ? extensions::boolValue(it->toString()) : it->toBool();
    return !enabled;
}

// An entry together with where it came from in the content.
struct Arranged
{
    QVariantMap entry;
    int contentIndex;
};

// Groups in order: left_most, left or no placement, middle or right, anything else. The first and
// third are filled by prepending, so their entries come out reversed: A (right), B (left_most), C
// (none), D (left_most) gives D, B, C, A.
QList<Arranged> arrange(const QVariantList &objects)
{
    // 1.-2. Drop disabled entries and group the rest by placement.
    QList<Arranged> groups[4];
    bool anyPlacement = false;
    for (int i = 0; i < objects.size(); ++i) {
        const QVariantMap entry = objects.at(i).toMap();
        if (isDisabled(entry))
            continue;
        const QVariant placementValue = entry.value(kPlacement);
        const QString placement = placementValue.toString();
        // Even an unrecognised placement switches off sorting by position for the whole list; one
        // on a disabled entry does not, as that was skipped above.
        if (placementValue.isValid())
            anyPlacement = true;
        if (placement == kLeftMost)
            groups[0].prepend({entry, i});
        else if (!placementValue.isValid() || placement == kLeft)
            groups[1].append({entry, i});
        else if (placement == kMiddle || placement == kRight)
            groups[2].prepend({entry, i});
        else
            groups[3].append({entry, i});
    }
    // 3. Positions count only when nobody asked for a placement.
    if (!anyPlacement) {
        // Stable, so equal positions keep their content order: positions 2, none, 1 come out as
        // none, 1, 2.
        for (auto &group : groups)
            std::stable_sort(group.begin(), group.end(), [](const Arranged &a, const Arranged &b) {
                return LM_sortButtons(a.entry, b.entry) < 0;
            });
    }
    // 4. The groups one after the other.
    QList<Arranged> result;
    for (const auto &group : groups)
        result += group;
    return result;
}
} // namespace

int LM_sortButtons(const QVariantMap &first, const QVariantMap &second)
{
    const int a = first.value(kPosition, 0).toInt();
    const int b = second.value(kPosition, 0).toInt();
    return a < b ? -1 : a > b ? 1 : 0;
}

LMButtonsController::LMButtonsController(QObject *parent)
    : QObject(parent)
{
}

void LMButtonsController::setContent(const QVariantList &content)
{
    m_content = content;
    m_arranged.clear();
    m_contentIndexOfArranged.clear();
    // Both lists grow in step, and both are complete before the signals go out, so a listener may
    // read or edit entries at once.
    for (const Arranged &item : arrange(content)) {
        m_arranged.append(item.entry);
        m_contentIndexOfArranged.append(item.contentIndex);
    }
    emit contentChanged();
    emit arrangedObjectsChanged();
}

void LMButtonsController::setSelectionIndexes(const QList<int> &indexes)
{
    // Stored sorted and without duplicates: {3, 1, 3} becomes {1, 3}. Setting an equal selection
    // emits nothing, which stops two bound objects from notifying each other endlessly.
    QList<int> sorted = indexes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    if (sorted == m_selection)
        return;
    m_selection = sorted;
    emit selectionIndexesChanged();
}

void LMButtonsController::setArrangedObjectValue(int index, const QString &key, const QVariant &value)
{
    // An index out of range is ignored. No signal is emitted for the edit, and an entry disabled
    // here stays in the arranged list until the next setContent.
    if (index < 0 || index >= m_arranged.size())
        return;
    QVariantMap entry = m_arranged.at(index).toMap();
    entry.insert(key, value);
    m_arranged[index] = entry;
    const int contentIndex = m_contentIndexOfArranged.at(index);
    QVariantMap original = m_content.at(contentIndex).toMap();
    original.insert(key, value);
    m_content[contentIndex] = original;
}

QVariantList LMButtonsController::arrangeObjects(const QVariantList &objects) const
{
    QVariantList result;
    for (const Arranged &item : arrange(objects))
        result.append(item.entry);
    return result;
}
