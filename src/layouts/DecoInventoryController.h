#pragma once

#include "designer/BRDPictureElement.h"
#include "designer/BREffectGroup.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class BRDElement;
class Error;

// The edition's decoration inventory: the lab decorations of the localized
// "DecoInventory.xml" in named groups of variants, the first group being the
// shared no-effect group. Start-up loads it once on the main thread; after
// that it is only read, from any thread (book loading and order renderings
// parse frames that name an effect). A load swaps the whole group list under
// the lock, so readers see the old or the new inventory, never half of one.
class DecoInventoryController : public BRDEffectInventory
{
public:
    static std::shared_ptr<DecoInventoryController> sharedController();

    // Loads the inventory once per run: nothing to do without the file, the
    // error presented in an alert when reading it fails (answers false then,
    // and again on later calls, without a second alert). Main thread.
    static bool loadDecoEffects();

    // Reads the file into the groups, replacing what was there; the failure
    // only through error (5100 unreadable, 5101 no top-level node).
    bool loadDecoInventoryFromFile(const QString &path, Error *error);

    QList<BREffectGroupPtr> availableEffectGroups() const;
    // The first group of that name, else nullptr.
    BREffectGroupPtr effectGroupForName(const QString &name) const override;
    // Nothing when there is no such group.
    std::optional<QList<BREffectPtr>> availableEffectsForGroup(const QString &name) const;
    // The first effect of that name, groups and effects in order; nullptr
    // (logged) when none. Loads the inventory first while none is loaded, but
    // only on the main thread: a worker never reads the edition's files here.
    BREffectPtr effectForName(const QString &name) const override;
    // Puts the effect in front of the effects of the photo's frame.
    static void attachEffect(const BREffectPtr &effect, const BRDElement &photoElement);
    // The representatives of the decoration groups the product may use, in
    // group order; empty when there is none. Loads like effectForName.
    QList<BREffectPtr> effectsForProductID(const QString &productId) const;

    // The picture the thumbnail file "EffectsThumbnails" holds under a name
    // (an effect name or a group name); null when there is none. Read once.
    QImage thumbnailForName(const QString &name) const;
    // Reads and decodes that file now, on any thread, unless done already.
    void loadThumbnails() const;

    // Tests load other editions: forget groups, thumbnails and the load.
    static void resetForTests();

private:
    DecoInventoryController() = default;
    // Loads on demand on the main thread; logs when the load fails.
    void loadIfEmpty() const;
    QList<BREffectGroupPtr> groups() const;
    // With m_mutex held.
    const QHash<QString, QImage> &thumbnails() const;

    mutable std::mutex m_mutex;
    QList<BREffectGroupPtr> m_groups;
    mutable std::optional<QHash<QString, QImage>> m_thumbnails;
};
