/*
 * Fills the strip from a cache shared by the whole run and turns a cell into a drag payload. The
 * first fill with a non-empty list filters the groups, looks up their pictures and stores both
 * lists in step, so a cell's index is also its group's index in m_effectGroups. Later fills show
 * the stored lists whatever groups, lookup or filter they come with, so the filter has to be set
 * before that first fill.
 */
#include "editors/BREffectsView.h"

#include <optional>

#include <QMimeData>

#include "designer/BREffectGroup.h"
#include "designer/BRServerSideDecoEffect.h"
#include "designview/BRDPasteboard.h"
#include "helpers/LMLog.h"
#include "layouts/DecoInventoryController.h"

namespace {

struct EffectsRunCache
{
    QList<QImage> thumbnails;
    QList<BREffectsView::GroupPtr> groups;
};

// Built by the first fill: the thumbnail file is read and the groups filtered once a run.
std::optional<EffectsRunCache> &effectsRunCache()
{
    static std::optional<EffectsRunCache> cache;
    return cache;
}

bool effectAllowedForFilter(const BREffectGroup &group, const QString &filter)
{
    // The cast gives null for any other kind of effect, and such a group passes every filter.
    const auto deco = std::dynamic_pointer_cast<BRServerSideDecoEffect>(group.representingEffect());
    return !deco || deco->useEffectForFilter(filter);
}

} // namespace

void BREffectsView::setEffectGroups(const QList<GroupPtr> &groups, const ThumbnailLookup &thumbnails)
{
    removeAllImages();
    std::optional<EffectsRunCache> &cache = effectsRunCache();
    // An empty list builds no cache, so a later call with groups can still do the first fill.
    if (!cache && !groups.isEmpty()) {
        const ThumbnailLookup lookup = thumbnails ? thumbnails : [](const QString &name) {
            return DecoInventoryController::sharedController()->thumbnailForName(name);
        };
        EffectsRunCache built;
        for (const GroupPtr &group : groups) {
            if (!group || !effectAllowedForFilter(*group, m_filter))
                continue;
            const QImage thumbnail = lookup(group->name());
            if (thumbnail.isNull()) {
                LMLogWarn("Could not load thumbnail for effect group %@ from index", group->name());
                continue;
            }
            // Both lists grow together and a skipped group adds to neither, which keeps their
            // indexes equal.
            built.thumbnails.append(thumbnail);
            built.groups.append(group);
        }
        cache = std::move(built);
    }
    if (cache) {
        for (const QImage &thumbnail : std::as_const(cache->thumbnails))
            addImage(thumbnail);
        m_effectGroups = cache->groups;
    } else {
        m_effectGroups.clear();
    }
    resize();
}

void BREffectsView::selectEffectGroups(const QList<GroupPtr> &groups)
{
    if (groups.isEmpty()) {
        setIndexOfSelectedCell(0);
        return;
    }
    for (const GroupPtr &group : groups)
        setIndexOfSelectedCell(int(m_effectGroups.indexOf(group)));
}

QMimeData *BREffectsView::prepareDragOfCellAtIndex(int index, QImage *dragImage) const
{
    // The pictures sit in the base view and the groups here, so the index is checked against both.
    if (index < 0 || index >= m_effectGroups.size() || index >= imagesCount())
        return nullptr;
    const GroupPtr &group = m_effectGroups.at(index);
    if (!group) {
        LMLogWarn("Could not determine, which new effect should be applied..");
        return nullptr;
    }
    if (dragImage)
        *dragImage = dimmedDragImage(imageAtIndex(index));
    auto *data = new QMimeData;
    // Only the group's name travels, so whoever takes the drop has to find the group by it.
    designpasteboard::setPropertyList(*data, designpasteboard::EffectType,
                                      QVariantMap{{designpasteboard::EffectGroupNameKey, group->name()}});
    return data;
}

void BREffectsView::resetCacheForTests()
{
    effectsRunCache().reset();
}
