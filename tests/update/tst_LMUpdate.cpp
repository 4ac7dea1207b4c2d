/*
 * Drives LMUpdate and LMUpdateInstaller against a local lab server and checks that an update is
 * installed whole or not at all. A test first sets the lab's switches for its own name, then takes
 * a run through startUpdate(), processDownloadQueue() and installUpdatedFiles(), waiting for a
 * delegate report between the stages. Checksum tables taken before and after show whether the
 * bundle changed. The installer's step hook, shared by the whole process, makes a chosen step fail
 * or kills a child process there, and the recovery tests then repair what is left.
 */
#include "UpdateTestSupport.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "protocols/http/LMHTTPExchange.h"
#include "update/LMUpdateArchive.h"
#include "update/LMUpdateInstaller.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>

#include <pugixml.hpp>

#include <csignal>
#include <unistd.h>

namespace {
// Milliseconds, and only an upper bound: qWaitFor() runs the event loop and returns as soon as its
// condition holds.
constexpr int kTimeout = 60000;

// Relative to the bundle, so one string names both the installed file and, through labFile(), its
// expected content. makeBundle() creates only the notes, so an install replaces one of these files
// and adds the other two.
const QString kNotes = QStringLiteral("Contents/Resources/notes.txt");
const QString kHelper = QStringLiteral("Contents/bin/lumaro-helper");
const QString kWelcome = QStringLiteral("Contents/Extras/welcome.txt");

QByteArray labFile(const QString &relative)
{
    return testsupport::readFile(testsupport::sourceDir() + QStringLiteral("/../tools/fakelab/data/update/new/")
                                 + relative);
}

// Update requests are sent with POST and archives are fetched with GET, so counting GET records
// leaves the requests out. info.zip is counted too. Each comparison adds 0 or 1.
int archiveFetches(const QString &name)
{
    int fetches = 0;
    for (const QVariant &record : FakeLab::shared().records(name))
        fetches += record.toMap().value(QStringLiteral("method")).toString() == QStringLiteral("GET");
    return fetches;
}

// Every file outside the staging folders: what a failed run may not change.
QMap<QString, QString> tableOf(const QString &bundle)
{
    // Keyed by path with the checksum as value, so comparing two tables reveals changed, added and
    // removed files alike.
    return LMUpdate::md5TableFromRootDirectory(bundle);
}
} // namespace

// Qt Test calls the private slots in turn, with init() and cleanup() around every data row and not
// just around every function. A slot ending in _data only supplies the rows for its namesake.
class tst_LMUpdate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void requestListsTheContentsFolders();
    void requestCarriesSettingsAndTexts();
    void nothingNewFetchesNoInformation();
    void offeredArchivesAreCountedAndNamed();
    void criticalMarker_data();
    void criticalMarker();
    void signedArchivesInstall();
    void refusedArchiveChangesNothing_data();
    void refusedArchiveChangesNothing();
    void olderUpdateIsRefused_data();
    void olderUpdateIsRefused();
    void cutDownloadEndsTheRun();
    void plainArchiveOfATLSServiceIsRefused();
    void serverErrorIsNoConnection();
    void failedInstallRollsBack();
    void readOnlyApplicationFailsFirst();
    void killedInstallIsRecovered();
    void stagingOfADeadRunIsRemoved();
    void journalStaysWhileABackupCannotBePutBack();

private:
    std::unique_ptr<LMUpdate> makeRun(const QString &name, bool withKey = true);
    bool runToInformation(LMUpdate &run);
    bool runToEnd(LMUpdate &run);

    // Held by pointer so that cleanup() can delete the folders after one test and init() can make
    // new ones on the same test object.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_bundle;
    // Runs report to this object by address, so it is reset by assignment and stays in place while
    // a run lives.
    RecordingDelegate m_delegate;
    QString m_name;
};

void tst_LMUpdate::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_folder = std::make_unique<QTemporaryDir>();
    m_bundle = m_folder->filePath(QStringLiteral("Lumaro"));
    makeBundle(m_bundle);
    // Without this, the last outcome of the test before would satisfy ended() before the new run
    // had reported anything.
    m_delegate = RecordingDelegate();
    // A new name for each row keeps its switches and request records apart from those of earlier
    // rows, even though the lab itself is shared.
    m_name = FakeLab::uniqueName(QStringLiteral("update"));
    QVERIFY(FakeLab::shared().isRunning());
}

void tst_LMUpdate::cleanup()
{
    // The hook is static and may refer to local variables of the test that just ended, so it must
    // not survive into the next one.
    LMUpdateInstaller::setStepHook({});
    m_folder.reset();
    m_home.reset();
}

std::unique_ptr<LMUpdate> tst_LMUpdate::makeRun(const QString &name, bool withKey)
{
    auto run = std::make_unique<LMUpdate>(updateURL(name), QStringLiteral("op_de"), QStringLiteral("1.0.0"),
                                          QStringLiteral("1.0.0"), QString(), QStringLiteral("aff"), &m_delegate);
    run->setBundlePath(m_bundle);
    run->setDoctypeSystemID(QStringLiteral("https://updates.example.com/dravo/dtd/update_request.dtd"));
    // Leaving the key out is a case of its own: the run then has nothing to check signatures with
    // and must refuse the archives.
    if (withKey)
        run->setPublicKey(labPublicKey());
    return run;
}

// Expects a delegate without earlier reports. False means a timeout or another outcome, such as
// updateNoConnection; the caller can read which one from m_delegate.
bool tst_LMUpdate::runToInformation(LMUpdate &run)
{
    run.startUpdate();
    return QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout)
        && m_delegate.reports.last() == QStringLiteral("finishedGettingUpdateInformation");
}

// Downloads and installs; true when the run got that far without an error.
bool tst_LMUpdate::runToEnd(LMUpdate &run)
{
    if (!runToInformation(run))
        return false;
    run.processDownloadQueue();
    // ended() alone is already true here, because the report of the information stage is still the
    // last one. The wait therefore also asks for a different last report.
    if (!QTest::qWaitFor([&] { return m_delegate.reports.size() > 1 && m_delegate.ended()
                                      && m_delegate.reports.last() != QStringLiteral("finishedGettingUpdateInformation"); },
                         kTimeout)
        || m_delegate.reports.last() != QStringLiteral("finishedDownloadingUpdates"))
        return false;
    run.installUpdatedFiles();
    // Any report after the download ends the wait, errorInstallingFiles included. A true result
    // thus means that the install was tried and answered, and callers must still compare the last
    // report to learn how it went.
    return QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedDownloadingUpdates"); },
                           kTimeout);
}

void tst_LMUpdate::requestListsTheContentsFolders()
{
    // A nested folder, to show that subfolders get a dir element of their own, with the path below
    // Contents as its name.
    testsupport::writeFile(m_bundle + QStringLiteral("/Contents/Resources/de.lproj/Strings.strings"), "x");
    const QString request = makeRun(m_name)->updateRequest();
    pugi::xml_document document;
    QVERIFY(document.load_string(request.toUtf8().constData(), pugi::parse_default | pugi::parse_doctype));
    QMap<QString, QStringList> folders;
    // The request is parsed instead of compared as text, so the order of folders and files in it
    // does not matter.
    for (const pugi::xpath_node &dir : document.select_nodes("/update_request/dir")) {
        QCOMPARE(QString::fromUtf8(dir.node().attribute("root").value()), QStringLiteral("Contents"));
        QStringList files;
        for (const pugi::xml_node &file : dir.node().children("file")) {
            files << QString::fromUtf8(file.attribute("name").value());
            // The top folder has an empty name, which gives "Contents//Info.plist"; cleanPath()
            // below turns that into "Contents/Info.plist". For Resources the result is
            // "Contents/Resources/notes.txt".
            const QString relative = QStringLiteral("Contents/") + QString::fromUtf8(dir.node().attribute("name").value())
                + QLatin1Char('/') + files.last();
            QCOMPARE(QString::fromUtf8(file.attribute("md5").value()),
                     *updatearchive::md5OfFile(m_bundle + QLatin1Char('/') + QDir::cleanPath(relative)));
        }
        files.sort();
        folders.insert(QString::fromUtf8(dir.node().attribute("name").value()), files);
    }
    const QMap<QString, QStringList> expected{
        {QString(), {QStringLiteral("Info.plist")}},
        {QStringLiteral("Resources"), {QStringLiteral("notes.txt")}},
        {QStringLiteral("Resources/de.lproj"), {QStringLiteral("Strings.strings")}},
        {QStringLiteral("bin"), {QStringLiteral("lumaro")}}};
    QCOMPARE(folders, expected);
    // The file beside Contents must not be mentioned anywhere in the request, not even outside the
    // dir elements.
    QVERIFY(!request.contains(QStringLiteral("ReadMe.txt")));
}

void tst_LMUpdate::requestCarriesSettingsAndTexts()
{
    const QString request = makeRun(m_name)->updateRequest();
    QVERIFY(request.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")));
    QVERIFY(request.contains(
        QStringLiteral("<!DOCTYPE update_request SYSTEM \"https://updates.example.com/dravo/dtd/update_request.dtd\">")));
    QVERIFY(request.contains(QStringLiteral("<update_request version=\"2.2\" product=\"LMA\">")));
    // The values come from makeRun(): its empty QString must appear as the self-closing shop_id,
    // while "aff" fills affiliate_id. The software and version elements hold a fixed word,
    // whatever the run was given.
    for (const QString &line : {QStringLiteral("<operator>op_de</operator>"), QStringLiteral("<software>deprecated</software>"),
                                QStringLiteral("<version>deprecated</version>"),
                                QStringLiteral("<product_version>1.0.0</product_version>"),
                                QStringLiteral("<program_version>1.0.0</program_version>"), QStringLiteral("<shop_id />"),
                                QStringLiteral("<affiliate_id>aff</affiliate_id>")})
        QVERIFY2(request.contains(line), qPrintable(line));
}

void tst_LMUpdate::nothingNewFetchesNoInformation()
{
    auto run = makeRun(m_name);
    QVERIFY(runToInformation(*run));
    // The whole list is compared, so a setUpdateInfoText report, which would mean that notes were
    // read, fails the test as well.
    QCOMPARE(m_delegate.reports, QStringList{QStringLiteral("finishedGettingUpdateInformation")});
    QVERIFY(!run->hasDirectUpdates() && !run->hasIndirectUpdates());
    const QVariantList records = FakeLab::shared().records(m_name);
    QCOMPARE(records.size(), 1); // the request only: info.zip, although named, is not fetched
    const QString body = records.first().toMap().value(QStringLiteral("body")).toString();
    QVERIFY(body.contains(QStringLiteral("<update_request")));
    // section() cuts off parameters: "text/xml; charset=utf-8" would compare as "text/xml".
    QCOMPARE(FakeLab::header(records.first().toMap(), QStringLiteral("Content-Type")).section(u';', 0, 0),
             QStringLiteral("text/xml"));
}

void tst_LMUpdate::offeredArchivesAreCountedAndNamed()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    auto run = makeRun(m_name);
    QVERIFY(runToInformation(*run));
    QCOMPARE(run->directArchives().size(), 2);
    QCOMPARE(run->indirectArchives().size(), 1);
    qint64 sum = 0;
    for (const LMUpdate::Archive &archive : run->directArchives() + run->indirectArchives())
        sum += archive.size;
    // The expected total covers both kinds, although they are kept in two lists and downloaded one
    // after the other.
    QCOMPARE(run->bytesExpected(), sum);
    QVERIFY(m_delegate.infoText.contains(QStringLiteral("release notes")));
    // 0.zip and 1.zip of the direct kind, then 0.zip of the indirect kind.
    run->processDownloadQueue();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.reports.last() == QStringLiteral("finishedDownloadingUpdates"); },
                            kTimeout));
    QStringList fetched;
    for (const QVariant &record : FakeLab::shared().records(m_name))
        if (record.toMap().value(QStringLiteral("method")) == QStringLiteral("GET"))
            fetched << record.toMap().value(QStringLiteral("path")).toString().section(u'/', -1);
    // The order matters as well as the set: info.zip belongs to the information stage, and the
    // queue then takes all direct archives before the indirect one.
    QCOMPARE(fetched, (QStringList{QStringLiteral("info.zip"), QStringLiteral("direct-0.zip"),
                                   QStringLiteral("direct-1.zip"), QStringLiteral("indirect-0.zip")}));
    // info.zip's bytes count too, though its size is not part of the total.
    QVERIFY(m_delegate.lastPercent >= 100.0);
}

void tst_LMUpdate::criticalMarker_data()
{
    QTest::addColumn<bool>("marker");
    QTest::newRow("without critical.txt") << false;
    QTest::newRow("with an empty critical.txt") << true;
}

void tst_LMUpdate::criticalMarker()
{
    QFETCH(bool, marker);
    // The row without the marker passes an empty QVariant for the switch, not the value false.
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, {{QStringLiteral("update_offer"), true}, {QStringLiteral("update_critical"), marker ? QVariant(true) : QVariant()}}));
    auto run = makeRun(m_name);
    QVERIFY(runToInformation(*run));
    // The file in the marker row is empty, so its presence alone must make the update critical.
    QCOMPARE(run->isCriticalUpdate(), marker);
}

void tst_LMUpdate::signedArchivesInstall()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    auto run = makeRun(m_name);
    QVERIFY(runToEnd(*run));
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("updateCompleted"));
    const QDir bundle(m_bundle);
    // One replaced file and two new ones, one of them in a folder the bundle did not have.
    // Comparing contents also shows that the old notes are gone.
    for (const QString &file : {kNotes, kHelper, kWelcome})
        QCOMPARE(testsupport::readFile(bundle.filePath(file)), labFile(file));
    // Qt keeps permissions as one hex digit each for owner, user, group and other. 0x7755 is
    // therefore mode 755, with owner and current user both at 7: the helper must come out
    // executable.
    QCOMPARE(QFileInfo(bundle.filePath(kHelper)).permissions() & 0x7777, QFileDevice::Permissions(0x7755));
    // The update does not bring this file, so it must still be there: an install adds and
    // replaces, but does not clear the folder.
    QVERIFY(QFileInfo(bundle.filePath(QStringLiteral("Contents/bin/lumaro"))).exists());
    QVERIFY(QDir(run->stagingPath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // No backup or half-made file stays behind.
    for (const QString &path : tableOf(m_bundle).keys())
        QVERIFY2(!path.contains(QStringLiteral(".lmupdate")), qPrintable(path));

    // The lab's files now match: a second check offers nothing.
    RecordingDelegate second;
    // Built by hand because makeRun() would report to m_delegate. It gets no public key, and needs
    // none as long as nothing is offered and so no archive has to be checked.
    LMUpdate again(updateURL(m_name), QStringLiteral("op_de"), QStringLiteral("1.0.0"), QStringLiteral("1.0.0"),
                   QString(), QString(), &second);
    again.setBundlePath(m_bundle);
    again.startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return second.ended(); }, kTimeout));
    QCOMPARE(second.reports.last(), QStringLiteral("finishedGettingUpdateInformation"));
    QVERIFY(!again.hasDirectUpdates() && !again.hasIndirectUpdates());
}

void tst_LMUpdate::refusedArchiveChangesNothing_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::addColumn<bool>("withKey");
    // Every row must end in the same refusal. The signature rows spoil or omit the proof for an
    // archive, the entry rows put a path or link into it that leads elsewhere, and the manifest
    // rows break the tie between archives, edition and service.
    QTest::newRow("bad signature") << QVariantMap{{QStringLiteral("update_bad_signature"), true}} << true;
    QTest::newRow("no signature") << QVariantMap{{QStringLiteral("update_no_signature"), true}} << true;
    // The lab behaves normally here, with no extra switch: only the run's missing key causes the
    // refusal.
    QTest::newRow("no public key") << QVariantMap() << false;
    QTest::newRow("wrong size") << QVariantMap{{QStringLiteral("update_wrong_size"), true}} << true;
    QTest::newRow("../ entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("dotdot")}} << true;
    QTest::newRow("absolute entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("absolute")}} << true;
    QTest::newRow("symlink entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("symlink")}} << true;
    const QString manifest = QStringLiteral("update_manifest");
    QTest::newRow("no manifest") << QVariantMap{{manifest, QStringLiteral("none")}} << true;
    QTest::newRow("manifest not signed by the service") << QVariantMap{{manifest, QStringLiteral("bad_signature")}} << true;
    QTest::newRow("manifest of another edition") << QVariantMap{{manifest, QStringLiteral("other_edition")}} << true;
    QTest::newRow("archives not in the manifest") << QVariantMap{{manifest, QStringLiteral("other_hashes")}} << true;
}

void tst_LMUpdate::refusedArchiveChangesNothing()
{
    QFETCH(QVariantMap, switches);
    QFETCH(bool, withKey);
    // Each row names just its own fault; without an offer there would be no archive to refuse.
    switches.insert(QStringLiteral("update_offer"), true);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    const QMap<QString, QString> before = tableOf(m_bundle);
    auto run = makeRun(m_name, withKey);
    run->startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
    // info.zip is checked like every archive, so a run can stop before the offer is shown.
    if (m_delegate.reports.last() == QStringLiteral("finishedGettingUpdateInformation")) {
        run->processDownloadQueue();
        QVERIFY(QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedGettingUpdateInformation"); },
                                kTimeout));
    }
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("errorInstallingFiles"));
    QCOMPARE(tableOf(m_bundle), before);
    // Refused archives must not stay in the staging folder either, hidden files included.
    QVERIFY(QDir(run->stagingPath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // The checksum table covers the bundle alone, so places outside it, where an absolute or ../
    // entry could land, are looked at one by one.
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/lumaro-absolute-%1.txt").arg(m_name)));
    QVERIFY(!QFileInfo::exists(QFileInfo(run->stagingPath()).path() + QStringLiteral("/lumaro-escaped.txt")));
}

void tst_LMUpdate::olderUpdateIsRefused_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("cachesCleaned");
    QTest::addColumn<bool>("accepted");
    // Each version comes with and without cleaned caches and expects the same answer both times,
    // so the decision may not depend on anything kept there. An equal version counts as not newer:
    // after 2.0, both 1.0 and 2.0 are refused and 2.10 is accepted.
    QTest::newRow("1.0, signed and sent again") << "1.0" << false << false;
    QTest::newRow("1.0, after the caches were cleaned") << "1.0" << true << false;
    QTest::newRow("2.0 again") << "2.0" << false << false;
    QTest::newRow("2.0 again, after the caches were cleaned") << "2.0" << true << false;
    QTest::newRow("2.10") << "2.10" << false << true;
    QTest::newRow("2.10, after the caches were cleaned") << "2.10" << true << true;
}

// Update 2.0 is installed; then the service (or whoever answers in its place)
// offers an update signed earlier, for the same files. What the program
// keeps in its caches may be gone by then.
void tst_LMUpdate::olderUpdateIsRefused()
{
    QFETCH(QString, version);
    QFETCH(bool, cachesCleaned);
    QFETCH(bool, accepted);
    const QString contents = QDir(m_bundle).filePath(QStringLiteral("Contents"));
    // The starting point is the version makeBundle() wrote to Info.plist; the install below must
    // raise it from 0.9 to 2.0.
    QCOMPARE(LMUpdateInstaller::installedVersion(contents), QStringLiteral("0.9"));
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true},
                                                   {QStringLiteral("update_version"), QStringLiteral("2.0")}}));
    auto first = makeRun(m_name);
    QVERIFY(runToEnd(*first));
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("updateCompleted"));
    QCOMPARE(LMUpdateInstaller::installedVersion(contents), QStringLiteral("2.0"));
    // The first run is ended before the caches are deleted, so that no live run loses files under
    // its feet.
    first.reset();
    if (cachesCleaned)
        QVERIFY(QDir(m_home->cachePath()).removeRecursively());

    // After the first install the bundle matches the lab's files and nothing would be offered.
    // Putting the old notes back creates a difference, so the version check is really reached.
    testsupport::writeFile(QDir(m_bundle).filePath(kNotes), "old notes\n");
    const QMap<QString, QString> before = tableOf(m_bundle);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true},
                                                   {QStringLiteral("update_version"), version}}));
    // The first run left updateCompleted as the last report, which would end the next wait at
    // once.
    m_delegate = RecordingDelegate();
    // The records of the first run stay under the same name, so only the difference can show
    // whether the second run fetched anything.
    const int fetchedBefore = archiveFetches(m_name);
    auto again = makeRun(m_name);
    if (accepted) {
        QVERIFY(runToEnd(*again));
        QCOMPARE(m_delegate.reports.last(), QStringLiteral("updateCompleted"));
        QCOMPARE(testsupport::readFile(QDir(m_bundle).filePath(kNotes)), labFile(kNotes));
        QCOMPARE(LMUpdateInstaller::installedVersion(contents), version);
        return;
    }
    again->startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
    // The refusal must be the only report: the run stops on the version before it shows notes or
    // announces an offer.
    QCOMPARE(m_delegate.reports, QStringList{QStringLiteral("errorInstallingFiles")});
    QCOMPARE(again->faultDescription(),
             QStringLiteral("The offered update %1 is not newer than the update 2.0 installed already: it may be an "
                            "old update sent again.").arg(version));
    QCOMPARE(tableOf(m_bundle), before);
    QCOMPARE(LMUpdateInstaller::installedVersion(contents), QStringLiteral("2.0"));
    // Nothing was fetched for the refused offer.
    QCOMPARE(archiveFetches(m_name), fetchedBefore);
}

void tst_LMUpdate::cutDownloadEndsTheRun()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    const QMap<QString, QString> before = tableOf(m_bundle);
    auto run = makeRun(m_name);
    QVERIFY(runToInformation(*run));
    // Switched on only after the information stage, so that info.zip arrives whole and the cut
    // hits an archive of the queue.
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_cut"), 40}}));
    run->processDownloadQueue();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedGettingUpdateInformation"); },
                            kTimeout));
    // A broken transfer counts as a connection failure, unlike an archive that arrives but fails
    // its checks, which ends in errorInstallingFiles.
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("updateNoConnection"));
    QCOMPARE(tableOf(m_bundle), before);
}

void tst_LMUpdate::plainArchiveOfATLSServiceIsRefused()
{
    // Names the lab's own certificate authority, so that the request over TLS can succeed and the
    // test gets as far as the archive addresses.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true},
                                                   {QStringLiteral("update_archive_scheme"), QStringLiteral("http")}}));
    const QMap<QString, QString> before = tableOf(m_bundle);
    // The lab answers both schemes on different ports: the plain address names the TLS port, and is never tried.
    auto run = std::make_unique<LMUpdate>(FakeLab::prefixed(FakeLab::shared().https(), m_name) + QStringLiteral("/update/request"),
                                     QString(), QString(), QString(), QString(), QString(), &m_delegate);
    run->setBundlePath(m_bundle);
    run->setPublicKey(labPublicKey());
    run->startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("errorInstallingFiles"));
    QCOMPARE(tableOf(m_bundle), before);
    // Only the update request itself may have reached the lab. A GET would mean that an archive
    // was tried before its address was refused.
    for (const QVariant &record : FakeLab::shared().records(m_name))
        QCOMPARE(record.toMap().value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
}

void tst_LMUpdate::serverErrorIsNoConnection()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_error"), 7}}));
    auto run = makeRun(m_name);
    run->startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
    // An error answered by the service is reported just like an unreachable one, and nothing else
    // is reported before it.
    QCOMPARE(m_delegate.reports, QStringList{QStringLiteral("updateNoConnection")});
}

void tst_LMUpdate::failedInstallRollsBack()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    const QMap<QString, QString> before = tableOf(m_bundle);
    // The third file cannot be put in place, after two others were.
    LMUpdateInstaller::setStepHook([](int step) { return step != 8; });
    auto run = makeRun(m_name);
    // Still true although the install fails, since runToEnd() only asks for an answer. The next
    // line checks which answer it was.
    QVERIFY(runToEnd(*run));
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("errorInstallingFiles"));
    QCOMPARE(tableOf(m_bundle), before);
    // The table lists files, so an empty folder left by the rollback would not show in it and
    // needs its own check.
    QVERIFY(!QFileInfo::exists(m_bundle + QStringLiteral("/Contents/Extras")));
}

void tst_LMUpdate::readOnlyApplicationFailsFirst()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    const QMap<QString, QString> before = tableOf(m_bundle);
    const QString contents = m_bundle + QStringLiteral("/Contents");
    QFile::setPermissions(contents, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Permission bits do not hold back the superuser, for whom the folder would stay writable and
    // the install would succeed.
    if (::access(QFile::encodeName(contents).constData(), W_OK) == 0)
        QSKIP("running as a user who may write anywhere");
    int steps = 0;
    // Counts the steps and lets each one pass, so the hook itself cannot be the cause of the
    // failure.
    LMUpdateInstaller::setStepHook([&](int) { ++steps; return true; });
    auto run = makeRun(m_name);
    const bool ran = runToEnd(*run);
    // Made writable again before any check: a failing QVERIFY leaves the function at once, and the
    // temporary folder could then not be deleted.
    QFile::setPermissions(contents, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(ran);
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("errorInstallingFiles"));
    // The lack of write access must be noticed before the first step, not met halfway and rolled
    // back.
    QCOMPARE(steps, 0);
    QCOMPARE(tableOf(m_bundle), before);
}

// A child process installs and is killed at one of its steps; the next
// start's recovery must leave either the old program or the new one.
void tst_LMUpdate::killedInstallIsRecovered()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    // The unpacked archives, kept aside to feed each child.
    QTemporaryDir unpacked;
    {
        int stop = 0;
        LMUpdateInstaller::setStepHook([&](int) { return ++stop > 1000; }); // fail at once: nothing changes
        auto run = makeRun(m_name);
        run->startUpdate();
        QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
        run->processDownloadQueue();
        QVERIFY(QTest::qWaitFor([&] { return m_delegate.reports.last() == QStringLiteral("finishedDownloadingUpdates"); },
                                kTimeout));
        // The children need the unpacked files after this run is gone, so they are copied out
        // while it still exists. The -a option keeps permissions and links as they are.
        for (const QString &kind : {QStringLiteral("direct"), QStringLiteral("indirect")})
            QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), run->stagingPath() + QLatin1Char('/') + kind,
                                                              unpacked.path()}),
                     0);
        // The hook refuses its first thousand calls and refers to a variable of this block. Left
        // in place, it would stop the uninterrupted install below.
        LMUpdateInstaller::setStepHook({});
    }
    const QMap<QString, QString> before = tableOf(m_bundle);
    QMap<QString, QString> after;
    {
        QTemporaryDir copy;
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_bundle, copy.path()}), 0);
        const QString bundle = copy.filePath(QStringLiteral("Lumaro"));
        // An install without interruption on a copy of the bundle gives the table that a finished
        // update must match. m_bundle itself stays old, as the source for every later copy.
        QVERIFY(LMUpdateInstaller({unpacked.filePath(QStringLiteral("direct")), unpacked.filePath(QStringLiteral("indirect"))},
                                  bundle + QStringLiteral("/Contents"), copy.filePath(QStringLiteral("journal.json")))
                    .install());
        after = tableOf(bundle);
    }
    // If both tables were equal, the check after each kill would prove nothing.
    QVERIFY(before != after);
    bool sawOld = false, sawNew = false;
    // Each number gets a fresh copy of the bundle. A number beyond the installer's last step kills
    // nobody, and that child simply completes the install.
    for (int killAt = 1; killAt <= 12; ++killAt) {
        QTemporaryDir copy;
        QCOMPARE(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_bundle, copy.path()}), 0);
        const QString bundle = copy.filePath(QStringLiteral("Lumaro"));
        // QTemporaryDir does not create missing parent folders, so the one for the staging folders
        // has to exist first.
        QDir().mkpath(m_home->cachePath() + QStringLiteral("/Lumaro"));
        QTemporaryDir staging(LMUpdateInstaller::stagingTemplate());
        QProcess child;
        // A separate process is needed because the kill ends it on the spot. The program starts
        // itself again, and main() takes the other branch on seeing the first argument.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--install-child"), unpacked.filePath(QStringLiteral("direct")),
                     unpacked.filePath(QStringLiteral("indirect")), bundle + QStringLiteral("/Contents"),
                     staging.filePath(LMUpdateInstaller::JournalName), QString::number(killAt)});
        // True for a killed child as well as for one that exits normally, so the exit status is
        // left out of the check: both are expected.
        QVERIFY(child.waitForFinished(kTimeout));
        LMUpdateInstaller::recoverInterruptedInstalls();
        // The journal must be gone in each case, whether recovery undid the install, completed it
        // or had nothing to do.
        QVERIFY(!QFileInfo::exists(staging.filePath(LMUpdateInstaller::JournalName)));
        const QMap<QString, QString> now = tableOf(bundle);
        // A mixture matches neither table, for example new notes without the new helper.
        QVERIFY2(now == before || now == after, qPrintable(QStringLiteral("killed at step %1").arg(killAt)));
        sawOld |= now == before;
        sawNew |= now == after;
    }
    // Makes sure that the range of kill steps spans the turning point: with one outcome only, half
    // of the recovery would go untested.
    QVERIFY(sawOld && sawNew);
}

// A run killed while it downloaded left its staging folder without a
// journal; one that still runs (here: its lock held) keeps its own.
void tst_LMUpdate::stagingOfADeadRunIsRemoved()
{
    QDir().mkpath(m_home->cachePath() + QStringLiteral("/Lumaro"));
    QTemporaryDir dead(LMUpdateInstaller::stagingTemplate());
    QTemporaryDir live(LMUpdateInstaller::stagingTemplate());
    for (QTemporaryDir *staging : {&dead, &live}) {
        // Otherwise the QTemporaryDir would delete the folder itself; here only the recovery may
        // remove the dead one.
        staging->setAutoRemove(false);
        QVERIFY(testsupport::writeFile(staging->filePath(QStringLiteral("download/direct/0.zip")), "half an archive"));
    }
    // The lock is the sole difference between the two folders, which hold the same half-finished
    // download and no journal.
    QLockFile running(LMUpdateInstaller::stagingLockPath(live.path()));
    QVERIFY(running.tryLock(0));
    LMUpdateInstaller::recoverInterruptedInstalls();
    QVERIFY(!QFileInfo::exists(dead.path()));
    QVERIFY(QFileInfo::exists(live.filePath(QStringLiteral("download/direct/0.zip"))));
    // Released before the folder is deleted by hand, which is needed because automatic removal was
    // switched off.
    running.unlock();
    QDir(live.path()).removeRecursively();
}

// An install cut off after it moved a file aside; putting the backup back
// fails (a folder now stands at the file's place): the journal must stay for
// the next start, and the log must say so.
void tst_LMUpdate::journalStaysWhileABackupCannotBePutBack()
{
    const QDir contents(m_bundle + QStringLiteral("/Contents"));
    // Imitates the moment when the old file has been moved to its backup name and the new one is
    // not yet in place.
    QVERIFY(QFile::rename(contents.filePath(QStringLiteral("Resources/notes.txt")),
                          contents.filePath(QStringLiteral("Resources/notes.txt.lmupdate-old"))));
    QVERIFY(testsupport::writeFile(contents.filePath(QStringLiteral("Resources/notes.txt/in-the-way")), "x"));
    const QString journal = m_folder->filePath(LMUpdateInstaller::JournalName);
    // Written by hand in the form the installer reads back: the state says that the install was
    // under way, and the entry's path is relative to the contents folder.
    QVERIFY(testsupport::writeFile(journal, QJsonDocument(QJsonObject{
        {QStringLiteral("contents"), contents.path()}, {QStringLiteral("state"), QStringLiteral("installing")},
        {QStringLiteral("entries"), QJsonArray{QJsonObject{{QStringLiteral("path"), QStringLiteral("Resources/notes.txt")},
                                                           {QStringLiteral("hadOld"), true}}}}}).toJson()));
    ConsoleCapture console;
    // With only errors let through, the message about the kept journal must be logged as an error
    // to be found below.
    LMLog::sharedLogger()->setLogLevel(LMLog::Error);
    LMUpdateInstaller::recoverFromJournal(journal);
    const QString log = console.text();
    // The journal is the only record of where the backup belongs. If it were dropped now, no later
    // start could put the file back.
    QVERIFY(QFileInfo::exists(journal));
    QVERIFY2(log.contains(QStringLiteral("journal %1 is kept").arg(journal)), qPrintable(log));
    // Once the way is clear, the next start restores the file and drops the journal.
    QDir(contents.filePath(QStringLiteral("Resources/notes.txt"))).removeRecursively();
    // The same journal is read a second time, so a failed recovery must leave it in a state that
    // can be used again.
    LMUpdateInstaller::recoverFromJournal(journal);
    QVERIFY(!QFileInfo::exists(journal));
    QCOMPARE(testsupport::readFile(contents.filePath(QStringLiteral("Resources/notes.txt"))), QByteArray("old notes\n"));
}

// The test program doubles as the child installer that is killed mid-way.
int main(int argc, char **argv)
{
    // Seven arguments: the program's name, the flag, the direct and indirect folders, the contents
    // folder, the journal and the step to die at. Anything else is an ordinary test run, with its
    // options passed on to Qt Test.
    if (argc == 7 && QByteArray(argv[1]) == "--install-child") {
        QCoreApplication app(argc, argv);
        const int killAt = QByteArray(argv[6]).toInt();
        LMUpdateInstaller::setStepHook([killAt](int step) {
            // SIGKILL cannot be caught, so no destructor and no rollback runs, and the files stay
            // exactly as this step found them.
            if (step == killAt)
                ::kill(::getpid(), SIGKILL);
            return true;
        });
        LMUpdateInstaller installer({QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3])},
                                    QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
        // Reached only if no step matched the number, since the hook otherwise ends the process
        // inside install().
        return installer.install() ? 0 : 1;
    }
    QCoreApplication app(argc, argv);
    tst_LMUpdate test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LMUpdate.moc"
