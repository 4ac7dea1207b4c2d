#pragma once

#include <QColor>
#include <QString>

// Colour texts of effect tints: "$AARRGGBB", "$RRGGBB" or "RRGGBB" (hexadecimal
// pairs). Label and hairline colours use another order and are not read here.
namespace XMLStringColorSupport {

// Fills the four outputs with values from 0 to 1; an empty text leaves them
// as they are. A missing output is skipped. Unreadable pairs give 0.
void scanColor(const QString &text, double *red, double *green, double *blue, double *alpha);
// The colour of the text, starting from opaque black.
QColor scanCIColor(const QString &text);

} // namespace XMLStringColorSupport
