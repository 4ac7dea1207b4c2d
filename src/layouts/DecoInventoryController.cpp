/*
 * Reads the encrypted decoration inventory into named effect groups and answers look-ups by group,
 * effect name and product. loadDecoEffects runs the load under g_loadMutex and remembers its
 * result, while loadDecoInventoryFromFile builds the group list locally and swaps it in under
 * m_mutex. Look-ups work on a copy of the list taken by groups(), so they hold no lock while they
 * search. The thumbnails are a separate table, decoded on first use under the same m_mutex. A load
 * takes g_loadMutex first and m_mutex second, and m_mutex must not be held when a load is started.
 */
#include "layouts/DecoInventoryController.h"

#include <algorithm>

#include <QFileInfo>

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRDElement.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/XMLTree.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"

namespace {

const QString kPictureMaskElement = QStringLiteral("picture_mask");
const QString kTransformationAttribute = QStringLiteral("transformation");
const QString kFileNotReadMessage = QStringLiteral("Effects file (%@) could not be found.");
const QString kNoEffectsMessage = QStringLiteral("No effects found in file %@.");

// The one load of the run: nothing yet, or its answer.
std::mutex g_loadMutex;
// Read and written only with g_loadMutex held.
std::optional<bool> g_loadResult;

// Either switch is enough to leave out the effects that carry a transformation attribute.
bool transformedEffectsSwitchedOff()
{
    const BRPreferences *preferences = BRPreferences::preferences();
    return preferences->bundleBoolValue(BRBundleDisableTransformedEffects)
        || preferences->bundleBoolValue(BRIsUnbrandedOrvikVersion);
}

// The first node of the document after skipped whitespace, whatever its kind
// (a comment standing first leaves the inventory without effects), except the
// XML declaration, which is no node of the document's content.
XMLTreePtr firstTopLevelNode(const XMLTreePtr &document)
{
    if (!document)
        return nullptr;
    for (const XMLTreePtr &child : document->children()) {
        if (child->type() != XMLTree::ProcessingInstruction || child->name() != QLatin1String("xml"))
            return child;
    }
    return nullptr;
}

void presentError(const Error &error)
{
    LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                    LMLocalizedString(QStringLiteral("OK")));
}

} // namespace

std::shared_ptr<DecoInventoryController> DecoInventoryController::sharedController()
{
    static const std::shared_ptr<DecoInventoryController> shared(new DecoInventoryController());
    return shared;
}

bool DecoInventoryController::loadDecoEffects()
{
    // Frames read from now on (book loading reads them on a worker, which
    // never loads the inventory itself) find their decorations here, whoever
    // loads it first.
    BRDPictureElement::setEffectInventory(sharedController());
    // A second caller waits here until the first load has finished and then gets its remembered
    // answer. It is a unique_lock because it has to be released before the alert.
    std::unique_lock lock(g_loadMutex);
    if (g_loadResult)
        return *g_loadResult;
    bool loaded = true;
    Error error;
    const std::shared_ptr<DecoInventoryController> inventory = sharedController();
    // 1. An edition without effects has nothing to load.
    if (!BRPreferences::preferences()->bundleBoolValue(BRBundleContainsEffects)) {
        // Remembered as a success although the groups stay empty: later look-ups come back here
        // through loadIfEmpty and leave at the check above.
        g_loadResult = true;
        return true;
    }
    // 2. and 3. Load the inventory while it is still empty.
    const QString path = LMFileFormats::decoInventoryPath();
    // A missing file leaves loaded at true, so only a file that exists and cannot be used leads to
    // the alert.
    if (inventory->groups().isEmpty() && QFileInfo::exists(path))
        loaded = inventory->loadDecoInventoryFromFile(path, &error);
    g_loadResult = loaded;
    // Released before the error is shown: a look-up made while the alert is open can call this
    // method again, and it would block on a mutex still held here.
    lock.unlock();
    // 4. Once per run, from the main thread.
    if (!loaded) {
        LMLogError("can't load deco effects: %@", error.localizedRecoverySuggestion());
        platform::runOnMainThread([error] { presentError(error); });
    }
    return loaded;
}

bool DecoInventoryController::loadDecoInventoryFromFile(const QString &path, Error *error)
{
    // 1. Read the encrypted inventory.
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedFile(path));
    // Both failure exits come before m_groups is assigned, so a failed read leaves the earlier
    // inventory in place.
    if (!document) {
        setError(error, LMError::error(LMErrorEffectsFileNotFound, kFileNotReadMessage, path));
        return false;
    }
    // 2. Find its root.
    const XMLTreePtr root = firstTopLevelNode(document);
    if (!root) {
        setError(error, LMError::error(LMErrorNoEffectsInFile, kNoEffectsMessage, path));
        return false;
    }
    // 3. Start with the group of no effect.
    QList<BREffectGroupPtr> groups{BREffectGroup::zeroEffectGroup()};
    const bool skipTransformed = transformedEffectsSwitchedOff();
    // 4. and 5. Read each effect, skipping those that fail.
    for (const XMLTreePtr &child : root->children()) {
        if (child->type() != XMLTree::Element || child->name() != kPictureMaskElement)
            continue;
        auto effect = std::make_shared<BRServerSideDecoEffect>();
        Error effectError;
        // A faulty entry costs only itself: it is logged, and the method still returns true with
        // the remaining effects.
        if (!effect->loadEffectFromXML(child, &effectError)) {
            LMLogError("error while loading effects %@ %@", effectError.localizedRecoverySuggestion(), child->xml());
            continue;
        }
        // Checked before the group is looked up, so a group whose effects are all left out is not
        // created.
        if (skipTransformed && effect->attributes().contains(kTransformationAttribute))
            continue;
        // Groups keep the order in which their names first appear in the file. With the names A,
        // B, A the list is the no-effect group, A, B, and the third effect joins the existing A.
        const auto group = std::find_if(groups.cbegin(), groups.cend(), [&effect](const BREffectGroupPtr &candidate) {
            return candidate->name() == effect->groupName();
        });
        if (group != groups.cend()) {
            (*group)->insertEffect(effect, 0);
            continue;
        }
        auto created = std::make_shared<BREffectGroup>();
        created->setName(effect->groupName());
        created->insertEffect(effect, 0);
        groups.append(created);
    }
    // Locked only for the assignment, so readers do not wait while the file is decrypted and
    // parsed.
    std::lock_guard lock(m_mutex);
    m_groups = groups;
    return true;
}

// The list is copied under the lock, but its entries are shared pointers: callers see the same
// group objects, not copies of them.
QList<BREffectGroupPtr> DecoInventoryController::groups() const
{
    std::lock_guard lock(m_mutex);
    return m_groups;
}

QList<BREffectGroupPtr> DecoInventoryController::availableEffectGroups() const
{
    return groups();
}

BREffectGroupPtr DecoInventoryController::effectGroupForName(const QString &name) const
{
    for (const BREffectGroupPtr &group : groups()) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

// An empty list means that the group exists without effects. Unlike effectForName, this does not
// start a load, so before the load every name gives nothing.
std::optional<QList<BREffectPtr>> DecoInventoryController::availableEffectsForGroup(const QString &name) const
{
    if (const BREffectGroupPtr group = effectGroupForName(name))
        return group->effects();
    return std::nullopt;
}

void DecoInventoryController::loadIfEmpty() const
{
    // After a failed load the groups are still empty, so each main-thread look-up comes this far
    // again; it gets the remembered answer and logs, without reading the file again.
    if (!groups().isEmpty())
        return;
    // Workers rely on the load at start-up; an alert cannot wait for them.
    if (!platform::isMainThread())
        return;
    if (!loadDecoEffects())
        LMLogError("can't load deco effects");
}

BREffectPtr DecoInventoryController::effectForName(const QString &name) const
{
    loadIfEmpty();
    for (const BREffectGroupPtr &group : groups()) {
        for (const BREffectPtr &effect : group->effects()) {
            if (effect->name() == name)
                return effect;
        }
    }
    LMLogWarn("No effect found for name %@", name);
    return nullptr;
}

void DecoInventoryController::attachEffect(const BREffectPtr &effect, const BRDElement &photoElement)
{
    // A photo whose parent is not a picture frame, or that has no parent, is left as it is.
    if (auto *frame = dynamic_cast<BRDPictureElement *>(photoElement.parent()))
        frame->insertEffect(effect, 0);
}

QList<BREffectPtr> DecoInventoryController::effectsForProductID(const QString &productId) const
{
    loadIfEmpty();
    QList<BREffectPtr> effects;
    for (const BREffectGroupPtr &group : groups()) {
        // The representative is asked for only when the group has effects. The cast below then
        // drops null and effects of other kinds.
        const BREffectPtr representative = group->effects().isEmpty() ? nullptr : group->representingEffect();
        const auto deco = std::dynamic_pointer_cast<BRServerSideDecoEffect>(representative);
        if (deco && deco->useEffectForFilter(productId))
            effects.append(deco);
    }
    return effects;
}

QImage DecoInventoryController::thumbnailForName(const QString &name) const
{
    // The first call decodes the whole file with m_mutex held, which also holds up readers of the
    // groups. Calling loadThumbnails early moves that wait.
    std::lock_guard lock(m_mutex);
    return thumbnails().value(name);
}

void DecoInventoryController::loadThumbnails() const
{
    std::lock_guard lock(m_mutex);
    thumbnails();
}

// The reference points into m_thumbnails, so it must not be used after m_mutex is released.
const QHash<QString, QImage> &DecoInventoryController::thumbnails() const
{
    if (!m_thumbnails) {
        // Filled with an empty table before reading, so a missing or unreadable file counts as
        // read and is not tried again at each look-up.
        m_thumbnails.emplace();
        const QString path = LMFileFormats::effectsThumbnailsPath();
        const QByteArray data = path.isEmpty() ? QByteArray() : cryptography::dataWithContentsOfEncryptedFile(path);
        const QVariantMap entries = PropertyList::fromData(data).value_or(QVariant()).toMap();
        for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry) {
            const QImage picture = QImage::fromData(entry.value().toByteArray());
            // Undecodable entries are dropped; a look-up answers a null picture for them, as for
            // unknown names.
            if (!picture.isNull())
                m_thumbnails->insert(entry.key(), picture);
        }
    }
    return *m_thumbnails;
}

void DecoInventoryController::resetForTests()
{
    {
        // The remembered answer has to go along with the groups, else loadDecoEffects would return
        // it without reading the other edition's file.
        std::lock_guard lock(g_loadMutex);
        g_loadResult.reset();
    }
    const std::shared_ptr<DecoInventoryController> inventory = sharedController();
    std::lock_guard lock(inventory->m_mutex);
    inventory->m_groups.clear();
    inventory->m_thumbnails.reset();
}
