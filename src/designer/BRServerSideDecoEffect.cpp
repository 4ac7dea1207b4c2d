/*
 * Turns an XML definition of a frame decoration into up to four part records (shadow, overlay, cut
 * mask, hairline), and computes from them where each part lies in a frame. Loading keeps the
 * definition's text beside the records: archives store just the name and that text, and the
 * records are rebuilt from it on reading. The geometry helpers take the scale as an argument, so
 * the render calls pass the effect's scaling factor while the order XML passes 1.0 and gets
 * millimetres. The order XML is the stored definition with the computed areas written into the
 * parts that were loaded.
 */
#include "designer/BRServerSideDecoEffect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QColor>
#include <QDataStream>
#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

#include "designer/BRDPictureElement.h"
#include "designer/KeyedArchiveCoder.h"
#include "helpers/LMError.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "helpers/XMLTree.h"
#include "platform/Bundle.h"
#include "platform/MainThread.h"

namespace {

// Elements and attributes of the definition XML.
const QString kShadowElement = QStringLiteral("shadow");
const QString kCutMaskElement = QStringLiteral("cutmask");
const QString kOverlayElement = QStringLiteral("overlay");
const QString kHairlineElement = QStringLiteral("hairline");
const QString kIdAttribute = QStringLiteral("id");
const QString kGroupIdAttribute = QStringLiteral("group_id");
const QString kDisplayNameAttribute = QStringLiteral("display_name");
const QString kExclusiveProductIdsAttribute = QStringLiteral("exclusive_product_ids");
const QString kMinAspectRatioAttribute = QStringLiteral("min_aspect_ratio");
const QString kMaxAspectRatioAttribute = QStringLiteral("max_aspect_ratio");
const QString kHorzStretchMinAttribute = QStringLiteral("horz_stretch_min_ratio");
const QString kVertStretchMinAttribute = QStringLiteral("vert_stretch_min_ratio");
const QString kHorzStretchMaxAttribute = QStringLiteral("horz_stretch_max_ratio");
const QString kVertStretchMaxAttribute = QStringLiteral("vert_stretch_max_ratio");
const QString kClientDistAbsLeft = QStringLiteral("client_dist_abs_left");
const QString kClientDistAbsRight = QStringLiteral("client_dist_abs_right");
const QString kClientDistAbsTop = QStringLiteral("client_dist_abs_top");
const QString kClientDistAbsBottom = QStringLiteral("client_dist_abs_bottom");
const QString kClientDistRelLeft = QStringLiteral("client_dist_rel_left");
const QString kClientDistRelRight = QStringLiteral("client_dist_rel_right");
const QString kClientDistRelTop = QStringLiteral("client_dist_rel_top");
const QString kClientDistRelBottom = QStringLiteral("client_dist_rel_bottom");
const QString kFilenameAttribute = QStringLiteral("filename");
const QString kColorAttribute = QStringLiteral("color");
const QString kTransparencyLevelAttribute = QStringLiteral("transparency_level");
const QString kBlurAttribute = QStringLiteral("blur");
const QString kShiftXAttribute = QStringLiteral("shift_x");
const QString kShiftYAttribute = QStringLiteral("shift_y");
const QString kBitmapWidthAttribute = QStringLiteral("original_bitmap_width");
const QString kBitmapHeightAttribute = QStringLiteral("original_bitmap_height");
const QString kTileUsageAttribute = QStringLiteral("tile_usage");
const QString kLeftWidthAttribute = QStringLiteral("left_width");
const QString kRightWidthAttribute = QStringLiteral("right_width");
const QString kTopHeightAttribute = QStringLiteral("top_height");
const QString kBottomHeightAttribute = QStringLiteral("bottom_height");
const QString kWidthMMAttribute = QStringLiteral("width_mm");
const QString kWidthAttribute = QStringLiteral("width");
const QString kStyleAttribute = QStringLiteral("style");

// Order XML area attributes.
const char *const kHCenterAttribute = "client_h_center";
const char *const kVCenterAttribute = "client_v_center";
const char *const kHSizeAttribute = "client_h_size";
const char *const kVSizeAttribute = "client_v_size";

// Part record keys.
const QString kFilenameKeyServerSideDecoEffect = QStringLiteral("filename");
const QString kMaskFilenameKey = QStringLiteral("maskFilename");
const QString kSubpathKey = QStringLiteral("subpath");
const QString kTileUsageKey = QStringLiteral("tile_usage");
const QString kColorKey = QStringLiteral("color");
const QString kTransparencyKey = QStringLiteral("transparency");
const QString kBlurKey = QStringLiteral("blur");
const QString kOffsetKey = QStringLiteral("offset");
const QString kWidthKey = QStringLiteral("width");
const QString kStyleKey = QStringLiteral("style");

// Archive key.
const QString kXmlStringKey = QStringLiteral("xmlString");

const QString kBlackShadowColor = QStringLiteral("$00000000");
const QString kDataFolderPrefix = QStringLiteral("{Data}/");
const QString kDataFolder = QStringLiteral("{Data}");
const QString kLocalizationExtension = QStringLiteral(".lproj");
constexpr int kUntiledUsage = 2;
constexpr double kDefaultBlur = 3.0;
constexpr double kDefaultHairlineWidth = 1.0;
constexpr int kHairlineStyle = 1;
// Counts "$" and four pairs of hex digits; a colour without the extra pair has 7 characters.
constexpr qsizetype kColorWithAlphaLength = 9;

// Recovery suggestions (keys of the localized strings).
const QString kNoNameMessage = QStringLiteral("Effect name could not be loaded.");
const QString kNoPartMessage =
    QStringLiteral("Neighter a cutmask nor a shadow or overlay entry was found for effect %@.");
const QString kShadowNoFilenameMessage = QStringLiteral("Shadow has no filename in effect %@.");
const QString kCutMaskNoFilenameMessage = QStringLiteral("Cutmask has no filename in effect %@.");
const QString kOverlayNoFilenameMessage = QStringLiteral("Overlay has no filename in effect %@.");
const QString kCutMaskNotFoundMessage = QStringLiteral("Cutmask file %@  for effect %@ not found in bundle");
const QString kShadowColorMessage = QStringLiteral("Shadow has unknown color value in effect %@.");
const QString kShadowTransparencyMessage = QStringLiteral("Shadow has unknown transparency value in effect %@.");
const QString kShadowShiftMessage = QStringLiteral("Shadow has unknown shifting data in effect %@.");
const QString kShadowBitmapSizeMessage =
    QStringLiteral("Shadow has unknown original bitmap size data in effect %@.");
const QString kNoTileUsageMessage = QStringLiteral("tree has no tile_usage in effect %@");
const QString kNoTilingDataMessage = QStringLiteral("tree has no tiling Data in effect %@");
const QString kNoMillimetreMessage = QStringLiteral("tree has unknown mm data in effect %@.");
const QString kHairlineStyleMessage = QStringLiteral("Hairline has unknown style value in effect %@.");
const QString kHairlineColorMessage = QStringLiteral("Hairline has unknown color value in effect %@.");
const QString kUnreadableDefinitionMessage = QStringLiteral("The definition of effect %@ could not be read: %@");

// The leading number of a text as the definition files write it ("12.5",
// "-3", "1e2"); 0 when the text does not start with one. Numbers pass as they are.
double numberValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return value.toDouble();
    static const QRegularExpression number(QStringLiteral(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)"));
    const QRegularExpressionMatch match = number.match(value.toString());
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

int integerValue(const QVariant &value)
{
    // A damaged file's number beyond an int's range stops at its ends.
    const double number = numberValue(value);
    // std::clamp lets a NaN through, and converting a NaN to int is undefined. Ordinary fractions
    // are cut towards zero, so 2.9 becomes 2.
    if (std::isnan(number))
        return 0;
    return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

// The fallback stands in for a null text only. An attribute that is there but empty or not numeric
// gives 0, not the fallback.
double numberAttribute(const XMLTreePtr &tree, const QString &name, double fallback = 0.0)
{
    const QString text = tree->attributeNamed(name);
    return text.isNull() ? fallback : numberValue(text);
}

QString describeSizeServerSideDecoEffect(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

// The hairline colour: "$" and the blue, green and red pairs; a 9-character
// text carries one more leading pair, which is ignored.
QColor hairlineColor(QString text)
{
    // Dropping two characters removes "$" and one digit of the extra pair; the pair's other digit
    // then fills the place of "$", so the offsets below fit both lengths. "$00FF8000" becomes
    // "0FF8000": blue FF, green 80, red 00.
    if (text.size() == kColorWithAlphaLength)
        text = text.mid(2);
    // A pair that is missing or not hexadecimal counts as 0, so a damaged colour gets darker
    // instead of failing the load.
    const auto pair = [&text](qsizetype offset) {
        bool ok = false;
        const int value = text.mid(offset, 2).toInt(&ok, 16);
        return ok ? value / 255.0 : 0.0;
    };
    return QColor::fromRgbF(float(pair(5)), float(pair(3)), float(pair(1)), 1.0f);
}

// The first element among the children of a parsed document.
XMLTreePtr rootElement(const XMLTreePtr &document)
{
    if (!document)
        return nullptr;
    for (const XMLTreePtr &child : document->children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

// ---- Order XML

// Attribute values stay escaped as in the definition, like XMLTree reads them.
constexpr unsigned int kOrderParseOptions = pugi::parse_cdata | pugi::parse_eol | pugi::parse_comments;
// Must stay paired with the parse options: entities are not decoded on reading, so they must not
// be escaped on writing, or "&amp;" would come out as "&amp;amp;". Whatever is set on a node in
// between must therefore be valid XML text already.
constexpr unsigned int kOrderWriteOptions = pugi::format_raw | pugi::format_no_escapes;

// Writes two decimals, so 12.5 becomes "12.50"; asprintf keeps the decimal point whatever the
// user's locale. An attribute the definition already has is overwritten in its place, a new one
// goes to the end.
void setAttribute(pugi::xml_node node, const char *name, double value)
{
    const QByteArray text = QString::asprintf("%1.2f", value).toUtf8();
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(text.constData());
}

void setArea(pugi::xml_node node, const BRRect &area)
{
    setAttribute(node, kHCenterAttribute, area.centerX);
    setAttribute(node, kVCenterAttribute, area.centerY);
    setAttribute(node, kHSizeAttribute, area.width);
    setAttribute(node, kVSizeAttribute, area.height);
}

// A colour with an alpha pair loses it: "$" and the last six characters.
void dropColorAlpha(pugi::xml_node node)
{
    pugi::xml_attribute colour = node.attribute(kColorAttribute.toUtf8().constData());
    const QString value = QString::fromUtf8(colour.value());
    // "$00112233" becomes "$112233". A shorter colour is left as it is, so a second call changes
    // nothing.
    if (colour && value.size() == kColorWithAlphaLength)
        colour.set_value(QStringLiteral("$%1").arg(value.right(6)).toUtf8().constData());
}

// The one child of that name, or nothing (logged) when there is not exactly one.
pugi::xml_node onlyChild(pugi::xml_node parent, const QString &name, const char *missingMessage,
                         const QString &effectName)
{
    const QByteArray tag = name.toUtf8();
    int count = 0;
    pugi::xml_node found;
    // Counts all matches instead of stopping at the first, as a second element of the same name
    // makes it unclear which one the record was read from. None and several end alike in a null
    // node, which callers test as false.
    for (pugi::xml_node child : parent.children(tag.constData())) {
        if (count++ == 0)
            found = child;
    }
    if (count != 1) {
        LMLogError(missingMessage, effectName);
        return {};
    }
    return found;
}

QString serialised(pugi::xml_node node)
{
    struct Writer : pugi::xml_writer
    {
        // The printer may deliver the text in several blocks. Collecting bytes and decoding once
        // at the end keeps a UTF-8 character whole even if a block ends inside it.
        QByteArray bytes;
        void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), qsizetype(size)); }
    } writer;
    node.print(writer, PUGIXML_TEXT(""), kOrderWriteOptions, pugi::encoding_utf8);
    return QString::fromUtf8(writer.bytes);
}

// The application presents the error; the caller may be the order thread.
void presentError(const Error &error)
{
    LMLogError("%@: %@", error.localizedDescription(), error.localizedRecoverySuggestion());
    // The closure holds its own copy of the error, so it does not depend on the caller's object
    // when the panel is shown.
    platform::runOnMainThread([error] {
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                        LMLocalizedString(QStringLiteral("OK")));
    });
}

} // namespace

// ---- Copying and archives

BREffectPtr BRServerSideDecoEffect::copy() const
{
    // The parsed records are copied along with the text, so nothing is parsed again. Scaling
    // factor, preview mode and thumbnail are not carried over: the copy starts with the factor 0,
    // which means not set. A new data member has to be added here by hand.
    auto effect = std::make_shared<BRServerSideDecoEffect>();
    copyBaseInto(*effect);
    effect->m_shadow = m_shadow;
    effect->m_overlay = m_overlay;
    effect->m_cutMask = m_cutMask;
    effect->m_hairline = m_hairline;
    effect->m_attributes = m_attributes;
    effect->m_xmlString = m_xmlString;
    return effect;
}

void BRServerSideDecoEffect::encodeSequential(QDataStream &stream) const
{
    // The base data comes first and decodeSequential reads in the same order. The records are not
    // stored, as the text is enough to rebuild them; changing the order or adding a field makes
    // existing streams unreadable.
    BREffect::encodeSequential(stream);
    stream << m_xmlString;
}

bool BRServerSideDecoEffect::decodeSequential(QDataStream &stream)
{
    if (!BREffect::decodeSequential(stream))
        return false;
    stream >> m_xmlString;
    if (stream.status() != QDataStream::Ok)
        return false;
    // The outcome is not part of the result. True means that name and text were read from the
    // stream; a definition that cannot be loaded is logged and leaves an effect without the
    // affected parts, rather than making decodeEffect drop it.
    rebuildFromXmlString();
    return true;
}

void BRServerSideDecoEffect::decodeKeyed(const KeyedArchiveCoder &coder)
{
    // The name is read first because the rebuild names the effect in its messages until the
    // definition's own id replaces it.
    BREffect::decodeKeyed(coder);
    m_xmlString = coder.decodeObjectForKey(kXmlStringKey).toString();
    rebuildFromXmlString();
}

void BRServerSideDecoEffect::rebuildFromXmlString()
{
    // An effect archived without a definition keeps its name and simply has no parts; this is not
    // logged as an error.
    if (m_xmlString.isEmpty())
        return;
    Error error;
    const XMLTreePtr root = rootElement(XMLTree::treeWithData(m_xmlString.toUtf8()));
    if (!root)
        error = LMError::error(LMErrorEffectUnreadable, kUnreadableDefinitionMessage, name(),
                               QStringLiteral("not well-formed"));
    else
        loadEffectFromXML(root, &error);
    if (!error.isNull())
        LMLogError("Could not load effect from coder : %@", error.localizedRecoverySuggestion());
}

// ---- Loading

bool BRServerSideDecoEffect::loadEffectFromXML(const XMLTreePtr &tree, Error *error)
{
    // 1. An effect needs an id.
    const QString id = tree ? tree->attributeNamed(kIdAttribute) : QString();
    // Leaving here changes nothing: name, text and records stay as they were. After this point the
    // effect is overwritten even if a part then fails to load.
    if (id.isNull()) {
        setError(error, LMError::error(LMErrorEffectUnreadable, kNoNameMessage));
        return false;
    }
    // 2. Keep its name, group and attributes.
    setName(id);
    setGroupName(tree->attributeNamed(kGroupIdAttribute));
    m_attributes = tree->attributes();
    // This text is what archives store and what the order XML is built from, so it has to describe
    // the same tree as the records loaded below.
    m_xmlString = tree->xml();
    if (m_attributes.isEmpty())
        LMLogError("No attributes found for effect %@", name());
    // 3. Every loader runs, whatever the others answered.
    Error raised;
    // The loaders share one error, so when several parts fail the last failure is the one
    // reported. A failed part leaves its own record empty while parts that loaded remain in the
    // effect, even though the method then answers false. A loader that finds no element answers
    // false without raising an error.
    const bool shadowLoaded = loadShadow(tree, &raised);
    const bool overlayLoaded = loadOverlay(tree, &raised);
    const bool cutMaskLoaded = loadCutMask(tree, &raised);
    const bool hairlineLoaded = loadHairline(tree, &raised);
    // 4. Refuse an effect with no part.
    if (!shadowLoaded && !overlayLoaded && !cutMaskLoaded && !hairlineLoaded && raised.isNull())
        raised = loadError(kNoPartMessage);
    // Success means that no loader raised an error, not that each part exists: a definition with
    // just a hairline is complete, while a good overlay beside a broken shadow is reported as
    // failed.
    setError(error, raised);
    return raised.isNull();
}

// Passes the effect's name as the one argument, so a message used here should hold a single
// placeholder. Messages that also name a file are built directly with LMError::error.
Error BRServerSideDecoEffect::loadError(const QString &suggestion) const
{
    return LMError::error(LMErrorEffectUnreadable, suggestion, name());
}

// Fills the keys that pathForEffectData and findCutMaskFile work from. The record belongs to the
// caller, which stores it in the effect only after the remaining checks pass, so an incomplete
// record is never kept.
bool BRServerSideDecoEffect::loadBitmapPart(const XMLTreePtr &child, const QString &identifier,
                                            const QString &noFilenameMessage, QVariantMap *record,
                                            Error *error) const
{
    // 2. Record the part's identifier.
    record->insert(EffectDataIdentifier, identifier);
    // 3. A part needs a file name.
    QString path = child->attributeNamed(kFilenameAttribute);
    if (path.isEmpty()) {
        *error = loadError(noFilenameMessage);
        return false;
    }
    // 4. Split the path into folder and file.
    path.replace(u'\\', u'/');
    // Backslashes are already slashes here. "{Data}\Frames\gold.png" gives the folder
    // "{Data}/Frames" and the file "gold.png"; without a slash the index is -1 and the whole text
    // is the file.
    const qsizetype slash = path.lastIndexOf(u'/');
    QString folder = slash >= 0 ? path.left(slash) : QString();
    const QString file = path.mid(slash + 1);
    // The stored folder is relative, so the placeholder has to go: "{Data}/Frames" becomes
    // "Frames", and "{Data}" alone becomes no folder at all.
    if (folder.startsWith(kDataFolderPrefix))
        folder.remove(0, kDataFolderPrefix.size());
    else if (folder == kDataFolder)
        folder.clear();
    // A file directly in the data folder gets no subpath entry. Readers take the missing key as an
    // empty text.
    if (!folder.isEmpty())
        record->insert(kSubpathKey, folder);
    // The companion file's name carries an "a" before the suffix: "gold.png" gives "golda.png".
    // Only the last dot counts, so "gold.v2.png" gives "gold.v2a.png", and a name without a suffix
    // just gets the "a" at its end.
    const qsizetype dot = file.lastIndexOf(u'.');
    const QString base = dot > 0 ? file.left(dot) : file;
    const QString extension = dot > 0 ? file.mid(dot) : QString();
    record->insert(kFilenameKeyServerSideDecoEffect, file);
    record->insert(kMaskFilenameKey, base + u'a' + extension);
    return true;
}

bool BRServerSideDecoEffect::findCutMaskFile(const QVariantMap &record, Error *error) const
{
    const QString file = record.value(kFilenameKeyServerSideDecoEffect).toString();
    const QString subpath = record.value(kSubpathKey).toString();
    const QFileInfo info(file);
    const QString base = info.completeBaseName();
    const QString alphaBase = base + u'a';
    const QString path = LMFileFormats::localePath(subpath, base, info.suffix());
    const QString alphaPath = LMFileFormats::localePath(subpath, alphaBase, info.suffix());
    // Either file is enough: the picture itself or its companion with the added "a". Of the bitmap
    // parts only the cut mask is looked up while loading, so a missing shadow or overlay file does
    // not fail the load.
    if (!path.isEmpty() || !alphaPath.isEmpty())
        return true;
    LMLogError("Cutmask file %@ not found in bundle", base);
    LMLogError("which means path == %@ and pathmask == %@", path, alphaPath);
    LMLogError("name of path == %@", subpath);
    LMLogError("name of file == %@", base);
    LMLogError("name of alpha file == %@", alphaBase);
    *error = LMError::error(LMErrorEffectUnreadable, kCutMaskNotFoundMessage, base, name());
    return false;
}

bool BRServerSideDecoEffect::loadTilingValues(const XMLTreePtr &child, QVariantMap *record, Error *error) const
{
    // 1. Read the tiling values.
    const int tileUsage = integerValue(child->attributeNamed(kTileUsageAttribute));
    // Absent borders read as 0 here. Whether they were given at all is checked separately below,
    // because a border of 0 is a valid value.
    const double left = numberAttribute(child, kLeftWidthAttribute);
    const double right = numberAttribute(child, kRightWidthAttribute);
    const double top = numberAttribute(child, kTopHeightAttribute);
    const double bottom = numberAttribute(child, kBottomHeightAttribute);
    // 2. A part needs a tile usage.
    if (tileUsage == 0) {
        *error = loadError(kNoTileUsageMessage);
        return false;
    }
    // 3. A tiled part needs its borders.
    const bool hasBorders = !child->attributeNamed(kLeftWidthAttribute).isNull()
        || !child->attributeNamed(kRightWidthAttribute).isNull()
        || !child->attributeNamed(kTopHeightAttribute).isNull()
        || !child->attributeNamed(kBottomHeightAttribute).isNull();
    // One given border satisfies this check, and the others then count as 0. An untiled part may
    // leave out all four.
    if (tileUsage != kUntiledUsage && !hasBorders) {
        *error = loadError(kNoTilingDataMessage);
        return false;
    }
    // 4. Read the nominal bitmap size.
    const QSizeF nominal(numberAttribute(child, kBitmapWidthAttribute), numberAttribute(child, kBitmapHeightAttribute));
    // 5. A definition without a nominal width gives no millimetre height rather than a division by zero.
    if (child->attributeNamed(kWidthMMAttribute).isNull()) {
        *error = loadError(kNoMillimetreMessage);
        return false;
    }
    const double widthMM = numberAttribute(child, kWidthMMAttribute);
    // The height keeps the bitmap's proportions: 600 by 400 pixels at a width of 60 mm give 60 *
    // 400 / 600 = 40 mm.
    const double heightMM = nominal.width() != 0.0 ? widthMM * nominal.height() / nominal.width() : 0.0;
    // 6. Record the values.
    record->insert(OriginalBitmapSizeAttriuteName, nominal);
    record->insert(OriginalBitmapSizeInMillimeterAttriuteName, QSizeF(widthMM, heightMM));
    record->insert(kTileUsageKey, tileUsage);
    record->insert(TilingLeftWidthAttributeName, left);
    record->insert(TilingRightWidthAttributeName, right);
    record->insert(TilingTopHeightAttributeName, top);
    record->insert(TilingBottomHeightAttributeName, bottom);
    // The centre is what the borders leave over, in the same pixels as the nominal size: 600 wide
    // with borders of 50 and 50 leaves 500. stretchedSizeMM multiplies this part by the stretch
    // ratios, while the borders keep their size.
    record->insert(TilingCenterWidthAttributeName, nominal.width() - left - right);
    record->insert(TilingCenterHeightAttributeName, nominal.height() - top - bottom);
    return true;
}

// Empties the old record before reading, so an effect loaded again from a definition without a
// shadow loses it. False with no error raised means there is no shadow element; false with an
// error means it is unusable. The other loaders follow the same scheme.
bool BRServerSideDecoEffect::loadShadow(const XMLTreePtr &tree, Error *error)
{
    // 1. Read the shadow element.
    m_shadow.clear();
    const XMLTreePtr child = tree->childNamed(kShadowElement);
    if (!child)
        return false;
    // 2. to 4. Read the shadow's picture.
    QVariantMap record;
    if (!loadBitmapPart(child, ShadowIdentifier, kShadowNoFilenameMessage, &record, error))
        return false;
    // 6. Read its tiling.
    if (!loadTilingValues(child, &record, error))
        return false;
    // 7. Only a black shadow is allowed.
    const QString colour = child->attributeNamed(kColorAttribute);
    // A missing colour passes as black. A given one is compared as text, so the short form
    // "$000000" is refused even though it is black too.
    if (!colour.isNull() && colour != kBlackShadowColor) {
        *error = loadError(kShadowColorMessage);
        return false;
    }
    record.insert(kColorKey, QColor(Qt::black));
    if (child->attributeNamed(kTransparencyLevelAttribute).isNull()) {
        *error = loadError(kShadowTransparencyMessage);
        return false;
    }
    record.insert(kTransparencyKey, numberAttribute(child, kTransparencyLevelAttribute));
    // Blur is optional and defaults to 3.0, unlike the transparency above and the shift below,
    // which must be given.
    record.insert(kBlurKey, numberAttribute(child, kBlurAttribute, kDefaultBlur));
    if (child->attributeNamed(kShiftXAttribute).isNull() || child->attributeNamed(kShiftYAttribute).isNull()) {
        *error = loadError(kShadowShiftMessage);
        return false;
    }
    // Kept unscaled. shadowReach and shadowRect multiply the shift by the factor, so it has to be
    // in the units that the factor 1.0 stands for.
    record.insert(kOffsetKey, QSizeF(numberAttribute(child, kShiftXAttribute), numberAttribute(child, kShiftYAttribute)));
    // loadTilingValues has read a missing bitmap size as 0 without complaint, so the shadow checks
    // for the attributes itself. An overlay or cut mask without them is accepted and then sets no
    // size limits.
    if (child->attributeNamed(kBitmapWidthAttribute).isNull() || child->attributeNamed(kBitmapHeightAttribute).isNull()) {
        *error = loadError(kShadowBitmapSizeMessage);
        return false;
    }
    // 8. Keep the shadow.
    m_shadow = record;
    return true;
}

// Needs a file name and valid tiling, but does not check that the file exists. A loaded overlay
// also takes precedence over the cut mask when the size limits are computed.
bool BRServerSideDecoEffect::loadOverlay(const XMLTreePtr &tree, Error *error)
{
    // 1. Read the overlay element.
    m_overlay.clear();
    const XMLTreePtr child = tree->childNamed(kOverlayElement);
    if (!child)
        return false;
    // 2. to 4. Read the overlay's picture.
    QVariantMap record;
    if (!loadBitmapPart(child, OverlayIdentifier, kOverlayNoFilenameMessage, &record, error))
        return false;
    // 6. Read its tiling.
    if (!loadTilingValues(child, &record, error))
        return false;
    // 8. Keep the overlay.
    m_overlay = record;
    return true;
}

// The file is looked up before the tiling is read, so with both at fault the missing file is the
// error reported.
bool BRServerSideDecoEffect::loadCutMask(const XMLTreePtr &tree, Error *error)
{
    // 1. Read the cut mask element.
    m_cutMask.clear();
    const XMLTreePtr child = tree->childNamed(kCutMaskElement);
    if (!child)
        return false;
    // 2. to 4. Read the cut mask's picture.
    QVariantMap record;
    if (!loadBitmapPart(child, CutMaskIdentifier, kCutMaskNoFilenameMessage, &record, error))
        return false;
    // 5. Find its file.
    if (!findCutMaskFile(record, error))
        return false;
    // 6. Read its tiling.
    if (!loadTilingValues(child, &record, error))
        return false;
    // 8. Keep the cut mask.
    m_cutMask = record;
    return true;
}

bool BRServerSideDecoEffect::loadHairline(const XMLTreePtr &tree, Error *error)
{
    // 1. Read the hairline element.
    m_hairline.clear();
    const XMLTreePtr child = tree->childNamed(kHairlineElement);
    if (!child)
        return false;
    // 2. Start its record, with a standard width.
    QVariantMap record;
    record.insert(EffectDataIdentifier, HairlineIdentifier);
    if (child->attributeNamed(kWidthAttribute).isNull())
        LMLogWarn("Using standard width : 1.0 for hair line in effect %@", name());
    // The fallback covers a missing width only; a width that is there but not numeric is recorded
    // as 0.
    record.insert(kWidthKey, numberAttribute(child, kWidthAttribute, kDefaultHairlineWidth));
    // 3. Only the known style is allowed.
    const QString style = child->attributeNamed(kStyleAttribute);
    // Compared as a number, so "1" and "1.0" both pass while "1.5" is refused. The record below
    // then holds the constant, not the text.
    if (style.isNull() || numberValue(style) != kHairlineStyle) {
        *error = loadError(kHairlineStyleMessage);
        return false;
    }
    record.insert(kStyleKey, kHairlineStyle);
    // 4. A hairline needs a colour.
    const QString colour = child->attributeNamed(kColorAttribute);
    if (colour.isNull()) {
        *error = loadError(kHairlineColorMessage);
        return false;
    }
    // The record holds an opaque colour, as hairlineColor ignores the extra pair. The definition's
    // text keeps that pair until the order XML is written.
    record.insert(kColorKey, hairlineColor(colour));
    // 5. Keep the hairline.
    m_hairline = record;
    return true;
}

// ---- Bitmap files

QString BRServerSideDecoEffect::pathForEffectData(const QVariantMap &data, const QString &resource) const
{
    const QString subpath = data.value(kSubpathKey).toString();
    // The inventory path names a file; its folder is where the bitmaps are looked for. That folder
    // comes before the application's resources, so a bitmap there wins over a resource of the same
    // name.
    const QString inventoryFolder = QFileInfo(LMFileFormats::decoInventoryPath()).path();
    const auto existing = [](const QString &path) { return QFileInfo::exists(path) ? path : QString(); };
    // 1. Look in the inventory folder.
    if (QString path = existing(inventoryFolder + u'/' + resource); !path.isEmpty())
        return path;
    // 2. Look in its subfolder.
    if (!subpath.isEmpty()) {
        // The folder itself was tried first, so a file lying there hides one of the same name in
        // the subfolder.
        if (QString path = existing(inventoryFolder + u'/' + subpath + u'/' + resource); !path.isEmpty())
            return path;
    }
    // 3. Look among the resources.
    const Bundle &bundle = Bundle::main();
    if (QString path = bundle.pathForResource(resource); !path.isEmpty())
        return path;
    // 4. Look among the resources by name and suffix.
    const QFileInfo info(resource);
    if (QString path = bundle.pathForResource(info.completeBaseName(), info.suffix(), subpath); !path.isEmpty())
        return path;
    // 5. Look in each localization's folder.
    const QString folder = subpath.isEmpty() ? bundle.resourcePath() : bundle.resourcePath() + u'/' + subpath;
    // Localizations are tried in the bundle's order and the first hit wins, whatever language it
    // belongs to. For the subpath "Frames" and "de", this looks for "de.lproj/Frames/gold.png" and
    // then "Frames/de.lproj/gold.png"; without a subpath both places are the same.
    for (const QString &localization : bundle.localizations()) {
        const QString lproj = localization + kLocalizationExtension;
        const QString localized = subpath.isEmpty()
            ? bundle.resourcePath() + u'/' + lproj + u'/' + resource
            : bundle.resourcePath() + u'/' + lproj + u'/' + subpath + u'/' + resource;
        if (QString path = existing(localized); !path.isEmpty())
            return path;
        if (QString path = existing(folder + u'/' + lproj + u'/' + resource); !path.isEmpty())
            return path;
    }
    // 6. Nothing found.
    return {};
}

// ---- Names and products

QString BRServerSideDecoEffect::displayName() const
{
    const QString shown = m_attributes.value(kDisplayNameAttribute).toString();
    // A missing and an empty display name are treated alike, so the effect is not shown with a
    // blank label.
    return shown.isEmpty() ? name() : shown;
}

bool BRServerSideDecoEffect::useEffectForFilter(const QString &productId) const
{
    const QString products = m_attributes.value(kExclusiveProductIdsAttribute).toString();
    // An effect without a product list fits each product, and without a product id nothing is
    // filtered out.
    if (productId.isEmpty() || products.isEmpty())
        return true;
    // Entries are compared as written: a blank after a comma is part of the entry.
    const QStringList entries = products.split(u',');
    return std::any_of(entries.cbegin(), entries.cend(), [&productId](const QString &entry) {
        // The whole entry has to match, ignoring case: with the list "A1,B2" the id "b2" passes
        // and "B" does not.
        return entry.compare(productId, Qt::CaseInsensitive) == 0;
    });
}

// ---- Geometry

double BRServerSideDecoEffect::attributeNumber(const QString &key) const
{
    // A missing attribute gives 0. The ratio limits read that as no limit, the client distances as
    // no distance.
    return numberValue(m_attributes.value(key));
}

// Holds the frame's own ratio between the definition's limits, where 0 means that side is open.
// With limits 0.5 and 1.5, a 300 by 100 frame has ratio 3 and gets 1.5, and a 40 by 100 frame has
// 0.4 and gets 0.5. A frame of height 0 has ratio 0 and so gets the minimum, if one is set.
double BRServerSideDecoEffect::effectImageRatioForImageSize(QSizeF size) const
{
    const double ratio = BREffect::effectImageRatioForImageSize(size);
    const double maximum = attributeNumber(kMaxAspectRatioAttribute);
    const double minimum = attributeNumber(kMinAspectRatioAttribute);
    if (maximum != 0.0 && ratio > maximum)
        return maximum;
    if (minimum != 0.0 && minimum > ratio)
        return minimum;
    return ratio;
}

double BRServerSideDecoEffect::convertToMM(double value, const QVariantMap &data) const
{
    const double nominalWidth = data.value(OriginalBitmapSizeAttriuteName).toSizeF().width();
    const double widthMM = data.value(OriginalBitmapSizeInMillimeterAttriuteName).toSizeF().width();
    // A part without a nominal size cannot be measured: no limit rather than infinity.
    if (nominalWidth == 0.0 || widthMM == 0.0)
        return 0.0;
    // Divides by the bitmap's pixels per millimetre: 600 pixels for 60 mm make 10, so 250 pixels
    // are 25 mm.
    return value / (nominalWidth / widthMM);
}

QSizeF BRServerSideDecoEffect::stretchedSizeMM(const QString &horizontalKey, const QString &verticalKey) const
{
    // 1. Without overlay or cut mask there is no limit.
    const QVariantMap &part = !m_overlay.isEmpty() ? m_overlay : m_cutMask;
    // A zero size is how effectSizeForImageSize recognises an absent limit. A shadow or hairline
    // alone therefore never restricts the frame.
    if (part.isEmpty())
        return {0.0, 0.0};
    // 2. Add up borders and tiles.
    const auto border = [&part](const QString &key) { return part.value(key).toDouble(); };
    // Only the centre stretches. Borders of 50 and 50 with a centre of 500 and a ratio of 3 make
    // 1600 pixels, or 160 mm at 10 pixels per millimetre. A missing ratio counts as 0, which
    // leaves the borders alone: 100 pixels, or 10 mm.
    const double width = border(TilingLeftWidthAttributeName) + border(TilingRightWidthAttributeName)
        + border(TilingCenterWidthAttributeName) * attributeNumber(horizontalKey);
    const double height = border(TilingTopHeightAttributeName) + border(TilingBottomHeightAttributeName)
        + border(TilingCenterHeightAttributeName) * attributeNumber(verticalKey);
    // Both directions use the scale taken from the width, which fits because the recorded
    // millimetre height was derived from the same scale.
    return {convertToMM(width, part), convertToMM(height, part)};
}

// Computed anew on each call from the loaded records. The scaling factor plays no part, so the
// result is in millimetres whatever render is under way.
QSizeF BRServerSideDecoEffect::maxSizeMM() const
{
    const QSizeF size = stretchedSizeMM(kHorzStretchMaxAttribute, kVertStretchMaxAttribute);
    // 3. Hand back the size.
    LMLogDebug("maxSizeMM %@", describeSizeServerSideDecoEffect(size));
    return size;
}

QSizeF BRServerSideDecoEffect::minSizeMM() const
{
    const QSizeF size = stretchedSizeMM(kHorzStretchMinAttribute, kVertStretchMinAttribute);
    // 3. Hand back the size.
    LMLogDebug("minSizeMM %@", describeSizeServerSideDecoEffect(size));
    return size;
}

// Room to leave free at the frame's edge so that the shifted shadow still fits. The larger of the
// two shifts is used for both directions: a shift of 2 and 3 at a factor of 10 gives 30.
double BRServerSideDecoEffect::shadowReach(double factor) const
{
    if (m_shadow.isEmpty())
        return 0.0;
    const QSizeF shift = m_shadow.value(kOffsetKey).toSizeF();
    return factor * std::max(shift.width(), shift.height());
}

BRRect BRServerSideDecoEffect::overlayRect(QSizeF size, double factor) const
{
    const double reach = shadowReach(factor);
    // The margin is taken off on all four sides and the centre stays put, so the overlay does not
    // move with the shadow's direction. A 200 by 100 frame with a reach of 10 gives 180 by 80
    // around (100, 50).
    return {size.width() / 2.0, size.height() / 2.0, size.width() - 2.0 * reach, size.height() - 2.0 * reach};
}

BRRect BRServerSideDecoEffect::shadowRect(QSizeF size, double factor) const
{
    BRRect area = overlayRect(size, factor);
    if (m_shadow.isEmpty())
        return area;
    const QSizeF shift = m_shadow.value(kOffsetKey).toSizeF();
    // The shadow has the overlay's size and is only moved. With a shift of 1 and 1 at a factor of
    // 10, the overlay around (100, 50) has its shadow around (110, 60), which ends exactly at the
    // edges of the 200 by 100 frame.
    area.centerX += factor * shift.width();
    area.centerY += factor * shift.height();
    return area;
}

// Each distance adds a fixed part, scaled by the factor, and a share of the given size, which is
// already in target units and so is not scaled again. At a factor of 10, an absolute 2 and a
// relative 0.05 of a width of 180 give 20 + 9 = 29.
void BRServerSideDecoEffect::clientDistances(double *left, double *right, double *top, double *bottom,
                                             QSizeF size, double factor) const
{
    *left = factor * attributeNumber(kClientDistAbsLeft) + attributeNumber(kClientDistRelLeft) * size.width();
    *right = factor * attributeNumber(kClientDistAbsRight) + attributeNumber(kClientDistRelRight) * size.width();
    *top = factor * attributeNumber(kClientDistAbsTop) + attributeNumber(kClientDistRelTop) * size.height();
    *bottom = factor * attributeNumber(kClientDistAbsBottom) + attributeNumber(kClientDistRelBottom) * size.height();
}

BRRect BRServerSideDecoEffect::cutMaskRect(QSizeF size, double factor) const
{
    const double reach = shadowReach(factor);
    const BRRect overlay = overlayRect(size, factor);
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0;
    // The relative distances refer to the overlay, not to the whole frame, so the shadow's margin
    // has to be taken off first.
    clientDistances(&left, &right, &top, &bottom, overlay.size(), factor);
    const double width = overlay.width - left - right;
    const double height = overlay.height - top - bottom;
    // The reach leads from the frame's edge to the overlay, the client distance from there to the
    // opening. With a frame width of 200, a reach of 10 and distances of 29 on both sides, the
    // width is 180 - 58 = 122 and the centre 10 + 29 + 61 = 100.
    return {reach + left + width / 2.0, reach + top + height / 2.0, width, height};
}

// Uses the effect's current factor, so that has to be set for the render first. At the unset value
// 0 the shadow's margin vanishes and the overlay fills the frame.
BRRect BRServerSideDecoEffect::overlayRectForImageSize(QSizeF size) const
{
    return overlayRect(size, scalingFactor());
}

BRRect BRServerSideDecoEffect::shadowRectForImageSize(QSizeF size) const
{
    return shadowRect(size, scalingFactor());
}

BRRect BRServerSideDecoEffect::cutMaskRectForImageSize(QSizeF size) const
{
    return cutMaskRect(size, scalingFactor());
}

// The photo fills the opening. This also holds for an effect without a cut mask part, because the
// opening is computed from the effect's own distance attributes and not from the cut mask's
// record.
BRRect BRServerSideDecoEffect::photoRectForImageSize(QSizeF size) const
{
    return cutMaskRectForImageSize(size);
}

void BRServerSideDecoEffect::getClientDistances(double *left, double *right, double *top, double *bottom,
                                                QSizeF size) const
{
    double l = 0.0, r = 0.0, t = 0.0, b = 0.0;
    // Takes the size as given, without removing the shadow's margin as cutMaskRect does. To get
    // that method's distances, pass the overlay's size. The locals let a caller pass null for a
    // side it does not need.
    clientDistances(&l, &r, &t, &b, size, scalingFactor());
    if (left)
        *left = l;
    if (right)
        *right = r;
    if (top)
        *top = t;
    if (bottom)
        *bottom = b;
}

QRectF BRServerSideDecoEffect::visibleImageRectForImageSize(QSizeF size) const
{
    // The areas here are held by their centre, while callers of this method expect an origin
    // rectangle: a centre of 100 with a width of 122 starts at 39.
    return cutMaskRectForImageSize(size).originRect();
}

// ---- Order XML

QString BRServerSideDecoEffect::xmlStringForPictureElement(const BRDPictureElement &frame) const
{
    // 1. Nothing to write without the effect's text.
    if (m_xmlString.isEmpty())
        return {};
    // 2. Parse the effect's text.
    pugi::xml_document document;
    const QByteArray text = m_xmlString.toUtf8();
    const pugi::xml_parse_result parsed =
        document.load_buffer(text.constData(), size_t(text.size()), kOrderParseOptions, pugi::encoding_utf8);
    // Checked besides the parse result, since a text can parse without holding an element; the
    // reason in the message tells the two cases apart.
    const pugi::xml_node element = document.document_element();
    if (!parsed || !element) {
        const QString reason = parsed ? QStringLiteral("no element") : QString::fromUtf8(parsed.description());
        presentError(LMError::error(LMErrorEffectUnreadable, kUnreadableDefinitionMessage, name(), reason));
        return {};
    }
    // 3. Millimetres: the areas are computed at the factor 1.0.
    const QSizeF size = frame.size();
    // The factor is passed in rather than set on the effect, because renderings on other threads
    // may be using the same effect with their own factor.
    const BRRect overlay = overlayRect(size, 1.0);
    const BRRect shadow = shadowRect(size, 1.0);
    const BRRect cutMask = cutMaskRect(size, 1.0);
    // 4. Set the shadow's area.
    if (!m_shadow.isEmpty()) {
        // Only parts whose record was loaded are changed. An element whose loading failed is
        // written out just as the definition has it.
        if (pugi::xml_node child = onlyChild(element, kShadowElement,
                                             "Shadow setted but no shadow element in XML Code?! (Effect %@)", name())) {
            setArea(child, shadow);
            // Turns the one colour text loadShadow accepts, "$00000000", into "$000000". The
            // change is made in the local document; the stored text keeps the long form, which it
            // needs to be loaded again from an archive.
            dropColorAlpha(child);
        }
    }
    // 5. Set the cut mask's area.
    if (!m_cutMask.isEmpty()) {
        if (pugi::xml_node child = onlyChild(element, kCutMaskElement,
                                             "Cutmask setted but no Cutmask element in XML Code?! (Effect %@)", name()))
            setArea(child, cutMask);
    }
    if (!m_overlay.isEmpty()) {
        if (pugi::xml_node child = onlyChild(element, kOverlayElement,
                                             "overlay setted but no overlay element in XML Code?! (Effect %@)", name()))
            setArea(child, overlay);
    }
    if (!m_hairline.isEmpty()) {
        // A hairline record holds no area, so just its colour is brought into the short form.
        if (pugi::xml_node child = onlyChild(element, kHairlineElement,
                                             "hairline setted but no hairline element in XML Code?! (Effect %@)", name()))
            dropColorAlpha(child);
    }
    // 7. Hand back the text.
    return serialised(element);
}
