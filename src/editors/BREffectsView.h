#pragma once

#include "editors/BRBookEditorSelectionView.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class BREffectGroup;

// The strip of decoration effect groups, filtered by the product they may
// decorate. The first fill of the run builds the thumbnails and keeps them
// with their groups for every later fill. Main thread.
class BREffectsView : public BRBookEditorSelectionView
{
    Q_OBJECT
public:
    using GroupPtr = std::shared_ptr<BREffectGroup>;
    // The thumbnail of a group name; null when there is none.
    using ThumbnailLookup = std::function<QImage(const QString &groupName)>;

    using BRBookEditorSelectionView::BRBookEditorSelectionView;

    QString effectFilter() const { return m_filter; }
    void setEffectFilter(const QString &productId) { m_filter = productId; }
    QList<GroupPtr> effectGroups() const { return m_effectGroups; }
    // Shows the groups the filter allows that have a thumbnail (by default
    // from the edition's effect thumbnails), or the run's cache when one exists.
    void setEffectGroups(const QList<GroupPtr> &groups, const ThumbnailLookup &thumbnails = {});
    // Selects the cell of each group in turn (the last wins); cell 0 for a
    // group not shown and for none.
    void selectEffectGroups(const QList<GroupPtr> &groups);
    QMimeData *prepareDragOfCellAtIndex(int index, QImage *dragImage) const override;

    static void resetCacheForTests();

private:
    QString m_filter;
    QList<GroupPtr> m_effectGroups;
};
