/*
 * Answers user settings from UserDefaults, the password from the credential store and edition
 * values from a dictionary merged once from property lists. preferences() makes the shared store
 * on first use and runs init(), which has to install the configuration before the first bundle
 * lookup, because the merge asks it for the localisation. A setting that is written also enters
 * the merged dictionary and is announced by a notification; the password takes its own path and
 * stays out of the dictionary. Bundle lookups try the computed keys first, then the dictionary.
 */
#include "core/BRPreferences.h"
#include "platform/BackgroundWork.h"

#include <algorithm>
#include <atomic>

#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QtDebug>

#include "BuildSettings.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferencesConfiguration.h"
#include "core/BRPrefsKeys.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/MainThread.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/StringsFile.h"
#include "platform/UserDefaults.h"

namespace {
// A setting that could not be written: logged and posted. Any thread.
void reportNotWritten(const UserDefaults &defaults, const void *sender)
{
    // The same path and reason go into the log and, under their keys, to the observers of the
    // notification.
    const QString path = defaults.filePath();
    const QString reason = defaults.lastWriteError();
    LMLogError("could not write the user settings to %@: %@", path, reason);
    NotificationCenter::defaultCenter()->post(BRPreferences::NotWrittenNotification, sender,
                                              {{BRPreferences::NotWrittenPathKey, path},
                                               {BRPreferences::NotWrittenReasonKey, reason}});
}


const QString kPropertyListType = QStringLiteral("plist");
const QString kLocalizedInfoStrings = QStringLiteral("InfoPlist.strings");
const QString kEffectsInventory = QStringLiteral("DecoInventory");
const QString kEffectsInventoryType = QStringLiteral("xml");
const QString kDefaultFinisherIdentifier = QStringLiteral("quarnest");
const QString kProviderClass = QStringLiteral("class");
const QString kProviderConfigurable = QStringLiteral("configurable");
const QString kCameraDetection = QStringLiteral("LMCameraDetection");
// The credential store item of the customer's password: one per application.
const QString kPasswordAccount = QStringLiteral("BRPrefsPassword");

// Recursive, because init() can come back into preferences() on the same thread while the lock is
// held.
std::recursive_mutex g_sharedMutex;
// Set only after init() has finished; the first read in preferences(), made without the lock,
// relies on that.
std::atomic<BRPreferences *> g_shared{nullptr};
// Not null only while init() runs; read and written under g_sharedMutex.
BRPreferences *g_constructing = nullptr;

// Set while this thread merges the property lists: lookups made meanwhile
// (by the descrambler or the localisation layer) see no dictionary rather
// than waiting for themselves.
thread_local bool t_building = false;

QString builtInGeneralKey()
{
    return QString::fromLatin1(buildsettings::generalKey);
}

QString builtInPrivateKey()
{
    return QString::fromLatin1(buildsettings::privateKey);
}

QString passwordService()
{
    return UserDefaults::applicationDomain();
}

// The boolean reading of a setting: numbers by value, texts as the system reads them.
bool readsAsTrue(const QVariant &value)
{
    // A number is true when it is not zero, so -1 and 0.5 both are. An invalid value, a list or a
    // map is false.
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return value.toDouble() != 0.0;
    case QMetaType::QString:
        return extensions::boolValue(value.toString());
    default:
        return false;
    }
}

// The leading decimal digits of a version component: "05" gives 5, "3b" 3, "" 0.
int leadingInteger(const QString &component)
{
    int value = 0;
    for (const QChar c : component) {
        // isDigit() also accepts the digits of other scripts, for which the subtraction below
        // would not give the digit's value, so the scan ends at them too.
        if (!c.isDigit() || c.unicode() > 127)
            break;
        // "12b" runs through 1 and 12 and stops at the letter.
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

void mergeInto(QVariantMap &target, const QVariantMap &layer)
{
    // A key present in both takes the layer's value whole: nested maps and lists are replaced, not
    // combined.
    for (auto it = layer.cbegin(); it != layer.cend(); ++it)
        target.insert(it.key(), it.value());
}

// Every property list of the resource folder and of the current localisation's
// folder, in ascending order of full path (plain, case-sensitive comparison).
QStringList propertyListPaths()
{
    const Bundle &bundle = Bundle::main();
    QStringList paths = bundle.pathsForResourcesOfType(kPropertyListType);
    const QString localization = LMConfiguration::shared()->currentLocalization();
    if (!localization.isEmpty())
        paths += bundle.pathsForResourcesOfType(kPropertyListType, localization + QStringLiteral(".lproj"));
    // This order decides which list wins a shared key. Localised lists are sorted by their whole
    // path as well, so de.lproj/x.plist comes before layout.plist of the resource folder and loses
    // to it.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// One edition property list, stored plain, scrambled or compressed. The
// dictionary does not exist yet, so the built-in general key descrambles it.
std::optional<QVariantMap> readEditionPropertyList(const QString &path)
{
    const QByteArray read = regularfile::readAll(path, regularfile::kLargestDocument);
    // A null array, not merely an empty one, counts as a failed read.
    if (read.isNull())
        return std::nullopt;
    const QByteArray bytes = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(read, builtInGeneralKey());
    const std::optional<QVariant> value = PropertyList::fromData(bytes);
    // Only a dictionary can be merged; a list with an array at its top is refused, and the caller
    // logs it as skipped.
    if (!value || value->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value->toMap();
}

QVariantMap localizedInfoStrings()
{
    const QString localization = LMConfiguration::shared()->currentLocalization();
    if (localization.isEmpty())
        return {};
    const QString path = Bundle::main().resourcePath() + u'/' + localization + QStringLiteral(".lproj/")
                         + kLocalizedInfoStrings;
    // A localisation may lack this file; it then adds nothing, just as a file that gives no value
    // does below.
    if (!QFileInfo::exists(path))
        return {};
    return StringsFile::fromFile(path).value_or(QVariantMap());
}

QVariantMap buildBundleDictionary()
{
    QVariantMap merged;
    // Later lists overwrite earlier ones: if a.plist sets a key to 1 and b.plist sets it to 2, the
    // result is 2.
    for (const QString &path : propertyListPaths()) {
        LMLogDebug("merging %@", path);
        if (const auto layer = readEditionPropertyList(path))
            mergeInto(merged, *layer);
        else
            LMLogWarn("%@ is not a readable property list dictionary; skipped", path);
    }
    // These two layers come last and so win over every edition list; a key found in both ends with
    // the localised text.
    mergeInto(merged, Bundle::main().infoDictionary());
    mergeInto(merged, localizedInfoStrings());
    return merged;
}

bool isCameraDetection(const QVariant &entry)
{
    // An entry that is not a map converts to an empty one and so does not match.
    return entry.toMap().value(kProviderClass).toString() == kCameraDetection;
}

} // namespace

struct BRPreferences::Private
{
    // The owner's d is not set yet at this point, so the configuration can keep the pointer but
    // must not look anything up through it here.
    explicit Private(const BRPreferences *owner) : configuration(owner) {}

    QString password(const BRPreferences *owner);
    void setPassword(const QString &password);
    void postChanged(const BRPreferences *sender, const QString &key);

    // Guards the dictionary and its flag, and is held just long enough to copy or replace them.
    mutable std::mutex dictionaryMutex;
    // Held during the whole merge, so that one thread builds while the others wait. It is taken
    // before dictionaryMutex, not while that one is held.
    mutable std::mutex buildMutex;
    mutable QVariantMap bundleDictionary;
    // A flag of its own, since an empty dictionary can be the proper result of a merge.
    mutable bool bundleDictionaryBuilt = false;
    BRPreferencesConfiguration configuration;
    // The identity under which the outside tool's observer is added and removed, and the context
    // handed over with a pending password read.
    QObject observerContext;
};

// ---------------------------------------------------------------------------
// The shared instance

BRPreferences *BRPreferences::preferences()
{
    // The usual way, without the lock; acquire pairs with the release store below.
    if (BRPreferences *shared = g_shared.load(std::memory_order_acquire))
        return shared;
    std::lock_guard lock(g_sharedMutex);
    // Another thread may have finished the store while this one waited for the lock.
    if (BRPreferences *shared = g_shared.load())
        return shared;
    // A lookup made by init() itself gets the store being made, not a second one.
    if (g_constructing)
        return g_constructing;
    auto *created = new BRPreferences;
    // Has to be set before init(), whose own lookups would otherwise start a second store, and so
    // on without end.
    g_constructing = created;
    created->init();
    g_constructing = nullptr;
    // Published last and with release order, so a thread that sees the pointer also sees
    // everything init() wrote. Until then other threads wait at the mutex.
    g_shared.store(created, std::memory_order_release);
    return created;
}

void BRPreferences::resetForTests()
{
    // Comes before the lock: a worker waiting in preferences() for this mutex could not finish
    // while it was held here.
    backgroundwork::stopAllBeforeReset("BRPreferences");
    std::lock_guard lock(g_sharedMutex);
    // The pointer is cleared before the object is deleted; the next call of preferences() makes a
    // fresh store.
    delete g_shared.exchange(nullptr);
}

BRPreferences::BRPreferences() : d(std::make_unique<Private>(this)) {}

BRPreferences::~BRPreferences()
{
    // The observer's callback captures this object, so it has to be gone before the object is.
    DistributedNotificationCenter::defaultCenter()->removeObserver(&d->observerContext);
    // The configuration lives inside d, so the global pointer must be dropped before d is
    // destroyed. A different configuration installed in the meantime is left in place.
    if (LMConfiguration::shared() == &d->configuration)
        LMConfiguration::setShared(nullptr);
}

void BRPreferences::init()
{
    // Must come first: the provider lookup further down merges the property lists, and the merge
    // calls the shared configuration for the current localisation.
    LMConfiguration::setShared(&d->configuration);

    // 1. Say that defaults are set.
    LMLogDebug("setting standard defaults");

    // 2. The defaults, in the order of the settings table.
    QVariantMap defaults;
    defaults.insert(BRPrefsLogLevel, 2);
    defaults.insert(BRPrefsLogToFile, false);
    defaults.insert(BRPrefsDebugGUI, false);
    defaults.insert(BRPrefsLastSelectedRolls, QVariantList());
    defaults.insert(BRPrefsImageViewBackgroundColorWhite, 16.5);
    defaults.insert(BRPrefsImageViewDisplaysCaptions, false);
    defaults.insert(BRPrefsImageViewDisplaysDates, false);
    defaults.insert(BRPrefsImageViewDisplaysRatings, false);
    defaults.insert(BRPrefsImageViewDisplaysKeywords, false);
    defaults.insert(BRPrefsImageViewDrawsShadows, true);
    defaults.insert(BRPrefsImageViewDrawsGroups, 0);
    defaults.insert(BRPrefsImageViewDrawsBorders, true);
    defaults.insert(BRPrefsImageViewImageSize, 50.0);
    defaults.insert(BRPrefsUserSourceFolders, QVariantList());
    defaults.insert(BRPrefsWarnMissingLibrary, true);
    defaults.insert(BRPrefsShowInfoWindowAtStart, true);
    defaults.insert(BRPrefsAppliesOptimization, false);
    defaults.insert(BRPrefsDesignerViewUsesQuillet, true);
    defaults.insert(BRPrefsAutoSaveInterval, 15);
    defaults.insert(BRPrefsAutoSaveEnabled, false);
    defaults.insert(BRPrefsEmail, QString());
    defaults.insert(BRPrefsRememberUser, false);
    defaults.insert(BRPrefsCompany, QString());
    defaults.insert(BRPrefsFirstname, QString());
    defaults.insert(BRPrefsLastname, QString());
    defaults.insert(BRPrefsStreet, QString());
    defaults.insert(BRPrefsCity, QString());
    defaults.insert(BRPrefsZip, QString());
    defaults.insert(BRPrefsCountry, QString());
    defaults.insert(BRPrefsState, QString());
    defaults.insert(BRPrefsUpdateCheckInterval, 3);
    defaults.insert(BRPrefsRememberAddress, false);
    // If the dictionary is not built yet, this lookup merges it now. Without a list here, no
    // default for the providers is registered.
    const QVariant providers = bundlekeyValue(BRBundleAvailableProviders);
    if (providers.typeId() == QMetaType::QVariantList) {
        const QVariantList entries = providers.toList();
        const bool outdated = std::any_of(entries.cbegin(), entries.cend(), [](const QVariant &entry) {
            return isCameraDetection(entry) && readsAsTrue(entry.toMap().value(kProviderConfigurable));
        });
        // One camera entry whose configurable value reads as true is enough for the message; the
        // list is registered unchanged all the same.
        if (outdated)
            LMLogError("!!!! you are using an old version of imageProviders.plist - use a current one from svn - or camera detection will not work");
        defaults.insert(BRPrefsAvailableProviders, entries);
    }
    defaults.insert(BRPrefsLaunchOnCameraConnect, false);

    // 3. The registered defaults are also what the Preferences window reverts to.
    UserDefaults *userDefaults = UserDefaults::standard();
    userDefaults->registerDefaults(defaults);
    const QString damaged = userDefaults->damagedFilePath();
    if (!damaged.isEmpty())
        LMLogError("The settings file %@ could not be read; it was moved to %@ and the settings start from their defaults",
                   userDefaults->filePath(), damaged);
    for (const QString &key : userDefaults->unreadableKeys())
        LMLogWarn("The setting %@ in %@ could not be read and is ignored", key, userDefaults->filePath());

    // 4. An outdated camera entry in the user's own list of picture sources.
    const QVariant userProviders = userDefaults->userValue(BRPrefsAvailableProviders);
    // A stored value of any other type is left as it is.
    if (userProviders.typeId() == QMetaType::QVariantList) {
        QVariantList entries = userProviders.toList();
        const auto camera = std::find_if(entries.begin(), entries.end(), isCameraDetection);
        if (camera != entries.end()) {
            qInfo("found old preference for LMCameraDetection - removing");
            entries.erase(camera);
            // Written straight to UserDefaults and only when an entry was removed; this way no
            // change notification is posted and the bundle dictionary is not touched.
            userDefaults->setValue(BRPrefsAvailableProviders, entries);
        }
    }

    // 5. Every write of UserDefaults is on disk already; nothing is pending here.

    // 6. Follow changes made by the outside tool.
    DistributedNotificationCenter::defaultCenter()->addObserver(
        &d->observerContext, BRPreferencesExternalNotification, BRPreferencesExternalTool,
        [this](const QString &name, const QString &) { updatePrefsByTool(name); });
}

// ---------------------------------------------------------------------------
// User settings

QVariant BRPreferences::keyValue(const QString &key) const
{
    if (key == BRPrefsPassword)
        return d->password(this);
    return UserDefaults::standard()->value(key);
}

void BRPreferences::setValue(const QVariant &value, const QString &key)
{
    // The password goes round takeValue() and so does not land in the bundle dictionary. An
    // invalid value turns into empty text, which removes the stored item.
    if (key == BRPrefsPassword) {
        d->setPassword(value.toString());
        d->postChanged(this, key);
        return;
    }
    UserDefaults *defaults = UserDefaults::standard();
    // A failed write is reported but does not stop the change: the dictionary takes the value and
    // observers are told, so the running program goes on with it.
    if (!defaults->setValue(key, value))
        reportNotWritten(*defaults, this);
    takeValue(value, key);
}

void BRPreferences::setValueWrittenLater(const QVariant &value, const QString &key)
{
    UserDefaults *defaults = UserDefaults::standard();
    // Told on the writer's thread, which the store's reset waits for: the
    // store is reached through the pointer, never through standard().
    defaults->setValueWrittenLater(key, value, [defaults, sender = static_cast<const void *>(this)](bool written) {
        if (!written)
            reportNotWritten(*defaults, sender);
    });
    // Does not wait for the write, so observers can hear of the change before they hear that it
    // could not be written.
    takeValue(value, key);
}

void BRPreferences::takeValue(const QVariant &value, const QString &key)
{
    // Fetching the copy also makes sure that the merge is done; a merge made afterwards would
    // replace the dictionary and lose this value.
    QVariantMap updated = bundleDictionary();
    if (value.isValid())
        updated.insert(key, value);
    else
        updated.remove(key);
    {
        std::lock_guard lock(d->dictionaryMutex);
        d->bundleDictionary = updated;
    }
    // Posted after the lock is released, because an observer may look up a bundle key and need the
    // same mutex.
    d->postChanged(this, key);
}

void BRPreferences::updatePrefsByTool(const QString &notificationName)
{
    LMLogTrace("updatePrefsByTool: %@", notificationName);
    // Done before the notification, so observers that read settings in answer to it do so after
    // the synchronisation.
    UserDefaults::standard()->synchronize();
    d->postChanged(this, QString());
}

void BRPreferences::Private::postChanged(const BRPreferences *sender, const QString &key)
{
    QVariantMap info;
    // An info map without a key means that the sender cannot name the setting, as after a change
    // by the outside tool.
    if (!key.isEmpty())
        info.insert(ChangedKeyKey, key);
    NotificationCenter::defaultCenter()->post(ChangedNotification, sender, info);
}

// The password lives only in the credential store. A value an earlier version
// left in the defaults file moves into the store on the first read.
// The main thread never waits for the keyring: until it has answered, the
// password reads as the earlier version's (or empty), and a change
// notification for the password follows the answer.
QString BRPreferences::Private::password(const BRPreferences *owner)
{
    UserDefaults *userDefaults = UserDefaults::standard();
    CredentialStore *store = CredentialStore::shared();
    const bool mainThread = platform::isMainThread();
    const QVariant legacy = userDefaults->userValue(BRPrefsPassword);
    std::optional<QString> stored;
    if (mainThread) {
        // There are two levels here: an empty lookup means that the store has not answered yet,
        // while a lookup holding an empty optional means that it has no item.
        const CredentialStore::Lookup atHand = store->readAtHand(passwordService(), kPasswordAccount);
        if (!atHand) {
            // An observer that reads the password again on this notification comes back through
            // this method.
            store->readLater(passwordService(), kPasswordAccount, &observerContext,
                             [this, owner] { postChanged(owner, BRPrefsPassword); });
            // The old copy is not moved yet; that waits for a call that has the store's answer.
            return legacy.toString();
        }
        stored = *atHand;
    } else {
        stored = store->read(passwordService(), kPasswordAccount);
    }
    if (legacy.isValid()) {
        const QString legacyPassword = legacy.toString();
        // An item already in the store was written by this version and is newer.
        if (!stored && !legacyPassword.isEmpty()) {
            // The main thread only queues the write, while another thread can wait for its result.
            if (mainThread)
                store->writeLater(passwordService(), kPasswordAccount, legacyPassword);
            else if (!store->write(passwordService(), kPasswordAccount, legacyPassword))
                LMLogWarn("the saved password could not be moved to the credential store");
            // This call answers with the old text directly, without reading the store again.
            stored = legacyPassword;
        }
        // Also reached when the old value is empty or the store already had an item. Once the copy
        // is gone, later reads skip this block.
        if (!userDefaults->remove(BRPrefsPassword))
            LMLogError("could not remove the password from %@", userDefaults->filePath());
    }
    return stored.value_or(QString());
}

void BRPreferences::Private::setPassword(const QString &password)
{
    CredentialStore *store = CredentialStore::shared();
    if (platform::isMainThread()) {
        // Taken at once; a keyring that refuses it keeps it in memory for the run.
        if (password.isEmpty())
            store->removeLater(passwordService(), kPasswordAccount);
        else
            store->writeLater(passwordService(), kPasswordAccount, password);
    } else {
        // Off the main thread the result is known at once. Here too, empty text removes the item
        // instead of storing an empty password.
        const bool ok = password.isEmpty() ? store->remove(passwordService(), kPasswordAccount)
                                           : store->write(passwordService(), kPasswordAccount, password);
        if (!ok)
            LMLogWarn("the credential store did not take the password change");
    }
    UserDefaults *userDefaults = UserDefaults::standard();
    // An old copy left behind would undo a cleared password: password() would find no item in the
    // store and move the old text back in.
    if (userDefaults->contains(BRPrefsPassword))
        userDefaults->remove(BRPrefsPassword);
}

// ---------------------------------------------------------------------------
// The maker's shared defaults domain

QVariant BRPreferences::objectForCompanyKey(const QString &key) const
{
    // A key missing from the domain gives an invalid value, which the two methods below turn into
    // false and an empty list.
    return UserDefaults::persistentDomain(QString::fromLatin1(buildsettings::companyDomain)).value(key);
}

bool BRPreferences::boolForCompanyKey(const QString &key) const
{
    return readsAsTrue(objectForCompanyKey(key));
}

QVariantList BRPreferences::autoUpgradedArrayForCompanyKey(const QString &key) const
{
    const QVariant value = objectForCompanyKey(key);
    if (!value.isValid())
        return {};
    // A list is returned as it is and a single value becomes a list of one, so "a" gives ["a"].
    if (value.typeId() == QMetaType::QVariantList)
        return value.toList();
    return {value};
}

// ---------------------------------------------------------------------------
// The edition's bundle dictionary

QVariantMap BRPreferences::bundleDictionary() const
{
    // Only the thread that is merging leaves here; others go on and wait at buildMutex for the
    // finished dictionary.
    if (t_building)
        return {};
    {
        std::lock_guard lock(d->dictionaryMutex);
        if (d->bundleDictionaryBuilt)
            return d->bundleDictionary;
    }
    std::lock_guard build(d->buildMutex);
    {
        // A thread that waited for buildMutex finds the work done and must not merge again, which
        // would drop values that takeValue() has added since.
        std::lock_guard lock(d->dictionaryMutex);
        if (d->bundleDictionaryBuilt)
            return d->bundleDictionary;
    }
    t_building = true;
    // dictionaryMutex is free during the merge, which reads and descrambles files; buildMutex
    // alone keeps a second merge away.
    const QVariantMap built = buildBundleDictionary();
    t_building = false;
    std::lock_guard lock(d->dictionaryMutex);
    d->bundleDictionary = built;
    d->bundleDictionaryBuilt = true;
    return built;
}

QVariant BRPreferences::bundlekeyValue(const QString &key) const
{
    // A computed answer wins over a dictionary entry with the same text. An invalid one means that
    // nothing was computed and leads on to the dictionary.
    const QVariant special = specialBundleKeyValue(key);
    if (special.isValid())
        return special;
    return bundleDictionary().value(key);
}

// Major, minor and release component of the bundle version: missing minor and
// release components read "0"; without a version all three are empty.
QStringList BRPreferences::versionComponents() const
{
    // CFBundleVersion is not among the computed keys, so this lookup goes to the dictionary and
    // does not come back here.
    const QVariant version = bundlekeyValue(BRBundleAppVersion);
    if (!version.isValid())
        return {QString(), QString(), QString()};
    QStringList components = version.toString().split(u'.');
    while (components.size() < 3)
        components << QStringLiteral("0");
    return components.mid(0, 3);
}

QVariant BRPreferences::specialBundleKeyValue(const QString &key) const
{
    // Without a version the component is empty text, which is still a valid QVariant, so the
    // dictionary is not asked.
    if (key == BRBundleMajorAppVersion)
        return versionComponents().at(0);
    if (key == BRBundleMinorAppVersion)
        return versionComponents().at(1);
    if (key == BRBundleReleaseAppVersion)
        return versionComponents().at(2);
    if (key == BRBundleLongAppVersion) {
        const QVariant build = bundleDictionary().value(BRBundleBuildAppVersion);
        return platform::format("%@.%.1d.%.1d.%@", bundlekeyValue(BRBundleMajorAppVersion).toString(),
                                leadingInteger(bundlekeyValue(BRBundleMinorAppVersion).toString()),
                                leadingInteger(bundlekeyValue(BRBundleReleaseAppVersion).toString()),
                                build.isValid() ? build.toString() : QStringLiteral("0"));
    }
    if (key == BRBundleCDISOName) {
        // Reads the dictionary directly; bundlekeyValue() with the same key would come straight
        // back here and never end.
        const QVariant name = bundleDictionary().value(key);
        return name.isValid() ? name : QVariant(productTitleLong());
    }
    // Either answer is a valid QVariant, so false does not lead on to the dictionary.
    if (key == BRBundleContainsEffects)
        return !Bundle::main().pathForResource(kEffectsInventory, kEffectsInventoryType).isEmpty();
    if (key == BRBundleFinisherIdentifier) {
        const QVariant finisher = bundleDictionary().value(key);
        return finisher.isValid() ? finisher : QVariant(kDefaultFinisherIdentifier);
    }
    if (key == BRBundleAppTitle) {
        const QVariant retailer = bundlekeyValue(LMBundleASPRetailerName);
        // The invalid value for an empty name sends bundlekeyValue() on to the CFBundleExecutable
        // entry.
        return retailer.toString().isEmpty() ? QVariant() : retailer;
    }
    if (key == BRBundleEncKey) {
        if (!hasBundleKey(LMBundleGenEncKeyOverride))
            return {};
        // An edition template's unfilled "{...}" placeholder is no key.
        const QString override = bundlekeyValue(LMBundleGenEncKeyOverride).toString();
        // A brace at either end is enough to refuse the text. The caller then goes on to the
        // GenEncKey entry.
        if (override.isEmpty() || override.startsWith(u'{') || override.endsWith(u'}'))
            return {};
        return override;
    }
    return {};
}

bool BRPreferences::hasBundleKey(const QString &key) const
{
    // Computed keys count as present even when no list carries them, for example
    // BRBundleFinisherIdentifier with its default.
    return bundlekeyValue(key).isValid();
}

bool BRPreferences::bundleBoolValue(const QString &key) const
{
    return readsAsTrue(bundlekeyValue(key));
}

QString BRPreferences::productTitleLong() const
{
    // Only a missing entry leads to the short title, which in turn prefers the retailer's name.
    const QVariant title = bundlekeyValue(BRBundleAppTitleLong);
    if (title.isValid())
        return title.toString();
    return bundlekeyValue(BRBundleAppTitle).toString();
}

QString BRPreferences::BR_encryptionKey() const
{
    // An empty text counts as no key, whether it comes from a missing entry or from an empty one.
    // The edition lists themselves are descrambled with the built-in key, whatever is found here.
    const QString key = bundlekeyValue(BRBundleEncKey).toString();
    return key.isEmpty() ? builtInGeneralKey() : key;
}

QString BRPreferences::BR_privateEncryptionKey() const
{
    // No computed case exists for this key, so it comes from the dictionary or is the built-in
    // one.
    const QString key = bundlekeyValue(BRBundlePrivateEncKey).toString();
    return key.isEmpty() ? builtInPrivateKey() : key;
}
