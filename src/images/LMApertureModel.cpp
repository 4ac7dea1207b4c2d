/*
 * Turns a photo library's property list into a tree of nodes for display. initData stores a given
 * dictionary or starts reading the library file; nodes() rebuilds the tree from the stored
 * dictionary. One pass creates a flat list of nodes and a second hangs them under their parents,
 * since a parent may follow its child in the list. Nodes are cached by album id and reused, so a
 * rebuild clears the old links first and an album keeps the same node object.
 */
#include "images/LMApertureModel.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kApertureDataFile = QStringLiteral("ApertureData.xml");
const QString kLibraryFolder = QStringLiteral("/Pictures/Aperture Library.aplibrary");
const QString kName = QStringLiteral("name");
const QString kAperture = QStringLiteral("Aperture");
const QString kLibrariesGroup = QStringLiteral("libraries");
const QString kTooOldTitle = QStringLiteral("Aperture version is too old.");
const QString kTooOldMessage = QStringLiteral("Your Aperture version is too old, please update to a newer one. The "
                                              "Brellio application will work with Aperture 1 and newer.");
const QString kProjectsType = QStringLiteral("97");
const QString kFolderType = QStringLiteral("6");
const QString kProjectType = QStringLiteral("4");
const QString kLibraryType = QStringLiteral("99");
constexpr qlonglong kRootId = 1;
constexpr qlonglong kHiddenId = 2;
constexpr qlonglong kLibraryId = 5;

// Needs all three: the folder type, a photo count of 0 and the exact English or German name. A
// folder named "events" does not match.
bool isEventsFolder(const QVariantMap &entry)
{
    const QString name = entry.value(LMLibraryModel::AlbumNameKey).toString();
    return entry.value(LMLibraryModel::AlbumTypeKey).toString() == kFolderType
        && LMLibraryModel::wholeNumber(entry.value(LMLibraryModel::PhotoCountKey)) == 0
        && (name == QLatin1String("Events") || name == QLatin1String("Ereignisse"));
}

// The Aperture node's equality: one child per album id.
void addUnlessSameAlbum(const std::shared_ptr<LMApertureNode> &parent, const std::shared_ptr<LMApertureNode> &node)
{
    // The identity test catches an album listed twice, since both entries share one cached node;
    // isEqual catches a different object for the same album.
    for (const LMImageNode::Ptr &child : parent->children()) {
        if (child == node || node->isEqual(*child))
            return;
    }
    parent->addChild(node);
}
} // namespace

LMApertureModel *LMApertureModel::provider()
{
    static LMApertureModel *shared = new LMApertureModel; // lives for the run
    return shared;
}

LMApertureModel::LMApertureModel() = default;

LMApertureModel::~LMApertureModel()
{
    if (isStarted())
        stop();
    waitForComparisons();
}

QString LMApertureModel::libraryPath()
{
    // The photo application's own preferences do not exist here: only the
    // folder in Pictures is looked at.
    if (m_libraryPath.isEmpty()) {
        // Only a found folder is remembered, so a library that appears later is picked up by the
        // next call.
        const QString path = QDir::homePath() + kLibraryFolder;
        if (QFileInfo(path).isDir())
            m_libraryPath = path;
    }
    return m_libraryPath;
}

QString LMApertureModel::albumPath() const
{
    // The cast is needed because libraryPath() stores the folder it finds. Only that folder is
    // checked, not whether the data file exists in it.
    const QString library = const_cast<LMApertureModel *>(this)->libraryPath();
    return library.isEmpty() ? QString() : library + u'/' + kApertureDataFile;
}

QVariantList LMApertureModel::albumListFromDictionary(const QVariantMap &plist)
{
    return plist.value(ListOfAlbumsKey).toList();
}

void LMApertureModel::initData(const std::optional<QVariantMap> &plist)
{
    // Drops the old dictionary first, so nodes() gives an empty list until a new one is stored.
    setDictionary(std::nullopt);
    if (plist) {
        setDictionary(plist);
        postNote(LMProviderDidRead);
        return;
    }
    readLibraryFile(false);
}

QVariantMap LMApertureModel::attributes() const
{
    return {{kName, kAperture}};
}

QList<LMImageNode::Ptr> LMApertureModel::nodes()
{
    const std::optional<QVariantMap> plist = dictionary();
    if (!plist)
        return {};
    const std::shared_ptr<LMApertureNode> root = createDictionaryFromPList(*plist);
    if (!root)
        return {};
    root->setAttribute(kLibrariesGroup, LMNodeSharedRootKey);
    return {root};
}

std::shared_ptr<LMApertureNode> LMApertureModel::createDictionaryFromPList(const QVariantMap &plist)
{
    const QVariant version = plist.value(ApplicationVersionKey);
    // A refusal comes before any cached node is touched, and nodes() turns the null into an empty
    // list.
    if (wholeNumber(version) < 0) {
        LMConfiguration *configuration = LMConfiguration::shared();
        LMRunAlertPanel(configuration->localizedString(kTooOldTitle), kTooOldMessage,
                        configuration->localizedString(QStringLiteral("OK")));
        LMLogError("Aperture version is too old (%@)", version);
        return nullptr;
    }
    return parseOneDatabaseWithPList(plist);
}

std::shared_ptr<LMApertureNode> LMApertureModel::nodeForAid(qlonglong albumId)
{
    // The reference points into the cache, so filling an empty slot stores the new node there. The
    // parent is cleared because a reused node may still have the one from the last build.
    std::shared_ptr<LMApertureNode> &node = m_nodeCache[albumId];
    if (!node)
        node = std::make_shared<LMApertureNode>(this);
    node->setParent(nullptr);
    return node;
}

void LMApertureModel::resetCachedNodes()
{
    for (const std::shared_ptr<LMApertureNode> &node : std::as_const(m_nodeCache))
        node->resetImages();
    for (const std::shared_ptr<LMApertureNode> &node : std::as_const(m_projectCopies))
        node->resetImages();
}

std::shared_ptr<LMApertureNode> LMApertureModel::parseOneDatabaseWithPList(const QVariantMap &plist)
{
    // A rebuild places the cached nodes anew, so albums that left the
    // library leave the tree too.
    for (const std::shared_ptr<LMApertureNode> &node : std::as_const(m_nodeCache))
        node->removeAllChildren();
    // 1. Read the albums.
    Parsed parsed;
    const QVariant provider = LMImageProvider::variantForProvider(this);
    for (const QVariant &value : albumListFromDictionary(plist)) {
        const QVariantMap entry = value.toMap();
        const qlonglong id = wholeNumber(entry.value(AlbumIdKey));
        const QString type = entry.value(AlbumTypeKey).toString();
        // A repeated id returns the same node, so the later entry's attributes replace the earlier
        // ones and the node stands twice in parsed.flat.
        const std::shared_ptr<LMApertureNode> node = nodeForAid(id);
        node->setAttribute(entry.value(AlbumNameKey), LMNodeAlbumNameKey);
        node->setAttribute(provider, LMNodeProviderKey);
        if (type == kLibraryType || id == kLibraryId)
            node->setAttribute(true, MasterKey);
        if (type == kProjectsType) {
            node->setAttribute(true, LMApertureNode::IsIPhotoEventKey);
            parsed.projects = node;
        }
        if (isEventsFolder(entry)) {
            node->setAttribute(true, LMApertureNode::IsIPhotoEventKey);
            parsed.events = node;
        }
        if (entry.contains(KeyPhotoKeyKey))
            node->setAttribute(entry.value(KeyPhotoKeyKey), KeyPhotoKeyKey);
        if (id == kRootId)
            parsed.root = node;
        node->setAttribute(id, AlbumIdKey);
        node->setAttribute(type, AlbumTypeKey);
        node->setType(LMImageNode::Ordinary);
        if (entry.contains(ParentKey))
            node->setAttribute(entry.value(ParentKey), LMApertureNode::ParentIdKey);
        parsed.flat.append(node);
    }
    // 2. Order the nodes.
    if (parsed.root)
        reorderParsedNodes(parsed);
    // 3. Add the projects.
    if (parsed.projects) {
        // Depends on step 2, which hung the project copies under this node together with their
        // album ids. The key photo goes to the child found there, not to the project's node
        // elsewhere in the tree.
        for (const QVariant &value : plist.value(ProjectListKey).toList()) {
            const QVariantMap project = value.toMap();
            const LMImageNode::Ptr copy
                = parsed.projects->childWithValue(wholeNumber(project.value(AlbumIdKey)), AlbumIdKey);
            if (copy && project.contains(KeyPhotoKeyKey))
                copy->setAttribute(project.value(KeyPhotoKeyKey), KeyPhotoKeyKey);
        }
    }
    // 4. Hand back the root.
    return parsed.root;
}

// Gives each node its place, and projects a second one. Album 7 of type 4 with parent 3 goes under
// node 3, and a copy with the same attributes goes under the projects node. Albums without a
// parent id, and album 2, are not attached to a parent.
void LMApertureModel::reorderParsedNodes(const Parsed &parsed)
{
    for (const std::shared_ptr<LMApertureNode> &node : parsed.flat) {
        const QVariant parentId = node->attributeForKey(LMApertureNode::ParentIdKey);
        const qlonglong id = wholeNumber(node->attributeForKey(AlbumIdKey));
        if (!parentId.isValid() || id == kHiddenId)
            continue;
        std::shared_ptr<LMApertureNode> parent;
        const qlonglong wantedParent = wholeNumber(parentId);
        if (wantedParent == kRootId) {
            parent = parsed.root;
        } else {
            for (const std::shared_ptr<LMApertureNode> &candidate : parsed.flat) {
                if (wholeNumber(candidate->attributeForKey(AlbumIdKey)) == wantedParent) {
                    parent = candidate;
                    break;
                }
            }
        }
        if (!parent) {
            // The node is left out and gets no project copy. Its own children still attach to it,
            // but stay out of the tree with it.
            LMLogException("Failed to find parent aperture node");
            continue;
        }
        // Without this test, a root that names album 1 as its parent would become its own child.
        if (node != parsed.root)
            addUnlessSameAlbum(parent, node);
        if (node->attributeForKey(AlbumTypeKey).toString() == kProjectType && parsed.projects) {
            std::shared_ptr<LMApertureNode> &copy = m_projectCopies[id];
            if (!copy)
                copy = std::make_shared<LMApertureNode>(this);
            // The id must be in the copy before addUnlessSameAlbum compares it. The name is set
            // after the copying, which would otherwise overwrite it.
            copy->setAttributesFromDictionary(node->attributes());
            copy->setAttribute(node->plainName(), LMNodeAlbumNameKey);
            addUnlessSameAlbum(parsed.projects, copy);
            copy->prepareForDisplay();
        }
        node->prepareForDisplay();
    }
    // Comes last, when the nodes are in place; the loop passes over a root that has no parent id.
    parsed.root->prepareForDisplay();
}

void LMApertureModel::reportWillBePosted(const QVariantMap &report)
{
    LMLogDebug("%@", report);
}
