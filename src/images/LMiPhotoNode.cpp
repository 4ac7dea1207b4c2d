/*
 * Describes one album, event or container by attributes taken from its library entry, and fetches
 * its pictures from the model's index when asked. updateFromIPhotoAttributes stores the id, title,
 * icon and event mark, both at construction and when a cached node is refreshed. The picture
 * methods then combine the stored id and event mark to query the index, so they follow a newly
 * read list without keeping records of their own. They also pass the node itself along, which
 * requires it to be owned by a shared_ptr.
 */
#include "images/LMiPhotoNode.h"

#include "helpers/LMLog.h"
#include "images/LMImageProvider.h"
#include "images/LMSourceIcons.h"
#include "images/LMiPhotoLibraryIndex.h"
#include "images/LMiPhotoModel.h"
#include "platform/Format.h"

namespace {
const QString kIconFormatiPhotoNode = QStringLiteral("icon_iphoto_%@.tiff");
const QString kLastImport = QStringLiteral("Last Import");
const QString kPlistLost = QStringLiteral("iPhoto plist was lost.");

struct IconRuleiPhotoNode
{
    const char *albumType;
    const char *icon;
};
// "Album Type" to icon, after the rules that look at other keys.
constexpr IconRuleiPhotoNode kIconRulesiPhotoNode[] = {
    {"Folder", "folder"},       {"Shelf", "flagged"},        {"Slideshow", "slideshow"}, {"Book", "book"},
    {"Special Month", "month"}, {"Subscribed", "photocast"}, {"Printer", "printer"},     {"Smart", "smart"},
    {"Regular", "album"},       {"Selected Event Album", "selected"},
};

QString nameOfEntry(const QVariantMap &entry)
{
    return entry.value(LMiPhotoNode::isEventEntry(entry) ? LMiPhotoNode::RollNameKey : LMLibraryModel::AlbumNameKey)
        .toString();
}
} // namespace

LMiPhotoNode::LMiPhotoNode(LMiPhotoModel *model, const QVariantMap &entry)
    : m_model(model)
{
    // The update also runs inside the constructor, so it must not use shared_from_this(): no
    // shared_ptr owns the node yet.
    updateFromIPhotoAttributes(entry);
}

bool LMiPhotoNode::isEventEntry(const QVariantMap &entry)
{
    // An album id decides: an entry with both ids is an album.
    return !entry.contains(AlbumIdKey) && entry.contains(RollIdKey);
}

QString LMiPhotoNode::iconForAttributes(const QVariantMap &entry)
{
    const QString type = entry.value(LMLibraryModel::AlbumTypeKey).toString();
    // The order of the tests matters. The root's entry also passes isEventEntry, so its type has
    // to be tested first, and a master entry gets the library icon whatever its type.
    if (type == QLatin1String("mainapp"))
        return QStringLiteral("app");
    if (entry.contains(LMLibraryModel::MasterKey))
        return QStringLiteral("library");
    // A special roll named "Last Import" gets "import", one with another name gets "roll".
    if (type == QLatin1String("Special Roll"))
        return entry.value(LMLibraryModel::AlbumNameKey).toString() == kLastImport ? QStringLiteral("import")
                                                                                   : QStringLiteral("roll");
    for (const IconRuleiPhotoNode &rule : kIconRulesiPhotoNode) {
        if (type == QLatin1String(rule.albumType))
            return QString::fromLatin1(rule.icon);
    }
    // Comes after the table, so an event entry whose type is listed there gets the icon of that
    // type.
    if (isEventEntry(entry))
        return QStringLiteral("event");
    LMLogWarn("iPhoto album has unknown type: %@", type);
    return QStringLiteral("album");
}

void LMiPhotoNode::updateFromIPhotoAttributes(const QVariantMap &entry)
{
    const bool event = isEventEntry(entry);
    setType(Ordinary);
    // Roll ids and album ids go under the same key. The lookups read just this one, and
    // IsIPhotoEventKey tells which numbering it belongs to.
    setAttribute(entry.value(event ? RollIdKey : AlbumIdKey), AlbumIdKey);
    if (entry.contains(LMLibraryModel::MasterKey))
        setAttribute(entry.value(LMLibraryModel::MasterKey), LMLibraryModel::MasterKey);
    if (entry.contains(LMLibraryModel::KeyPhotoKeyKey))
        setAttribute(entry.value(LMLibraryModel::KeyPhotoKeyKey), LMLibraryModel::KeyPhotoKeyKey);
    const QString name = nameOfEntry(entry);
    // An entry of type "Regular" gives "album" and so loads "icon_iphoto_album.tiff".
    const QImage icon = sourceicons::bundleImage(platform::format(kIconFormatiPhotoNode, iconForAttributes(entry)));
    setTitle(icon, name);
    setAttribute(name, AlbumPathKey);
    // The root's entry would count as an event by its keys. Left unset, the attribute reads as
    // false in isIPhotoEvent().
    if (entry.value(LMLibraryModel::AlbumTypeKey).toString() != QLatin1String("mainapp"))
        setAttribute(event, IsIPhotoEventKey);
    setAttribute(LMImageProvider::variantForProvider(m_model), LMNodeProviderKey);
}

bool LMiPhotoNode::isIPhotoEvent() const
{
    return attributeForKey(IsIPhotoEventKey).toBool();
}

QVariantMap LMiPhotoNode::imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords)
{
    // Makes the node value anew on each call; the overload below takes it ready-made, so a caller
    // with many records can make it once.
    return imageRecord(key, record, keywords, variantForNode(shared_from_this()));
}

QVariantMap LMiPhotoNode::imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                                      const QVariant &nodeValue)
{
    return LMiPhotoLibraryIndex::imageRecord(
        key, record, keywords, [this](const QString &path) { return m_model->validatedImagePath(path); }, nodeValue);
}

QVariantList LMiPhotoNode::collectImages()
{
    const QVariant id = attributeForKey(AlbumIdKey);
    if (!id.isValid())
        return {};
    LMiPhotoLibraryIndex *index = m_model->libraryIndex();
    if (!index) {
        LMLogDebug("%@", kPlistLost);
        return {};
    }
    // The event mark goes with the id, because event 7 and album 7 are different sets of pictures.
    return index->imageRecords(isIPhotoEvent(), id.toString(), variantForNode(shared_from_this()));
}

bool LMiPhotoNode::hasImages()
{
    const QVariant id = attributeForKey(AlbumIdKey);
    // Without an id the model is not asked, which avoids building the index for nothing.
    LMiPhotoLibraryIndex *index = id.isValid() ? m_model->libraryIndex() : nullptr;
    return index && index->hasImageRecords(isIPhotoEvent(), id.toString());
}

std::optional<QVariantMap> LMiPhotoNode::keyImage()
{
    const QVariant key = attributeForKey(LMLibraryModel::KeyPhotoKeyKey);
    if (!key.isValid())
        return std::nullopt;
    LMiPhotoLibraryIndex *index = m_model->libraryIndex();
    if (!index) {
        LMLogDebug("%@", kPlistLost);
        return std::nullopt;
    }
    QVariantMap image = index->imageRecord(key.toString(), variantForNode(shared_from_this()));
    // An empty record means that no picture can be shown, which callers see as nullopt.
    if (image.isEmpty())
        return std::nullopt;
    return image;
}
