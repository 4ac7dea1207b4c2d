// How long the cutter takes to make the JPEG the lab receives for one print
// of a 24-megapixel photo, against the least that work can cost, and how
// much memory each takes.
//   cutter - LMPrintsCutter::jpegApplyingCut: read, decode (at a DCT scale
//            where that still covers the print), lay out, cut, scale, encode
//            with the photo's EXIF data and colour profile;
//   scaled - the fair floor, the goal's: bare TurboJPEG decode at the
//            smallest DCT scale at which the visible rectangle still covers
//            the print, crop, scale to the target size where the print is
//            smaller, TurboJPEG encode at the same quality;
//   full   - the same with a full-size decode, for reference.
// Cases: a 10 x 15 print cropped and fitted in, and an A2 poster.
// Usage: cuts [--keep]

#include "BenchCheck.h"
#include "images/LMJpegCodec.h"
#include "model/printing/LMPrintsCutter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>
#include <lcms2.h>
#include <turbojpeg.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90; // the cutter's compression factor 0.9
const int kRuns = benchcheck::unlessSmoke(5, 1);

class BenchFormat : public LMPrintProduct
{
public:
    BenchFormat(QString id, QSizeF millimetres, float dots, QString fitting)
        : m_id(std::move(id)), m_millimetres(millimetres), m_dots(dots), m_fitting(std::move(fitting))
    {
    }
    QString identifier() const override { return m_id; }
    float minWidthInMillimeter() const override { return 0; }
    float maxWidthInMillimeter() const override { return 0; }
    float dotsPerMillimeter() const override { return m_dots; }
    QSizeF sizeInMillimeter() const override { return m_millimetres; }
    QString familyAttribute(const QString &key) const override
    {
        if (key == QLatin1String("default_fitting"))
            return m_fitting;
        return key.endsWith(QLatin1String("_support")) ? QStringLiteral("1") : QString();
    }

private:
    QString m_id;
    QSizeF m_millimetres;
    float m_dots;
    QString m_fitting;
};

// A sky, hills, shapes with hard edges, and fine noise everywhere, so that
// the encoder has a photo's work to do.
QImage photoLike()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(170, 210, 235));
    painter.fillRect(image.rect(), sky);
    QRandomGenerator random(42);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 150, 200));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(kWidth), random.bounded(kHeight)), 50 + random.bounded(400),
                            50 + random.bounded(300));
    }
    painter.end();
    for (int y = 0; y < kHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            const int noise = int(random.bounded(17)) - 8;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + noise, 255), qBound(0, qGreen(p) + noise, 255),
                           qBound(0, qBlue(p) + noise, 255));
        }
    }
    return image;
}

QByteArray iccProfile()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

bool writePhoto(const QString &path)
{
    const QByteArray encoded = jpegcodec::encode(photoLike(), 92);
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Bench Camera");
    exif["Exif.Image.Model"] = std::string("B-24");
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2026:05:01 12:00:00");
    exif["Exif.Photo.PixelXDimension"] = uint32_t(kWidth);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(kHeight);
    image->setExifData(exif);
    const QByteArray icc = iccProfile();
    Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(icc.constData()), long(icc.size()));
    image->setIccProfile(profile, false);
    image->writeMetadata();
    Exiv2::BasicIo &io = image->io();
    io.open();
    const Exiv2::DataBuf written = io.read(long(io.size()));
    io.close();
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(reinterpret_cast<const char *>(written.pData_), written.size_) == written.size_;
}

long statusKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// Peak resident memory from here on (the kernel resets the high-water mark).
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

struct Measure
{
    double bestMs = 0;
    long peakMB = 0;
    long afterKB = 0;
};

// The works take turns, run after run, so that a busy spell of the shared
// machine falls on all of them alike; the best run of each counts.
std::vector<Measure> measureInTurns(const std::vector<std::function<void()>> &works)
{
    std::vector<Measure> results(works.size(), Measure{1e18, 0, 0});
    for (int run = 0; run < kRuns; ++run) {
        for (size_t i = 0; i < works.size(); ++i) {
            resetPeak();
            QElapsedTimer timer;
            timer.start();
            works[i]();
            results[i].bestMs = std::min(results[i].bestMs, timer.nsecsElapsed() / 1e6);
            results[i].peakMB = std::max(results[i].peakMB, statusKilobytes("VmHWM:") / 1024);
            results[i].afterKB = statusKilobytes("VmRSS:");
        }
    }
    return results;
}

// The floor for the same print: what a cutter cannot do without.
QByteArray floorCut(const QString &path, const QRect &visible, const QSize &target)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    tjhandle decoder = tjInitDecompress();
    QImage full(kWidth, kHeight, QImage::Format_RGB32);
    tjDecompress2(decoder, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), full.bits(),
                  kWidth, int(full.bytesPerLine()), kHeight, TJPF_BGRX, 0);
    tjDestroy(decoder);
    QImage part = full.copy(visible);
    full = QImage();
    if (part.width() > target.width() || part.height() > target.height())
        part = part.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return jpegcodec::encode(part, kQuality);
}

// The fair floor: the same, decoded at the smallest DCT scale at which the
// visible rectangle still covers the print, as the cutter decodes.
QByteArray scaledFloorCut(const QString &path, const QRect &visible, const QSize &target)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray data = file.readAll();
    int count = 0;
    const tjscalingfactor *factors = tjGetScalingFactors(&count);
    tjscalingfactor best{1, 1};
    for (int i = 0; i < count; ++i) {
        const tjscalingfactor factor = factors[i];
        const bool covers = TJSCALED(visible.width(), factor) >= target.width()
            && TJSCALED(visible.height(), factor) >= target.height();
        if (covers && factor.num * best.denom < best.num * factor.denom)
            best = factor;
    }
    const int width = TJSCALED(kWidth, best);
    const int height = TJSCALED(kHeight, best);
    tjhandle decoder = tjInitDecompress();
    QImage scaled(width, height, QImage::Format_RGB32);
    tjDecompress2(decoder, reinterpret_cast<const unsigned char *>(data.constData()), data.size(), scaled.bits(), width,
                  int(scaled.bytesPerLine()), height, TJPF_BGRX, 0);
    tjDestroy(decoder);
    const QRect part(TJSCALED(visible.x(), best), TJSCALED(visible.y(), best), TJSCALED(visible.width(), best),
                     TJSCALED(visible.height(), best));
    QImage cut = scaled.copy(part.intersected(scaled.rect()));
    scaled = QImage();
    if (cut.width() > target.width() || cut.height() > target.height())
        cut = cut.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return jpegcodec::encode(cut, kQuality);
}

} // namespace

int main(int argc, char **argv)
{
    // Freed picture buffers go back to the system at once, so the resident
    // figures show what the cutter holds, not what the allocator keeps.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QGuiApplication app(argc, argv);
    const bool keep = app.arguments().contains(QStringLiteral("--keep"));
    QTemporaryDir folder;
    folder.setAutoRemove(!keep);
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    if (!writePhoto(photo)) {
        std::fprintf(stderr, "could not write the photo\n");
        return 1;
    }
    std::printf("photo: %s (%d x %d, %lld KB, EXIF and ICC profile)\n", qPrintable(photo), kWidth, kHeight,
                QFile(photo).size() / 1024);
    std::printf("best of %d runs, the cutter and the floors taking turns; peak = highest resident memory during the "
                "runs, after = resident after the last run\n\n",
                kRuns);
    std::printf("%-22s %10s %10s %7s %10s %7s %11s %11s %10s\n", "case", "cutter ms", "scaled ms", "ratio",
                "full ms", "ratio", "cutter MB", "floor MB", "after MB");

    const struct
    {
        const char *name;
        std::shared_ptr<BenchFormat> format;
        int cutType;
    } cases[] = {
        {"10 x 15 crop", std::make_shared<BenchFormat>("Prints.10x15", QSizeF(102, 152), 11.81f, "fill_in"), 1},
        {"10 x 15 fit", std::make_shared<BenchFormat>("Prints.10x15f", QSizeF(102, 152), 11.81f, "fit_in"), 3},
        {"A2 poster crop", std::make_shared<BenchFormat>("Poster.A2", QSizeF(420, 594), 8.0f, "fill_in"), 1},
    };
    LMPrintsCutter *cutter = LMPrintsCutter::sharedCutter();
    const long residentBeforeMB = statusKilobytes("VmRSS:") / 1024;
    std::printf("resident before the cuts: %ld MB\n", residentBeforeMB);
    // One cut of each kind first, untimed: it sets up the codecs, the
    // threads and each kind's drawing for good (the first fit-in cut alone
    // takes some 400 kB). From then on the cutter must hold nothing once it
    // has returned, and the smallest picture it could hold is megabytes.
    for (const auto &entry : cases)
        cutter->jpegApplyingCut(entry.cutType, photo, entry.format);
    const long levelKB = statusKilobytes("VmRSS:");
    std::printf("resident after one cut of each kind: %.1f MB\n", levelKB / 1024.0);
    bool fastEnough = true, memoryBack = true;
    for (const auto &entry : cases) {
        // The geometry of this print, outside the timing.
        QRect visible;
        QSize target;
        {
            const LMPrintPtr print =
                cutter->printWithImage(QImage(kWidth, kHeight, QImage::Format_Mono), LMPrintProductPtr(entry.format),
                                       entry.cutType);
            print->calculateImage();
            visible = print->printImage()->visibleRect().toRect();
            target = print->targetSize().toSize();
        }
        QSize written;
        const std::vector<Measure> measures = measureInTurns({
            [&] {
                const QVariantMap result = cutter->jpegApplyingCut(entry.cutType, photo, entry.format);
                written = result.value(QStringLiteral("imageSize")).toSizeF().toSize();
            },
            [&] { scaledFloorCut(photo, visible, target); },
            [&] { floorCut(photo, visible, target); },
        });
        const Measure &cut = measures[0];
        const Measure &scaledFloor = measures[1];
        const Measure &floor = measures[2];
        benchcheck::requireTime(cut.bestMs, "the cutter measured nothing");
        benchcheck::requireTime(scaledFloor.bestMs, "the scaled floor measured nothing");
        benchcheck::require(!written.isEmpty(), "the cutter wrote no picture");
        std::printf("%-22s %10.1f %10.1f %7.2f %10.1f %7.2f %11ld %11ld %10.1f   (%d x %d)\n", entry.name, cut.bestMs,
                    scaledFloor.bestMs, cut.bestMs / scaledFloor.bestMs, floor.bestMs, cut.bestMs / floor.bestMs,
                    cut.peakMB, std::max(floor.peakMB, scaledFloor.peakMB), cut.afterKB / 1024.0, written.width(),
                    written.height());
        fastEnough = fastEnough && cut.bestMs <= 1.3 * scaledFloor.bestMs;
        memoryBack = memoryBack && cut.afterKB <= levelKB;
    }
    std::printf("\ngoal: cutter at most 1.3 x the scaled floor (the first ratio): %s; the full decode's ratio is for "
                "reference; memory after each cut back to the level after one of each kind: %s\n",
                fastEnough ? "met" : "NOT met", memoryBack ? "met" : "NOT met");
    return benchcheck::goalStatus(fastEnough && memoryBack);
}
