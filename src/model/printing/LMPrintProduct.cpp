/*
 * Derives a format's pixel size and its rough side ratio from the virtual getters.
 */
#include "model/printing/LMPrintProduct.h"

#include <cmath>

QSizeF LMPrintProduct::sizeInPixel() const
{
    const QSizeF millimetres = sizeInMillimeter();
    const float dots = dotsPerMillimeter();
    return QSizeF(float(millimetres.width()) * dots, float(millimetres.height()) * dots);
}

int LMPrintProduct::simplePrintRatio() const
{
    if (maxWidthInMillimeter() > 0)
        return 0;
    const QSizeF pixels = sizeInPixel();
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return 0;
    float ratio = float(pixels.height()) / float(pixels.width());
    if (ratio > 1)
        ratio = 1 / ratio;
    // The tolerance accepts ratios from about 0.6 to 0.733, which overlaps the 3:4 range of about
    // 0.675 to 0.825. The order decides there: 0.7 fits both and gives 1.
    if (std::fabs(ratio * 3 * 0.5f - 1) < 0.1f)
        return 1;
    if (std::fabs(ratio * 4 / 3 - 1) < 0.1f)
        return 2;
    return 0;
}

QString LMPrintProduct::simplePrintRatioString() const
{
    switch (simplePrintRatio()) {
    case 1:
        return QStringLiteral("2/3");
    case 2:
        return QStringLiteral("3/4");
    default:
        return QStringLiteral("var");
    }
}
