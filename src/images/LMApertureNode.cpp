/*
 * Turns one album entry of the Aperture dictionary into a tree node with an icon and a name, and
 * builds the image records of its pictures. Attributes come in through
 * setAttributesFromDictionary; prepareForDisplay derives the titles from them, so it has to run
 * afterwards. The pictures are not kept here: collectImages and keyImage ask the model for its
 * dictionary on each call and pass what they find through imageRecord.
 */
#include "images/LMApertureNode.h"

#include "helpers/LMLog.h"
#include "images/LMApertureModel.h"
#include "images/LMImageProvider.h"
#include "images/LMSourceIcons.h"
#include "images/LMStyledTitle.h"
#include "platform/Format.h"

#include <QtGlobal>

namespace {
const QString kIconFormat = QStringLiteral("aperture_%@.tiff");

struct IconRule
{
    const char *albumType;
    const char *icon;
};
// A type without a row, such as "12", ends as "album" in iconName. An icon named here needs its
// bundle image: type "4" gives "project", which prepareForDisplay looks up as
// "aperture_project.tiff".
constexpr IconRule kIconRules[] = {
    {"1", "album"},       {"2", "smart"},       {"3", "librarysmart"}, {"4", "project"},          {"5", "library"},
    {"6", "folder"},      {"7", "folderproject"}, {"8", "book"},       {"9", "webgallery"},       {"10", "webjournal"},
    {"11", "lighttable"}, {"13", "webgallerysmart"}, {"97", "library"}, {"98", "app"},            {"99", "library"},
};
} // namespace

LMApertureNode::LMApertureNode(LMApertureModel *model)
    : m_model(model)
{
}

QString LMApertureNode::iconName() const
{
    const QString type = attributeForKey(LMLibraryModel::AlbumTypeKey).toString();
    for (const IconRule &rule : kIconRules) {
        if (type == QLatin1String(rule.albumType))
            return QString::fromLatin1(rule.icon);
    }
    return QStringLiteral("album");
}

QString LMApertureNode::plainName() const
{
    const QVariant name = attributeForKey(LMNodeAlbumNameKey);
    // The attribute can hold a styled title instead of text. The type id test keeps a plain
    // QString out even if a conversion from QString to LMStyledTitle is registered.
    if (name.canConvert<LMStyledTitle>() && name.typeId() != QMetaType::QString)
        return name.value<LMStyledTitle>().name;
    return name.toString();
}

void LMApertureNode::prepareForDisplay()
{
    const QImage icon = sourceicons::bundleImage(platform::format(kIconFormat, iconName()));
    setTitle(icon, plainName(), false);
}

bool LMApertureNode::isEqual(const LMImageNode &node) const
{
    return attributeForKey(LMLibraryModel::AlbumIdKey) == node.attributeForKey(LMLibraryModel::AlbumIdKey);
}

void LMApertureNode::setAttributesFromDictionary(const QVariantMap &dictionary)
{
    // Merges: keys missing from the dictionary keep the value they had.
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        setAttribute(it.value(), it.key());
}

QVariantMap LMApertureNode::imageRecord(const QVariantMap &record)
{
    const QVariant mediaType = record.value(LMLibraryModel::MediaTypeKey);
    // A record without a media type counts as an image. For another type the empty map tells
    // collectImages and keyImage to leave the record out.
    if (mediaType.isValid() && mediaType.toString() != LMLibraryModel::MediaTypeImage) {
        LMLogError("Skipping %@", record);
        return {};
    }
    QVariantMap image = record;
    // The modification date only fills in for a missing date; a date already in the record wins.
    if (!image.contains(LMLibraryModel::DateAsTimerIntervalKey) && image.contains(LMLibraryModel::ModDateAsTimerIntervalKey))
        image.insert(LMLibraryModel::DateAsTimerIntervalKey, image.value(LMLibraryModel::ModDateAsTimerIntervalKey));
    image.insert(LMImageRecordDateKey,
                 LMLibraryModel::dateFromTimerInterval(image.value(LMLibraryModel::DateAsTimerIntervalKey)));
    // shared_from_this needs a node already owned by a shared_ptr; on any other node it throws
    // std::bad_weak_ptr.
    image.insert(LMImageRecordNodeKey, variantForNode(shared_from_this()));
    return image;
}

QVariantList LMApertureNode::collectImages()
{
    const QVariant id = attributeForKey(LMLibraryModel::AlbumIdKey);
    if (!id.isValid())
        return {};
    const std::optional<QVariantMap> plist = m_model->dictionary();
    if (!plist) {
        qWarning("Aperture plist was lost.");
        return {};
    }
    const qlonglong albumId = LMLibraryModel::wholeNumber(id);
    QVariantMap album;
    for (const QVariant &value : LMApertureModel::albumListFromDictionary(*plist)) {
        const QVariantMap entry = value.toMap();
        // Both ids go through wholeNumber, so they are compared as numbers. The first match wins;
        // without one, album stays empty and so does the result.
        if (LMLibraryModel::wholeNumber(entry.value(LMLibraryModel::AlbumIdKey)) == albumId) {
            album = entry;
            break;
        }
    }
    const QVariantMap pictures = plist->value(LMLibraryModel::MasterImageListKey).toMap();
    QVariantList images;
    for (const QVariant &keyValue : album.value(LMLibraryModel::KeyListKey).toList()) {
        // The master list is keyed by text, so a numeric key 12 is looked up as "12". Keys without
        // a record are passed over, and the rest keep the album's order.
        const auto record = pictures.constFind(keyValue.toString());
        if (record == pictures.constEnd())
            continue;
        const QVariantMap image = imageRecord(record.value().toMap());
        if (!image.isEmpty())
            images.append(image);
    }
    return images;
}

std::optional<QVariantMap> LMApertureNode::keyImage()
{
    const QVariant key = attributeForKey(LMLibraryModel::KeyPhotoKeyKey);
    if (!key.isValid())
        return std::nullopt;
    const std::optional<QVariantMap> plist = m_model->dictionary();
    if (!plist) {
        LMLogDebug("Aperture plist was lost.");
        return std::nullopt;
    }
    const QVariant record = plist->value(LMLibraryModel::MasterImageListKey).toMap().value(key.toString());
    if (!record.isValid())
        return std::nullopt;
    const QVariantMap image = imageRecord(record.toMap());
    if (image.isEmpty())
        return std::nullopt;
    return image;
}
