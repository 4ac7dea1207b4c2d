/*
 * Tests how connected cameras become source nodes with picture records, using a fake backend whose
 * device list and events the test controls. start() registers an event handler and reads the list
 * at once, so results are checked without waiting; each fired event leads to another read, and
 * stop() takes the handler and the nodes away. A recorder collects the notifications, whose order
 * matters.
 */
#include "FakeCameraBackend.h"
#include "SourceTestSupport.h"

#include "images/LMCameraDetection.h"
#include "images/LMStyledTitle.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace sourcetests;

namespace {
// Picture ids are made from the device id: device 1234 gets 12341, 12342 and so on, which the
// expected paths below rely on. One byte each is enough for thumbnail and file, as nothing decodes
// them.
FakeCameraBackend::Device camera(quint32 id, const QString &name, int pictures)
{
    FakeCameraBackend::Device device{id, name, {}};
    for (int i = 0; i < pictures; ++i)
        device.pictures.append({quint32(id * 10 + i + 1), QStringLiteral("IMG_%1.JPG").arg(i + 1), "t", "f"});
    return device;
}
} // namespace

class tst_LMCameraDetection : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;

private slots:
    void init() { m_home = std::make_unique<SourceHome>(); }
    void cleanup() { m_home.reset(); }

    void camerasBecomeNodesWithRecords()
    {
        FakeCameraBackend backend;
        backend.setDevices({camera(1234, "Fake Camera", 3)});
        LMCameraDetection source(&backend);
        NoteRecorder notes(&source);
        QVERIFY(source.nodes().isEmpty());
        source.start();
        QVERIFY(backend.hasEventHandler());
        QCOMPARE(notes.names(), QStringList({LMProviderDidRead, LMProviderNotesChanged}));
        const QList<LMImageNode::Ptr> nodes = source.nodes();
        QCOMPARE(nodes.size(), 1);
        const LMImageNode::Ptr node = nodes.first();
        QCOMPARE(node->nodeType(), int(LMImageNode::SourceRoot));
        QCOMPARE(node->attributeForKey("sharedRoot").toString(), QStringLiteral("devices"));
        QCOMPARE(node->attributeForKey("AlbumName").value<LMStyledTitle>().name, QStringLiteral("Fake Camera"));
        const QVariantList records = node->images();
        QCOMPARE(records.size(), 3);
        QStringList paths;
        for (const QVariant &record : records)
            paths << record.toMap().value("ImagePath").toString();
        QCOMPARE(paths, QStringList({"ica://1234/12341l", "ica://1234/12342l", "ica://1234/12343l"}));
        QCOMPARE(records.first().toMap().value("icaData").toMap().value("ifil").toString(), QStringLiteral("IMG_1.JPG"));
        source.stop();
        QVERIFY(!backend.hasEventHandler());
        QVERIFY(source.nodes().isEmpty());
    }

    void pluggingACameraInIsReported()
    {
        FakeCameraBackend backend;
        LMCameraDetection source(&backend);
        NoteRecorder notes(&source);
        source.start();
        QVERIFY(source.nodes().isEmpty());
        // Drops the notifications of start(), so that only those of the event are compared.
        notes.notes.clear();
        // Changing the list alone tells the source nothing; the new camera is noticed through the
        // event.
        backend.setDevices({camera(7, "New Camera", 1)});
        backend.fireEvent();
        QCOMPARE(notes.names(), QStringList({LMProviderDidRead, LMProviderNotesChanged}));
        QCOMPARE(source.nodes().size(), 1);
        source.stop();
    }

    void unreadableDeviceListIsReported()
    {
        FakeCameraBackend backend;
        backend.setDevices({camera(7, "Camera", 1)});
        LMCameraDetection source(&backend);
        NoteRecorder notes(&source);
        source.start();
        notes.notes.clear();
        // The error concerns the whole device list. The read is reported as failed, and the node
        // from start() is kept.
        backend.setDeviceListError(-1);
        backend.fireEvent();
        QCOMPARE(notes.names(), QStringList({LMProviderReadFailed, LMProviderNotesChanged}));
        QCOMPARE(source.nodes().size(), 1); // the previous list stays
        source.stop();
    }

    void temporaryFolderPerDevice()
    {
        LogCapture log(LMLog::Exception);
        const QString folder = LMCameraDetection::temporaryDirectoryForDevice(1234);
        QCOMPARE(QFileInfo(folder).fileName(), QStringLiteral("ICA1234l"));
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(testsupport::writeFile(folder + "/old.jpg", "x"));
        // A second call finds the folder in place, returns the same path and logs no complaint.
        QCOMPARE(LMCameraDetection::temporaryDirectoryForDevice(1234), folder);
        QVERIFY(!log.text().contains("Cant"));
        // Reading the device list empties the folders of its devices.
        FakeCameraBackend backend;
        backend.setDevices({camera(1234, "Camera", 1)});
        LMCameraDetection source(&backend);
        source.start();
        // The file old.jpg, written above, must be gone after the read, while the folder itself
        // remains.
        QVERIFY(QDir(folder).isEmpty());
        source.stop();
    }
};

QTEST_MAIN(tst_LMCameraDetection)
#include "tst_LMCameraDetection.moc"
