// Faults of the update service against an installed copy: a download cut
// short, an archive of another size than announced, a bad signature and
// entries that reach out of the staging folder. Each must be refused with
// the run's error report, and the installed copy must stay as it was, byte
// for byte; a cut download ends the run.
#include "reliability/ReliabilitySupport.h"
#include "update/UpdateTestSupport.h"

#include "helpers/LMLog.h"
#include "protocols/http/LMHTTPExchange.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFileInfo>
#include <QtTest>

#include <random>

namespace {

constexpr int kTimeout = 60000;

// Every entry below root, with its kind, permissions and bytes (a link by its
// target): what a refused update may not change.
QByteArray treeDigest(const QString &root)
{
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = QDir(root).relativeFilePath(info.filePath());
        QString line = relative + u' ' + QString::number(int(info.permissions()), 16) + u' ';
        if (info.isSymLink()) {
            line += QStringLiteral("link ") + info.symLinkTarget();
        } else if (info.isDir()) {
            line += QStringLiteral("folder");
        } else {
            QFile file(info.filePath());
            QCryptographicHash hash(QCryptographicHash::Sha256);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(&file);
            line += QString::fromLatin1(hash.result().toHex());
        }
        lines << line;
    }
    lines.sort();
    return lines.join(u'\n').toUtf8();
}

QStringList archiveRequests(const QString &name)
{
    QStringList paths;
    for (const QVariant &record : FakeLab::shared().records(name)) {
        const QString path = record.toMap().value(QStringLiteral("path")).toString();
        if (path.contains(QStringLiteral("/update/archive/")))
            paths << path.section(u'/', -1);
    }
    return paths;
}

} // namespace

class tst_UpdateFaults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedArchiveLeavesTheCopy_data();
    void refusedArchiveLeavesTheCopy();
    void cutDownloadEndsTheRun();

private:
    std::unique_ptr<LMUpdate> makeRun();
    // Runs until the first report that ends it; the downloads are started when the offer came.
    QString runToItsEnd(LMUpdate &run);
    QString checkSecrets(const QString &log);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_bundle;
    RecordingDelegate m_delegate;
    QString m_name;
};

void tst_UpdateFaults::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

void tst_UpdateFaults::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_folder = std::make_unique<QTemporaryDir>();
    m_bundle = m_folder->filePath(QStringLiteral("Lumaro"));
    makeBundle(m_bundle);
    // A link inside the copy, so that its target is part of what must stay.
    QVERIFY(QFile::link(QStringLiteral("bin/lumaro"), m_bundle + QStringLiteral("/Contents/lumaro-link")));
    m_delegate = RecordingDelegate();
    m_name = FakeLab::uniqueName(QStringLiteral("updatefaults"));
    LMHTTPExchange::setTimeouts(10, 10);
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
}

void tst_UpdateFaults::cleanup()
{
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
    m_folder.reset();
    m_home.reset();
}

std::unique_ptr<LMUpdate> tst_UpdateFaults::makeRun()
{
    auto run = std::make_unique<LMUpdate>(updateURL(m_name), QStringLiteral("op_de"), QStringLiteral("1.0.0"),
                                          QStringLiteral("1.0.0"), QString(), QStringLiteral("aff"), &m_delegate);
    run->setBundlePath(m_bundle);
    run->setPublicKey(labPublicKey());
    return run;
}

QString tst_UpdateFaults::runToItsEnd(LMUpdate &run)
{
    run.startUpdate();
    if (!QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout))
        return QStringLiteral("no end");
    // info.zip is checked like every archive, so a run can end before the offer is shown.
    if (m_delegate.reports.last() == QStringLiteral("finishedGettingUpdateInformation")) {
        run.processDownloadQueue();
        if (!QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedGettingUpdateInformation"); },
                             kTimeout))
            return QStringLiteral("no end of the downloads");
    }
    if (m_delegate.reports.last() == QStringLiteral("finishedDownloadingUpdates")) {
        run.installUpdatedFiles();
        QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedDownloadingUpdates"); },
                        kTimeout);
    }
    return m_delegate.reports.last();
}

// The update carries no customer data; still nothing of the planted secrets may show.
QString tst_UpdateFaults::checkSecrets(const QString &log)
{
    return reliability::leakedSecrets(reliability::PlantedSecrets::all(), log, {m_home->path(), m_bundle}).join(u'\n');
}

void tst_UpdateFaults::refusedArchiveLeavesTheCopy_data()
{
    QTest::addColumn<QVariantMap>("switches");
    QTest::newRow("wrong size") << QVariantMap{{QStringLiteral("update_wrong_size"), true}};
    QTest::newRow("bad signature") << QVariantMap{{QStringLiteral("update_bad_signature"), true}};
    QTest::newRow("../ entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("dotdot")}};
    QTest::newRow("absolute entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("absolute")}};
    QTest::newRow("symlink entry") << QVariantMap{{QStringLiteral("update_entry"), QStringLiteral("symlink")}};
}

void tst_UpdateFaults::refusedArchiveLeavesTheCopy()
{
    QFETCH(QVariantMap, switches);
    reliability::Tally tally(QStringLiteral("update"));
    reliability::Tally secrets(QStringLiteral("secrets under faults"));
    ConsoleCapture console;
    switches.insert(QStringLiteral("update_offer"), true);
    QVERIFY(FakeLab::shared().setSwitches(m_name, switches));
    const QByteArray before = treeDigest(m_bundle);
    tally.injected();
    secrets.injected();
    auto run = makeRun();
    const QString end = runToItsEnd(*run);

    QCOMPARE(end, QStringLiteral("errorInstallingFiles"));
    QVERIFY(!m_delegate.reports.contains(QStringLiteral("updateCompleted")));
    QCOMPARE(treeDigest(m_bundle), before);
    QVERIFY(QDir(run->stagingPath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/lumaro-absolute-%1.txt").arg(m_name)));
    QVERIFY(!QFileInfo::exists(QFileInfo(run->stagingPath()).path() + QStringLiteral("/lumaro-escaped.txt")));
    QVERIFY(!QFileInfo::exists(QFileInfo(m_bundle).path() + QStringLiteral("/lumaro-escaped.txt")));
    tally.survived();
    const QString leaked = checkSecrets(console.text());
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
    secrets.survived();
}

void tst_UpdateFaults::cutDownloadEndsTheRun()
{
    reliability::Tally tally(QStringLiteral("update"));
    reliability::Tally secrets(QStringLiteral("secrets under faults"));
    std::mt19937_64 rng(reliability::seed() ^ 0x75706461746563ULL);
    ConsoleCapture console;
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{QStringLiteral("update_offer"), true}}));
    const QByteArray before = treeDigest(m_bundle);
    auto run = makeRun();
    run->startUpdate();
    QVERIFY(QTest::qWaitFor([&] { return m_delegate.ended(); }, kTimeout));
    QCOMPARE(m_delegate.reports.last(), QStringLiteral("finishedGettingUpdateInformation"));
    const int offered = int(run->directArchives().size() + run->indirectArchives().size());
    QVERIFY2(offered >= 2, "a cut must leave later archives to fetch");
    const QStringList fetchedBefore = archiveRequests(m_name);

    // The first archive of the queue breaks off at a seeded point; the lab would send the others whole.
    // Within the smallest archive, so that the cut really falls inside the one fetched first.
    qint64 smallest = 200;
    for (const LMUpdate::Archive &archive : run->directArchives() + run->indirectArchives())
        smallest = std::min(smallest, archive.size);
    QVERIFY(smallest > 1);
    const int cut = int(rng() % quint64(smallest - 1));
    const QString where = QStringLiteral("seed %1, cut after %2 bytes").arg(reliability::seed()).arg(cut);
    QVERIFY(FakeLab::shared().setSwitches(
        m_name, {{QStringLiteral("update_cut"),
                  QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("archive")},
                                                                      {QStringLiteral("times"), 1}}},
                              {QStringLiteral("value"), cut}}}}));
    tally.injected();
    secrets.injected();
    run->processDownloadQueue();
    QVERIFY2(QTest::qWaitFor([&] { return m_delegate.reports.last() != QStringLiteral("finishedGettingUpdateInformation"); },
                             kTimeout),
             qPrintable(where));

    QVERIFY2(m_delegate.reports.last() == QStringLiteral("updateNoConnection"), qPrintable(where + QStringLiteral(": ") + m_delegate.reports.join(u' ')));
    // Nothing was fetched after the cut one.
    const QStringList fetched = archiveRequests(m_name).mid(fetchedBefore.size());
    QVERIFY2(fetched.size() == 1, qPrintable(where + QStringLiteral(": fetched ") + fetched.join(u' ')));
    QVERIFY2(treeDigest(m_bundle) == before, qPrintable(where));
    tally.survived();
    const QString leaked = checkSecrets(console.text());
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked));
    secrets.survived();
}

QTEST_MAIN(tst_UpdateFaults)
#include "tst_UpdateFaults.moc"
