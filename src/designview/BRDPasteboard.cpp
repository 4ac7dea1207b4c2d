// The design view's pasteboard formats: careful readers of what any program
// may have put on the clipboard or into a drag.
#include "designview/BRDPasteboard.h"

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDTextElement.h"
#include "platform/PropertyList.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace designpasteboard {

namespace {
// The numbers of a brace form such as "{1, 2}" or "{{1, 2}, {3, 4}}"; nothing
// when anything else stands between them or the count differs.
std::optional<QList<double>> bracedNumbersPasteboard(const QVariant &value, int count)
{
    // A number or a list is refused here, before QVariant could turn it into text.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Takes a sign, a bare leading or trailing point and an exponent, such as "-1.5e3", ".5" or
    // "5.".
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    const QString text = value.toString();
    QString rest = text;
    // With each number replaced by 0, only braces, commas, blanks and zeros may remain: "{1, 2}"
    // becomes "{0, 0}" and passes, while "{1, x}" keeps its x and is refused. The nesting of the
    // braces is not compared.
    rest.replace(number, QStringLiteral("0"));
    static const QRegularExpression shape(QStringLiteral(R"(^[\s{},0]*$)"));
    if (!shape.match(rest).hasMatch())
        return std::nullopt;
    QList<double> numbers;
    auto it = number.globalMatch(text);
    while (it.hasNext()) {
        const double v = it.next().captured().toDouble();
        // "1e999" fits the pattern but converts to infinity, which must not reach a size or a
        // position.
        if (!std::isfinite(v))
            return std::nullopt;
        numbers << v;
    }
    if (numbers.size() != count)
        return std::nullopt;
    return numbers;
}

// Keys shared by textDictionary and applyTextDictionary; a key changed on one side alone makes
// that property silently stay behind on pasting.
const QString kTextKey = QStringLiteral("text");
const QString kFontKey = QStringLiteral("font");
const QString kSizeKey = QStringLiteral("size");
const QString kBoldKey = QStringLiteral("bold");
const QString kItalicKey = QStringLiteral("italic");
const QString kUnderlineKey = QStringLiteral("underline");
const QString kColorKey = QStringLiteral("color");
const QString kAlignmentKey = QStringLiteral("alignment");
// Font sizes a label can be given from outside, in points.
constexpr double kLargestFontSize = 1000.0;
} // namespace

std::optional<QSizeF> sizeFromString(const QVariant &text)
{
    const std::optional<QList<double>> numbers = bracedNumbersPasteboard(text, 2);
    // Zero is refused as well as negative values: "{0, 5}" gives nothing.
    if (!numbers || !(numbers->at(0) > 0.0) || !(numbers->at(1) > 0.0))
        return std::nullopt;
    return QSizeF(numbers->at(0), numbers->at(1));
}

QString stringFromSize(QSizeF size)
{
    // arg writes six significant digits, so 1234567 becomes "1.23457e+06"; bracedNumbersPasteboard
    // reads that exponent form back.
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

std::optional<QRectF> rectFromString(const QVariant &text)
{
    const std::optional<QList<double>> numbers = bracedNumbersPasteboard(text, 4);
    // Unlike sizeFromString, a zero width or height is accepted, and the origin may be negative.
    if (!numbers || numbers->at(2) < 0.0 || numbers->at(3) < 0.0)
        return std::nullopt;
    return QRectF(numbers->at(0), numbers->at(1), numbers->at(2), numbers->at(3));
}

QString stringFromRect(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

QVariant propertyListForType(const QMimeData *pasteboard, const QString &type)
{
    // A missing format, empty data and unparsable bytes all end as an invalid QVariant, which the
    // type checks of stringList and applyTextDictionary turn away.
    if (!pasteboard || !pasteboard->hasFormat(type))
        return {};
    const QByteArray bytes = pasteboard->data(type);
    if (bytes.isEmpty())
        return {};
    return PropertyList::fromData(bytes).value_or(QVariant());
}

void setPropertyList(QMimeData &pasteboard, const QString &type, const QVariant &value)
{
    pasteboard.setData(type, PropertyList::toXml(value));
}

namespace {
// Visits the entries of a file list (its lines, less blank ones and the
// format's "#" comments) until visit answers false.
template <typename Visit>
void forEachListEntry(const QByteArray &list, Visit visit)
{
    // The visitor receives views into list, not copies; a caller that keeps them must keep the
    // bytes alive too.
    const QByteArrayView all(list);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf('\n', start);
        // The last line may lack its line break.
        if (end < 0)
            end = all.size();
        // Trimming also removes the carriage return of lists with "\r\n" line ends.
        const QByteArrayView line = all.sliced(start, end - start).trimmed();
        start = end + 1;
        if (!line.isEmpty() && !line.startsWith('#') && !visit(line))
            return;
    }
}

// The local file an entry names; empty for any other address.
QString localFileOfEntry(QByteArrayView entry)
{
    const QUrl url = QUrl::fromEncoded(entry.toByteArray());
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The local files of a file list; nothing above the bound, which is counted
// on the raw entries before any of them is parsed.
std::optional<QStringList> localFilesOfList(const QMimeData *pasteboard, bool *tooMany)
{
    // No list at all gives nullopt, whereas a list without local files gives an empty one.
    if (!pasteboard || !pasteboard->hasFormat(FileNamesType))
        return std::nullopt;
    // Must outlive entries, whose views point into these bytes.
    const QByteArray list = pasteboard->data(FileNamesType);
    QList<QByteArrayView> entries;
    // The entry that arrives when the bound is already reached sets the flag and stops the walk,
    // so exactly MostPicturesAtOnce entries are still accepted. An empty list never writes the
    // flag; the caller has to start it at false.
    forEachListEntry(list, [&](QByteArrayView entry) {
        *tooMany = entries.size() == MostPicturesAtOnce;
        entries << entry;
        return !*tooMany;
    });
    if (*tooMany)
        return std::nullopt;
    QStringList paths;
    // Web addresses and the like drop out here, though they counted towards the bound above.
    for (const QByteArrayView entry : std::as_const(entries)) {
        if (const QString path = localFileOfEntry(entry); !path.isEmpty())
            paths << path;
    }
    return paths;
}
} // namespace

bool hasLocalFiles(const QMimeData *pasteboard)
{
    if (!pasteboard || !pasteboard->hasFormat(FileNamesType))
        return false;
    bool found = false;
    // Stops at the first local file and applies no bound, so a list that picturePaths refuses as
    // too long can still answer true here.
    forEachListEntry(pasteboard->data(FileNamesType), [&found](QByteArrayView entry) {
        found = !localFileOfEntry(entry).isEmpty();
        return !found;
    });
    return found;
}

// Nullopt stands for an absent or malformed list, another type, or too many entries; only tooMany
// tells the last case apart. The paths are not checked for existence here:
// BRDDragContents::loadablePictures looks at the files.
std::optional<QStringList> picturePaths(const QMimeData *pasteboard, const QString &type, bool *tooMany)
{
    bool over = false;
    std::optional<QStringList> paths;
    if (type == FileNamesType) {
        paths = localFilesOfList(pasteboard, &over);
    } else if (type == PictureType) {
        paths = stringList(propertyListForType(pasteboard, PictureType));
        // This list is already parsed when counted, unlike a file list, whose raw entries are
        // counted first.
        over = paths && paths->size() > MostPicturesAtOnce;
        if (over)
            paths.reset();
    }
    if (tooMany)
        *tooMany = over;
    return paths;
}

QStringList localFilePaths(const QMimeData *pasteboard)
{
    // A list above the bound looks the same as no files here; use picturePaths to tell them apart.
    return picturePaths(pasteboard, FileNamesType).value_or(QStringList());
}

// Describes labels and picture frames; other types give an empty map. ElementClassNameKey holds a
// name that makeElementOfClass accepts, and RtfDataKey holds the map that applyTextDictionary
// reads.
QVariantMap elementDataForElement(BRDElement &element)
{
    QVariantMap data;
    if (element.type() == BRDElement::LabelType) {
        auto *label = dynamic_cast<BRDTextElement *>(&element);
        if (!label)
            return {};
        data.insert(ElementClassNameKey, TextElementClass);
        data.insert(ElementSizeKey, stringFromSize(element.size()));
        data.insert(RtfDataKey, textDictionary(*label));
        data.insert(FriendlyNameKey, label->fontName());
        return data;
    }
    if (element.type() != BRDElement::PictureType)
        return {};
    data.insert(ElementClassNameKey, PictureElementClass);
    data.insert(ElementSizeKey, stringFromSize(element.size()));
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element.photoElement());
    // A frame without a picture is still described by its class and size, so readers must expect
    // the path, effects and zoom to be absent.
    if (!photo || photo->imagePath().isEmpty())
        return data;
    data.insert(ImagePathKey, photo->imagePath());
    QStringList names;
    if (auto *frame = dynamic_cast<BRDPictureElement *>(&element)) {
        for (const BREffectPtr &effect : frame->effects()) {
            if (effect)
                names << effect->name();
        }
    }
    data.insert(EffectNamesKey, names);
    data.insert(ZoomKey, double(element.photoZoom()));
    return data;
}

BRDElementPtr makeElementOfClass(const QString &className)
{
    // The name may come from another program, so it is matched against the two known classes and
    // anything else gives null.
    if (className == PictureElementClass)
        return BRDPictureElement::create();
    if (className == TextElementClass)
        return BRDTextElement::create();
    return nullptr;
}

QVariantMap textDictionary(const BRDTextElement &label)
{
    return {{kTextKey, label.contents()},
            {kFontKey, label.fontName()},
            {kSizeKey, label.fontSize()},
            {kBoldKey, label.bold()},
            {kItalicKey, label.italic()},
            {kUnderlineKey, label.underline()},
            {kColorKey, BRDTextElement::hexStringFromColor(label.color())},
            {kAlignmentKey, label.alignment()}};
}

// Applies each entry on its own: a missing or unfit one leaves the label's present value. True
// therefore means that value was a map, not that anything changed.
bool applyTextDictionary(BRDTextElement &label, const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap d = value.toMap();
    const QVariant font = d.value(kFontKey);
    if (font.typeId() == QMetaType::QString && !font.toString().isEmpty())
        label.setFontName(font.toString());
    // Fractions are rounded, so 12.5 becomes 13. A size given as text, such as "12", is ignored
    // because finiteNumber takes numeric types only.
    if (const std::optional<double> size = finiteNumber(d.value(kSizeKey)); size && *size > 0.0
        && *size <= kLargestFontSize)
        label.setFontSize(int(std::lround(*size)));
    // Only a real boolean counts; 1 or "true" leaves the style as it is.
    const auto flag = [&d](const QString &key, void (BRDTextElement::*set)(bool), BRDTextElement &target) {
        const QVariant v = d.value(key);
        if (v.typeId() == QMetaType::Bool)
            (target.*set)(v.toBool());
    };
    flag(kBoldKey, &BRDTextElement::setBold, label);
    flag(kItalicKey, &BRDTextElement::setItalic, label);
    flag(kUnderlineKey, &BRDTextElement::setUnderline, label);
    const QVariant color = d.value(kColorKey);
    if (color.typeId() == QMetaType::QString) {
        if (const std::optional<QColor> c = BRDTextElement::colorFromHexString(color.toString()))
            label.setColor(c);
    }
    // The range is checked before the conversion, because casting a double that int cannot hold is
    // undefined. A fraction is cut off, not rounded.
    if (const std::optional<double> alignment = finiteNumber(d.value(kAlignmentKey));
        alignment && *alignment >= double(int(BRDTextElement::LeftAlignment))
        && *alignment <= double(int(BRDTextElement::CenterAlignment)))
        label.setAlignment(int(*alignment));
    // Unlike the font name, an empty text is applied and clears the label.
    const QVariant text = d.value(kTextKey);
    if (text.typeId() == QMetaType::QString)
        label.setContents(text.toString());
    return true;
}

std::optional<QStringList> stringList(const QVariant &value)
{
    // Both types are accepted because a parsed list holds variants while one built in code may be
    // a QStringList; toList reads either.
    if (value.typeId() != QMetaType::QVariantList && value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    QStringList names;
    for (const QVariant &item : value.toList()) {
        // One entry of another type refuses the whole list instead of being skipped.
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        names << item.toString();
    }
    return names;
}

std::optional<double> finiteNumber(const QVariant &value)
{
    // Goes by the stored type because QVariant would also convert booleans and numeric text, which
    // callers want refused.
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        const double v = value.toDouble();
        if (std::isfinite(v))
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace designpasteboard

namespace designpasteboard {
BRDElementPtr enclosingOfType(const BRDElementPtr &element, int type)
{
    // The walk begins with the element itself, so one that already has the type is returned; a
    // null element gives null.
    for (BRDElement *node = element.get(); node; node = node->parent()) {
        // Gives shared ownership from the raw parent pointer, which requires that the node is
        // already held by a shared pointer.
        if (node->type() == type)
            return node->shared_from_this();
    }
    return nullptr;
}
} // namespace designpasteboard
