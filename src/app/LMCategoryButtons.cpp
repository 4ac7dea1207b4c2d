/*
 * Builds button records from a parsed XML tree. recordsForIds finds the root element once,
 * entryForId looks up the entry of each id below it, and recordForId turns that entry into a map,
 * choosing attribute or default field by field. A missing file, root or entry travels on as a null
 * pointer, so an id still gets a full record, made of defaults. Nothing is kept between calls.
 */
#include "app/LMCategoryButtons.h"

#include <QColor>

#include "helpers/LMConfiguration.h"
#include "platform/Format.h"

namespace LMCategoryButtons {

namespace {
const QString InfoRootName = QStringLiteral("productinfo");
const QString ButtonEntryName = QStringLiteral("button");
const QString IdAttribute = QStringLiteral("id");
const QString Yes = QStringLiteral("YES");

const QString AltTitleKey = QStringLiteral("altTitle");
const QString ImageNameKey = QStringLiteral("imageName");
const QString TooltipKey = QStringLiteral("tooltip");
const QString EnabledKey = QStringLiteral("enabled");
const QString NogapKey = QStringLiteral("nogap");
const QString PlacementKey = QStringLiteral("placement");
const QString PositionKey = QStringLiteral("position");
const QString OffsetPointKey = QStringLiteral("offsetPoint");
const QString LabelOffsetAttribute = QStringLiteral("labelOffset");
const QString SizeKey = QStringLiteral("size");
const QString FontColorKey = QStringLiteral("font_color");
const QString FontBoldKey = QStringLiteral("font_bold");
const QString HideLabelKey = QStringLiteral("hideLabel");
const QString FontSizeKey = QStringLiteral("font_size");

const QString EntryImageFormat = QStringLiteral("/Images/navi/%@");
const QString DefaultImageFormat = QStringLiteral("/Images/navi/navi_%@");
const QString DefaultPlacement = QStringLiteral("middle");
const QString DefaultOffsetPoint = QStringLiteral("{x=10;y=10}");
const QString DefaultSize = QStringLiteral("{width=100;weight=50}");
constexpr int DefaultFontSize = 11;

QString localizedCategoryButtons(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

// Two names are known, in exactly this spelling; others, and the empty string passed for a missing
// attribute, give gray.
QColor fontColor(const QString &name)
{
    if (name == QLatin1String("white"))
        return Qt::white;
    if (name == QLatin1String("black"))
        return Qt::black;
    return Qt::gray;
}

// Only the wanted id is lowered, so an entry matches only when its id attribute is in lower case:
// "Cart" finds id "cart", not "Cart". With duplicates the first in file order wins.
XMLTreePtr entryForId(const XMLTreePtr &info, const QString &id)
{
    if (!info)
        return nullptr;
    const QString wanted = id.toLower();
    for (const XMLTreePtr &child : info->children()) {
        if (child->type() == XMLTree::Element && child->name() == ButtonEntryName
            && child->attributeNamed(IdAttribute) == wanted)
            return child;
    }
    return nullptr;
}
} // namespace

QStringList buttonIds(const QStringList &categoryIds, bool cartEnabled)
{
    QStringList ids;
    if (cartEnabled)
        ids << CartName;
    return ids + categoryIds;
}

QVariantMap recordForId(const QString &id, const XMLTreePtr &entry)
{
    // False for a null entry as well as for an absent attribute. value does not check entry, so it
    // may be called only after has has answered true.
    auto has = [&](const QString &attribute) { return entry && !entry->attributeNamed(attribute).isNull(); };
    auto value = [&](const QString &attribute) { return entry->attributeNamed(attribute); };

    // Without a title attribute the id itself is the key to be localized. The result also serves
    // as the tooltip.
    const QString title = localizedCategoryButtons(has(TitleKey) ? value(TitleKey) : id);
    QVariantMap record;
    record.insert(NameKey, id);
    record.insert(TitleKey, title);
    record.insert(AltTitleKey, has(AltTitleKey) ? localizedCategoryButtons(value(AltTitleKey)) : QString(QLatin1String("")));
    // Only the default name carries the "navi_" prefix: id "Cart" gives "/Images/navi/navi_Cart",
    // with the case of the id kept.
    record.insert(ImageNameKey, has(ImageNameKey) ? platform::format(EntryImageFormat, value(ImageNameKey))
                                                  : platform::format(DefaultImageFormat, id));
    record.insert(TooltipKey, title);
    record.insert(EnabledKey, has(EnabledKey) && value(EnabledKey) == Yes);
    record.insert(NogapKey, has(NogapKey) && value(NogapKey) == Yes);
    record.insert(PlacementKey, has(PlacementKey) ? value(PlacementKey) : DefaultPlacement);
    record.insert(PositionKey, has(PositionKey) ? value(PositionKey).toInt() : 0);
    // The attribute is called labelOffset in the file, but the record holds it under offsetPoint.
    record.insert(OffsetPointKey, has(LabelOffsetAttribute) ? value(LabelOffsetAttribute) : DefaultOffsetPoint);
    record.insert(SizeKey, has(SizeKey) ? value(SizeKey) : DefaultSize);
    record.insert(FontColorKey, fontColor(has(FontColorKey) ? value(FontColorKey) : QString()));
    // Unlike the other flags this one is on when absent; once given, anything but "YES" turns it
    // off.
    record.insert(FontBoldKey, has(FontBoldKey) ? value(FontBoldKey) == Yes : true);
    record.insert(HideLabelKey, has(HideLabelKey) && value(HideLabelKey) == Yes);
    // The default stands in only for an absent attribute; text that is no number becomes 0.
    record.insert(FontSizeKey, has(FontSizeKey) ? value(FontSizeKey).toInt() : DefaultFontSize);
    return record;
}

QVariantList recordsForIds(const QStringList &ids, const XMLTreePtr &infoFile)
{
    const XMLTreePtr info = infoFile ? infoFile->childNamed(InfoRootName) : nullptr;
    QVariantList records;
    for (const QString &id : ids)
        records.append(recordForId(id, entryForId(info, id)));
    return records;
}

} // namespace LMCategoryButtons
