#include "ImageTestSupport.h"
#include "SourceTestSupport.h"

#include "images/LMCameraDetection.h"
#include "images/LMGPhoto2CameraBackend.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <gphoto2/gphoto2.h>

#include <dlfcn.h>
#include <malloc.h>

// Both sanitizers replace malloc, so the C library's count stays empty there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMARO_CAMERA_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUMARO_CAMERA_TEST_SANITIZED 1
#endif
#ifdef LUMARO_CAMERA_TEST_SANITIZED
// The sanitizer runtime's count of the heap in use (gcc ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace sourcetests;

namespace {
// libgphoto2 loads and unloads its camera and port drivers as it goes; what
// they keep would show as leaks of unknown modules. Kept loaded, it is not.
void keepCameraDriversLoaded()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&gp_abilities_list_new), &info) || !info.dli_fname)
        return;
    const QString libraryFolder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    for (const QString &drivers : {QStringLiteral("/libgphoto2"), QStringLiteral("/libgphoto2_port")}) {
        QDirIterator it(libraryFolder + drivers, {QStringLiteral("*.so")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            dlopen(QFile::encodeName(it.next()).constData(), RTLD_NOW | RTLD_NODELETE);
    }
}

// The bytes the heap holds for the program (the sanitizer's own count when
// it replaces malloc).
qint64 heapBytesInUse()
{
#ifdef LUMARO_CAMERA_TEST_SANITIZED
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 heap = mallinfo2();
    return qint64(heap.uordblks + heap.hblkhd);
#endif
}
} // namespace

// libgphoto2's "Directory Browse" camera presents a folder as a camera.
class tst_LMGPhoto2CameraBackend : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    QTemporaryDir m_card;
    QString m_port;

private slots:
    void initTestCase() { keepCameraDriversLoaded(); }

    void init()
    {
        m_home = std::make_unique<SourceHome>();
        QVERIFY(imagetests::writeJPEG(m_card.filePath("DCIM/100TEST/IMG_0001.JPG"), 320, 240));
        QVERIFY(testsupport::writeFile(m_card.filePath("DCIM/100TEST/NOTES.TXT"), "not a picture"));
        m_port = "disk:" + m_card.path();
    }
    void cleanup() { m_home.reset(); }

    void folderCameraListsAndDownloads()
    {
        LMGPhoto2CameraBackend backend;
        backend.addCamera("Directory Browse", m_port);
        QVERIFY(backend.rescan());
        QVERIFY(!backend.rescan()); // nothing new
        QVariantMap list;
        QCOMPARE(backend.deviceListProperties(&list), 0);
        const QVariantList devices = list.value("devices").toList();
        QCOMPARE(devices.size(), 1);
        const quint32 deviceId = devices.first().toMap().value("icao").toUInt();
        QCOMPARE(deviceId, LMGPhoto2CameraBackend::stableId("Directory Browse\n" + m_port));
        QVariantMap device;
        QCOMPARE(backend.objectProperties(deviceId, &device), 0);
        const QVariantList pictures = device.value("data").toList();
        QCOMPARE(pictures.size(), 1);
        const QVariantMap picture = pictures.first().toMap();
        QCOMPARE(picture.value("ifil").toString(), QStringLiteral("IMG_0001.JPG"));
        const quint32 pictureId = picture.value("icao").toUInt();
        QVERIFY(pictureId != 0);

        QTemporaryDir downloads;
        int error = 0;
        const std::optional<QString> path = backend.download(pictureId, downloads.path(), &error);
        QVERIFY2(path.has_value(), qPrintable(QString::number(error)));
        QCOMPARE(testsupport::readFile(*path), testsupport::readFile(m_card.filePath("DCIM/100TEST/IMG_0001.JPG")));

        // The thumbnail request always ends, with data or an error.
        std::atomic<bool> answered = false;
        backend.fetchThumbnail(pictureId, [&](const QByteArray &, int) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered.load(), 10000);
        QVERIFY(!backend.download(12345, downloads.path(), &error));
        QVERIFY(error != 0);
    }

    // The poll runs every few seconds for as long as the program runs: a look
    // for cameras must not keep anything, with or without a camera attached.
    void pollingKeepsMemoryFlat()
    {
        LMGPhoto2CameraBackend backend;
        backend.addCamera("Directory Browse", m_port);
        QVERIFY(backend.rescan()); // the drivers load and the camera opens
        QVERIFY(!backend.rescan());
        const qint64 before = heapBytesInUse();
        for (int poll = 0; poll < 200; ++poll)
            QVERIFY(!backend.rescan());
        const qint64 grown = heapBytesInUse() - before;
        // A leak of even 1 kB a look would show as 200 kB.
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(grown)));
    }

    // Some 2,600 camera models take megabytes and, on a slow machine, a
    // second: neither the program's start nor setting the handler loads them.
    void driversLoadOnTheFirstLookOnly()
    {
        const qint64 before = heapBytesInUse();
        LMGPhoto2CameraBackend backend;
        backend.setEventHandler([] {});
        QCoreApplication::processEvents();
        const qint64 made = heapBytesInUse() - before;
        QVERIFY2(made < 1024 * 1024, qPrintable(QStringLiteral("grew by %1 bytes").arg(made)));
        backend.setEventHandler(nullptr);
        backend.rescan();
        const qint64 looked = heapBytesInUse() - before;
        QVERIFY2(looked > 4 * 1024 * 1024, qPrintable(QStringLiteral("grew by only %1 bytes").arg(looked)));
    }

    void cameraSourceFindsTheFolderCamera()
    {
        LMGPhoto2CameraBackend backend;
        backend.addCamera("Directory Browse", m_port);
        LMCameraDetection source(&backend);
        NoteRecorder notes(&source);
        source.start();
        // The first look for cameras runs in the background, one poll
        // interval after the source starts, and reports when done.
        QVERIFY(source.nodes().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(source.nodes().size() == 1, LMGPhoto2CameraBackend::PollIntervalMs + 15000);
        const QVariantList records = source.nodes().first()->images();
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().toMap().value("ImagePath").toString().startsWith("ica://"));
        QVERIFY(notes.names().contains(LMProviderDidRead));
        source.stop();
    }
};

QTEST_MAIN(tst_LMGPhoto2CameraBackend)
#include "tst_LMGPhoto2CameraBackend.moc"
