#pragma once

// Pictures made at run time for the image tests, and a fake converter that
// stands in for the camera converter ("ica://" paths) so the loader can be
// driven without files.

#include "images/BRImage.h"
#include "images/LMImageConverter.h"
#include "images/LMJpegCodec.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace imagetests {

// Gradient with a diagonal edge, so scaled results are no flat colour.
inline QImage pictureOfSize(int width, int height, QColor tint = QColor(200, 60, 30))
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, tint);
    gradient.setColorAt(1, tint.darker(300));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, std::max(1, width / 100)));
    painter.drawLine(0, height, width, 0);
    painter.end();
    return image;
}

inline bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

inline bool writeJPEG(const QString &path, int width, int height, QColor tint = QColor(200, 60, 30))
{
    return writeBytes(path, jpegcodec::encode(pictureOfSize(width, height, tint), 85));
}

// A PNG whose header names width x height pixels, with only the first row
// of its pixels: what the decoders see of a picture too large to show.
inline QByteArray pngHeaderOfSize(quint32 width, quint32 height)
{
    const auto bigEndian = [](quint32 value) {
        const char bytes[] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
        return QByteArray(bytes, 4);
    };
    const auto chunk = [&bigEndian](const QByteArray &type, const QByteArray &data) {
        const QByteArray body = type + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
        return bigEndian(quint32(data.size())) + body + bigEndian(quint32(crc));
    };
    const QByteArray row(1 + 3 * qsizetype(width), '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
           + chunk("IHDR", bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5))
           + chunk("IDAT", qCompress(row).mid(4)) + chunk("IEND", {});
}

// A JPEG taken at taken ("yyyy:MM:dd HH:mm:ss") by its EXIF tag (Exif.Photo.<tag>).
inline bool writeJPEGTaken(const QString &path, const char *taken, const char *tag = "DateTimeOriginal")
{
    if (!writeJPEG(path, 40, 30))
        return false;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif[std::string("Exif.Photo.") + tag] = taken;
    image->setExifData(exif);
    image->writeMetadata();
    return true;
}

// A JPEG whose EXIF names a pixel size and an exposure time.
inline bool writeJPEGWithExif(const QString &path, int width, int height, int exifWidth, int exifHeight)
{
    if (!writeJPEG(path, width, height))
        return false;
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    Exiv2::ExifData exif;
    exif["Exif.Photo.PixelXDimension"] = uint32_t(exifWidth);
    exif["Exif.Photo.PixelYDimension"] = uint32_t(exifHeight);
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 125);
    exif["Exif.Photo.UserComment"] = "charset=Ascii made by the tests";
    exif["Exif.Image.Make"] = "Testmaker";
    image->setExifData(exif);
    image->writeMetadata();
    return true;
}

// Counts the calls and can hold them until released; answers per path.
class FakeConverter : public LMImageConverter
{
public:
    bool canLoadImage(const BRImage &image, int) override { return !refused.contains(image.path()); }

    LMImageRepResult imageRepForImage(BRImage &image, int size) override
    {
        if (onServe)
            onServe(image);
        const int now = ++running;
        int seen = maxRunning.load();
        while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
        }
        {
            std::unique_lock lock(mutex);
            order.append(image.path() + QLatin1Char('@') + QString::number(size));
            condition.wait(lock, [this] { return !held; });
        }
        ++calls;
        LMImageRepResult result;
        const QString path = image.path();
        if (retryCounts.value(path) > 0) {
            std::lock_guard lock(mutex);
            --retryCounts[path];
            result.retryLater = true;
        } else if (!failing.contains(path)) {
            result.rep = QImage(size, size * 3 / 4, QImage::Format_RGB32);
            result.rep.fill(Qt::darkGreen);
        }
        --running;
        return result;
    }

    QString localPathForImage(const BRImage &image) override { return image.path(); }
    BRImageData dataForImage(const BRImage &image) override { return sizes.value(image.path()); }

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            held = false;
        }
        condition.notify_all();
    }
    // The requests served so far, in the order they reached the converter.
    QStringList served()
    {
        std::lock_guard lock(mutex);
        return order;
    }
    QStringList takeOrder()
    {
        std::lock_guard lock(mutex);
        return std::exchange(order, {});
    }

    // Set up before loads start; read by workers afterwards.
    QSet<QString> refused;
    QSet<QString> failing;
    QHash<QString, int> retryCounts;
    QHash<QString, BRImageData> sizes;
    std::function<void(BRImage &)> onServe;

    std::atomic<int> calls{0};
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool held = false;
    QStringList order;
};

inline QString cameraPath(int number)
{
    return QStringLiteral("ica://1/%1l").arg(number);
}

} // namespace imagetests
