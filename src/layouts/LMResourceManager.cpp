/*
 * Fills a table of layout entries for a package folder along one of two routes. The quick one
 * inflates and decodes the binary cache and gives up as a whole on the first thing that does not
 * fit; the fallback parses the folder's XML files and computes the layout values itself. In both,
 * a value's layoutIndex is a position in the layout list of the same entry, so list and values
 * have to change together. The getters read the entries without locking, so a manager must be
 * filled before it is shared; the mutex guards only the table of managers by path.
 */
#include "layouts/LMResourceManager.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>

#include "designer/BRDArchiver.h"
#include "designer/BRDXMLReader.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "layouts/LMLayoutCache.h"
#include "layouts/LazyArray.h"

namespace {

const QString kLayoutsElementName = QStringLiteral("pb_layouts");
const QString kCoverLayoutsElementName = QStringLiteral("pb_cover_layouts");
const QString kPrintDefElementName = QStringLiteral("print_def");
const QString kIsDefaultLayoutKey = QStringLiteral("is_default_layout");
const QString kLayoutExtension = QStringLiteral("pbl");
// LMQuilletChoosers spells this key and the layoutTag key out again; a different spelling here
// would make its lookups read 0.
const QString kLayoutIndexKey = QStringLiteral("layoutIndex");
const QString kPhotoElementCountKey = QStringLiteral("photoElementCount");
const QString kLayoutTagKey = QStringLiteral("layoutTag");
const QString kPhotoElementsDataKey = QStringLiteral("photoElementsData");
const QString kQuotientKey = QStringLiteral("quotient");
const QString kIndexKey = QStringLiteral("index");
// Has to equal LMQuilletChoosers::DoubleSidedLayoutTag, or the default double layout and the
// double-sided chooser would disagree on which layouts are double-sided.
constexpr int kDoubleSidedTag = 4;

std::mutex g_tableMutex;
QHash<QString, std::shared_ptr<LMResourceManager>> &managerTable()
{
    static QHash<QString, std::shared_ptr<LMResourceManager>> table;
    return table;
}

// The first top-level element of that name.
XMLTreePtr topLevelElement(const XMLTreePtr &document, const QString &name)
{
    for (const XMLTreePtr &child : document->children())
        if (child->type() == XMLTree::Element && child->name() == name)
            return child;
    return nullptr;
}

// Version 1200 passes silently, 1201 to 1299 pass with a warning, and 1199 or 1300 are refused,
// which sends managerForPath to the layout files.
bool versionAccepted(qint32 version, const QString &source)
{
    if (version == LMResourceManager::CurrentVersion)
        return true;
    if (version > LMResourceManager::CurrentVersion && version < 1300) {
        LMLogWarn("Loading newer but compatible data (%d) into currentVersion (%d) from %@", version,
                  LMResourceManager::CurrentVersion, source);
        return true;
    }
    LMLogError("frozenData (v%d) not compatible to current version (v%d) - not loading from %@ - re-run a current "
               "Indexer",
               version, LMResourceManager::CurrentVersion, source);
    if (version == 0)
        LMLogError("a frozenData version of 0 points to pre-LMResourceManager .pbx files");
    return false;
}

// A count read from the stream, refused when the bytes left cannot hold that many items.
bool readCount(QDataStream &stream, quint32 &count, qsizetype minimumItemSize)
{
    stream >> count;
    const qint64 left = stream.device()->bytesAvailable();
    // Keeps a damaged count from driving a huge loop: with 100 bytes left and items of at least 20
    // bytes, 5 passes and 6 is refused. The product is taken in 64 bits, so a large count cannot
    // wrap around.
    return stream.status() == QDataStream::Ok && qint64(count) * minimumItemSize <= left;
}

bool readLayoutValues(QDataStream &stream, quint32 layoutCount, QVariantList &values)
{
    quint32 count = 0;
    // 16 bytes is a value without photo entries: index, photo count, tag and entry count at 4
    // bytes each.
    if (!readCount(stream, count, 16))
        return false;
    for (quint32 i = 0; i < count; ++i) {
        quint32 layoutIndex = 0;
        qint32 photoCount = 0;
        qint32 tag = 0;
        quint32 entries = 0;
        stream >> layoutIndex >> photoCount >> tag;
        // The 8 is only a lower bound: at the stream's default precision a float travels as a
        // double, so an entry really takes 12 bytes. The index test lets users of the values index
        // the layout list without checking again.
        if (!readCount(stream, entries, 8) || layoutIndex >= layoutCount)
            return false;
        QVariantList photos;
        for (quint32 k = 0; k < entries; ++k) {
            float quotient = 0;
            qint32 index = 0;
            stream >> quotient >> index;
            photos.append(QVariantMap{{kQuotientKey, quotient}, {kIndexKey, index}});
        }
        values.append(QVariantMap{{kLayoutIndexKey, layoutIndex},
                                  {kPhotoElementCountKey, photoCount},
                                  {kLayoutTagKey, tag},
                                  {kPhotoElementsDataKey, photos}});
    }
    // Catches a stream that ran out within the last value's photo entries, which no later
    // readCount would notice.
    return stream.status() == QDataStream::Ok;
}

bool readEntry(QDataStream &stream, const QString &key, LMResourceManager::TypeEntry &entry)
{
    quint32 layoutCount = 0;
    stream >> entry.defaultLayoutIndex >> entry.defaultDoubleLayoutIndex;
    // Each archive starts with a 4-byte length, so even an empty one takes that much.
    if (!readCount(stream, layoutCount, 4))
        return false;
    entry.layouts = std::make_shared<LazyArray>();
    // Only the automatic layouts, the largest set, wait to be read.
    const bool lazy = key == LMResourceManager::QuillLayoutsFileName;
    for (quint32 i = 0; i < layoutCount; ++i) {
        QByteArray archive;
        stream >> archive;
        if (stream.status() != QDataStream::Ok)
            return false;
        // Kept as bytes, so a damaged automatic layout does not show here, while a damaged layout
        // under another key fails the load just below.
        if (lazy) {
            entry.layouts->appendArchived(archive);
            continue;
        }
        // One unreadable layout refuses the entry instead of being skipped, since a gap would
        // shift the stored indices of all layouts after it.
        BRDElementPtr layout = BRDArchiver::elementWithSequentialData(archive);
        if (!layout)
            return false;
        entry.layouts->append(layout);
    }
    // With 12 layouts, 0 to 11 and NoIndex pass; with none, only NoIndex does.
    const auto indexFits = [layoutCount](quint32 index) {
        return index == LMResourceManager::NoIndex || index < layoutCount;
    };
    // The values come last in the entry and are checked against layoutCount. When a default does
    // not fit they stay unread, which does no harm because the caller then drops the whole cache.
    return indexFits(entry.defaultLayoutIndex) && indexFits(entry.defaultDoubleLayoutIndex)
        && readLayoutValues(stream, layoutCount, entry.layoutValues);
}

} // namespace

std::shared_ptr<LMResourceManager> LMResourceManager::cachedManagerForPath(const QString &path)
{
    // Held while the manager loads, so two threads asking for one folder share a single manager;
    // requests for other folders wait as well. The mutex is not recursive, so nothing called
    // during loading may come back here.
    std::lock_guard lock(g_tableMutex);
    auto &table = managerTable();
    if (const auto found = table.constFind(path); found != table.cend()) {
        LMLogDebug("cache hit for %@", path);
        return *found;
    }
    LMLogDebug("cache miss for %@", path);
    std::shared_ptr<LMResourceManager> manager = managerForPath(path);
    // The path is the key exactly as written, so the same folder with a trailing slash gets a
    // second manager. A manager that found no layouts is kept too, and files added later go
    // unseen.
    table.insert(path, manager);
    return manager;
}

std::shared_ptr<LMResourceManager> LMResourceManager::managerForPath(const QString &path)
{
    return managerForPath(path, true);
}

// A missing, damaged or incompatible cache leads to the same fallback, and compiling always makes
// a manager, so the result is not null even for an empty folder.
std::shared_ptr<LMResourceManager> LMResourceManager::managerForPath(const QString &path, bool useFrozenData)
{
    if (useFrozenData) {
        // 1. Try the frozen data.
        const QString frozen = frozenDataPathForPath(path);
        LMLogDebug("init LMResourceManager from frozen data at %@", frozen);
        const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(frozen);
        if (data.isEmpty())
            LMLogError("Could not load data at %@", frozen);
        else if (std::shared_ptr<LMResourceManager> manager = managerWithFrozenData(data, frozen))
            return manager;
        // 2. Fall back to the layout files.
        LMLogWarn("no frozen data available at %@ - falling back", path);
    }
    return managerByCompilingResourcesAtPath(path);
}

QString LMResourceManager::frozenDataPathForPath(const QString &path)
{
    return path + u'/' + FrozenDataFileName;
}

std::shared_ptr<LMResourceManager> LMResourceManager::managerWithFrozenData(const QByteArray &data,
                                                                           const QString &source)
{
    // 2. Inflate the data.
    const QByteArray content = cryptography::inflate(data, layoutcache::MaximumInflatedSize);
    // Does not return yet: with empty content the version read below fails too, and the check
    // after it logs and answers nullptr.
    if (content.isEmpty())
        LMLogError("Could not decompress data from %@", source);
    QDataStream stream(content);
    // Set before the first read, because the encoding of some types depends on it; it must match
    // the version the cache was written with.
    stream.setVersion(QDataStream::Qt_6_0);
    qint32 version = 0;
    stream >> version;
    // 3. Refuse data that does not read.
    if (content.isEmpty() || stream.status() != QDataStream::Ok) {
        LMLogError("Could not unarchive data from %@. May be re-run a current Indexer.", source);
        return nullptr;
    }
    // 4. Check the version and fill the manager.
    if (!versionAccepted(version, source))
        return nullptr;
    auto manager = std::make_shared<LMResourceManager>();
    // Keeps the number from the file, which may be above CurrentVersion.
    manager->m_version = version;
    quint32 keyCount = 0;
    // The smallest entry takes 20 bytes: 4 for the key's length, 8 for the two default indices and
    // 4 each for the layout and value counts.
    bool readable = readCount(stream, keyCount, 20);
    for (quint32 i = 0; readable && i < keyCount; ++i) {
        QString key;
        stream >> key;
        TypeEntry entry;
        readable = stream.status() == QDataStream::Ok && readEntry(stream, key, entry);
        // A half-read entry may get in here, but the whole manager is dropped below. A repeated
        // key replaces the earlier entry.
        manager->m_entries.insert(key, entry);
    }
    // Bytes left over after the last entry also count as damage.
    if (!readable || !stream.atEnd()) {
        LMLogError("Could not unarchive data from %@. May be re-run a current Indexer.", source);
        return nullptr;
    }
    return manager;
}

std::shared_ptr<LMResourceManager> LMResourceManager::managerByCompilingResourcesAtPath(const QString &path)
{
    LMLogDebug("init LMResourceManager by compiling resources at %@", path);
    auto manager = std::make_shared<LMResourceManager>();
    manager->compileResourcesAtPath(path);
    return manager;
}

void LMResourceManager::compileResourcesAtPath(const QString &path)
{
    // 1. List the folder.
    LMLogWarn("Working on %@", path);
    const QStringList entries = QDir(path).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    // 2. Load the other layout files there.
    int count = 0;
    // Only noted during the loop, because the listing is unsorted and these two files must be read
    // in a fixed order afterwards.
    bool handmade = false;
    bool quill = false;
    for (const QString &entry : entries) {
        // The comparison is case-sensitive, so a file ending in "PBL" is passed over.
        if (QFileInfo(entry).suffix() != kLayoutExtension)
            continue;
        if (entry == HandmadeLayoutsFileName)
            handmade = true;
        else if (entry == QuillLayoutsFileName)
            quill = true;
        else
            count += loadLayoutsFromXMLFile(path + u'/' + entry, entry);
    }
    // 3. Then the handmade and quill layouts, both under the quill key.
    if (handmade)
        count += loadLayoutsFromXMLFile(path + u'/' + HandmadeLayoutsFileName, QuillLayoutsFileName);
    // Appends after the handmade layouts: with 3 of those, the first layout of this file gets
    // index 3. A default marked in the handmade file also wins over one marked here.
    if (quill)
        count += loadLayoutsFromXMLFile(path + u'/' + QuillLayoutsFileName, QuillLayoutsFileName);
    // 4. Stamp the current version.
    m_version = CurrentVersion;
    LMLogDebug("Compiled %d layouts for book %@ - dataVersion %d", count, QFileInfo(path).fileName(), CurrentVersion);
}

int LMResourceManager::loadLayoutsFromXMLFile(const QString &file, const QString &key)
{
    // 1. Take the entry to append to.
    TypeEntry entry = m_entries.value(key);
    const bool appending = bool(entry.layouts);
    if (appending) {
        if (entry.defaultLayoutIndex != NoIndex)
            LMLogWarn("found existing default index (%u) for %@", entry.defaultLayoutIndex, key);
        if (entry.defaultDoubleLayoutIndex != NoIndex)
            LMLogWarn("found existing default double index (%u) for %@", entry.defaultDoubleLayoutIndex, key);
    } else {
        entry.layouts = std::make_shared<LazyArray>();
    }
    // 2. Find the file's root.
    const XMLTreePtr document = XMLTree::treeWithFile(file);
    XMLTreePtr root = document ? topLevelElement(document, kLayoutsElementName) : nullptr;
    if (document && !root)
        root = topLevelElement(document, kCoverLayoutsElementName);
    // A file that cannot be read or has neither root is not an error: the entry is still stored,
    // so a new key then holds an empty list, not a null one.
    const QList<XMLTreePtr> children = root ? root->children() : QList<XMLTreePtr>();
    if (children.isEmpty())
        LMLogWarn("No layouts found in existing file %@", file);
    // 3. Read its layouts.
    int read = 0;
    for (const XMLTreePtr &child : children) {
        if (child->type() != XMLTree::Element || child->name() != kPrintDefElementName)
            continue;
        BRDElementPtr layout = BRDXMLReader::elementWithXMLTree(child, nullptr);
        if (!layout) {
            LMLogWarn("skipping unreadable layout in %@", file);
            continue;
        }
        // Comes before the values are computed, since those count the photo children of each
        // layout.
        layout->createPhotoElements();
        // Taken from the list, not from the position in the file, so skipped children leave no
        // gaps and appended files count on.
        const int index = entry.layouts->count();
        entry.layouts->append(layout);
        ++read;
        if (!layout->attributeForKey(kIsDefaultLayoutKey).isValid())
            continue;
        LMLogDebug("found defaultLayout at index %d in %@", index, file);
        // The first marked layout wins, across files under one key too. The double default is not
        // set here, so a compiled manager finds it by tag in defaultLayoutForType.
        if (entry.defaultLayoutIndex == NoIndex)
            entry.defaultLayoutIndex = quint32(index);
        else
            LMLogWarn("ignoring second defaultIndex %d - already have %d", index, int(entry.defaultLayoutIndex));
    }
    // 4. Store the entry with its values.
    entry.layoutValues = layoutValuesOfLayouts(*entry.layouts);
    m_entries.insert(key, entry);
    // 5. Say what was stored.
    LMLogWarn("%@ %u of %u layouts (now %u layoutValues for %u layouts, defaultIndex %@) from %@ under key %@",
              appending ? "appended" : "stored", read, int(children.size()), int(entry.layoutValues.size()),
              entry.layouts->count(),
              entry.defaultLayoutIndex == NoIndex ? QStringLiteral("not found")
                                                  : QString::number(entry.defaultLayoutIndex),
              QFileInfo(file).fileName(), key);
    return read;
}

QVariantList LMResourceManager::layoutValuesOfLayouts(LazyArray &layouts)
{
    QVariantList values;
    const int n = layouts.count();
    for (int i = 0; i < n; ++i) {
        // A null layout still gets a value, with no photos and tag 0, which keeps value i
        // describing layout i. Reading each item here also decodes those still waiting in a lazy
        // list.
        const BRDElementPtr layout = layouts.at(i);
        const BRDElementList photos = layout ? layout->childrenWithType(BRDElement::PhotoType, true) : BRDElementList();
        QVariantList photoData;
        for (int k = 0; k < photos.size(); ++k) {
            const BRDElement *frame = photos.at(k)->parent();
            const QSizeF size = frame ? frame->size() : QSizeF();
            // The shape comes from the photo's parent, not the photo: a frame of 300 by 200 gives
            // 1.5, and a height of zero gives 0 instead of a division by zero.
            const float quotient = size.height() != 0.0 ? float(size.width() / size.height()) : 0.0f;
            photoData.append(QVariantMap{{kQuotientKey, quotient}, {kIndexKey, k}});
        }
        values.append(QVariantMap{{kLayoutIndexKey, quint32(i)},
                                  {kPhotoElementCountKey, qint32(photos.size())},
                                  {kLayoutTagKey, layout ? layout->attributeForKey(QStringLiteral("tag")).toInt() : 0},
                                  {kPhotoElementsDataKey, photoData}});
    }
    return values;
}

BRDElementPtr LMResourceManager::defaultLayout() const
{
    return defaultLayoutForKey(LayoutsFileName);
}

BRDElementPtr LMResourceManager::defaultCoverLayout() const
{
    return defaultLayoutForKey(CoverLayoutsFileName);
}

BRDElementPtr LMResourceManager::defaultDoubleLayout() const
{
    return defaultDoubleLayoutForKey(LayoutsFileName);
}

BRDElementPtr LMResourceManager::defaultLayoutForType(DefaultType type, const QString &key) const
{
    // 1. Find the default's index and the layouts.
    quint32 index = defaultIndexForKey(type, key);
    // Null when the key is missing and empty when its file held no layouts; only the empty list is
    // caught next, and the missing key comes out as nullptr further down.
    const std::shared_ptr<LazyArray> layouts = layoutsForKey(key);
    // 2. No layouts, no default.
    if (layouts && layouts->count() == 0) {
        LMLogError("can not supply default layout for %@", key);
        return nullptr;
    }
    // 3. Without an index, look for a fitting layout.
    if (index == NoIndex) {
        if (type == DefaultDoubleLayoutIndex) {
            // Takes the first match in list order: with tags 0, 4, 4 at indices 0, 1, 2 the result
            // is index 1.
            for (const QVariant &value : layoutValuesForKey(key)) {
                const QVariantMap map = value.toMap();
                if (map.value(kLayoutTagKey).toInt() == kDoubleSidedTag) {
                    index = map.value(kLayoutIndexKey).toUInt();
                    break;
                }
            }
            if (index == NoIndex) {
                LMLogWarn("can not supply double sided default layout for %@", key);
                return nullptr;
            }
        } else {
            index = 0;
        }
        LMLogDebug("Falling back to first layout as default for %@", key);
    }
    // 4. Hand back the layout.
    LMLogDebug("returning layout at index %u as default", index);
    // The index fits the list: the cache reader checked stored ones, compiled ones come from the
    // list itself, and the fallback 0 needs just one layout.
    return layouts ? layouts->at(int(index)) : nullptr;
}

std::shared_ptr<LazyArray> LMResourceManager::layoutsForKey(const QString &key) const
{
    // A missing key yields a default entry and so a null list. The list handed out is the
    // manager's own, not a copy, so callers must not change it.
    return m_entries.value(key).layouts;
}

QVariantList LMResourceManager::layoutValuesForKey(const QString &key) const
{
    return m_entries.value(key).layoutValues;
}

quint32 LMResourceManager::defaultIndexForKey(DefaultType type, const QString &key) const
{
    const auto found = m_entries.constFind(key);
    if (found == m_entries.cend())
        return NoIndex;
    return type == DefaultLayoutIndex ? found->defaultLayoutIndex : found->defaultDoubleLayoutIndex;
}
