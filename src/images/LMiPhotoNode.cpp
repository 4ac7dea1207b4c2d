#include "images/LMiPhotoNode.h"

#include "HelperClasses/LMLog.h"
#include "images/LMImageProvider.h"
#include "images/LMSourceIcons.h"
#include "images/LMiPhotoModel.h"
#include "platform/Format.h"

namespace {
const QString kIconFormat = QStringLiteral("icon_iphoto_%@.tiff");
const QString kThumbPath = QStringLiteral("ThumbPath");
const QString kImagePath = QStringLiteral("ImagePath");
const QString kCaption = QStringLiteral("Caption");
const QString kRating = QStringLiteral("Rating");
const QString kKeywords = QStringLiteral("Keywords");
const QString kLastImport = QStringLiteral("Last Import");
const QString kPlistLost = QStringLiteral("iPhoto plist was lost.");

struct IconRule
{
    const char *albumType;
    const char *icon;
};
// "Album Type" to icon, after the rules that look at other keys.
constexpr IconRule kIconRules[] = {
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
    updateFromIPhotoAttributes(entry);
}

bool LMiPhotoNode::isEventEntry(const QVariantMap &entry)
{
    return !entry.contains(AlbumIdKey) && entry.contains(RollIdKey);
}

QString LMiPhotoNode::iconForAttributes(const QVariantMap &entry)
{
    const QString type = entry.value(LMLibraryModel::AlbumTypeKey).toString();
    if (type == QLatin1String("mainapp"))
        return QStringLiteral("app");
    if (entry.contains(LMLibraryModel::MasterKey))
        return QStringLiteral("library");
    if (type == QLatin1String("Special Roll"))
        return entry.value(LMLibraryModel::AlbumNameKey).toString() == kLastImport ? QStringLiteral("import")
                                                                                   : QStringLiteral("roll");
    for (const IconRule &rule : kIconRules) {
        if (type == QLatin1String(rule.albumType))
            return QString::fromLatin1(rule.icon);
    }
    if (isEventEntry(entry))
        return QStringLiteral("event");
    LMLogWarn("iPhoto album has unknown type: %@", type);
    return QStringLiteral("album");
}

void LMiPhotoNode::updateFromIPhotoAttributes(const QVariantMap &entry)
{
    const bool event = isEventEntry(entry);
    setType(Ordinary);
    setAttribute(entry.value(event ? RollIdKey : AlbumIdKey), AlbumIdKey);
    if (entry.contains(LMLibraryModel::MasterKey))
        setAttribute(entry.value(LMLibraryModel::MasterKey), LMLibraryModel::MasterKey);
    if (entry.contains(LMLibraryModel::KeyPhotoKeyKey))
        setAttribute(entry.value(LMLibraryModel::KeyPhotoKeyKey), LMLibraryModel::KeyPhotoKeyKey);
    const QString name = nameOfEntry(entry);
    const QImage icon = sourceicons::bundleImage(platform::format(kIconFormat, iconForAttributes(entry)));
    setTitle(icon, name);
    setAttribute(name, AlbumPathKey);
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
    return imageRecord(key, record, keywords, variantForNode(shared_from_this()));
}

QVariantMap LMiPhotoNode::imageRecord(const QString &key, const QVariantMap &record, const QVariantMap &keywords,
                                      const QVariant &nodeValue)
{
    if (record.value(LMLibraryModel::MediaTypeKey).toString() != LMLibraryModel::MediaTypeImage)
        return {};
    // A library holds many thousands of pictures: the keys are added in their
    // sorted order, so each insertion appends without a search.
    QVariantMap image;
    const auto append = [&image](const QString &imageKey, const QVariant &value) {
        image.insert(image.cend(), imageKey, value);
    };
    if (const auto caption = record.constFind(kCaption); caption != record.constEnd())
        append(LMImageRecordCaptionKey, caption.value());
    QVariant date;
    for (const QString &dateKey : {LMLibraryModel::DateAsTimerIntervalKey, LMLibraryModel::MetaModDateAsTimerIntervalKey,
                                   LMLibraryModel::ModDateAsTimerIntervalKey}) {
        date = record.value(dateKey);
        if (date.isValid())
            break;
    }
    append(LMImageRecordDateKey, LMLibraryModel::dateFromTimerInterval(date));
    if (const auto path = record.constFind(kImagePath); path != record.constEnd())
        append(LMImageRecordImagePathKey, m_model->validatedImagePath(path.value().toString()));
    QStringList names;
    for (const QVariant &id : record.value(kKeywords).toList()) {
        const auto name = keywords.constFind(id.toString());
        if (name != keywords.constEnd())
            names.append(name.value().toString());
    }
    if (!names.isEmpty()) {
        append(LMImageRecordKeywordsKey, names);
        append(LMImageRecordKeywordsStringKey, names.join(u','));
    }
    if (const auto rating = record.constFind(kRating); rating != record.constEnd())
        append(LMImageRecordRatingKey, rating.value());
    if (const auto thumb = record.constFind(kThumbPath); thumb != record.constEnd())
        append(LMImageRecordThumbPathKey, m_model->validatedImagePath(thumb.value().toString()));
    append(LMImageRecordImageKeyKey, key);
    append(LMImageRecordNodeKey, nodeValue);
    return image;
}

QVariantList LMiPhotoNode::collectImages()
{
    const QVariant id = attributeForKey(AlbumIdKey);
    if (!id.isValid())
        return {};
    const std::optional<QVariantMap> plist = m_model->dictionary();
    if (!plist) {
        LMLogDebug("%@", kPlistLost);
        return {};
    }
    const QString idKey = isIPhotoEvent() ? RollIdKey : AlbumIdKey;
    const QVariantList entries
        = plist->value(isIPhotoEvent() ? LMiPhotoModel::ListOfRollsKey : LMLibraryModel::ListOfAlbumsKey).toList();
    const QString idText = id.toString();
    QVariantMap entry;
    for (const QVariant &value : entries) {
        const QVariantMap candidate = value.toMap();
        if (candidate.value(idKey).toString() == idText) {
            entry = candidate;
            break;
        }
    }
    const QVariantMap pictures = LMiPhotoModel::photoDictionary(*plist);
    const QVariantMap keywords = LMiPhotoModel::keywordsFromDictionary(*plist);
    const QVariantList keys = entry.value(LMLibraryModel::KeyListKey).toList();
    const QVariant nodeValue = variantForNode(shared_from_this());
    QVariantList images;
    images.reserve(keys.size());
    for (const QVariant &keyValue : keys) {
        const QString key = keyValue.toString();
        const QVariantMap image = imageRecord(key, pictures.value(key).toMap(), keywords, nodeValue);
        if (!image.isEmpty())
            images.append(image);
    }
    return images;
}

std::optional<QVariantMap> LMiPhotoNode::keyImage()
{
    const QVariant key = attributeForKey(LMLibraryModel::KeyPhotoKeyKey);
    if (!key.isValid())
        return std::nullopt;
    const std::optional<QVariantMap> plist = m_model->dictionary();
    if (!plist) {
        LMLogDebug("%@", kPlistLost);
        return std::nullopt;
    }
    const QVariantMap record = LMiPhotoModel::photoDictionary(*plist).value(key.toString()).toMap();
    const QVariantMap image = imageRecord(key.toString(), record, LMiPhotoModel::keywordsFromDictionary(*plist));
    if (image.isEmpty())
        return std::nullopt;
    return image;
}
