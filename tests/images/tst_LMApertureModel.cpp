/*
 * Runs the Aperture library model against a copy of a fixture library in a temporary home. Most
 * tests start the model, wait until it has finished reading and then walk the node tree from
 * nodes() or look at the recorded notifications. The version and root rules are tested without a
 * start, by handing a changed property list straight to the model. Since the library file is
 * copied afresh for every test, a test may delete, replace or rewrite it.
 */
#include "SourceTestSupport.h"

#include "images/LMApertureModel.h"
#include "images/LMStyledTitle.h"
#include "platform/PropertyList.h"

#include <algorithm>
#include <functional>

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtTest>

using namespace sourcetests;

namespace {
// An album name may be stored as a plain string or as a styled title, and both are reduced to the
// bare text so that the tests can compare them alike.
QString titleOf(const LMImageNode::Ptr &node)
{
    const QVariant name = node->attributeForKey(QStringLiteral("AlbumName"));
    return name.typeId() == QMetaType::QString ? name.toString() : name.value<LMStyledTitle>().name;
}

QStringList titles(const QList<LMImageNode::Ptr> &nodes)
{
    QStringList list;
    for (const LMImageNode::Ptr &node : nodes)
        list << titleOf(node);
    return list;
}

// Looks at direct children only and returns the first match. A missing name gives a null pointer,
// which the callers below dereference without a check.
LMImageNode::Ptr childNamed(const LMImageNode::Ptr &parent, const QString &name)
{
    for (const LMImageNode::Ptr &child : parent->children()) {
        if (titleOf(child) == name)
            return child;
    }
    return nullptr;
}

// Seconds are counted from the start of 2001 in UTC. Near 240 million a float moves in steps of 16
// seconds; 240000000 and 241000000 are both multiples of 16 and so are held exactly. The product
// with 1000 is taken in double, as a float would lose more digits.
QDateTime libraryDate(float seconds)
{
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).addMSecs(qint64(double(seconds) * 1000));
}
} // namespace

class tst_LMApertureModel : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SourceHome> m_home;
    QString m_library;

private slots:
    // The home must exist first because the library path is built from it, and the file must be in
    // place before a model starts reading.
    void init()
    {
        m_home = std::make_unique<SourceHome>();
        m_library = m_home->path() + QStringLiteral("/Pictures/Aperture Library.aplibrary");
        QVERIFY(QDir().mkpath(m_library));
        QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("sources/aperture/ApertureData.xml")),
                            m_library + QStringLiteral("/ApertureData.xml")));
    }
    void cleanup() { m_home.reset(); }

    void albumsArePlacedByTheirParents()
    {
        LogCapture log(LMLog::Exception);
        LMApertureModel model;
        NoteRecorder notes(&model);
        model.start();
        // QTRY_VERIFY keeps the event loop running while it waits for the end of the read.
        QTRY_VERIFY(!model.isReading());
        QCOMPARE(notes.names(), QStringList({LMProviderDidRead, LMProviderNotesChanged}));
        const QList<LMImageNode::Ptr> nodes = model.nodes();
        QCOMPARE(nodes.size(), 1);
        const LMImageNode::Ptr root = nodes.first();
        QCOMPARE(root->attributeForKey(LMNodeSharedRootKey).toString(), QStringLiteral("libraries"));
        QCOMPARE(titles(root->children()), QStringList({"Travels", "Library", "Projects"}));
        QCOMPARE(titles(childNamed(root, "Travels")->children()), QStringList({"Rome", "Venice"}));
        QVERIFY(childNamed(root, "Library")->attributeForKey("Master").toBool());
        // The project appears a second time under the projects container, with
        // the key photo of the project list.
        const LMImageNode::Ptr projects = childNamed(root, "Projects");
        QVERIFY(projects->attributeForKey("isIPhotoEvent").toBool());
        QCOMPARE(titles(projects->children()), QStringList({"Venice"}));
        QCOMPARE(projects->children().first()->attributeForKey("KeyPhotoKey").toString(), QStringLiteral("k2"));
        // Compares pointers: the project under "Projects" is a node of its own, not the one under
        // "Travels" hung in twice.
        QVERIFY(projects->children().first() != childNamed(childNamed(root, "Travels"), "Venice"));
        // The unknown parent is logged; the hidden album never shows.
        QVERIFY(log.text().contains("Failed to find parent aperture node"));
        // A rebuild keeps one node per album.
        model.nodes();
        // Both lists are read from nodes of the first call, so children appended by the second
        // call would show here as doubled names.
        QCOMPARE(titles(childNamed(root, "Travels")->children()), QStringList({"Rome", "Venice"}));
        QCOMPARE(projects->childrenCount(), 1);
    }

    void imageRecordsKeepTheLibraryRecords()
    {
        LogCapture log(LMLog::Error);
        LMApertureModel model;
        model.start();
        QTRY_VERIFY(!model.isReading());
        const LMImageNode::Ptr rome = childNamed(childNamed(model.nodes().first(), "Travels"), "Rome");
        const QVariantList records = rome->images();
        // k3 is a movie, "gone" has no record.
        QCOMPARE(records.size(), 3);
        const QVariantMap forum = records.at(0).toMap();
        QCOMPARE(forum.value("Caption").toString(), QStringLiteral("Forum"));
        QCOMPARE(forum.value("Keywords").toStringList(), QStringList({"Italy"}));
        QCOMPARE(forum.value("Date").toDateTime(), libraryDate(240000000.0f));
        // The record leads back to the very node it was collected from.
        QCOMPARE(LMImageNode::nodeFromVariant(forum.value("node")), rome);
        const QVariantMap canal = records.at(1).toMap();
        QCOMPARE(canal.value("DateAsTimerInterval").toDouble(), 241000000.0);
        QCOMPARE(canal.value("Date").toDateTime(), libraryDate(241000000.0f));
        // The date of the third record is second 0, the start of 2001.
        QCOMPARE(records.at(2).toMap().value("Date").toDateTime(), libraryDate(0));
        QVERIFY(log.text().contains("Skipping"));
        QCOMPARE(rome->keyImage()->value("Caption").toString(), QStringLiteral("Forum"));
    }

    // A picture date beyond any calendar (found by fuzzing) gives no date.
    void damagedDatesGiveNoDate()
    {
        // QFile::copy() does not overwrite, so the file from init() has to go first.
        QFile::remove(m_library + QStringLiteral("/ApertureData.xml"));
        QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("sources/aperture/fuzz-huge-date.xml")),
                            m_library + QStringLiteral("/ApertureData.xml")));
        LogCapture log(LMLog::Error);
        LMApertureModel model;
        model.start();
        QTRY_VERIFY(!model.isReading());
        QVariantList records;
        // The lambda calls itself, which needs a named type that can be captured by reference;
        // with auto it could not be used in its own initialiser.
        std::function<void(const LMImageNode::Ptr &)> collect = [&](const LMImageNode::Ptr &node) {
            records += node->images();
            for (const LMImageNode::Ptr &child : node->children())
                collect(child);
        };
        for (const LMImageNode::Ptr &root : model.nodes())
            collect(root);
        // The damaged record keeps its "Date" key, but with an invalid value. The next check makes
        // sure that a sound date in the same library survives.
        QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const QVariant &record) {
            return record.toMap().contains("Date") && !record.toMap().value("Date").toDateTime().isValid();
        }));
        QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const QVariant &record) {
            return record.toMap().value("Date").toDateTime() == libraryDate(241000000.0f);
        }));
        // 4.4e22 seconds are 4.4e25 milliseconds, far beyond the 9.2e18 a qint64 can hold, and
        // infinity and NaN have no integer value at all. Ordinary negative seconds stay valid:
        // -86400 is the last day of 2000.
        for (double seconds : {4.4e22, -4.4e22, qInf(), qQNaN()})
            QVERIFY(!LMLibraryModel::dateFromTimerInterval(seconds).isValid());
        QCOMPARE(LMLibraryModel::dateFromTimerInterval(-86400.0), libraryDate(-86400.0f));
    }

    void versionAndRootRules()
    {
        RecordingAlerts alerts;
        LMApertureModel model;
        QVariantMap plist = PropertyList::fromFile(m_library + "/ApertureData.xml")->toMap();
        plist.insert("Application Version", "-1");
        model.initApertureData(plist);
        QVERIFY(model.nodes().isEmpty());
        QCOMPARE(alerts.alerts.size(), 1);
        QCOMPARE(alerts.alerts.first().title, QStringLiteral("Aperture version is too old."));
        // Without the album of id 1 there is no root.
        plist.insert("Application Version", "3");
        QVariantList albums = plist.value("List of Albums").toList();
        albums.removeFirst();
        plist.insert("List of Albums", albums);
        model.initApertureData(plist);
        QVERIFY(model.nodes().isEmpty());
    }

    void missingPropertyListIsNotReported()
    {
        QVERIFY(QFile::remove(m_library + "/ApertureData.xml"));
        LMApertureModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        // Neither a successful nor a failed read is announced when the file is absent, only the
        // change of the notes.
        QCOMPARE(notes.names(), QStringList({LMProviderNotesChanged}));
        QVERIFY(model.nodes().isEmpty());
    }

    void changeIsCompared()
    {
        LMApertureModel model;
        NoteRecorder notes(&model);
        model.start();
        QTRY_VERIFY(!model.isReading());
        QVariantMap plist = PropertyList::fromFile(m_library + "/ApertureData.xml")->toMap();
        QVariantMap pictures = plist.value("Master Image List").toMap();
        // The nested maps come out of the variants as copies, so the edited record has to be
        // inserted again at each level up to the property list.
        QVariantMap record = pictures.value("k4").toMap();
        record.insert("Caption", "Night sky");
        pictures.insert("k4", record);
        plist.insert("Master Image List", pictures);
        QVERIFY(PropertyList::writeXmlFile(plist, m_library + "/ApertureData.xml"));
        // Called directly, so that the test need not rely on a file system event arriving.
        model.watcher(nullptr, QString(), m_library);
        // The library's own watcher may see the write as well and compare once
        // more (with nothing left to report): the first report is the change.
        QTRY_VERIFY_WITH_TIMEOUT(notes.named(LMProviderNotesChanged).size() >= 2, 10000);
        // Index 0 is the notification from the first read; the comparison follows at index 1.
        const QVariantMap report = notes.named(LMProviderNotesChanged).at(1).userInfo;
        // QVariantMap sorts its keys, which makes the order certain. The exact list also shows
        // that no other kind of change was reported.
        QCOMPARE(QStringList(report.keys()), QStringList({"compare time", "photos modified"}));
        QVERIFY(report.value("photos modified").toList().first().toMap().contains("k4"));
    }
};

QTEST_MAIN(tst_LMApertureModel)
#include "tst_LMApertureModel.moc"
