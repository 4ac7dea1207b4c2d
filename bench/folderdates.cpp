// How long a folder of a few thousand small JPEGs takes to list the first
// time in the browser's folder source, which reads the dates the pictures
// were taken with the listing, against the same listing without dates:
//   first listing - a fresh folder's records from the folder source, each
//                   dated by its capture date where the picture has one;
//   floor         - the same files listed and made into records without
//                   any date read, in the bench's own loop;
//   at once       - the capture dates of another fresh copy read alone, on
//                   the pool, as the listing reads them.
// Each folder is a fresh copy, as dates are kept per path. Half the pictures
// carry an EXIF capture date. Prints the times and the ratio of the first
// listing to its floor (goal: within 1.5x). The exit status is 2 when it is
// missed.
// Usage: folderdates [pictures]

#include "BenchCheck.h"
#include "PrivateEdition.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "images/LMCaptureDateCache.h"
#include "images/LMFilePathConverter.h"
#include "images/LMImageProvider.h"
#include "images/LMSavedFoldersModel.h"
#include "platform/BackgroundWork.h"
#include "platform/ParallelMap.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// A small JPEG, with an EXIF capture date when taken is given.
QByteArray folderDatesPicture(const QString &path, const char *taken)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    if (!image.save(path, "JPEG", 80))
        return {};
    if (taken) {
        auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        Exiv2::ExifData exif;
        exif["Exif.Photo.DateTimeOriginal"] = taken;
        file->setExifData(exif);
        file->writeMetadata();
    }
    QFile written(path);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// A folder of count pictures, every other one with a capture date.
bool writeFolderDatesFolder(const QString &folder, int count, const QByteArray &taken, const QByteArray &plain)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(i % 2 ? plain : taken) < 0)
            return false;
    }
    return true;
}

// The listing of the folder source, without dates.
QVariantList bareFolderListing(const QString &folder)
{
    QVariantList images;
    QDirIterator entries(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.fileName().startsWith(u'.') || !LMFilePathConverter::isSupportedExtension(info.suffix()))
            continue;
        images.append(QVariantMap{{LMImageRecordImagePathKey, info.filePath()},
                                  {LMImageRecordCaptionKey, info.completeBaseName()},
                                  {LMImageRecordDateKey, info.lastModified()}});
    }
    return images;
}

double elapsedMs(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // The folder's icon is the desktop's: a widgets application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    QTemporaryDir home;
    if (!privateedition::useEditionIn(home))
        return 1;

    const QByteArray taken = folderDatesPicture(home.filePath(QStringLiteral("taken.jpg")), "2019:05:04 10:00:00");
    const QByteArray plain = folderDatesPicture(home.filePath(QStringLiteral("plain.jpg")), nullptr);
    const QString listed = home.filePath(QStringLiteral("listed"));
    const QString bare = home.filePath(QStringLiteral("bare"));
    const QString atOnce = home.filePath(QStringLiteral("atonce"));
    for (const QString &folder : {listed, bare, atOnce}) {
        if (taken.isEmpty() || plain.isEmpty() || !writeFolderDatesFolder(folder, count, taken, plain)) {
            std::fprintf(stderr, "cannot write the pictures\n");
            return 1;
        }
    }

    // The floor first, so that both listings meet the same warm page cache.
    QElapsedTimer clock;
    clock.start();
    const qsizetype bareCount = bareFolderListing(bare).size();
    const double floorMs = elapsedMs(clock);

    BRPreferences::preferences()->setValue(QStringList{listed}, BRPrefsUserSourceFolders);
    LMSavedFoldersModel model;
    model.start();
    QCoreApplication::processEvents();
    clock.restart();
    const qsizetype listedCount = model.nodes().first()->images().size();
    const double listingMs = elapsedMs(clock);

    std::vector<QFileInfo> files;
    for (const QVariant &record : bareFolderListing(atOnce))
        files.emplace_back(record.toMap().value(LMImageRecordImagePathKey).toString());
    clock.restart();
    platform::blockingMap(files, [](const QFileInfo &file) { LMCaptureDateCache::shared().dateForFile(file); });
    const double atOnceMs = elapsedMs(clock);
    model.stop();
    backgroundwork::stopAll(std::chrono::seconds(10));

    benchcheck::require(listedCount == count && bareCount == count, "a listing found fewer pictures than were made");
    benchcheck::requireTime(floorMs, "the floor measured nothing");
    const double ratio = listingMs / std::max(floorMs, 0.001);
    std::printf("%d pictures (%lld listed, %lld in the floor)\n", count, (long long)listedCount, (long long)bareCount);
    std::printf("first listing        %8.1f ms\n", listingMs);
    std::printf("floor, without dates %8.1f ms   ratio %.2f (goal <= 1.5)\n", floorMs, ratio);
    std::printf("dates read alone     %8.1f ms (the listing's share for the dates)\n", atOnceMs);
    return benchcheck::goalStatus(ratio <= 1.5);
}
