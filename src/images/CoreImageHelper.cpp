/*
 * Scales, transforms, fills and converts pictures that carry a rectangle in a y-up plane, and
 * decides once whether a software renderer is asked for. Smooth scaling and rotation funnel into
 * transformImage, which maps the extent, allocates a blank bitmap for it and paints through a
 * pixel-to-plane, matrix, plane-to-pixel chain; nearest-neighbour scaling walks the pixels by hand
 * instead. The renderer decision, its options and the test probes share one mutex-guarded state,
 * filled by the first call of forceSoftwareRenderer. Making a bitmap from an ExtentImage triggers
 * that decision through contextOptions.
 */
#include "images/CoreImageHelper.h"

#include "images/LMShadowBlur.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

#include <atomic>
#include <cmath>
#include <mutex>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "platform/Format.h"

namespace {

const QString kFromMHzKey = QStringLiteral("forceSoftwareRendererFromMHz");
const QString kDisplayKey = QStringLiteral("forceSoftwareRendererOnlyIfDisplayPrefsKeyContains");
const QString kSoftwareRendererOption = QStringLiteral("kCIContextUseSoftwareRenderer");
constexpr unsigned kFastMachineMHz = 4223;
constexpr int kMaximumDisplays = 8;

// Atomic because bitmaps may be made on several threads at once; the incremented value differs for
// each call, so exactly one caller sees a given multiple of 100 and logs it.
std::atomic<int> s_bitmapCalls{0};

// mutex guards the other fields. Probes are copied out under it and run after it is released, so a
// slow probe does not hold up setSystemProbeForTests.
struct RendererState
{
    std::mutex mutex;
    int forceSoftwareRenderer = -1; // -1 undecided, 0 hardware, 1 software
    QVariantMap options;
    CoreImageHelper::SystemProbe probe;
};

// The function-local static is built on first use, and C++ makes that safe when several threads
// arrive together.
RendererState &rendererState()
{
    static RendererState state;
    return state;
}

void consoleLog(const QString &line)
{
    qWarning().noquote() << line;
}

// Whole pixels that cover a length of the plane.
int pixelsCovering(double length)
{
    // Rounds up but forgives 1e-6 of floating-point noise: 100.0000001 gives 100, while 100.2
    // gives 101. The absolute value lets a mirrored, negative length count like a positive one.
    return std::max(0, int(std::ceil(std::abs(length) - 1e-6)));
}

QImage blankImage(QSizeF extentSize, QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    const QSize pixels(pixelsCovering(extentSize.width()), pixelsCovering(extentSize.height()));
    if (format == QImage::Format_ARGB32_Premultiplied)
        return shadowblur::transparentImage(pixels);
    // A new QImage holds uninitialised memory, so it must be filled before anything is blended
    // onto it.
    QImage image(pixels, format);
    image.fill(Qt::transparent);
    return image;
}

// Pixel of an image to its plane point, and plane point to a pixel of an image.
QTransform pixelToPlane(const QRectF &extent)
{
    // Row 0 lies at the extent's high y, hence the -1 and the shift by y plus height. For an
    // extent at (10, 20) of 100 by 50, pixel (0, 0) maps to (10, 70) and pixel (0, 50) to (10,
    // 20).
    return QTransform(1, 0, 0, -1, extent.x(), extent.y() + extent.height());
}

// Exact inverse of pixelToPlane for the same extent: with the extent (10, 20, 100, 50), the plane
// point (10, 70) goes back to pixel (0, 0).
QTransform planeToPixel(const QRectF &extent)
{
    return QTransform(1, 0, 0, -1, -extent.x(), extent.y() + extent.height());
}

// The kernel reports each core's limit in kHz, and the fastest core decides: 3600000 becomes 3600
// MHz. Cores whose file is missing or unreadable are skipped; if none yields a number there is no
// value, and hw_mhz_max assumes a clock instead.
std::optional<unsigned> maximumMHzFromSystem()
{
    unsigned highestKHz = 0;
    const QDir cpus(QStringLiteral("/sys/devices/system/cpu"));
    for (const QString &cpu : cpus.entryList({QStringLiteral("cpu[0-9]*")}, QDir::Dirs)) {
        QFile file(cpus.filePath(cpu + QStringLiteral("/cpufreq/cpuinfo_max_freq")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool ok = false;
        const unsigned kHz = QString::fromLatin1(file.readAll()).trimmed().toUInt(&ok);
        if (ok)
            highestKHz = std::max(highestKHz, kHz);
    }
    if (highestKHz == 0)
        return std::nullopt;
    return highestKHz / 1000;
}

// The hardware path of every connected display output.
QStringList displayLocationsFromSystem()
{
    QStringList locations;
    const QDir outputs(QStringLiteral("/sys/class/drm"));
    for (const QString &output : outputs.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::System)) {
        QFile status(outputs.filePath(output + QStringLiteral("/status")));
        // The whole trimmed word is compared, because "disconnected" also contains "connected".
        if (!status.open(QIODevice::ReadOnly) || status.readAll().trimmed() != "connected")
            continue;
        // The entries are links into the device tree. Resolving them yields the full hardware
        // path, which is the text numberOfDisplayCardsMatching searches for the key's parts.
        locations.append(QFileInfo(outputs.filePath(output)).canonicalFilePath());
        if (locations.size() >= kMaximumDisplays)
            break;
    }
    return locations;
}

} // namespace

// ---- Scaling and transforms

ExtentImage CoreImageHelper::scaleImage(const ExtentImage &image, QSizeF size, bool useInterpolation)
{
    // 1. Work out the scale factors.
    if (image.extent.width() == 0.0 || image.extent.height() == 0.0)
        return image;
    // Empty extents have already returned, so neither division is by zero. A negative size gives a
    // negative factor, which mirrors the picture.
    double sx = size.width() / image.extent.width();
    double sy = size.height() / image.extent.height();
    // An exact mirror factor is moved slightly off -1. A side of 100 then measures 99.99, which
    // pixelsCovering still rounds up to 100 pixels.
    if (sx == -1.0)
        sx = -0.9999;
    if (sy == -1.0)
        sy = -0.9999;
    // 4. An unchanged size needs no work.
    if (sx == 1.0 && sy == 1.0)
        return image;
    // 2. and 3. Scale smoothly or to the nearest pixel.
    if (useInterpolation)
        return transformImage(image, QTransform::fromScale(sx, sy));
    return nearestScaleImage(image, sx, sy);
}

// Goes over the output pixels and maps each centre back into the source, so enlarging repeats
// pixels and shrinking skips some, and no output pixel is left as a gap. With two source columns
// at the origin doubled in width, the centres 0.5, 1.5, 2.5 and 3.5 map to 0.25, 0.75, 1.25 and
// 1.75, that is columns 0, 0, 1, 1.
ExtentImage CoreImageHelper::nearestScaleImage(const ExtentImage &image, double sx, double sy)
{
    const QRectF &e = image.extent;
    LMLogDebug("extentRect {{%f, %f}, {%f, %f}}", e.x(), e.y(), e.width(), e.height());
    ExtentImage result;
    // A negative factor gives a negative width or height; normalized turns it into the same area
    // with positive sides. Width 100 at x 0 with factor -0.5 becomes x -50, width 50.
    result.extent = QRectF(e.x() * sx, e.y() * sy, e.width() * sx, e.height() * sy).normalized();
    // Must come before the loops, which divide by both factors. The result then has an extent but
    // no pixels.
    if (sx == 0.0 || sy == 0.0 || image.isNull())
        return result;
    // Source and target share one 32-bit format, so a pixel can be copied as a single QRgb.
    const QImage source = image.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    result.image = blankImage(result.extent.size());
    const QRectF &out = result.extent;
    for (int row = 0; row < result.image.height(); ++row) {
        auto *target = reinterpret_cast<QRgb *>(result.image.scanLine(row));
        const double planeY = out.y() + out.height() - (row + 0.5);
        // Rows count downwards from the high edge while the plane's y grows upwards, so the source
        // row is the distance from the source's top. For a source two rows high doubled at the
        // origin, output row 0 has planeY 3.5, thus 2 - 1.75 = 0.25 and source row 0.
        const int sourceRow = int(std::floor(e.y() + e.height() - planeY / sy));
        // Positions outside the source keep the transparency that blankImage filled in.
        if (sourceRow < 0 || sourceRow >= source.height())
            continue;
        const auto *sourceLine = reinterpret_cast<const QRgb *>(source.constScanLine(sourceRow));
        for (int column = 0; column < result.image.width(); ++column) {
            const double planeX = out.x() + column + 0.5;
            const int sourceColumn = int(std::floor(planeX / sx - e.x()));
            if (sourceColumn >= 0 && sourceColumn < source.width())
                target[column] = sourceLine[sourceColumn];
        }
    }
    return result;
}

// The new extent is the bounding box of the mapped one, so a rotated picture gets transparent
// corners.
ExtentImage CoreImageHelper::transformImage(const ExtentImage &image, const QTransform &matrix)
{
    ExtentImage result;
    result.extent = matrix.mapRect(image.extent);
    if (image.isNull())
        return result;
    // Formats with alpha and more than 32 bits per pixel are kept, since an alpha of 0.001
    // survives in sixteen bits (about 66 of 65535) but would round to 0 in eight. Other formats
    // become premultiplied ARGB32.
    result.image = blankImage(result.extent.size(), image.image.hasAlphaChannel() && image.image.depth() > 32
                                                        ? image.image.format()
                                                        : QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result.image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QTransform products apply from left to right: source pixel to plane, the caller's matrix,
    // then plane to result pixel. Doubling a 10 by 10 picture at the origin takes pixel (0, 0) to
    // (0, 10), then (0, 20), then back to pixel (0, 0).
    painter.setTransform(pixelToPlane(image.extent) * matrix * planeToPixel(result.extent));
    painter.drawImage(QPointF(0, 0), image.image);
    return result;
}

ExtentImage CoreImageHelper::rotateImageByCenter(const ExtentImage &image, double degrees)
{
    const QPointF c = image.extent.center();
    QTransform transform;
    // Each QTransform call acts before the ones already made, so a point is first moved by -c,
    // then rotated, then moved back.
    transform.translate(c.x(), c.y());
    // A positive Qt angle turns counter-clockwise when y points up; the minus sign makes positive
    // degrees clockwise, as the header promises.
    transform.rotate(-degrees);
    transform.translate(-c.x(), -c.y());
    return moveImageToOrigin(transformImage(image, transform));
}

// Only the extent moves; the pixels are untouched, so this costs no drawing.
ExtentImage CoreImageHelper::translateImage(const ExtentImage &image, double dx, double dy)
{
    ExtentImage result = image;
    result.extent.translate(dx, dy);
    return result;
}

ExtentImage CoreImageHelper::moveImageToOrigin(const ExtentImage &image)
{
    return translateImage(image, -image.extent.x(), -image.extent.y());
}

ExtentImage CoreImageHelper::imageWithColor(const QColor &color, QSizeF size)
{
    // Alphas too faint for eight bits keep sixteen, so they stay above 0.
    const bool faint = color.alphaF() > 0.0f && color.alpha() == 0;
    ExtentImage result;
    result.extent = QRectF(QPointF(0, 0), size);
    result.image = blankImage(size, faint ? QImage::Format_RGBA64_Premultiplied : QImage::Format_ARGB32_Premultiplied);
    result.image.fill(color);
    return result;
}

ExtentImage CoreImageHelper::transparentImageWithSize(QSizeF size)
{
    // Eight-bit alpha reads 0.001 as 0, so imageWithColor takes its sixteen-bit route here.
    return imageWithColor(QColor::fromRgbF(0, 0, 0, 0.001f), size);
}

// ---- Conversions

ExtentImage CoreImageHelper::ciImageFromNSImage(const QImage &image, QSizeF size)
{
    const QImage bitmap = bitmapImageRepFromNSImage(image, size);
    // The extent comes from the bitmap rather than from size, because sides are cut to whole
    // pixels: a requested width of 100.7 gives 100.
    return ExtentImage{bitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied), QRectF(QPointF(0, 0), bitmap.size())};
}

ExtentImage CoreImageHelper::ciImageFromData(const QByteArray &data, QSizeF size)
{
    const QImage decoded = QImage::fromData(data);
    // Undecodable data gives a null picture with an empty extent, which callers detect with
    // isNull.
    if (decoded.isNull())
        return {};
    ExtentImage image{decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), QRectF(QPointF(0, 0), decoded.size())};
    if (size.width() == 0.0 && size.height() == 0.0)
        return image;
    return scaleImage(image, size);
}

// Places the picture without scaling it: a larger size leaves transparent space, a smaller one
// cuts the picture off. The position of the extent in the plane plays no part.
QImage CoreImageHelper::bitmapImageRepFromCIImage(const ExtentImage &image, QSizeF size)
{
    // 1. Extents here are always finite.
    // 2. Default to the picture's own size.
    if (size.width() == 0.0 && size.height() == 0.0)
        size = image.extent.size();
    // 3. Make the bitmap.
    QImage bitmap(std::max(0, int(size.width())), std::max(0, int(size.height())), QImage::Format_ARGB32_Premultiplied);
    const int call = ++s_bitmapCalls;
    LMLogDebug("T%p: use: %7d cg: %p", QThread::currentThread(), call, &bitmap);
    if (call % 100 == 0)
        consoleLog(platform::format("bitmapImageRepFromCIImage:size: #%d", call));
    // 4. The picture's low corner sits on the bitmap's low corner.
    bitmap.fill(Qt::transparent);
    // Called for its effect: the first bitmap made settles and logs the renderer decision.
    contextOptions();
    if (!image.isNull() && !bitmap.isNull()) {
        QPainter painter(&bitmap);
        // QPainter counts y from the top, so the offset aligns the bottom edges. A picture 60 high
        // in a bitmap 100 high starts at row 40; one 150 high starts at -50 and loses its top.
        painter.drawImage(QPointF(0, bitmap.height() - image.image.height()), image.image);
    }
    return bitmap;
}

QImage CoreImageHelper::bitmapImageRepFromNSImage(const QImage &image, QSizeF size)
{
    // 1. and 2. Default to the picture's own size.
    if (size.width() == 0.0 && size.height() == 0.0) {
        // Returned as it is, in its own format; the conversion to premultiplied ARGB32 below
        // happens only when a size is given.
        if (!image.isNull())
            return image;
        size = image.size();
    }
    // 3. Make the bitmap.
    QImage bitmap(std::max(0, int(size.width())), std::max(0, int(size.height())), QImage::Format_ARGB32_Premultiplied);
    LMLogDebug("oldContext 2 %@", QStringLiteral("QPainter"));
    // 4. Draw the picture into it.
    bitmap.fill(Qt::transparent);
    if (!image.isNull() && !bitmap.isNull()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        // Unlike bitmapImageRepFromCIImage, this stretches the picture over the whole bitmap,
        // whatever its proportions.
        painter.drawImage(QRectF(QPointF(0, 0), bitmap.size()), image);
    }
    return bitmap;
}

// ---- Renderer choice

bool CoreImageHelper::softwareRendererDecision(int fromMHz, const QString &displayKey, unsigned mhz, unsigned matches)
{
    // A threshold of 0 means hardware, and the comparison includes equality: 3000 asks for
    // software from 3000 MHz on. A negative threshold turns into a huge unsigned number that no
    // real clock reaches. A display key can only narrow the result, never switch software on.
    bool software = fromMHz != 0 && unsigned(fromMHz) <= mhz;
    if (!displayKey.isEmpty())
        software = software && matches > 0;
    return software;
}

bool CoreImageHelper::forceSoftwareRenderer()
{
    // One caller decides; the others wait for its answer.
    static std::mutex decisionMutex;
    std::lock_guard decision(decisionMutex);
    RendererState &state = rendererState();
    {
        // Held just for this check, because hw_mhz_max and numberOfDisplayCardsMatching lock the
        // same non-recursive mutex further down. decisionMutex stays held, so the probing is done
        // once.
        std::lock_guard lock(state.mutex);
        if (state.forceSoftwareRenderer >= 0)
            return state.forceSoftwareRenderer == 1;
    }
    // 1. Read the machine and the edition's settings.
    LMConfiguration *configuration = LMConfiguration::shared();
    const int fromMHz = configuration->bundleKeyValue(kFromMHzKey).toInt();
    const QString key = configuration->bundleKeyValue(kDisplayKey).toString();
    const unsigned mhz = hw_mhz_max();
    const unsigned matches = numberOfDisplayCardsMatching(key);
    // 2. Decide on the software renderer.
    const bool software = softwareRendererDecision(fromMHz, key, mhz, matches);
    // 3. Say what was decided.
    consoleLog(platform::format("[%@ %@] mHz = %u fromMHz: %u cardMatch: %@ matchedCards: %u -> protection: %s",
                                QStringLiteral("CIContext"), QStringLiteral("crashProtectedContextWithCGContext:"),
                                mhz, unsigned(fromMHz), key.isEmpty() ? QStringLiteral("<none>") : key, matches,
                                software ? "YES" : "NO"));
    // 4. Keep the decision.
    std::lock_guard lock(state.mutex);
    // Decision and options change under one lock, so contextOptions cannot read one without the
    // other.
    state.forceSoftwareRenderer = software ? 1 : 0;
    state.options = software ? QVariantMap{{kSoftwareRendererOption, true}} : QVariantMap();
    return software;
}

QVariantMap CoreImageHelper::contextOptions()
{
    // Has to run before the lock is taken, as it locks the same mutex; until it has run, the
    // options are empty.
    forceSoftwareRenderer();
    RendererState &state = rendererState();
    std::lock_guard lock(state.mutex);
    return state.options;
}

unsigned CoreImageHelper::hw_mhz_max()
{
    std::function<std::optional<unsigned>()> probe;
    {
        RendererState &state = rendererState();
        std::lock_guard lock(state.mutex);
        probe = state.probe.maximumMHz;
    }
    const std::optional<unsigned> mhz = probe ? probe() : maximumMHzFromSystem();
    if (mhz)
        return *mhz;
    consoleLog(platform::format("size of hw.cpufrequency_max(%lu) != %lu bytes, assuming a fast machine", 0ul, 8ul));
    // An unknown clock counts as fast, so a threshold of 4000 would still select the software
    // renderer.
    return kFastMachineMHz;
}

// Counts hits, not displays: with the key "a|b", one location that contains both parts adds 2. An
// empty key returns 0 without probing.
unsigned CoreImageHelper::numberOfDisplayCardsMatching(const QString &key)
{
    if (key.isEmpty())
        return 0;
    std::function<QStringList()> probe;
    {
        RendererState &state = rendererState();
        std::lock_guard lock(state.mutex);
        probe = state.probe.displayLocations;
    }
    const QStringList parts = key.split(QLatin1Char('|'));
    unsigned matches = 0;
    // mid applies the display limit to a test probe's list too.
    for (const QString &location : (probe ? probe() : displayLocationsFromSystem()).mid(0, kMaximumDisplays)) {
        for (const QString &part : parts) {
            if (location.contains(part))
                ++matches;
        }
    }
    return matches;
}

// A decision already made stays in force; resetRendererDecisionForTests must follow for the new
// probes to influence it.
void CoreImageHelper::setSystemProbeForTests(const SystemProbe &probe)
{
    RendererState &state = rendererState();
    std::lock_guard lock(state.mutex);
    state.probe = probe;
}

// Forgets the decision and its options but keeps the probes, so the next use decides again with
// them.
void CoreImageHelper::resetRendererDecisionForTests()
{
    RendererState &state = rendererState();
    std::lock_guard lock(state.mutex);
    state.forceSoftwareRenderer = -1;
    state.options.clear();
}
