/*
 * Keeps a label's text and font, lays the text out in a box, paints it, and moves it to and from
 * design XML and archives. A changed value leads to rebuildStyledText, which renews the styled
 * text, the line height and baseline attributes and the mark for characters the font lacks.
 * Copying and reading fill the fields first and rebuild once at the end. Painting and the export
 * of lines share layoutLines, so both break text by the same rules. Resolving a font may switch
 * the label's bold or italic off, so even a request for its attributes can change it.
 */
#include "designer/BRDTextElement.h"

#include <QDataStream>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "designer/BRDAttributeValue.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "designer/KeyedArchiveCoder.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"

namespace {

const QString kMaxLengthKey = QStringLiteral("max_length");
const QString kLineHeightKey = QStringLiteral("lineheight");
const QString kBaselineKey = QStringLiteral("baseline");
const QString kFontName = QStringLiteral("font");
const QString kTextName = QStringLiteral("text");
const QString kValueKey = QStringLiteral("value");
constexpr double kLineHeightFactor = 1.125;
// More text than any page shows: the text sheet lets no one type a label's
// text past its limit, and a label read from a file without one stops here,
// for every character read costs its layout's memory.
constexpr qsizetype kLongestText = 65536;

double round2TextElement(double value)
{
    return std::round(value * 100.0) / 100.0;
}

bool isBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r');
}

// Pieces between line feeds or carriage returns; the rest after the last
// break only when it is not empty.
QStringList paragraphsOf(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each break character ends a piece, so a carriage return followed by a line feed gives an
        // empty piece between them. "A\n" gives just "A", while "A\n\nB" gives "A", an empty piece
        // and "B".
        if (isBreak(text.at(i))) {
            pieces.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

QString emptyElementList(const QString &list, const QString &item, const QStringList &values)
{
    QString text = QStringLiteral("<%1>\n").arg(list);
    // The value sits inside an attribute and has to be escaped. Passing both strings to one arg
    // call fills the places in a single pass, so a label text that contains "%1" is written as it
    // stands.
    for (const QString &value : values)
        text += QStringLiteral("<%1 value=\"%2\"/>\n").arg(item, BRDXMLWriter::escapeXML(value));
    return text + QStringLiteral("</%1>\n").arg(list);
}

// The resolved font and whether the family has the faces asked for.
struct CachedFont
{
    QFont font;
    // Both flags start as true and are only worked out for a face that was asked for, so a plain
    // label never sees a missing face reported.
    bool boldAvailable = true;
    bool italicAvailable = true;
};

// A slanted face counts as italic whatever it is called: some families
// (DejaVu Sans) have "Oblique" faces only, which Qt does not call italic.
bool isSlantedFace(const QString &family, const QString &style)
{
    return QFontDatabase::italic(family, style) || style.contains(QLatin1String("Oblique"), Qt::CaseInsensitive);
}

bool familyHasFace(const QString &family, bool bold)
{
    for (const QString &style : QFontDatabase::styles(family)) {
        // Faces heavier than bold count as bold too, but a semi-bold one does not.
        if (bold ? QFontDatabase::weight(family, style) >= QFont::Bold : isSlantedFace(family, style))
            return true;
    }
    return false;
}

CachedFont resolveFont(const QString &name, int size, bool bold, bool italic)
{
    CachedFont result;
    QFont font(name);
    font.setPixelSize(size); // one pixel is one point: the layout runs in points
    // Qt quietly substitutes a font it cannot find. QFontInfo names the family really in use, so a
    // name that differs from the one asked for shows that the font is missing.
    const bool exists = !name.isEmpty() && QFontInfo(font).family().compare(name, Qt::CaseInsensitive) == 0;
    if (!exists) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        // The system font comes with a size of its own, so the label's size has to be set again.
        font.setPixelSize(size);
    }
    // The family is read again after a possible substitution, because the faces must be looked up
    // in the font that will be drawn.
    const QString family = QFontInfo(font).family();
    if (bold) {
        result.boldAvailable = familyHasFace(family, true);
        font.setBold(result.boldAvailable);
    }
    if (italic) {
        result.italicAvailable = familyHasFace(family, false);
        font.setItalic(result.italicAvailable);
    }
    result.font = font;
    return result;
}

// Books are read on a loading thread while the main thread draws labels.
CachedFont cachedFont(const QString &key, const QString &name, int size, bool bold, bool italic)
{
    static std::mutex mutex;
    static QHash<QString, CachedFont> cache;
    // The lock also covers the lookup and the resolving of a new font, so two threads cannot
    // change the hash at once or resolve the same key twice.
    std::lock_guard lock(mutex);
    // A hit ignores the other arguments, so the key has to tell apart whatever would lead to a
    // different font.
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, resolveFont(name, size, bold, italic));
    // The entry is copied out while the lock is still held. A reference would not do, since a
    // later insert can move the entries of a QHash.
    return *it;
}

} // namespace

BRDTextElement::BRDTextElement()
{
    BRDElement::setType(LabelType);
    rebuildStyledText();
}

std::shared_ptr<BRDTextElement> BRDTextElement::create()
{
    return std::shared_ptr<BRDTextElement>(new BRDTextElement());
}

BRDElementPtr BRDTextElement::copy() const
{
    auto result = create();
    copyBaseInto(*result);
    result->m_contents = m_contents;
    result->m_fontName = m_fontName;
    result->m_fontSize = m_fontSize;
    result->m_alignment = m_alignment;
    result->m_color = m_color;
    result->m_italic = m_italic;
    result->m_bold = m_bold;
    result->m_underline = m_underline;
    result->m_strokeOut = m_strokeOut;
    result->m_maxLength = m_maxLength;
    // The styled text is built anew from the copied fields, so this must come last. With text and
    // a usable font it also marks the copy as edited.
    result->rebuildStyledText();
    return result;
}

void BRDTextElement::setType(int type)
{
    Q_UNUSED(type);
    // The type passed in is ignored, so a label stays a label and lookups by LabelType keep
    // finding it.
    BRDElement::setType(LabelType);
}

void BRDTextElement::readAttributes()
{
    BRDElement::readAttributes();
    // Zero is taken as no limit given, and the present limit then stays.
    const int maxLength = attributevalue::intValue(attributeForKey(kMaxLengthKey));
    if (maxLength != 0)
        m_maxLength = maxLength;
}

// ---- Reading

void BRDTextElement::setXmlTree(const XMLTreePtr &tree)
{
    BRDElement::setXmlTree(tree);
    if (!tree)
        return;
    // 1. Start from the node's own text.
    QString contents = tree->description().left(kLongestText);
    // 2. Join the lines of the text node.
    const XMLTreePtr text = tree->childNamed(kTextName);
    // A text node with children replaces the node's own text. Without one, the text taken above
    // stands.
    if (text && text->count() > 0) {
        contents.clear();
        bool first = true;
        for (const XMLTreePtr &paragraph : text->children()) {
            // Other nodes between the paragraphs, such as white space, must not add lines.
            if (paragraph->type() != XMLTree::Element)
                continue;
            // The flag is used instead of a test for empty contents, so that an empty first
            // paragraph keeps its break: the values "" and "A" give "\nA".
            if (!first)
                contents += QLatin1Char('\n');
            first = false;
            // A character written as a reference takes at most ten.
            contents += BRDXMLReader::unescapeXML(paragraph->attributeNamed(kValueKey).left(kLongestText * 10));
            // Reading stops as soon as the limit is reached. One paragraph can still overshoot it,
            // and the truncation after the loop cuts that off.
            if (contents.size() >= kLongestText)
                break;
        }
        contents.truncate(kLongestText);
    }
    // 3. Read the font's name and size.
    const XMLTreePtr font = tree->childNamed(kFontName);
    if (font) {
        const QString name = font->attributeNamed(QStringLiteral("name"));
        // A null value leaves the field as it is, while an empty one that is not null overwrites
        // it. The same holds for the style, size and alignment below.
        if (!name.isNull())
            m_fontName = BRDXMLReader::unescapeXML(name);
        QString style = font->attributeNamed(QStringLiteral("style"));
        if (style.isNull())
            style = font->attributeNamed(QStringLiteral("font_style"));
        if (!style.isNull())
            readStyle(style);
        const QString size = font->attributeNamed(QStringLiteral("size"));
        if (!size.isNull())
            m_fontSize = attributevalue::intValue(size);
        const QString alignment = font->attributeNamed(QStringLiteral("alignment"));
        if (!alignment.isNull())
            m_alignment = attributevalue::intValue(alignment);
        // 4. Read the colour, black by default.
        const QString color = font->attributeNamed(QStringLiteral("color"));
        // Text of the wrong length leaves the label without a colour, and drawing then falls back
        // on black. Without a font node the colour is not touched at all.
        m_color = color.isEmpty() ? std::optional<QColor>(QColor(0, 0, 0)) : colorFromHexString(color);
    }
    m_contents = contents;
    rebuildStyledText();
}

void BRDTextElement::readStyle(const QString &style)
{
    bool isNumber = false;
    const int bits = style.toInt(&isNumber);
    // toInt also gives 0 for text that is no number, so a plain "0" is tested by itself. The
    // numeric form sets all four flags and so can clear them, whereas the letters below can only
    // switch flags on.
    if (style == QLatin1String("0") || (isNumber && bits != 0)) {
        m_bold = bits & BoldBit;
        m_italic = bits & ItalicBit;
        m_underline = bits & UnderlineBit;
        m_strokeOut = bits & StrikeOutBit;
        return;
    }
    LMLogDebug("found font style %@", style);
    // The letters are matched in lower case anywhere in the text, so "bi" turns on bold and
    // italic. There is no letter for strike-out, which keeps its value.
    if (style.contains(QLatin1Char('b'))) {
        m_bold = true;
        LMLogDebug("isBold");
    }
    if (style.contains(QLatin1Char('i'))) {
        m_italic = true;
        LMLogDebug("isItalic");
    }
    if (style.contains(QLatin1Char('u'))) {
        m_underline = true;
        LMLogDebug("isUnderline");
    }
}

std::optional<QColor> BRDTextElement::colorFromHexString(const QString &text)
{
    if (text.size() != 7 && text.size() != 9)
        return std::nullopt;
    // Pairs are counted after the first character, which is skipped unchecked. They run blue,
    // green, red and then an optional alpha: "$0000ff" is opaque red, and "$0000ff80" is the same
    // red with alpha 128. A pair that is not hexadecimal counts as 0.
    auto pair = [&text](int index) { return text.mid(1 + 2 * index, 2).toInt(nullptr, 16); };
    const int alpha = text.size() == 9 ? pair(3) : 255;
    return QColor(pair(2), pair(1), pair(0), alpha);
}

QString BRDTextElement::hexStringFromColor(const std::optional<QColor> &color)
{
    // A colour read from a damaged archive can hold components outside 0..1,
    // even NaN (extended-range colours): those are written as the nearest byte.
    auto component = [](double value) {
        // The result is rounded down, so 0.5 gives 127 and 1.0 gives 255. The finite test must
        // come first, because clamp does not remove NaN, and converting NaN to int is undefined.
        return std::isfinite(value) ? int(std::floor(std::clamp(value, 0.0, 1.0) * 255.0 + 1e-9)) : 0;
    };
    if (!color)
        return QStringLiteral("$000000");
    // Blue is written first, the order in which colorFromHexString reads it. Alpha is not written,
    // so the colour reads back as opaque.
    return QString::asprintf("$%02x%02x%02x", component(color->blueF()), component(color->greenF()),
                             component(color->redF()));
}

// ---- Values

void BRDTextElement::setContents(const QString &contents)
{
    // Leaving early matters beyond saving work, since a rebuild with text and a font marks the
    // label as edited.
    if (contents == m_contents)
        return;
    m_contents = contents;
    rebuildStyledText();
}

QString BRDTextElement::validContents() const
{
    QString valid;
    valid.reserve(m_contents.size());
    for (const QChar c : m_contents) {
        // Control characters below 0x20 are dropped, tabs among them, and only breaks stay.
        // Positions in laid out lines count in this filtered text, so they must not be used on
        // m_contents.
        if (c.unicode() >= 0x20 || isBreak(c))
            valid += c;
    }
    return valid;
}

void BRDTextElement::setAlignment(int alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    rebuildStyledText();
}

Qt::Alignment BRDTextElement::appKitTextAlignment() const
{
    if (m_alignment == RightAlignment)
        return Qt::AlignRight;
    if (m_alignment == CenterAlignment)
        return Qt::AlignHCenter;
    // Any other stored number is shown as left aligned.
    return Qt::AlignLeft;
}

void BRDTextElement::setAppKitTextAlignment(Qt::Alignment alignment)
{
    // Right wins over centre if both flags are set, and anything else, justified included, becomes
    // left.
    if (alignment & Qt::AlignRight)
        m_alignment = RightAlignment;
    else if (alignment & Qt::AlignHCenter)
        m_alignment = CenterAlignment;
    else
        m_alignment = LeftAlignment;
    rebuildStyledText();
}

void BRDTextElement::setItalic(bool italic)
{
    if (italic == m_italic)
        return;
    m_italic = italic;
    rebuildStyledText();
}

void BRDTextElement::setBold(bool bold)
{
    if (bold == m_bold)
        return;
    m_bold = bold;
    rebuildStyledText();
}

void BRDTextElement::setUnderline(bool underline)
{
    if (underline == m_underline)
        return;
    m_underline = underline;
    rebuildStyledText();
}

void BRDTextElement::setStrokeOut(bool strokeOut)
{
    if (strokeOut == m_strokeOut)
        return;
    m_strokeOut = strokeOut;
    rebuildStyledText();
}

QString BRDTextElement::fontStyleAsString() const
{
    // This is the numeric form that readStyle takes apart, so all four flags survive writing and
    // reading.
    const int bits = (m_bold ? BoldBit : 0) | (m_italic ? ItalicBit : 0) | (m_underline ? UnderlineBit : 0)
        | (m_strokeOut ? StrikeOutBit : 0);
    return QString::number(bits);
}

void BRDTextElement::setFontName(const QString &name)
{
    // A null name keeps the present font but still rebuilds the styled text.
    if (!name.isNull())
        m_fontName = name;
    rebuildStyledText();
}

void BRDTextElement::setFontSize(int size)
{
    m_fontSize = size;
    rebuildStyledText();
}

void BRDTextElement::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    rebuildStyledText();
}

// ---- Font and styled text

std::optional<QFont> BRDTextElement::font()
{
    // 1. No font without a name or a size.
    if (m_fontName.isEmpty() && m_fontSize < 1)
        return std::nullopt;
    // 2. and 3. The cache keeps whether the faces exist, so every label with
    // the same font switches its flags off alike.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(m_fontName).arg(m_fontSize).arg(m_bold).arg(m_italic);
    // setPixelSize does not accept sizes below 1, so a label with a name but no size is resolved
    // at 1. m_fontSize itself is not changed.
    const CachedFont resolved = cachedFont(key, m_fontName, std::max(m_fontSize, 1), m_bold, m_italic);
    // 4. Drop bold or italic the substituted font lacks.
    if (m_bold && !resolved.boldAvailable) {
        // The member is cleared and not just the returned font, so the style written to XML later
        // names the face that is really drawn.
        m_bold = false;
        LMLogDebug("reset bold because the substituted font doesn't have this trait");
    }
    if (m_italic && !resolved.italicAvailable) {
        m_italic = false;
        LMLogDebug("reset italic because the substituted font doesn't have this trait");
    }
    // 5. Hand back the font.
    return resolved.font;
}

BRDTextAttributes BRDTextElement::contentsAttributes()
{
    BRDTextAttributes attributes = textAttributes();
    // A resolved font is what the label's line height and baseline are
    // written from; it counts as a change of the label.
    if (attributes.font) {
        setEdited(true);
        // These attributes are in the element's units, hence the font scale: size 12 at scale 0.5
        // gives 6.75. The line height in textAttributes stays unscaled, because layout runs in
        // points.
        setAttribute(round2TextElement(m_fontSize * double(m_fontScale) * kLineHeightFactor), kLineHeightKey);
        setAttribute(round2TextElement(QFontMetricsF(*attributes.font).ascent() * double(m_fontScale)), kBaselineKey);
    }
    return attributes;
}

BRDTextAttributes BRDTextElement::textAttributes()
{
    // Layout and drawing use this method and not contentsAttributes, so painting a label does not
    // mark it as edited. It can still switch off bold or italic through font().
    BRDTextAttributes attributes;
    attributes.alignment = appKitTextAlignment();
    attributes.font = font();
    if (attributes.font) {
        attributes.lineHeight = round2TextElement(m_fontSize * kLineHeightFactor);
        attributes.underline = m_underline;
    }
    attributes.color = m_color;
    return attributes;
}

void BRDTextElement::rebuildStyledText()
{
    if (m_contents.isEmpty()) {
        // An empty label keeps no styled text; attributedContents makes it when asked.
        m_attributedContents.reset();
        return;
    }
    const QString valid = validContents();
    m_attributedContents = BRDStyledText{valid, contentsAttributes()};
    m_hasIllegalChars = false;
    if (!m_attributedContents->attributes.font)
        return;
    // The font's own faces, without the fallbacks the layout would substitute.
    const QRawFont raw = QRawFont::fromFont(*m_attributedContents->attributes.font);
    // Going through UCS-4 turns a surrogate pair into one code, so a character beyond the basic
    // plane is looked up whole. Breaks are below 0x20 and are not looked up, and one character
    // that the font lacks is enough.
    for (const uint code : valid.toUcs4()) {
        if (code >= 0x20 && !raw.supportsCharacter(code)) {
            LMLogDebug("character %@ is not in font %@", QString::number(code, 16), m_fontName);
            m_hasIllegalChars = true;
            break;
        }
    }
}

BRDStyledText BRDTextElement::attributedContents()
{
    // This happens for an empty label, whose attributes are still wanted, for instance for text
    // about to be typed. If the font resolves, the label is marked as edited here too.
    if (!m_attributedContents)
        m_attributedContents = BRDStyledText{QString(), contentsAttributes()};
    return *m_attributedContents;
}

void BRDTextElement::setAttributedContents(const BRDStyledText &styled)
{
    m_contents = styled.string;
    // Empty text leaves the method before the attributes are read, so the label keeps its font,
    // colour and alignment.
    if (styled.string.isEmpty()) {
        m_attributedContents.reset();
        return;
    }
    const BRDTextAttributes &attributes = styled.attributes;
    m_color = attributes.color.value_or(QColor(0, 0, 0));
    if (attributes.font) {
        const QFont &font = *attributes.font;
        // pixelSize is -1 for a font set in points. The point size is then used as it is, one
        // pixel being one point here, and cut to a whole number: 10.5 becomes 10.
        m_fontSize = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF());
        m_fontName = QFontInfo(font).family();
        m_bold = font.bold();
        m_italic = font.italic();
    }
    m_underline = attributes.underline;
    // This call rebuilds the styled text from the fields, so it has to follow them. The assignment
    // after it then puts the caller's styled text in place of the rebuilt one.
    setAppKitTextAlignment(attributes.alignment);
    m_attributedContents = styled;
}

void BRDTextElement::clearContent()
{
    if (m_contents.isEmpty())
        return;
    setContents(QString());
    // A rebuild with empty text returns before it reaches setEdited, so the change has to be
    // marked here.
    setEdited(true);
}

// ---- Layout

QList<BRDTextElement::LaidLine> BRDTextElement::layoutLines(QSizeF container)
{
    QList<LaidLine> lines;
    const BRDTextAttributes attributes = textAttributes();
    if (!attributes.font)
        return lines;
    const QString valid = validContents();
    const double lineHeight = attributes.lineHeight;
    QTextOption option(attributes.alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    double y = 0.0;
    qsizetype start = 0;
    // The end position itself is allowed, so that text ending in a break gets its empty last line:
    // "A\n" is laid out as two lines.
    while (start <= valid.size()) {
        qsizetype end = start;
        while (end < valid.size() && !isBreak(valid.at(end)))
            ++end;
        if (start == valid.size() && start > 0 && !isBreak(valid.at(start - 1)))
            break;
        QTextLayout layout(valid.mid(start, end - start), *attributes.font);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<LaidLine> paragraph;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width has to be set before the line is used, since this is what decides where
            // the text wraps.
            line.setLineWidth(container.width());
            // The first line that does not fit ends the whole layout. The small tolerance lets
            // lines fill the box exactly: at height 27 and line height 13.5 two lines fit. Lines
            // kept from the unfinished paragraph stay marked as wrapped, because its text goes on
            // after them.
            if (y + lineHeight > container.height() + 1e-6) {
                layout.endLayout();
                lines += paragraph;
                return lines;
            }
            // Qt counts from the start of the paragraph, so start is added to get a position in
            // the whole filtered text.
            paragraph.append({int(start + line.textStart()), line.textLength(), true, y, line.naturalTextRect().x()});
            y += lineHeight;
        }
        layout.endLayout();
        // The last line of a finished paragraph ends at a real break or at the end of the text, so
        // no manual break may be added after it.
        if (!paragraph.isEmpty())
            paragraph.last().wrapped = false;
        lines += paragraph;
        if (end >= valid.size())
            break;
        // The break character itself is skipped and belongs to no line.
        start = end + 1;
    }
    return lines;
}

QString BRDTextElement::contentWithManualBreaksAndCroppedToVisible()
{
    // 1. Rebuild the text and take its valid part.
    rebuildStyledText();
    const QString valid = validContents();
    if (valid.isEmpty())
        return valid;
    // 2. Lay it out in the element's box.
    const QSizeF container(size().width() / m_fontScale, size().height() / m_fontScale);
    // The box was divided by the font scale to bring it into points: a label 100 wide at scale 0.5
    // is laid out 200 wide.
    const QList<LaidLine> lines = layoutLines(container);
    if (lines.isEmpty())
        return QString();
    // 3. The last fitting line ends the visible text, its paragraph break included.
    const LaidLine &last = lines.last();
    qsizetype visibleEnd = last.start + last.length;
    if (visibleEnd < valid.size() && isBreak(valid.at(visibleEnd)))
        ++visibleEnd;
    QString result = valid.left(visibleEnd);
    // 4. Insert breaks where lines wrapped.
    int inserted = 0;
    // Each break put in moves the later positions along by one. For "hello world foo" wrapped
    // after 6 and 12 characters, the breaks go in at 6 and at 13.
    for (const LaidLine &line : lines) {
        if (!line.wrapped)
            continue;
        result.insert(line.start + line.length + inserted, QLatin1Char('\n'));
        ++inserted;
    }
    return result;
}

void BRDTextElement::drawInRect(QPainter &painter, const QRectF &rect, float factor, bool clearEmpty)
{
    // 1. Remember where and how large the text is drawn.
    m_textDrawingRect = rect;
    m_scale = factor;
    // 2. Draw the text at the scale.
    if (!m_contents.isEmpty()) {
        const double pointsPerUnit = double(factor) * m_fontScale;
        // A zero scale would divide by zero below.
        if (pointsPerUnit <= 0.0)
            return;
        // The painter is scaled further down, so the rectangle is turned into points first: with
        // factor 4 and font scale 0.5, a width of 200 becomes 100.
        const QSizeF container(rect.width() / pointsPerUnit, rect.height() / pointsPerUnit);
        const BRDTextAttributes attributes = textAttributes();
        if (!attributes.font)
            return;
        LMLogDebug("Our font: %@", attributes.font->family());
        const QString valid = validContents();
        const QPointF origin(rect.x() / pointsPerUnit, rect.y() / pointsPerUnit);
        QFont font = *attributes.font;
        font.setUnderline(attributes.underline);
        const QFontMetricsF metrics(font);
        // The state is saved after the early returns, so each save meets its restore.
        painter.save();
        painter.scale(pointsPerUnit, pointsPerUnit);
        painter.setFont(font);
        painter.setPen(attributes.color.value_or(QColor(0, 0, 0)));
        for (const LaidLine &line : layoutLines(container)) {
            const QString text = valid.mid(line.start, line.length);
            // The width is taken without outer spaces, so the space left at the end of a wrapped
            // line does not push right aligned or centred text to the left. In a box 100 wide, a
            // centred text of width 40 starts at 30.
            const double width = metrics.horizontalAdvance(text.trimmed());
            double x = 0.0;
            if (attributes.alignment & Qt::AlignRight)
                x = container.width() - width;
            else if (attributes.alignment & Qt::AlignHCenter)
                x = (container.width() - width) / 2.0;
            // The text sits at the bottom of its line, with room for the descent: a line at y 13.5
            // with height 13.5 and descent 3 has its baseline at 24.
            const double baseline = line.y + attributes.lineHeight - metrics.descent();
            painter.drawText(origin + QPointF(x, baseline), text);
        }
        painter.restore();
        return;
    }
    // 3. Fill an empty label unless asked to leave it clear.
    if (clearEmpty)
        return;
    painter.save();
    painter.fillRect(rect, m_emptyFillColor);
    painter.setPen(m_emptyFrameColor);
    painter.drawRect(rect);
    painter.restore();
}

// ---- Design XML

QString BRDTextElement::fontXMLOutput()
{
    // The font must be resolved before the style is put into text, because font() may clear bold
    // or italic. The family written is the one really in use, which can differ from m_fontName.
    const std::optional<QFont> resolved = font();
    const QString family = resolved ? QFontInfo(*resolved).family() : QString();
    return QStringLiteral("<font name=\"%1\" size=\"%2\" alignment=\"%3\" style=\"%4\" color=\"%5\"/>")
        .arg(BRDXMLWriter::escapeXML(family), QString::number(m_fontSize), QString::number(m_alignment),
             fontStyleAsString(), hexStringFromColor(m_color));
}

QString BRDTextElement::textXMLString() const
{
    // This holds the whole text by its own paragraphs, while linesXMLString gives only what fits
    // the box, broken as laid out.
    return emptyElementList(QStringLiteral("text"), QStringLiteral("paragraph"), paragraphsOf(validContents()));
}

QString BRDTextElement::linesXMLString()
{
    QStringList lines = paragraphsOf(contentWithManualBreaksAndCroppedToVisible());
    for (QString &line : lines) {
        // A wrapped line keeps the space at which it was broken, so "hello " is written as
        // "hello".
        qsizetype end = line.size();
        while (end > 0 && (line.at(end - 1) == QLatin1Char(' ') || line.at(end - 1) == QLatin1Char('\t')))
            --end;
        line.truncate(end);
    }
    return emptyElementList(QStringLiteral("lines"), QStringLiteral("line"), lines);
}

QString BRDTextElement::additionalInternalXMLContent() const
{
    // Resolving the font may switch off a face the family lacks, and the
    // written style must say so; the lines need the layout.
    auto *self = const_cast<BRDTextElement *>(this);
    QString text = self->fontXMLOutput() + QLatin1Char('\n');
    // An empty label writes its font alone. For one with text, linesXMLString rebuilds the styled
    // text, so writing can also renew the line height and baseline attributes and mark the label
    // as edited.
    if (!m_contents.isEmpty())
        text += self->linesXMLString() + textXMLString();
    return text;
}

// ---- Archives

void BRDTextElement::encodeSequential(QDataStream &stream) const
{
    BRDElement::encodeSequential(stream);
    // Order and types are the format and must match decodeSequential. The byte before the colour
    // says whether there is one, since a colour is written in either case.
    stream << m_contents << m_emptyFillColor << m_emptyFrameColor << m_fontName
           << quint8(m_color ? 1 : 0) << m_color.value_or(QColor()) << m_alignment << m_fontSize << m_fontScale;
}

bool BRDTextElement::decodeSequential(QDataStream &stream)
{
    if (!BRDElement::decodeSequential(stream))
        return false;
    // The values are read into locals first, so a stream that ends early leaves the label's own
    // fields as they were. The base class has already read its part by then.
    QString contents, fontName;
    QColor fill, frame, color;
    quint8 hasColor = 0;
    qint32 alignment = 0, fontSize = 0;
    float fontScale = 0.0f;
    stream >> contents >> fill >> frame >> fontName >> hasColor >> color >> alignment >> fontSize >> fontScale;
    if (stream.status() != QDataStream::Ok)
        return false;
    m_contents = contents;
    m_emptyFillColor = fill;
    m_emptyFrameColor = frame;
    m_fontName = fontName;
    // The colour was read from the stream even when the flag is 0, which keeps the values after it
    // in step.
    m_color = hasColor ? std::optional<QColor>(color) : std::nullopt;
    m_alignment = alignment;
    m_fontSize = fontSize;
    m_fontScale = fontScale;
    rebuildStyledText();
    return true;
}

void BRDTextElement::decodeKeyed(const KeyedArchiveCoder &coder)
{
    BRDElement::decodeKeyed(coder);
    m_contents = coder.decodeObjectForKey(QStringLiteral("contents")).toString();
    const QString fontName = coder.decodeObjectForKey(QStringLiteral("fontName")).toString();
    // An archive without a usable name or colour leaves the present one in place.
    if (!fontName.isEmpty())
        m_fontName = fontName;
    const QVariant color = coder.decodeObjectForKey(QStringLiteral("color"));
    if (color.canConvert<QColor>() && color.value<QColor>().isValid())
        m_color = color.value<QColor>();
    m_alignment = coder.decodeIntForKey(QStringLiteral("alignment"));
    // The key is tested first so that a missing size or scale keeps the present value. Layout
    // divides by the scale, so a zero standing in for a missing one would not do.
    if (coder.containsValueForKey(QStringLiteral("fontSize")))
        m_fontSize = coder.decodeIntForKey(QStringLiteral("fontSize"));
    if (coder.containsValueForKey(QStringLiteral("fontScale")))
        m_fontScale = coder.decodeFloatForKey(QStringLiteral("fontScale"));
    rebuildStyledText();
}
