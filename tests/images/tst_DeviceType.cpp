/*
 * Checks how paths are matched to mounted volumes and what is run to eject one, without touching
 * the real machine. Before each test the code is pointed at a recorded mount table and system tree
 * among the fixtures, and afterwards at its defaults again. Expected values therefore depend on
 * those fixture files and have to change along with them.
 */
#include "SourceTestSupport.h"

#include "images/DeviceType.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace sourcetests;

class tst_DeviceType : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        devicetype::setSystemPathsForTests(testsupport::fixturePath("sources/volumes/mountinfo"),
                                           testsupport::fixturePath("sources/volumes/sys"));
    }
    void cleanup()
    {
        // Empty values undo what a test has set, including the eject program, whose file vanishes
        // with its temporary folder.
        devicetype::setSystemPathsForTests({}, {});
        devicetype::setEjectProgramForTests({});
    }

    void volumeKinds_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("driveType");
        QTest::addColumn<bool>("remote");
        QTest::addColumn<bool>("external");
        QTest::addColumn<bool>("diskImage");
        QTest::newRow("internal disk") << "/home/anna/Pictures" << 0 << false << false << false;
        // The mount table writes a blank in a mount point as an escape code, so this row fails
        // unless the code is turned back before paths are compared.
        QTest::newRow("usb stick, blank in its name") << "/media/anna/USB STICK/DCIM" << 4 << false << true << false;
        QTest::newRow("disk image") << "/media/anna/Holiday/a.jpg" << 10 << false << true << true;
        QTest::newRow("nfs") << "/mnt/nas/2024" << 2 << true << false << false;
        QTest::newRow("cifs") << "/mnt/share" << 7 << true << false << false;
        QTest::newRow("webdav") << "/mnt/dav/x" << 8 << true << false << false;
        QTest::newRow("dvd") << "/media/anna/DVD" << 11 << false << true << false;
        // The drive type equals that of the USB stick, yet the volume is not external, so the two
        // answers cannot be derived from each other.
        QTest::newRow("fixed card reader") << "/media/anna/CARD/DCIM" << 4 << false << false << false;
        // /mnt/nasty starts with the letters of /mnt/nas but is not inside it. A mount point
        // matches only up to a path separator.
        QTest::newRow("name that only begins like a mount") << "/mnt/nasty" << 0 << false << false << false;
    }

    void volumeKinds()
    {
        QFETCH(QString, path);
        QFETCH(int, driveType);
        QFETCH(bool, remote);
        QFETCH(bool, external);
        QFETCH(bool, diskImage);
        QCOMPARE(devicetype::driveTypeForFileAtPath(path), driveType);
        QCOMPARE(devicetype::fileIsRemoteAtPath(path), remote);
        QCOMPARE(devicetype::fileIsExternalAtPath(path), external);
        QCOMPARE(devicetype::fileIsDiskImageAtPath(path), diskImage);
    }

    void removableMedia()
    {
        // The list is compared in order. Network shares and the fixed card reader are left out of
        // it.
        QCOMPARE(devicetype::mountedRemovableMedia(),
                 QStringList({"/media/anna/USB STICK", "/media/anna/Holiday", "/media/anna/DVD"}));
    }

    void ejectRunsTheProgramWithArguments()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath("calls");
        const QString program = dir.filePath("fake-udisksctl");
        QVERIFY(testsupport::writeFile(program, QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8()));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        devicetype::setEjectProgramForTests(program);
        QVERIFY(devicetype::ejectVolumeAtPath("/media/anna/USB STICK"));
        // The script runs as its own process, so the log is polled for up to ten seconds. The
        // partition sdb1 must be unmounted first; then the whole disk sdb is powered off.
        QTRY_COMPARE_WITH_TIMEOUT(QString::fromUtf8(testsupport::readFile(log)),
                                  QStringLiteral("unmount --no-user-interaction -b /dev/sdb1\n"
                                                 "power-off --no-user-interaction -b /dev/sdb\n"),
                                  10000);
        // A folder that is no mount point is not ejected.
        QVERIFY(!devicetype::ejectVolumeAtPath("/media/anna/USB STICK/DCIM"));
    }
};

QTEST_MAIN(tst_DeviceType)
#include "tst_DeviceType.moc"
