#include "designer/XMLStringColorSupport.h"

namespace XMLStringColorSupport {

namespace {

constexpr qsizetype kWithAlphaLength = 9; // "$AARRGGBB"
constexpr qsizetype kWithDollarLength = 7; // "$RRGGBB"

// The hexadecimal pair at offset; 0 when it is missing or not hexadecimal.
int hexPair(const QString &text, qsizetype offset)
{
    bool ok = false;
    const int value = text.mid(offset, 2).toInt(&ok, 16);
    return ok ? value : 0;
}

void store(double *output, int value)
{
    if (output)
        *output = value / 255.0;
}

} // namespace

void scanColor(const QString &text, double *red, double *green, double *blue, double *alpha)
{
    // 1. Nothing to read in an empty text.
    if (text.isEmpty())
        return;
    // 2. Fully opaque unless the text says otherwise.
    int alphaValue = 255;
    // 3. Read the alpha from a long text.
    QString colour = text;
    if (text.size() == kWithAlphaLength) {
        alphaValue = hexPair(text, 1);
        colour = text.mid(3);
    } else if (text.size() == kWithDollarLength) {
        colour = text.mid(1);
    }
    // 4. and 5. Store the channels.
    store(red, hexPair(colour, 0));
    store(green, hexPair(colour, 2));
    store(blue, hexPair(colour, 4));
    store(alpha, alphaValue);
}

QColor scanCIColor(const QString &text)
{
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 1.0;
    scanColor(text, &red, &green, &blue, &alpha);
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

} // namespace XMLStringColorSupport
