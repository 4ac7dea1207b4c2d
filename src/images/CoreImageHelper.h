#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariantMap>

#include <functional>
#include <optional>

class QByteArray;

// A picture placed in an unbounded plane whose y axis points up: its pixels
// cover the extent from the extent's origin at one pixel per unit (row 0 at
// the extent's high y; a fractional last row or column is partly covered).
// Premultiplied ARGB, so it composes with QPainter directly.
struct ExtentImage
{
    QImage image;
    QRectF extent;

    bool isNull() const { return image.isNull(); }
};

// Image operations for effects, renderer, book preview and book files:
// scaling (smooth or pixel-exact nearest neighbour), affine transforms,
// rotation about the centre, single-colour images and bitmap conversions.
// Stateless except the renderer decision and a call counter; any thread.
class CoreImageHelper
{
public:
    // Scaled so that the extent has that size; the same image when nothing changes.
    static ExtentImage scaleImage(const ExtentImage &image, QSizeF size, bool useInterpolation = true);
    // Each output pixel takes the source pixel under it, without blending.
    static ExtentImage nearestScaleImage(const ExtentImage &image, double scaleX, double scaleY);
    static ExtentImage transformImage(const ExtentImage &image, const QTransform &matrix);
    // A positive angle in degrees turns the picture clockwise; the result starts at (0, 0).
    static ExtentImage rotateImageByCenter(const ExtentImage &image, double degrees);
    static ExtentImage translateImage(const ExtentImage &image, double dx, double dy);
    static ExtentImage moveImageToOrigin(const ExtentImage &image);
    static ExtentImage imageWithColor(const QColor &color, QSizeF size);
    // Black at alpha 0.001 rather than 0, so that it still counts as drawn.
    static ExtentImage transparentImageWithSize(QSizeF size);

    // Conversions; a zero size keeps the picture's own size.
    static ExtentImage ciImageFromNSImage(const QImage &image, QSizeF size);
    static ExtentImage ciImageFromData(const QByteArray &data, QSizeF size);
    static QImage bitmapImageRepFromCIImage(const ExtentImage &image, QSizeF size);
    static QImage bitmapImageRepFromNSImage(const QImage &image, QSizeF size);

    // The renderer choice of the edition, decided once per run on first use
    // and logged. Nothing on this platform renders differently for it.
    static bool forceSoftwareRenderer();
    // The context options of that choice ({"kCIContextUseSoftwareRenderer": true} or none).
    static QVariantMap contextOptions();
    static bool softwareRendererDecision(int fromMHz, const QString &displayKey, unsigned mhz, unsigned matches);
    // The processor's highest clock in MHz; 4223 (a fast machine) when unknown.
    static unsigned hw_mhz_max();
    // Matches of the key's "|"-separated parts in the hardware locations of the connected displays.
    static unsigned numberOfDisplayCardsMatching(const QString &key);

    // Tests replace the clock and display probes and forget the decision.
    struct SystemProbe
    {
        std::function<std::optional<unsigned>()> maximumMHz;
        std::function<QStringList()> displayLocations;
    };
    static void setSystemProbeForTests(const SystemProbe &probe);
    static void resetRendererDecisionForTests();
};
