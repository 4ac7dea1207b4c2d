#include "ImageTestSupport.h"
#include "SourceTestSupport.h"

#include "core/BRPrefsKeys.h"
#include "images/DeviceType.h"
#include "images/LMPhotoboothProvider.h"
#include "images/LMSavedFoldersModel.h"

#include <QDir>
#include <QtTest>

using namespace sourcetests;

class tst_LMSavedFoldersModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;

    QString folder(const QString &relative)
    {
        const QString path = m_home->path() + u'/' + relative;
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

    void folderYieldsItsPictures()
    {
        const QString dir = folder("Photos");
        QVERIFY(imagetests::writeJPEG(dir + "/a.jpg", 40, 30));
        QVERIFY(imagetests::writeJPEG(dir + "/.hidden.jpg", 40, 30));
        QVERIFY(testsupport::writeFile(dir + "/notes.txt", "text"));
        folder("Photos/sub");
        BRPreferences::preferences()->setValue(QStringList{dir}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        QVERIFY(model.nodes().isEmpty()); // not started
        model.start();
        const QList<LMImageNode::Ptr> nodes = model.nodes();
        QCOMPARE(nodes.size(), 1);
        const LMImageNode::Ptr node = nodes.first();
        QCOMPARE(node->attributeForKey("sharedRoot").toString(), QStringLiteral("folders"));
        QCOMPARE(node->attributeForKey("path").toString(), dir);
        const QVariantList records = node->images();
        QCOMPARE(records.size(), 1);
        const QVariantMap record = records.first().toMap();
        QCOMPARE(record.value("ImagePath").toString(), dir + "/a.jpg");
        QCOMPARE(record.value("Caption").toString(), QStringLiteral("a"));
        QVERIFY(record.value("Date").toDateTime().isValid());
        // A folder on an internal disk has no sub-folder nodes and can be closed.
        QCOMPARE(node->childrenCount(), 0);
        QVERIFY(dynamic_cast<LMDisplayNode *>(node.get())->isRemovable());
        model.stop();
    }

    void pictureWrittenIntoAWatchedFolderIsReported()
    {
        const QString dir = folder("Watched");
        QVERIFY(imagetests::writeJPEG(dir + "/a.jpg", 40, 30));
        LMSavedFoldersModel model;
        NoteRecorder notes(&model);
        model.addPaths({dir});
        QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsUserSourceFolders).toStringList(), QStringList{dir});
        const LMImageNode::Ptr node = model.nodes().first();
        QCOMPARE(node->images().size(), 1);
        notes.notes.clear();
        QVERIFY(imagetests::writeJPEG(dir + "/b.jpg", 40, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!notes.named(LMProviderNotesChanged).isEmpty(), 5000);
        QCOMPARE(notes.named(LMProviderNotesChanged).first().userInfo,
                 QVariantMap({{"photos modified", QVariantList()}}));
        QCOMPARE(node->images().size(), 2);
        model.stop();
    }

    void removePathTakesEveryEqualEntry()
    {
        const QString a = folder("A");
        const QString b = folder("B");
        BRPreferences::preferences()->setValue(QStringList{a, b, a}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        QCOMPARE(model.nodes().size(), 3);
        dynamic_cast<LMDisplayNode *>(model.nodes().first().get())->remove();
        QCOMPARE(model.folders(), QStringList{b});
        QCOMPARE(model.nodes().size(), 1);
        model.stop();
    }

    void missingAndHiddenFoldersGiveNoNode()
    {
        const QString hidden = folder(".secret");
        BRPreferences::preferences()->setValue(QStringList{hidden, m_home->path() + "/missing"}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        QVERIFY(model.nodes().isEmpty());
        model.stop();
    }

    void folderOnAUsbVolumeShowsItsSubFolders()
    {
        const QString usb = folder("usb");
        folder("usb/DCIM/100TEST");
        folder("usb/DCIM/.thumbs");
        folder("usb/DCIM/Book.pbf");
        mount({{usb, "vfat", "/dev/sdb1"}});
        BRPreferences::preferences()->setValue(QStringList{usb + "/DCIM"}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        const LMImageNode::Ptr node = model.nodes().first();
        QVERIFY(node->attributeForKey("isRemovable").toBool());
        QVERIFY(!dynamic_cast<LMDisplayNode *>(node.get())->isRemovable()); // no close button
        QCOMPARE(node->childrenCount(), 1);
        QCOMPARE(node->childAtIndex(0)->attributeForKey("path").toString(), usb + "/DCIM/100TEST");
        model.stop();
    }

    void folderOnAShareGoesIntoShares()
    {
        const QString share = folder("share");
        mount({{share, "cifs", "//server/photos"}});
        BRPreferences::preferences()->setValue(QStringList{share}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        const LMImageNode::Ptr node = model.nodes().first();
        QCOMPARE(node->attributeForKey("sharedRoot").toString(), QStringLiteral("shares"));
        QCOMPARE(node->childrenCount(), 0);
        model.stop();
    }

    void photoBoothFolderIsALibrary()
    {
        const QString booth = folder("Pictures/Photo Booth");
        QVERIFY(imagetests::writeJPEG(booth + "/Photo 1.jpg", 40, 30));
        LMPhotoboothProvider model;
        QCOMPARE(LMPhotoboothProvider::libraryPath(), booth);
        model.start();
        const QList<LMImageNode::Ptr> nodes = model.nodes();
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes.first()->attributeForKey("sharedRoot").toString(), QStringLiteral("libraries"));
        QVERIFY(!dynamic_cast<LMDisplayNode *>(nodes.first().get())->isRemovable());
        QCOMPARE(nodes.first()->images().first().toMap().value("Caption").toString(), QStringLiteral("Photo 1"));
        QCOMPARE(model.attributes().value("name").toString(), QStringLiteral("Photo Booth"));
        model.stop();
    }
};

QTEST_MAIN(tst_LMSavedFoldersModel)
#include "tst_LMSavedFoldersModel.moc"
