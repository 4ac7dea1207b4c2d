#include "SourceTestSupport.h"

#include "images/DeviceType.h"
#include "images/LMMountedDevices.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace sourcetests;

class tst_LMMountedDevices : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;

    QString folder(const QString &name)
    {
        const QString path = m_home->path() + u'/' + name;
        QDir().mkpath(path);
        return path;
    }

    void mount(const QList<QStringList> &mounts) { QVERIFY(useMountTable(m_home->path(), mounts)); }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        mount({});
    }
    void cleanup()
    {
        devicetype::setSystemPathsForTests({}, {});
        m_home.reset();
    }

    void volumesComeAndGo()
    {
        const QString stick = folder("STICK");
        const QString image = folder("Holiday");
        const QString card = folder("CARD");
        mount({{stick, "vfat", "/dev/sdb1"}});
        LMMountedDevices devices;
        NoteRecorder notes(&devices);
        QVERIFY(devices.nodes().isEmpty());
        devices.start();
        QCOMPARE(notes.names(), QStringList({LMProviderNotesChanged}));
        QList<LMImageNode::Ptr> nodes = devices.nodes();
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes.first()->nodeType(), int(LMImageNode::Device));
        QCOMPARE(nodes.first()->attributeForKey("sharedRoot").toString(), QStringLiteral("devices"));
        QVERIFY(dynamic_cast<LMDisplayNode *>(nodes.first().get())->isRemovable()); // the eject button

        // A disk image is reported but shows no node.
        notes.notes.clear();
        mount({{stick, "vfat", "/dev/sdb1"}, {image, "iso9660", "/dev/loop0"}});
        devices.checkMounts();
        QCOMPARE(notes.notes.size(), 1);
        QCOMPARE(notes.notes.first().userInfo, QVariantMap({{"album changed", "yes"}}));
        QCOMPARE(devices.nodes().size(), 1);

        // A second stick adds a node; unmounting the first takes its node away.
        mount({{stick, "vfat", "/dev/sdb1"}, {image, "iso9660", "/dev/loop0"}, {card, "exfat", "/dev/sdb2"}});
        devices.checkMounts();
        QCOMPARE(devices.nodes().size(), 2);
        mount({{image, "iso9660", "/dev/loop0"}, {card, "exfat", "/dev/sdb2"}});
        devices.checkMounts();
        nodes = devices.nodes();
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes.first()->attributeForKey("path").toString(), card);
        QCOMPARE(notes.notes.size(), 3);

        devices.stop();
        QVERIFY(devices.nodes().isEmpty());
        QVERIFY(!devices.media().has_value());
    }

    void volumeShowsItsFoldersAsChildren()
    {
        const QString stick = folder("STICK");
        folder("STICK/DCIM");
        mount({{stick, "vfat", "/dev/sdb1"}});
        LMMountedDevices devices;
        devices.start();
        const LMImageNode::Ptr node = devices.nodes().first();
        QCOMPARE(node->childrenCount(), 1);
        QCOMPARE(node->childAtIndex(0)->attributeForKey("path").toString(), stick + "/DCIM");
        devices.stop();
    }

    // A mount is seen when it happens, without waiting for a poll. Mounting
    // needs a private mount namespace (unshare, as root); elsewhere it is skipped.
    void mountsAreSeenWhenTheyHappen()
    {
        if (qEnvironmentVariable("LUMARO_MOUNT_CHILD") != QLatin1String("1")) {
            const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
            if (unshare.isEmpty())
                QSKIP("unshare is missing");
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LUMARO_MOUNT_CHILD"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(unshare, {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                  QCoreApplication::applicationFilePath(), QStringLiteral("mountsAreSeenWhenTheyHappen")});
            QVERIFY(child.waitForFinished(60000));
            const QString output = QString::fromUtf8(child.readAll());
            if (output.contains(QStringLiteral("unshare failed")) || output.contains(QStringLiteral("unshare:")))
                QSKIP("no private mount namespace here");
            QVERIFY2(child.exitCode() == 0 && output.contains(QStringLiteral("PASS   : tst_LMMountedDevices::mountsAreSeenWhenTheyHappen")),
                     qPrintable(output));
            return;
        }
        devicetype::setSystemPathsForTests({}, {});
        const QString target = folder("mounted");
        LMMountedDevices devices;
        devices.start();
        QCOMPARE(devices.mountTableChanges(), 0);
        QCOMPARE(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("none"), target}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(devices.mountTableChanges() >= 1, 10000);
        const int afterMount = devices.mountTableChanges();
        QCOMPARE(QProcess::execute(QStringLiteral("umount"), {target}), 0);
        QTRY_VERIFY_WITH_TIMEOUT(devices.mountTableChanges() > afterMount, 10000);
        devices.stop();
    }
};

QTEST_MAIN(tst_LMMountedDevices)
#include "tst_LMMountedDevices.moc"
