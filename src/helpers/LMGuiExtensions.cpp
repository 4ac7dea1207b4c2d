/*
 * Finds the characters of a text document that a font has no glyphs for and can recolour them,
 * next to small jobs for underlining, rounded outlines and placing views. The marking first
 * collects the missing runs as document positions, then reads the colour the text already has in
 * that font, and only then changes the document. Nothing here keeps state between calls.
 */
#include "helpers/LMGuiExtensions.h"

#include <QFont>
#include <QLayout>
#include <QRawFont>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "helpers/LMLog.h"

namespace extensions {

namespace {
bool needsGlyph(char32_t c)
{
    // Line and paragraph separators and other controls are laid out, not drawn.
    return !QChar::isSpace(c) && QChar::category(c) != QChar::Other_Control
        && QChar::category(c) != QChar::Other_Format;
}

// A run that names no family of its own is drawn in the document's default font, so that family
// counts for it.
QString familyOf(const QTextFragment &fragment, const QTextDocument &text)
{
    const QStringList families = fragment.charFormat().fontFamilies().toStringList();
    return families.isEmpty() ? text.defaultFont().family() : families.first();
}

// Goes through the fragments in text order; visit returns false to end the whole walk, not just
// the current block.
template <typename Visit>
void forEachFragment(const QTextDocument &text, Visit visit)
{
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && !visit(it.fragment()))
                return;
}

// Red must exceed both other channels, so greys, black and pure yellow do not count.
bool isReddish(const QColor &color)
{
    return color.redF() > color.greenF() && color.redF() > color.blueF();
}
} // namespace

QList<TextRange> rangesForCharactersNotInFont(const QTextDocument &text, const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    // The raw text has one character for each document position, block ends included, so an index
    // here can be used as a cursor position.
    const QString plain = text.toRawText();
    QList<TextRange> ranges;
    for (int i = 0; i < plain.size();) {
        const char32_t c = plain.at(i).isHighSurrogate() && i + 1 < plain.size()
            ? QChar::surrogateToUcs4(plain.at(i), plain.at(i + 1))
            : plain.at(i).unicode();
        const int width = c > 0xffff ? 2 : 1;
        if (needsGlyph(c) && !raw.supportsCharacter(c)) {
            // A missing character right after the last run extends it: misses at 4 and 5 give {4,
            // 2}. A space between two misses needs no glyph and so splits them into two runs.
            if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == i)
                ranges.last().length += width;
            else
                ranges.append({i, width});
        }
        i += width;
    }
    for (const TextRange &range : ranges)
        LMLogDebug("can't use font: <%@>", plain.mid(range.start, range.length));
    return ranges;
}

std::optional<QColor> colorForFont(const QTextDocument &text, const QFont &font)
{
    std::optional<QColor> color;
    forEachFragment(text, [&](const QTextFragment &fragment) {
        if (familyOf(fragment, text) != font.family())
            return true;
        color = fragment.charFormat().foreground().color();
        return false;
    });
    return color;
}

bool hasIllegalCharactersInFont(QTextDocument &text, const QFont &font, const std::optional<QColor> &markerColor)
{
    const QList<TextRange> ranges = rangesForCharactersNotInFont(text, font);
    if (ranges.isEmpty() || !markerColor)
        return !ranges.isEmpty();
    // Read before the marking below, which would otherwise change the colour found here.
    const std::optional<QColor> own = colorForFont(text, font);
    QTextCharFormat mark;
    mark.setForeground(own && isReddish(*own) ? QColor(Qt::black) : *markerColor);
    QTextCursor cursor(&text);
    for (const TextRange &range : ranges) {
        cursor.setPosition(range.start);
        cursor.setPosition(range.start + range.length, QTextCursor::KeepAnchor);
        // Merging sets the foreground alone and leaves the text's length as it is, so the later
        // ranges still fit.
        cursor.mergeCharFormat(mark);
    }
    return true;
}

void setUnderline(QTextDocument &text, bool underline)
{
    QTextCursor cursor(&text);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    format.setUnderlineStyle(underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
    cursor.mergeCharFormat(format);
}

StrokedPath bezierPathWithRoundedRect(const QRectF &rect, qreal lineWidth, qreal radius)
{
    // From the middle of the bottom edge through the bottom-right corner, each corner an arc.
    const qreal r = qMin(radius, qMin(rect.width(), rect.height()) / 2);
    // The radius is capped at half the shorter side so that opposite corners cannot overlap: 100
    // by 20 with radius 15 gives r = 10 and d = 20.
    const qreal d = 2 * r;
    QPainterPath path;
    path.moveTo(rect.center().x(), rect.bottom());
    // Angles run counterclockwise from three o'clock, so 270 plus 90 leads from the bottom to the
    // right. Each arcTo also draws the straight edge up to its arc.
    path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 270, 90);
    path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 0, 90);
    path.arcTo(QRectF(rect.left(), rect.top(), d, d), 90, 90);
    path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 180, 90);
    path.closeSubpath();
    QPen pen(Qt::black, lineWidth);
    pen.setJoinStyle(Qt::RoundJoin);
    return {path, pen};
}

void fillPane(QWidget *view, QWidget *pane)
{
    if (!view || !pane)
        return;
    if (pane->layout())
        pane->layout()->addWidget(view);
    else
        view->setParent(pane);
    // Set after the new parent, because the geometry is relative to it.
    view->setGeometry(QRect(QPoint(0, 0), pane->size()));
    // Changing a widget's parent hides it, so it has to be shown again.
    view->show();
}

} // namespace extensions
