/*
 * Checks that folders saved by the user turn into source nodes with the right pictures,
 * sub-folders and close buttons. A test puts files into the home that SourceHome provides, names
 * folders through the BRPrefsUserSourceFolders preference or addPaths(), and then reads the
 * model's nodes and their image records. What kind of disk a folder lies on comes from a mount
 * table, which is empty unless a test fills it before the model starts. The last test does the
 * same for the Photo Booth provider, which finds its folder without a preference.
 */
#include "ImageTestSupport.h"
#include "SourceTestSupport.h"

#include "core/BRPrefsKeys.h"
#include "helpers/LMCorruptedFiles.h"
#include "images/DeviceType.h"
#include "images/LMPhotoboothProvider.h"
#include "images/LMSavedFoldersModel.h"

#include <QDir>
#include <QFileInfo>
#include <QtTest>

using namespace sourcetests;

// QtTest runs the private slots as tests, with init() before and cleanup() after each data row. A
// slot ending in _data only supplies the rows for the slot of the same name.
class tst_LMSavedFoldersModel : public QObject
{
    Q_OBJECT

private:
    // Replaced in init() and dropped in cleanup(), so a path built from it is good for one test
    // row only.
    std::unique_ptr<SourceHome> m_home;

    // Missing parents are made too, and a folder that already exists is no error, so a test may
    // ask for Photos first and Photos/2024/Spring later. The returned path is the one the tests
    // compare with the nodes' "path".
    QString folder(const QString &relative)
    {
        const QString path = m_home->path() + u'/' + relative;
        QDir().mkpath(path);
        return path;
    }

    // An entry holds the mounted folder, the file system type and the device, as in {usb, "vfat",
    // "/dev/sdb1"}. A failing QVERIFY leaves only this function: the test is marked as failed, but
    // its body runs on.
    void mount(const QList<QStringList> &mounts) { QVERIFY(useMountTable(m_home->path(), mounts)); }

private slots:
    void init()
    {
        // The home has to exist first, because mount() passes its path on.
        m_home = std::make_unique<SourceHome>();
        mount({});
    }
    void cleanup()
    {
        // These paths are set through a namespace function and belong to neither the model nor
        // this object, so they are emptied here, while the home still exists.
        devicetype::setSystemPathsForTests({}, {});
        m_home.reset();
    }

    void folderYieldsItsPictures()
    {
        const QString dir = folder("Photos");
        // Of the four things put into the folder only a.jpg may become a record. The dot file and
        // the text file are left out, and the sub-folder counts as a child node instead.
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
        // A folder on an internal disk shows its sub-folder and can be closed.
        QCOMPARE(node->childrenCount(), 1);
        // The close button is a matter of LMDisplayNode, which an LMImageNode pointer reaches only
        // through a cast. A node of another type would give null here.
        QVERIFY(dynamic_cast<LMDisplayNode *>(node.get())->isRemovable());
        model.stop();
    }

    // A copied collection keeps the days its pictures were taken: the EXIF
    // date when there is one, else the file's last change, never the copy's.
    void picturesAreDatedWhenTaken()
    {
        const QString dir = folder("Copied");
        QVERIFY(imagetests::writeJPEGTaken(dir + "/original.jpg", "2019:05:04 10:00:00"));
        // The last argument names another EXIF tag, so this picture shows that a digitized date is
        // enough when it is the one written.
        QVERIFY(imagetests::writeJPEGTaken(dir + "/digitized.jpg", "2018:01:02 08:30:00", "DateTimeDigitized"));
        // A date of zeros has no valid month or day, so this picture must fall back to the file's
        // change time, just as plain.jpg does.
        QVERIFY(imagetests::writeJPEGTaken(dir + "/no-clock.jpg", "0000:00:00 00:00:00"));
        QVERIFY(imagetests::writeJPEG(dir + "/plain.jpg", 40, 30));
        // The files were written a moment ago, so their own change time would be today's. A day in
        // 2017 can only reach the records through the time set below.
        const QDateTime changed(QDate(2017, 3, 3), QTime(12, 0));
        for (const char *name : {"no-clock.jpg", "plain.jpg"}) {
            QFile file(dir + u'/' + QLatin1String(name));
            // setFileTime() needs an open file. ReadWrite keeps the contents, where WriteOnly
            // alone would cut the picture to nothing.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
        }
        BRPreferences::preferences()->setValue(QStringList{dir}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        // Keyed by caption, which is the file name without its ending, so the checks do not depend
        // on the order of the records.
        QMap<QString, QDateTime> dates;
        for (const QVariant &record : model.nodes().first()->images())
            dates.insert(record.toMap().value("Caption").toString(), record.toMap().value("Date").toDateTime());
        QCOMPARE(dates.value("original"), QDateTime(QDate(2019, 5, 4), QTime(10, 0)));
        QCOMPARE(dates.value("digitized"), QDateTime(QDate(2018, 1, 2), QTime(8, 30)));
        QCOMPARE(dates.value("no-clock"), changed);
        QCOMPARE(dates.value("plain"), changed);
        model.stop();
    }

    // Years holding events holding days: each level a node of its own, made
    // when first looked at, showing only its own pictures.
    void yearAndEventTreeThreeLevelsDeep()
    {
        const QString photos = folder("Photos");
        QVERIFY(imagetests::writeJPEG(photos + "/loose.jpg", 40, 30));
        folder("Photos/2024/Spring");
        folder("Photos/2023/Winter");
        QVERIFY(imagetests::writeJPEG(folder("Photos/2023/Summer/Beach") + "/wave.jpg", 40, 30));
        QVERIFY(imagetests::writeJPEG(photos + "/2023/Summer/sunset.jpg", 40, 30));
        BRPreferences::preferences()->setValue(QStringList{photos}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        const LMImageNode::Ptr top = model.nodes().first();
        // Gives the folder names of the direct children in the order the node holds them. That
        // order is tested too: 2024 is made before 2023 and must still come second.
        const auto names = [](const LMImageNode::Ptr &node) {
            QStringList result;
            for (const LMImageNode::Ptr &child : node->children())
                result << QFileInfo(child->attributeForKey("path").toString()).fileName();
            return result;
        };
        QCOMPARE(names(top), (QStringList{"2023", "2024"}));
        const LMImageNode::Ptr year = top->childAtIndex(0);
        QCOMPARE(names(year), (QStringList{"Summer", "Winter"}));
        const LMImageNode::Ptr summer = year->childAtIndex(0);
        QCOMPARE(names(summer), QStringList{"Beach"});
        QCOMPARE(names(summer->childAtIndex(0)), QStringList{});
        // Pictures count for their own level only: Photos has loose.jpg, 2023 has nothing but
        // folders, and Summer has sunset.jpg without the wave.jpg that lies in Beach below it.
        QCOMPARE(top->images().size(), 1);
        QCOMPARE(year->images().size(), 0);
        QCOMPARE(summer->images().size(), 1);
        QCOMPARE(summer->images().first().toMap().value("Caption").toString(), QStringLiteral("sunset"));
        QCOMPARE(summer->childAtIndex(0)->images().first().toMap().value("Caption").toString(), QStringLiteral("wave"));
        // A sub-folder goes with its folder: it has no close button of its own.
        QVERIFY(!dynamic_cast<LMDisplayNode *>(year.get())->isRemovable());
        // Not watched, it reads its pictures again each time.
        QVERIFY(imagetests::writeJPEG(photos + "/2023/Summer/later.jpg", 40, 30));
        QCOMPARE(summer->images().size(), 2);
        model.stop();
    }

    // Empty, damaged and oversized pictures, and a text file named like a
    // picture, stay in the folder's records: the grid marks them broken.
    void picturesThatCannotBeReadStay()
    {
        const QString dir = folder("Mixed");
        QVERIFY(imagetests::writeJPEG(dir + "/good.jpg", 40, 30));
        QVERIFY(testsupport::writeFile(dir + "/empty.jpg", QByteArray()));
        QVERIFY(testsupport::writeFile(dir + "/damaged.jpg", QByteArray("\xff\xd8\xff\xe0 and then nothing useful")));
        QVERIFY(testsupport::writeFile(dir + "/notes.jpg", "Shopping list: milk, bread.\n"));
        QVERIFY(testsupport::writeFile(dir + "/huge.png", imagetests::pngHeaderOfSize(20000, 20000)));
        BRPreferences::preferences()->setValue(QStringList{dir}, BRPrefsUserSourceFolders);
        // A load that failed before is remembered.
        LMCorruptedFiles::sharedInstance()->addFilePath(dir + "/damaged.jpg", Error(QStringLiteral("Lumaro"), 5300));
        LMSavedFoldersModel model;
        model.start();
        QStringList captions;
        for (const QVariant &record : model.nodes().first()->images())
            captions << record.toMap().value("Caption").toString();
        // Sorted because the test asks which pictures have a record, not in what order they come.
        captions.sort();
        QCOMPARE(captions, (QStringList{"damaged", "empty", "good", "huge", "notes"}));
        model.stop();
    }

    void pictureWrittenIntoAWatchedFolderIsReported()
    {
        const QString dir = folder("Watched");
        QVERIFY(imagetests::writeJPEG(dir + "/a.jpg", 40, 30));
        LMSavedFoldersModel model;
        NoteRecorder notes(&model);
        // There is no start() here: adding a path is enough to store it in the preference and to
        // give it a node.
        model.addPaths({dir});
        QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsUserSourceFolders).toStringList(), QStringList{dir});
        const LMImageNode::Ptr node = model.nodes().first();
        QCOMPARE(node->images().size(), 1);
        // Adding the folder may have sent reports of its own. They are dropped so that the wait
        // below can end only with a report that came after this point.
        notes.notes.clear();
        QVERIFY(imagetests::writeJPEG(dir + "/b.jpg", 40, 30));
        QTRY_VERIFY_WITH_TIMEOUT(!notes.named(LMProviderNotesChanged).isEmpty(), 10000);
        // The report names no picture, its list is empty. Whoever receives it has to ask the node
        // again, as the next check does with the node it already holds.
        QCOMPARE(notes.named(LMProviderNotesChanged).first().userInfo,
                 QVariantMap({{"photos modified", QVariantList()}}));
        QCOMPARE(node->images().size(), 2);
        model.stop();
    }

    // A folder's pictures are listed anew when it is watched again: what
    // changed meanwhile was never reported, and the source keeps its nodes.
    void picturesAddedWhileNotWatchedShow_data()
    {
        QTest::addColumn<bool>("closedFirst");
        QTest::newRow("closed, then added again") << true;
        QTest::newRow("added again at once") << false;
    }
    void picturesAddedWhileNotWatchedShow()
    {
        QFETCH(bool, closedFirst);
        const QString dir = folder("Again");
        QVERIFY(imagetests::writeJPEG(dir + "/a.jpg", 40, 30));
        LMSavedFoldersModel model;
        model.addPaths({dir});
        // Has the node list its pictures once. If that list of one were kept, the last check would
        // find 1 instead of 2.
        QCOMPARE(model.nodes().first()->images().size(), 1);
        if (closedFirst)
            model.removePath(dir);
        // Added again before the event loop could hear of the new picture.
        QVERIFY(imagetests::writeJPEG(dir + "/b.jpg", 40, 30));
        model.addPaths({dir});
        QCOMPARE(model.nodes().first()->images().size(), 2);
        model.stop();
    }

    void removePathTakesEveryEqualEntry()
    {
        const QString a = folder("A");
        const QString b = folder("B");
        // A folder that stands twice in the preference gets two nodes, so three entries give
        // three. Closing one of the A nodes takes both A entries and leaves B alone.
        BRPreferences::preferences()->setValue(QStringList{a, b, a}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        QCOMPARE(model.nodes().size(), 3);
        // The folder is closed through its node, without a call to removePath(), so the node has
        // to pass the wish on to the model.
        dynamic_cast<LMDisplayNode *>(model.nodes().first().get())->remove();
        QCOMPARE(model.folders(), QStringList{b});
        QCOMPARE(model.nodes().size(), 1);
        model.stop();
    }

    void hiddenFoldersGiveNoNode()
    {
        // The folder exists and the model is started, so the leading dot is the only reason for
        // the missing node.
        const QString hidden = folder(".secret");
        BRPreferences::preferences()->setValue(QStringList{hidden}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        QVERIFY(model.nodes().isEmpty());
        model.stop();
    }

    // A folder of the user's that cannot be read is shown with the reason
    // (so that it can be closed), and choosing it again lists it once.
    void unreadableFolderIsShownWithItsReason_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing" << "it was not found";
        QTest::newRow("a file") << "file" << "it is not a folder";
    }
    void unreadableFolderIsShownWithItsReason()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        // In the "missing" row nothing is ever made at this path. In the other row a plain file
        // takes the place of the folder.
        const QString path = m_home->path() + "/Gone";
        if (kind == QLatin1String("file"))
            QVERIFY(testsupport::writeFile(path, "not a folder"));
        LMSavedFoldersModel model;
        model.addPaths({path});
        // An unreadable path is accepted but not listed twice. This differs from a repeat that
        // already stands in the preference, which does get a second node.
        model.addPaths({path});
        QCOMPARE(model.folders(), QStringList{path});
        const QList<LMImageNode::Ptr> nodes = model.nodes();
        QCOMPARE(nodes.size(), 1);
        QCOMPARE(nodes.first()->attributeForKey("unreadableReason").toString(), reason);
        QVERIFY(dynamic_cast<LMDisplayNode *>(nodes.first().get())->tooltip().contains(path));
        QVERIFY(dynamic_cast<LMDisplayNode *>(nodes.first().get())->isRemovable());
        QVERIFY(nodes.first()->images().isEmpty());
        model.stop();
    }

    void folderOnAUsbVolumeShowsItsSubFolders()
    {
        const QString usb = folder("usb");
        // Only 100TEST may show up as a child: .thumbs is hidden, and Book.pbf is left out
        // although it is a folder as well.
        folder("usb/DCIM/100TEST");
        folder("usb/DCIM/.thumbs");
        folder("usb/DCIM/Book.pbf");
        // The volume is mounted one level above the saved folder, so DCIM must take its kind from
        // the mount that contains it.
        mount({{usb, "vfat", "/dev/sdb1"}});
        BRPreferences::preferences()->setValue(QStringList{usb + "/DCIM"}, BRPrefsUserSourceFolders);
        LMSavedFoldersModel model;
        model.start();
        const LMImageNode::Ptr node = model.nodes().first();
        // Two different things share a name: the attribute tells that the volume can be taken out,
        // the method on the next line whether the node can be closed. Here they are true and
        // false.
        QVERIFY(node->attributeForKey("isRemovable").toBool());
        QVERIFY(!dynamic_cast<LMDisplayNode *>(node.get())->isRemovable()); // no close button
        QCOMPARE(node->childrenCount(), 1);
        QCOMPARE(node->childAtIndex(0)->attributeForKey("path").toString(), usb + "/DCIM/100TEST");
        model.stop();
    }

    void folderOnAShareGoesIntoShares()
    {
        const QString share = folder("share");
        // The folder is made like the others. The cifs entry alone moves its node from "folders"
        // to "shares".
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
        // No preference is written: libraryPath() is static and must lead into the home that
        // init() has just set up.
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

// Supplies main(). The .moc file has to be included after it because the Q_OBJECT class is defined
// in this source file and not in a header.
QTEST_MAIN(tst_LMSavedFoldersModel)
#include "tst_LMSavedFoldersModel.moc"
