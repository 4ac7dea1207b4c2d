/*
 * Checks how the iPhoto model turns a library's AlbumData.xml into a tree of album nodes, image
 * records and change reports. The property list reaches the model in two ways: start() reads it
 * from disk off the main thread, so a test has to wait until isReading() is false, while
 * initIPhotoData() takes a ready map and needs no wait. For changes, a test writes an edited list
 * over the file and calls watcher(); after a delay the model compares old and new and sends one
 * report. NoteRecorder, LogCapture and RecordingAlerts are set up before the step they observe, so
 * that nothing sent early is missed.
 */
#include "SourceTestSupport.h"

#include "core/BRPrefsKeys.h"
#include "images/BRImage.h"
#include "images/LMStyledTitle.h"
#include "images/LMiPhotoAppleScript.h"
#include "images/LMiPhotoModel.h"
#include "platform/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtTest>

#include <functional>

using namespace sourcetests;

namespace {
// Stands for a separator node in lists of titles. An album really named "--" would look the same.
const QString kSeparator = QStringLiteral("--");

// Separators are sorted out first, by type. For the rest, a value that is not an LMStyledTitle
// gives a default one instead of an error, so a wrong type shows up as an unexpected title.
QString titleOf(const LMImageNode::Ptr &node)
{
    if (node->nodeType() == LMImageNode::Separator)
        return kSeparator;
    return node->attributeForKey(QStringLiteral("AlbumName")).value<LMStyledTitle>().name;
}

QStringList titles(const QList<LMImageNode::Ptr> &nodes)
{
    QStringList list;
    for (const LMImageNode::Ptr &node : nodes)
        list << titleOf(node);
    return list;
}

// Library times count seconds from the start of 2001 in UTC. A float moves in steps of 16 at this
// size, so 250001000 becomes 250000992. The tests keep the float on purpose of matching: the dates
// agree only if the model rounds the same way. The product is formed as a double to lose nothing
// more.
QDateTime libraryDate(float seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(qint64(double(seconds) * 1000));
}

// Reads the file anew on each call, so a test may edit its map while another call still gives the
// unchanged list. The result of fromFile() is used without a check, so the fixture has to be
// readable.
QVariantMap fixturePlist()
{
    return PropertyList::fromFile(testsupport::fixturePath(QStringLiteral("sources/iphoto/AlbumData.xml")))->toMap();
}

// Replaces one album entry of a property list through an editing function.
void editAlbum(QVariantMap &plist, qlonglong albumId, const std::function<void(QVariantMap &)> &edit)
{
    QVariantList albums = plist.value(QStringLiteral("List of Albums")).toList();
    for (QVariant &value : albums) {
        QVariantMap album = value.toMap();
        // The loop does not stop at a match, so entries sharing an id would all be edited. An id
        // that is not found leaves the list as it was.
        if (album.value(QStringLiteral("AlbumId")).toLongLong() == albumId) {
            edit(album);
            value = album;
        }
    }
    // The lists and maps taken out of a QVariant are copies. The album has to go back into the
    // list and the list back into the map, or the edit would be lost.
    plist.insert(QStringLiteral("List of Albums"), albums);
}
} // namespace

class tst_LMiPhotoModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    // The library's folder, not the property list inside it. watcher() is given this folder, and
    // the picture paths of the records are expected below it.
    QString m_library;

    // Looks at direct children only, so a deeper album takes nested calls, such as Trips and then
    // Paris. The first match wins, and null means there is none.
    LMImageNode::Ptr childNamed(const LMImageNode::Ptr &parent, const QString &name)
    {
        for (const LMImageNode::Ptr &child : parent->children()) {
            if (titleOf(child) == name)
                return child;
        }
        return nullptr;
    }

    // Only replaces the file. A test that wants the report calls reportAfterChange() next.
    void writeLibrary(const QVariantMap &plist)
    {
        QVERIFY(PropertyList::writeXmlFile(plist, m_library + QStringLiteral("/AlbumData.xml")));
    }

    // Lets the model see a change of its library file and waits for its report.
    QVariantMap reportAfterChange(LMiPhotoModel &model, NoteRecorder &notes)
    {
        // Counts the earlier reports instead of clearing them, so a test can still check the full
        // order of notes afterwards.
        const qsizetype before = notes.named(LMProviderNotesChanged).size();
        model.watcher(nullptr, QString(), m_library);
        // On a timeout the caller gets an empty map, and its comparison of the report's keys then
        // fails.
        if (!QTest::qWaitFor([&] { return notes.named(LMProviderNotesChanged).size() > before; }, 10000))
            return {};
        return notes.named(LMProviderNotesChanged).last().userInfo;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        m_library = m_home->path() + QStringLiteral("/Pictures/iPhoto Library");
        // QFile::copy() makes no folders and does not overwrite, so the library folder must exist
        // and hold no property list yet.
        QVERIFY(QDir().mkpath(m_library));
        QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("sources/iphoto/AlbumData.xml")),
                            m_library + QStringLiteral("/AlbumData.xml")));
    }
    void cleanup() { m_home.reset(); }

    void startReadsTheLibraryIntoATree()
    {
        // Set up before the model so that the warning about the album type is caught whether it
        // comes while reading or while building the tree.
        LogCapture log(LMLog::Warn);
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        // The library is read off the main thread: nothing is there until it reports.
        QVERIFY(notes.names().isEmpty());
        QVERIFY(model.nodes().isEmpty());
        // The wait handles events, which lets the finished read be taken over on the main thread.
        // The two notes must then have come in exactly this order.
        QTRY_VERIFY(!model.isReading());
        QCOMPARE(notes.names(), QStringList({LMProviderDidRead, LMProviderNotesChanged}));
        const QList<LMImageNode::Ptr> nodes = model.nodes();
        QCOMPARE(nodes.size(), 1);
        const LMImageNode::Ptr root = nodes.first();
        QCOMPARE(root->nodeType(), int(LMImageNode::SourceRoot));
        QCOMPARE(root->attributeForKey(LMNodeSharedRootKey).toString(), QStringLiteral("libraries"));
        QCOMPARE(titleOf(root), QStringLiteral("iPhoto"));
        // Events first, then the albums with a separator before the first of each group.
        QCOMPARE(titles(root->children()),
                 QStringList({"Events", "Library", kSeparator, "Last Import", kSeparator, "Trips", "Friends", kSeparator,
                              "My Book", kSeparator, "Show", "Odd"}));
        QCOMPARE(titles(childNamed(root, "Events")->children()), QStringList({"Summer", "Winter"}));
        QCOMPARE(titles(childNamed(root, "Trips")->children()), QStringList({"Paris"}));
        // The album whose parent folder is not in the library is not shown anywhere.
        QVERIFY(!childNamed(root, "Orphan"));
        QVERIFY(childNamed(childNamed(root, "Events"), "Summer")->attributeForKey("isIPhotoEvent").toBool());
        QVERIFY(!childNamed(root, "Friends")->attributeForKey("isIPhotoEvent").toBool());
        QVERIFY(log.text().contains("iPhoto album has unknown type: Mystery"));
        // A second build keeps the same node objects in the same places.
        const LMImageNode::Ptr friends = childNamed(root, "Friends");
        // Asking for the nodes again must not replace them. These are comparisons of pointers, so
        // an equal tree made of new objects would fail.
        QCOMPARE(model.nodes().first(), root);
        QCOMPARE(childNamed(root, "Friends"), friends);
        // Eight titles and four separators. A second build that added its children to the old ones
        // would give more.
        QCOMPARE(root->childrenCount(), 12);
        model.stop();
        QVERIFY(model.nodes().isEmpty());
    }

    void versionRule_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("built");
        QTest::newRow("3 is too old") << "3.0.2" << false;
        QTest::newRow("4 builds") << "4.0" << true;
    }

    void versionRule()
    {
        QFETCH(QString, version);
        QFETCH(bool, built);
        // Has to exist before initIPhotoData(), which is where the alert about the version is
        // expected.
        RecordingAlerts alerts;
        LMiPhotoModel model;
        QVariantMap plist = fixturePlist();
        plist.insert("Application Version", version);
        model.initIPhotoData(plist);
        // The root is there even for a library that is too old. Only its children are missing,
        // which is why first() may be used in both rows.
        const LMImageNode::Ptr root = model.nodes().first();
        QCOMPARE(root->childrenCount() > 0, built);
        QCOMPARE(alerts.alerts.size(), built ? 0 : 1);
        if (!built)
            QCOMPARE(alerts.alerts.first().title, QStringLiteral("iPhoto version is too old."));
    }

    void imageRecords()
    {
        LMiPhotoModel model;
        model.start();
        QTRY_VERIFY(!model.isReading());
        const LMImageNode::Ptr root = model.nodes().first();
        const LMImageNode::Ptr friends = childNamed(root, "Friends");
        // Friends lists the pictures 10 and 11 and the movie 13, so three keys give two records.
        const QVariantList records = friends->images();
        QCOMPARE(records.size(), 2); // the movie is left out
        const QVariantMap beach = records.at(0).toMap();
        QCOMPARE(beach.value("_ImageKey").toString(), QStringLiteral("10"));
        QCOMPARE(beach.value("Caption").toString(), QStringLiteral("Beach day"));
        QCOMPARE(beach.value("Rating").toInt(), 4);
        QCOMPARE(beach.value("Keywords").toStringList(), QStringList({"Beach", "Family"}));
        QCOMPARE(beach.value("KeywordsString").toString(), QStringLiteral("Beach,Family"));
        QCOMPARE(beach.value("Date").toDateTime(), libraryDate(250000000.0f));
        // Paths of the copied library are moved into the folder it was found in.
        QCOMPARE(beach.value("ImagePath").toString(), m_library + "/Originals/2008/Summer/IMG_0010.JPG");
        QCOMPARE(beach.value("ThumbPath").toString(), m_library + "/Data/2008/Summer/IMG_0010.jpg");
        QCOMPARE(LMImageNode::nodeFromVariant(beach.value("node")), friends);
        // A picture of several albums has a record in each, naming that album's node.
        const LMImageNode::Ptr paris = childNamed(childNamed(root, "Trips"), "Paris");
        // The node is the one field in which the two records may differ. It is taken out of both
        // copies before they are compared.
        QVariantMap inParis = paris->images().first().toMap();
        QCOMPARE(LMImageNode::nodeFromVariant(inParis.take("node")), paris);
        QVariantMap inFriends = beach;
        inFriends.remove("node");
        QCOMPARE(inParis, inFriends);
        // Asked again after the records of Paris were made: if both albums shared one record for
        // picture 10, it would by now name Paris.
        QCOMPARE(LMImageNode::nodeFromVariant(friends->images().first().toMap().value("node")), friends);
        // Unknown keyword ids give no keywords; no date key gives the reference date.
        const QVariantMap dinner = records.at(1).toMap();
        // The fields must be absent, not merely empty, when none of the ids is known.
        QVERIFY(!dinner.contains("Keywords"));
        QVERIFY(!dinner.contains("KeywordsString"));
        QCOMPARE(dinner.value("Date").toDateTime(), libraryDate(0));
        // The key image is the album's own choice and not simply its first record, which would be
        // 10.
        QCOMPARE(friends->keyImage()->value("_ImageKey").toString(), QStringLiteral("11"));
        // The browser offers the photo application's commands only for pictures of the library.
        const std::shared_ptr<BRImage> image = BRImage::create(beach.value("ImagePath").toString());
        image->setAttributes(beach);
        QVERIFY(model.isImageInLibrary(*image));
        // The value comes before the key in this call. The image keeps its other attributes, so
        // the changed path alone has to turn the answer to false.
        image->setAttribute(m_library + "/elsewhere.jpg", "ImagePath");
        QVERIFY(!model.isImageInLibrary(*image));
        // An event's records come from its roll; a path of another volume is relocated too.
        const QVariantList winter = childNamed(childNamed(root, "Events"), "Winter")->images();
        QCOMPARE(winter.size(), 1);
        QCOMPARE(winter.first().toMap().value("ImagePath").toString(),
                 m_library + "/Originals/2008/Winter/IMG_0012.JPG");
        QCOMPARE(winter.first().toMap().value("Date").toDateTime(), libraryDate(260000000.0f));
    }

    // The browser asks every album whether it has pictures without making
    // their records; the answer must match the records for every node of the
    // tree, an album of only a movie and a missing key included.
    void hasImagesMatchesTheRecords()
    {
        LMiPhotoModel model;
        QVariantMap plist = fixturePlist();
        // Album 104 is Friends. Neither of its two keys can give a record, since 13 is the movie
        // and "missing" is not in the picture list, so a plain test for an empty key list would
        // answer wrongly.
        editAlbum(plist, 104, [](QVariantMap &album) { album.insert("KeyList", QVariantList{"13", "missing"}); });
        model.initIPhotoData(plist);
        int checked = 0;
        // Held as a std::function because the lambda calls itself by name. A failing QCOMPARE
        // inside leaves only the current call, yet still fails the test.
        std::function<void(const LMImageNode::Ptr &)> check = [&](const LMImageNode::Ptr &node) {
            QCOMPARE(node->hasImages(), !node->images().isEmpty());
            ++checked;
            for (const LMImageNode::Ptr &child : node->children())
                check(child);
        };
        check(model.nodes().first());
        // Guards the walk itself: a tree with nothing below its root would pass the comparison
        // without testing anything.
        QVERIFY(checked > 5);
        const LMImageNode::Ptr friends = childNamed(model.nodes().first(), "Friends");
        QVERIFY(!friends->hasImages());
        const LMImageNode::Ptr paris = childNamed(childNamed(model.nodes().first(), "Trips"), "Paris");
        QVERIFY(paris->hasImages());
        // A stopped library has no pictures left to give.
        model.stop();
        // The test still holds the node after stop(), so the node must cope with a model that has
        // no library any more.
        QVERIFY(!paris->hasImages());
    }

    // An album as large as a whole library is worked in slices; its records
    // still follow its key list, and a new property list gives new records.
    void largeAlbumRecordsFollowTheKeyList()
    {
        LMiPhotoModel model;
        QCOMPARE(model.libraryPath(), m_library);
        QVariantMap plist = fixturePlist();
        QVariantMap pictures = plist.value("Master Image List").toMap();
        QVariantList keys;
        QStringList expected;
        // Runs downwards over 8001 keys. The picture map sorts its keys upwards, so records made
        // in the order of the map instead of the key list would fail.
        for (int i = 9000; i >= 1000; --i) {
            const QString key = QString::number(i);
            const bool movie = i % 7 == 0;
            // Keyword sets repeat from picture to picture, in either order and with unknown ids.
            const QVariantList keywordSets[] = {{"1"}, {"2", "1"}, {"1", "12", "2"}, {"12"}};
            pictures.insert(key, QVariantMap{{"MediaType", movie ? "Movie" : "Image"},
                                             {"Caption", "IMG " + key},
                                             {"ImagePath", "/Volumes/Old/iPhoto Library/Originals/" + key + ".jpg"},
                                             {"Keywords", keywordSets[i % 4]},
                                             {"ModDateAsTimerInterval", 250000000.0 + i}});
            keys.append(key);
            if (!movie)
                expected.append(key);
            // A missing key gives no record, a repeated one a record each time.
            if (i == 5000) {
                // The key list now runs 5001, 5000, missing, 5001, 4999. The expected list has the
                // same order without the missing key.
                keys.append("missing");
                keys.append("5001");
                expected.append("5001");
            }
        }
        plist.insert("Master Image List", pictures);
        editAlbum(plist, 104, [&](QVariantMap &album) { album.insert("KeyList", keys); });
        model.initIPhotoData(plist);
        const LMImageNode::Ptr friends = childNamed(model.nodes().first(), "Friends");
        const QVariantList records = friends->images();
        QStringList imageKeys;
        for (const QVariant &record : records)
            imageKeys.append(record.toMap().value("_ImageKey").toString());
        QCOMPARE(imageKeys, expected);
        const QVariantMap last = records.last().toMap();
        QCOMPARE(last.value("Caption").toString(), QStringLiteral("IMG 1000"));
        QCOMPARE(last.value("ImagePath").toString(), m_library + "/Originals/1000.jpg");
        QCOMPARE(last.value("Date").toDateTime(), libraryDate(250001000.0f));
        QCOMPARE(last.value("Keywords").toStringList(), QStringList({"Beach"}));
        // The default "none" tells a record without the field from one whose field is empty.
        const auto keywordsOf = [&records](int place) {
            return records.at(place).toMap().value("KeywordsString", "none").toString();
        };
        // 9000, 8999, 8998 and 8997 in turn: each picture with its own set's names.
        QCOMPARE(QStringList({keywordsOf(0), keywordsOf(1), keywordsOf(2), keywordsOf(3)}),
                 QStringList({"Beach", "none", "Beach,Family", "Family,Beach"}));
        QCOMPARE(LMImageNode::nodeFromVariant(last.value("node")), friends);
        // A new list and a reset: the records come from the new list.
        QVariantMap record = pictures.value("1000").toMap();
        record.insert("Caption", "renamed");
        pictures.insert("1000", record);
        plist.insert("Master Image List", pictures);
        model.initIPhotoData(plist);
        // The node has been held since the first list and is not fetched again, so it must drop
        // the records it gave before and collect them from the new list.
        model.resetCachedNodes();
        QCOMPARE(friends->images().last().toMap().value("Caption").toString(), QStringLiteral("renamed"));
        // Without a list there are none.
        model.stop();
        model.resetCachedNodes();
        QVERIFY(friends->images().isEmpty());
    }

    void renameAndTwoPicturesGiveTheirReports()
    {
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        const LMImageNode::Ptr root = model.nodes().first();
        const LMImageNode::Ptr paris = childNamed(childNamed(root, "Trips"), "Paris");
        // Has the album collect its records before the change, so that the 3 found at the end
        // cannot come from a first look.
        QCOMPARE(paris->images().size(), 1);
        const QVariantMap previous = fixturePlist();
        QVariantMap plist = previous;
        editAlbum(plist, 104, [](QVariantMap &album) { album.insert("AlbumName", "Pals"); });
        // Album 103 is Paris, which held only picture 10. The count is a field of its own in the
        // list, so it is changed together with the keys.
        editAlbum(plist, 103, [](QVariantMap &album) {
            album.insert("PhotoCount", 3);
            album.insert("KeyList", QVariantList{"10", "11", "12"});
        });
        writeLibrary(plist);
        const QVariantMap report = reportAfterChange(model, notes);
        // One report carries both changes. Its keys come sorted because it is a map, so the
        // expected list must be in alphabetical order.
        QCOMPARE(QStringList(report.keys()),
                 QStringList({"album name changed", "compare time", "photo count changed"}));
        const QVariantMap renamed = report.value("album name changed").toMap();
        QCOMPARE(renamed.value("oldName").toString(), QStringLiteral("Friends"));
        QCOMPARE(renamed.value("newName").toString(), QStringLiteral("Pals"));
        QCOMPARE(renamed.value("album").toMap().value("AlbumId").toInt(), 104);
        const QVariantMap counted = report.value("photo count changed").toMap();
        QCOMPARE(counted.value("oldCount").toInt(), 1);
        QCOMPARE(counted.value("newCount").toInt(), 3);
        QCOMPARE(counted.value("album").toMap().value("AlbumId").toInt(), 103);
        QVERIFY(!counted.contains("deleted"));
        const QVariantMap pictures = previous.value("Master Image List").toMap();
        // An added picture is a map with a single entry, from the picture's key to its record in
        // the property list. Picture 10 was there before and must not appear.
        QCOMPARE(counted.value("added").toList(),
                 QVariantList({QVariantMap{{"11", pictures.value("11")}}, QVariantMap{{"12", pictures.value("12")}}}));
        QVERIFY(report.value("compare time").toDouble() >= 0);
        // The new list is current and the records are collected afresh.
        QCOMPARE(paris->images().size(), 3);
        // The first two notes belong to start(). The change must add exactly one more pair, again
        // with the read before the change.
        QCOMPARE(notes.names().mid(2), QStringList({LMProviderDidRead, LMProviderNotesChanged}));
    }

    void changeReports_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("rating") << "rating" << QStringList({"compare time", "photos modified"});
        // The key must be spelled as the model sends it. This row writes the same contents again,
        // so the comparison finds nothing to name.
        QTest::newRow("touched only") << "none" << QStringList({"compare time", "unkown changes"});
        QTest::newRow("album removed") << "album" << QStringList({"album changed", "compare time"});
        QTest::newRow("pictures removed") << "removed" << QStringList({"compare time", "photo count changed"});
    }

    void changeReports()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, keys);
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        QVariantMap plist = fixturePlist();
        // The value "none" matches no branch, so the fixture is written back as it is.
        if (change == "rating") {
            QVariantMap pictures = plist.value("Master Image List").toMap();
            QVariantMap record = pictures.value("10").toMap();
            record.insert("Rating", 5);
            pictures.insert("10", record);
            plist.insert("Master Image List", pictures);
        } else if (change == "album") {
            QVariantList albums = plist.value("List of Albums").toList();
            albums.removeLast();
            plist.insert("List of Albums", albums);
        } else if (change == "removed") {
            // Friends goes from the keys 10, 11 and 13 down to 10 alone, so two entries must be
            // reported as deleted.
            editAlbum(plist, 104, [](QVariantMap &album) {
                album.insert("PhotoCount", 1);
                album.insert("KeyList", QVariantList{"10"});
            });
        }
        writeLibrary(plist);
        const QVariantMap report = reportAfterChange(model, notes);
        QCOMPARE(QStringList(report.keys()), keys);
        if (change == "rating") {
            const QVariantList modified = report.value("photos modified").toList();
            QCOMPARE(modified.size(), 1);
            QCOMPARE(modified.first().toMap().value("10").toMap().value("Rating").toInt(), 5);
        }
        if (change == "removed") {
            // Pictures that left an album are looked up in the new version.
            const QVariantList deleted = report.value("photo count changed").toMap().value("deleted").toList();
            QCOMPARE(deleted.size(), 2);
            QVERIFY(deleted.at(0).toMap().contains("11"));
            // The movie counts as deleted too, although the album's image records leave it out.
            QVERIFY(deleted.at(1).toMap().contains("13"));
        }
    }

    void burstOfChangesGivesOneComparison()
    {
        LMiPhotoModel model;
        model.start();
        QTRY_VERIFY(!model.isReading());
        int comparisons = 0;
        // Installed after the first read, so the counter covers only the burst.
        model.setComparisonObserverForTests([&] { ++comparisons; });
        // Five events within the delay, each handled as it comes.
        for (int i = 0; i < 5; ++i) {
            model.watcher(nullptr, QString(), m_library);
            // Lets the model handle the events one by one. Without it they could pile up, and the
            // test would not show that separate events within the delay are joined.
            QCoreApplication::processEvents();
        }
        QTRY_COMPARE_WITH_TIMEOUT(comparisons, 1, 10000);
        // The wait above ends as soon as the count is 1. This extra time lets a second comparison
        // show itself before the count is checked again.
        QTest::qWait(800);
        QCOMPARE(comparisons, 1);
    }

    void destroyedWhileComparing()
    {
        auto model = std::make_unique<LMiPhotoModel>();
        model->start();
        QTRY_VERIFY(!model->isReading());
        model->nodes();
        QVariantMap plist = fixturePlist();
        editAlbum(plist, 104, [](QVariantMap &album) { album.insert("AlbumName", "Pals"); });
        writeLibrary(plist);
        // Called directly to skip the delay that watcher() would bring, so that the comparison is
        // under way when the model is destroyed.
        model->delayedWatchNotification();
        // Going while the comparison runs must neither crash nor leak, nor
        // handle the events of whoever destroys the source.
        bool handled = false;
        // A probe: this queued call can run only when somebody handles events. If it has run by
        // the end of reset(), the destructor did so.
        QMetaObject::invokeMethod(qApp, [&handled] { handled = true; }, Qt::QueuedConnection);
        model.reset();
        QVERIFY2(!handled, "the source handled events while it was destroyed");
        // Shows that the probe was really waiting in the queue. Without this check, a call that
        // was never delivered would look like success.
        QTRY_VERIFY(handled);
    }

    void failedRereadKeepsTheLibrary()
    {
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        // The XML is well formed, but its key has no value, so it cannot be read as a property
        // list.
        QVERIFY(testsupport::writeFile(m_library + "/AlbumData.xml", "<plist><dict><key>a</key></dict></plist>"));
        model.watcher(nullptr, QString(), m_library);
        QTRY_COMPARE_WITH_TIMEOUT(notes.named(LMProviderReadFailed).size(), 1, 10000);
        // A failed second read is reported without an error text, unlike a failed first read,
        // which gives one under "error". The library read before stays in place.
        QVERIFY(notes.named(LMProviderReadFailed).first().userInfo.isEmpty());
        QVERIFY(model.dictionary().has_value());
    }

    void deeplyNestedLibraryIsLeftOut()
    {
        // 450 KB of nested arrays once ended the program when the source started.
        QVERIFY(testsupport::writeFile(m_library + "/AlbumData.xml",
                                       "<plist><dict><key>List of Albums</key>"
                                           + testsupport::nested("<array>\n", "</array>\n", 20000) + "</dict></plist>"));
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        // Reading has to come to an end in the normal way, with a report of the failure and no
        // tree.
        QTRY_VERIFY(!model.isReading());
        QCOMPARE(notes.named(LMProviderReadFailed).size(), 1);
        QVERIFY(notes.named(LMProviderReadFailed).first().userInfo.value("error").toString().contains("nested too deeply"));
        QVERIFY(model.nodes().isEmpty());
    }

    void libraryFromTheUserSetting()
    {
        const QString elsewhere = m_home->path() + "/Libraries/Copied iPhoto Library";
        QVERIFY(QDir().mkpath(elsewhere));
        // With the usual library gone, only the path in the preference can lead the model to a
        // library.
        QVERIFY(QDir(m_library).removeRecursively());
        BRPreferences::preferences()->setValue(elsewhere, BRPrefsIPhotoLibraryPath);
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        QCOMPARE(model.libraryPath(), elsewhere);
        model.start();
        QTRY_VERIFY(!model.isReading());
        // A library folder without its property list reports why.
        QCOMPARE(notes.named(LMProviderReadFailed).size(), 1);
        // The reason names the full path of the property list, not just the library folder.
        QCOMPARE(notes.named(LMProviderReadFailed).first().userInfo.value("error").toString(),
                 "album doesn't exist: " + elsewhere + "/AlbumData.xml");
        QVERIFY(model.nodes().isEmpty());
    }

    void noLibraryDoesNothing()
    {
        QVERIFY(QDir(m_library).removeRecursively());
        LMiPhotoModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        // Having no library at all is a normal state and sends no note, not even
        // LMProviderReadFailed. That note is for a library folder that was found but whose list
        // could not be read.
        QVERIFY(notes.notes.isEmpty());
        QVERIFY(model.nodes().isEmpty());
    }

    void scriptHandOffCannotRun()
    {
        LogCapture log(LMLog::Error);
        // The call must return false and also leave an error in the log, so the caller can react
        // and the reason can still be found.
        QVERIFY(!LMiPhotoAppleScript::iPhotoEdit({{"PathArray", QStringList{"/a.jpg"}}}));
        QVERIFY(log.text().contains("executeAppleScriptWithDictionary: can't find AppleScript iPhotoScript"));
    }
};

QTEST_MAIN(tst_LMiPhotoModel)
#include "tst_LMiPhotoModel.moc"
