/*
 * Finds the photo library folder and turns its property list into a tree of nodes under one
 * lasting root. initData drops the old lookups and then stores the list it is given or reads the
 * library file; nodes() builds the tree from the current list, placing cached nodes anew each
 * time. Image records are served apart from the tree, through lookups that libraryIndex() makes on
 * demand and drops when the list changes. The folder found by libraryPath() is shared state:
 * picture paths are rewritten only after it has been found.
 */
#include "images/LMiPhotoModel.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/BRImage.h"
#include "images/LMiPhotoLibraryIndex.h"

#include <QDir>
#include <QFileInfo>
#include <QStringMatcher>

namespace {
const QString kAlbumDataFile = QStringLiteral("AlbumData.xml");
const QString kLibraryFolderName = QStringLiteral("iPhoto Library");
const QString kLibraryMarker = QStringLiteral("iPhoto Library/");
const QString kNameiPhotoModel = QStringLiteral("name");
const QString kIPhoto = QStringLiteral("iPhoto");
const QString kLibrariesGroupiPhotoModel = QStringLiteral("libraries");
const QString kTooOldTitleiPhotoModel = QStringLiteral("iPhoto version is too old.");
const QString kTooOldMessageiPhotoModel = QStringLiteral("Your iPhoto version is too old, please update to a newer one. The "
                                              "Brellio application will work with iPhoto 4 and newer.");
// separatorForAlbumType returns 0 to 3 as positions in m_separators and m_separatorUsed, so a new
// separator number needs a higher count here, or placeNode would index past the end.
constexpr int kSeparatorCount = 4;

// The separator that goes before the first node of an album type, or -1.
int separatorForAlbumType(const QString &type)
{
    if (type == QLatin1String("Regular") || type == QLatin1String("Folder"))
        return 0;
    // Both types share one separator; whichever comes first in the library brings it in.
    if (type == QLatin1String("Special Roll") || type == QLatin1String("Special Month"))
        return 1;
    if (type == QLatin1String("Book"))
        return 2;
    if (type == QLatin1String("Slideshow"))
        return 3;
    return -1;
}

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}
} // namespace

LMiPhotoModel *LMiPhotoModel::provider()
{
    // Never deleted, so the destructor runs only for instances made elsewhere.
    static LMiPhotoModel *shared = new LMiPhotoModel; // lives for the run
    return shared;
}

LMiPhotoModel::LMiPhotoModel() = default;

LMiPhotoModel::~LMiPhotoModel()
{
    // Done here and not left to the base class: while this body runs, virtual calls still reach
    // this class's overrides and its members still exist.
    if (isStarted())
        stop();
    waitForComparisons();
}

QString LMiPhotoModel::libraryPath()
{
    // Only a successful search is kept. Without a library each call looks again, so a folder that
    // appears later is picked up; once one is found, a changed setting has no effect.
    if (!m_libraryPath.isEmpty())
        return m_libraryPath;
    // 1. The photo application's own preferences do not exist here: a library
    // found below is a copy away from the place its pictures' paths name.
    QString path;
    // 2. Look in the pictures folder.
    const QString inPictures = QDir::homePath() + QStringLiteral("/Pictures/") + kLibraryFolderName;
    if (isFolder(inPictures))
        path = inPictures;
    // 3. Fall back to the setting.
    if (path.isEmpty()) {
        const QString setting = BRPreferences::preferences()->keyValue(BRPrefsIPhotoLibraryPath).toString();
        if (isFolder(setting))
            path = setting;
    }
    m_relocated = !path.isEmpty();
    // 4. Say when the library moved.
    if (m_relocated)
        LMLogTrace("iPhoto's registered path is invalid. Relocate images from path: %@", path);
    // 5. Keep the path.
    m_libraryPath = path;
    // Records made before the library was found would keep their paths unmoved.
    if (m_relocated)
        m_libraryIndex.reset();
    return m_libraryPath;
}

QString LMiPhotoModel::albumPath() const
{
    // The search fills m_libraryPath, hence the cast: this const method can change the model, and
    // a first success also drops the index. A pointer from libraryIndex() must not be held across
    // it.
    const QString library = const_cast<LMiPhotoModel *>(this)->libraryPath();
    // Without a library the result is empty, not "/AlbumData.xml", which would name a file in the
    // root folder.
    return library.isEmpty() ? QString() : library + u'/' + kAlbumDataFile;
}

QVariantMap LMiPhotoModel::photoDictionary(const QVariantMap &plist)
{
    // Maps picture keys to their records; a missing or unsuitable value gives an empty map, so
    // callers need no check.
    return plist.value(MasterImageListKey).toMap();
}

QVariantList LMiPhotoModel::albumListFromDictionary(const QVariantMap &plist)
{
    return plist.value(ListOfAlbumsKey).toList();
}

QVariantMap LMiPhotoModel::keywordsFromDictionary(const QVariantMap &plist)
{
    return plist.value(ListOfKeywordsKey).toMap();
}

QVariantMap LMiPhotoModel::keywords() const
{
    return keywordsFromDictionary(dictionary().value_or(QVariantMap()));
}

QString LMiPhotoModel::validatedImagePath(const QString &path) const
{
    // Paths stay as they are until libraryPath() has found a folder. After that, with the library
    // at "/data/iPhoto Library", the path "/Users/a/Pictures/iPhoto Library/Data/1.jpg" has the
    // marker at 18; the 15 characters of the marker end at 33, and "Data/1.jpg" goes behind the
    // new folder. A path without the marker is returned unchanged.
    if (!m_relocated || m_libraryPath.isEmpty())
        return path;
    // The search table is made once: a library relocates two paths a picture.
    static const QStringMatcher kMarkerMatcher(kLibraryMarker);
    const qsizetype marker = kMarkerMatcher.indexIn(path);
    if (marker < 0)
        return path;
    // Built in one piece: a large library relocates hundreds of thousands of paths.
    const QStringView rest = QStringView(path).mid(marker + kLibraryMarker.size());
    QString relocated;
    relocated.reserve(m_libraryPath.size() + 1 + rest.size());
    relocated.append(m_libraryPath).append(u'/').append(rest);
    return relocated;
}

bool LMiPhotoModel::isImageInLibrary(const BRImage &image) const
{
    // The key alone is not enough, as a record from another library can carry the same one; the
    // path has to agree too.
    const QVariantMap record = image.attributes();
    const QString key = record.value(LMImageRecordImageKeyKey).toString();
    if (key.isEmpty())
        return false;
    const QVariantMap pictures = photoDictionary(dictionary().value_or(QVariantMap()));
    const auto found = pictures.constFind(key);
    // The record holds the path as moved into the library found here.
    return found != pictures.constEnd()
        && record.value(LMImageRecordImagePathKey).toString()
               == validatedImagePath(found.value().toMap().value(LMImageRecordImagePathKey).toString());
}

void LMiPhotoModel::initData(const std::optional<QVariantMap> &plist)
{
    // 1. The lookups go with the list they were made from.
    m_libraryIndex.reset();
    setDictionary(std::nullopt);
    // 2. Take the data read already.
    if (plist) {
        setDictionary(plist);
        // Sent after the list is stored, so a listener that asks for nodes() at once gets the new
        // tree.
        postNote(LMProviderDidRead);
        return;
    }
    // 3. Otherwise read the library file.
    readLibraryFile(true);
}

QVariantMap LMiPhotoModel::attributes() const
{
    return {{kNameiPhotoModel, kIPhoto}};
}

QList<LMImageNode::Ptr> LMiPhotoModel::nodes()
{
    // No list gives no root at all, while a library refused as too old gives a root without
    // children.
    const std::optional<QVariantMap> plist = dictionary();
    if (!plist)
        return {};
    const std::shared_ptr<LMiPhotoNode> root = createDictionaryFromPList(*plist);
    // setAttribute takes the value first and the key second.
    root->setAttribute(kLibrariesGroupiPhotoModel, LMNodeSharedRootKey);
    return {root};
}

std::shared_ptr<LMiPhotoNode> LMiPhotoModel::appNode()
{
    // Made once, so the root keeps its identity over rebuilds. The entry has a roll id and no
    // album id, which makes the node take its title from the roll name; the type "mainapp" selects
    // the icon and keeps the node from being marked as an event.
    if (!m_appNode)
        m_appNode = std::make_shared<LMiPhotoNode>(
            this, QVariantMap{{AlbumTypeKey, QStringLiteral("mainapp")},
                              {LMiPhotoNode::RollNameKey, kIPhoto},
                              {LMiPhotoNode::RollIdKey, kIPhoto}});
    return m_appNode;
}

std::shared_ptr<LMiPhotoNode> LMiPhotoModel::eventNode()
{
    if (!m_eventNode)
        m_eventNode = std::make_shared<LMiPhotoNode>(
            this, QVariantMap{{AlbumTypeKey, QStringLiteral("event")},
                              {LMiPhotoNode::RollNameKey, QStringLiteral("Events")},
                              {LMiPhotoNode::RollIdKey, QStringLiteral("Events")}});
    return m_eventNode;
}

LMiPhotoLibraryIndex *LMiPhotoModel::libraryIndex()
{
    quint64 generation = 0;
    // The list and its generation come from one call, so the number stored below belongs to the
    // list the index was made from.
    const std::optional<QVariantMap> plist = dictionary(&generation);
    if (!plist) {
        m_libraryIndex.reset();
        return nullptr;
    }
    // A list replaced by any route has another generation, which forces a new index. The pointer
    // returned is owned by the model and ends with the next rebuild or reset.
    if (m_libraryIndex && m_libraryIndexGeneration == generation)
        return m_libraryIndex.get();
    m_libraryIndex = std::make_unique<LMiPhotoLibraryIndex>(
        *plist, [this](const QString &path) { return validatedImagePath(path); });
    m_libraryIndexGeneration = generation;
    return m_libraryIndex.get();
}

LMDisplayImageNode *LMiPhotoModel::separator(int index)
{
    // The first call makes all four, and later builds use the same nodes again. The index must be
    // from 0 to 3.
    while (m_separators.size() < kSeparatorCount) {
        auto node = std::make_shared<LMDisplayImageNode>();
        node->setType(LMImageNode::Separator);
        m_separators.append(node);
    }
    return m_separators.at(index).get();
}

std::shared_ptr<LMiPhotoNode> LMiPhotoModel::cachedNodeWithIPhotoAttributes(const QVariantMap &entry)
{
    // Events and albums number their ids each from 1: the kind is part of the key.
    const bool event = LMiPhotoNode::isEventEntry(entry);
    // A roll with id 7 gets the key "roll:7" and an album with id 7 gets "album:7".
    const QString id = (event ? QStringLiteral("roll:") : QStringLiteral("album:"))
        + entry.value(event ? LMiPhotoNode::RollIdKey : AlbumIdKey).toString();
    // For a new key the hash inserts a null pointer, and the reference lets the node be stored in
    // place. A known node is updated rather than replaced, so those holding it see the new data.
    std::shared_ptr<LMiPhotoNode> &node = m_nodeCache[id];
    if (!node)
        node = std::make_shared<LMiPhotoNode>(this, entry);
    else
        node->updateFromIPhotoAttributes(entry);
    return node;
}

void LMiPhotoModel::resetCachedNodes()
{
    for (const std::shared_ptr<LMiPhotoNode> &node : std::as_const(m_nodeCache))
        node->resetImages();
    // The two container nodes are not in m_nodeCache and need their own reset.
    appNode()->resetImages();
    eventNode()->resetImages();
}

std::shared_ptr<LMiPhotoNode> LMiPhotoModel::createDictionaryFromPList(const QVariantMap &plist)
{
    // 1. Set up the root.
    const std::shared_ptr<LMiPhotoNode> root = appNode();
    root->setType(LMImageNode::SourceRoot);
    root->setAttribute(LMImageProvider::variantForProvider(this), LMNodeProviderKey);
    // A rebuild lays the tree out anew from the cached nodes, so albums that
    // left the library leave the tree too.
    root->removeAllChildren();
    eventNode()->removeAllChildren();
    for (const std::shared_ptr<LMiPhotoNode> &node : std::as_const(m_nodeCache))
        node->removeAllChildren();
    // 2. Refuse a library that is too old.
    const QVariant version = plist.value(ApplicationVersionKey);
    // The old tree is already emptied here, so a refused library leaves a bare root. A version of
    // 3 is refused, 4 is accepted.
    if (wholeNumber(version) <= 3) {
        LMConfiguration *configuration = LMConfiguration::shared();
        LMRunAlertPanel(configuration->localizedString(kTooOldTitleiPhotoModel), kTooOldMessageiPhotoModel,
                        configuration->localizedString(QStringLiteral("OK")));
        LMLogWarn("iPhoto version is too old (%@)", version);
        return root;
    }
    // 3. Add the rolls and albums.
    m_separatorUsed = QList<bool>(kSeparatorCount, false);
    bool eventsAdded = false;
    // Rolls go first, which puts the events container ahead of the albums.
    const QVariantList entries = plist.value(ListOfRollsKey).toList() + plist.value(ListOfAlbumsKey).toList();
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        const std::shared_ptr<LMiPhotoNode> node = cachedNodeWithIPhotoAttributes(entry);
        node->setAttribute(LMImageProvider::variantForProvider(this), LMNodeProviderKey);
        placeNode(node, entry, eventsAdded);
    }
    // 4. Hand back the root.
    return root;
}

void LMiPhotoModel::placeNode(const std::shared_ptr<LMiPhotoNode> &node, const QVariantMap &entry, bool &eventsAdded)
{
    const std::shared_ptr<LMiPhotoNode> root = appNode();
    if (LMiPhotoNode::isEventEntry(entry)) {
        // The container joins the root with the first event, so a library without events shows no
        // empty group.
        if (!eventsAdded) {
            root->addChild(eventNode());
            eventsAdded = true;
        }
        eventNode()->addChild(node);
        return;
    }
    if (entry.contains(ParentKey)) {
        // The search covers only what this build has placed so far: a parent has to precede its
        // children in the list, otherwise the child is logged and left out of the tree.
        if (const LMImageNode::Ptr parent = root->childWithValue(entry.value(ParentKey), AlbumIdKey))
            parent->addChild(node);
        else
            LMLogDebug("iPhoto album %@ has no parent %@ in the library", node->attributeForKey(AlbumIdKey),
                       entry.value(ParentKey));
        return;
    }
    const int separatorIndex = separatorForAlbumType(entry.value(AlbumTypeKey).toString());
    // Each separator is placed once a build. The types Regular, Book, Regular give separator 0,
    // album, separator 2, book, album: the last album gets no second separator and stays behind
    // the book.
    if (separatorIndex >= 0 && !m_separatorUsed.at(separatorIndex)) {
        // Called to fill m_separators; the raw pointer it returns is not used because addChild
        // needs the shared one.
        separator(separatorIndex);
        root->addChild(m_separators.at(separatorIndex));
        m_separatorUsed[separatorIndex] = true;
    }
    root->addChild(node);
}
