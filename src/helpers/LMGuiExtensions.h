#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QWidget>

#include <optional>

class QFont;
class QTextDocument;

// Additions for texts in a font, views and drawn paths. Main thread only.
namespace extensions {

// A run of characters: start and length in the document's characters.
struct TextRange
{
    int start = 0;
    int length = 0;
    bool operator==(const TextRange &) const = default;
};

// The runs of characters that font cannot show (a fallback font would draw
// them); empty when it shows all. Each is logged at level DEBUG.
QList<TextRange> rangesForCharactersNotInFont(const QTextDocument &text, const QFont &font);
// The foreground colour of the first run set in font's family; empty when none is.
std::optional<QColor> colorForFont(const QTextDocument &text, const QFont &font);
// Whether font misses characters of text; with a marker colour those runs get
// it, or black where the text's own colour for the font is reddish, so the marking shows.
bool hasIllegalCharactersInFont(QTextDocument &text, const QFont &font, const std::optional<QColor> &markerColor);
// Single underline (or none) over the whole text.
void setUnderline(QTextDocument &text, bool underline);

// Puts view into pane, filling it, beside what the pane already shows:
// through the pane's layout when it has one. Nothing without either.
void fillPane(QWidget *view, QWidget *pane);

// A direct child of view that is a T, else the first direct child of a child
// that is one; no deeper. Null when none matches.
template <typename T>
T *firstSubviewOfClass(const QWidget *view)
{
    const auto children = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (T *match = qobject_cast<T *>(child))
            return match;
        const auto grandchildren = child->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *grandchild : grandchildren)
            if (T *match = qobject_cast<T *>(grandchild))
                return match;
    }
    return nullptr;
}

// A closed rounded rectangle starting at the middle of its bottom edge, and
// the pen to stroke it with (the line width, round joins). The rectangle is
// not inset for the line width.
struct StrokedPath
{
    QPainterPath path;
    QPen pen;
};
StrokedPath bezierPathWithRoundedRect(const QRectF &rect, qreal lineWidth, qreal radius);

} // namespace extensions
