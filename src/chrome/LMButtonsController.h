#pragma once

#include <QList>
#include <QObject>
#include <QVariantList>

// The observable list of category entries behind the main window's bar: it
// drops disabled entries, orders the rest by placement or position, and
// holds the selection. Main thread only.
class LMButtonsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QVariantList arrangedObjects READ arrangedObjects NOTIFY arrangedObjectsChanged)
    Q_PROPERTY(QList<int> selectionIndexes READ selectionIndexes WRITE setSelectionIndexes NOTIFY
                   selectionIndexesChanged)
public:
    explicit LMButtonsController(QObject *parent = nullptr);

    // Button dictionaries (QVariantMap) as given; setting them re-arranges.
    QVariantList content() const { return m_content; }
    void setContent(const QVariantList &content);
    QVariantList arrangedObjects() const { return m_arranged; }
    QList<int> selectionIndexes() const { return m_selection; }
    void setSelectionIndexes(const QList<int> &indexes);

    // Stores value under key in the arranged entry at index (and its content
    // entry) without re-arranging, as an edit of the entry in place.
    Q_INVOKABLE void setArrangedObjectValue(int index, const QString &key, const QVariant &value);

    QVariantList arrangeObjects(const QVariantList &objects) const;

signals:
    void contentChanged();
    void arrangedObjectsChanged();
    void selectionIndexesChanged();

private:
    QVariantList m_content;
    QVariantList m_arranged;
    QList<int> m_contentIndexOfArranged;
    QList<int> m_selection;
};

// Orders two button dictionaries by their "position" (absent: 0): -1, 0 or 1.
int LM_sortButtons(const QVariantMap &first, const QVariantMap &second);
