// Bad replies from the lab, for every reply reader (DODI, KORB SOAP, the lab
// log-in server, the update service): each must end in a clear error naming
// the lab and the fault, with nothing of the reply stored.
#include "ReliabilitySupport.h"

#include "protocols/dodi/DODIProtocolTestSupport.h"
#include "protocols/korb/KORBTestSupport.h"
#include "update/UpdateTestSupport.h"

#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPReplyFault.h"
#include "protocols/korb/ZuvantKORBProtocol.h"

#include "core/BRBundleKeys.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"
#include "platform/StringsFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <random>

namespace {

// Each test keeps a tally for both families, since a reader may report the fault well and still
// leak a secret. The first then counts as survived and the second only as injected.
const QString kFamily = QStringLiteral("bad replies");
const QString kSecretsFamily = QStringLiteral("secrets under faults");
// Set in a child run of this binary: the reader whose 100 MB reply it measures.
const char kHugeChildVariable[] = "LUMARO_BADREPLIES_HUGE_READER";
// The names makeReader understands, used as row names and as the value handed to the child run. A
// name it does not know would silently become an UpdateReader, and changing the order also changes
// which cut each reader gets in badReply_data.
const QStringList kReaders{QStringLiteral("dodi"), QStringLiteral("korb"), QStringLiteral("zuvant"), QStringLiteral("update")};

// Every file below the folders with its SHA-256, so "before" and "after" compare byte for byte.
QMap<QString, QByteArray> snapshot(const QStringList &folders)
{
    // Keyed by path, so the order in which the folders are walked does not matter, and an added,
    // missing or altered file makes two snapshots differ. Only files are listed: a new empty
    // folder goes unnoticed.
    QMap<QString, QByteArray> files;
    for (const QString &folder : folders) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path, QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256));
        }
    }
    return files;
}

// The switch in force for the reader's requests only.
QVariantMap targeted(const QString &kind, const QVariantMap &fault)
{
    // For the kind "dodi", {"http_error": 500} becomes {"http_error": {"target": {"kind": "dodi"},
    // "value": 500}}.
    QVariantMap switches;
    for (auto it = fault.cbegin(); it != fault.cend(); ++it)
        switches.insert(it.key(), QVariantMap{{QStringLiteral("target"), QVariantMap{{QStringLiteral("kind"), kind}}},
                                              {QStringLiteral("value"), it.value()}});
    return switches;
}

// The session ids and ocsids the lab handed out, as its records show them coming back.
QStringList sessionSecrets(const QString &name)
{
    // Two forms are recognised: an id as element text lands in the first capture, one in a session
    // attribute in the second. Only one of the two is filled in any match.
    static const QRegularExpression ids(QStringLiteral("<(?:ocsid|sessionID)[^>]*>([^<]+)<|session=\"([^\"]+)\""));
    QStringList found;
    for (const QVariant &value : FakeLab::shared().records(name)) {
        auto it = ids.globalMatch(value.toMap().value(QStringLiteral("body")).toString());
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const QString id = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            // An id of letters is searched for anywhere in the log, so one shorter than four
            // characters would turn up by chance and be reported as a leak.
            if (id.size() >= 4 && !found.contains(id))
                found << id;
        }
    }
    return found;
}

// One reader set up against a prefix of the fake lab, with a good exchange
// already behind it where it keeps anything (the DODI lists, the KORB shop
// model), so that a bad reply has something to overwrite.
class Reader
{
public:
    // Readers are held as std::unique_ptr<Reader>, so the destructor has to be virtual for the
    // members of the derived class to be released.
    virtual ~Reader() = default;
    // The fault's reply kind on the fake lab.
    virtual QString kind() const = 0;
    // Runs the reader's call; false and the user's error text when it failed.
    virtual bool run(QString *errorText) = 0;
    // Where the reader keeps what it stores: the settings and caches, and any folder of its own.
    virtual QStringList folders() const
    {
        // badReply snapshots these folders before and after the faulty call and then scans them
        // for secrets. A reader that writes anywhere else has to add that place in its override,
        // or a change there goes unseen.
        return {qEnvironmentVariable("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CACHE_HOME")};
    }
    // The reader's own prefix on the fake lab. Switches and records are kept under it, so each
    // derived constructor sets it before using it.
    QString name;
};

// Runs the DODI list update and then the opening of a session. The edition is declared before the
// protocol and so is destroyed after it.
class DODIReader : public Reader
{
public:
    explicit DODIReader(const QString &labName)
        : m_lab(labName)
    {
        name = labName;
        // The group configured here is the one run() opens a session for, and its list 1001 is the
        // one copied in the next line.
        m_lab.writeConfiguration({{QStringLiteral("Prints|Poster"), QStringLiteral("1001")}}, {});
        m_lab.copyDemoLists({QStringLiteral("1001")});
        // A changed price, so that the first update writes the list caches.
        FakeLab::shared().setSwitches(name, {{QStringLiteral("dodi_price_change"), true}});
        m_protocol.loadProtocolConfiguration(nullptr);
        // Only a result of 2 counts as a good first update. With anything else run() refuses to
        // work, because there might be no caches for the bad reply to overwrite.
        m_ready = m_protocol.performUpdate(nullptr) == 2;
        FakeLab::shared().setSwitches(name, {{QStringLiteral("dodi_price_change"), QVariant()}});
    }
    QString kind() const override { return QStringLiteral("dodi"); }
    // Returning true means "no proper failure". A reader whose set-up failed therefore also
    // returns true, and so makes the test fail instead of passing as a survived fault. The other
    // readers do the same.
    bool run(QString *errorText) override
    {
        // The list update keeps its caches; the session shows the error.
        if (!m_ready || m_protocol.performUpdate(nullptr) != 0)
            return true;
        Error error;
        // The update above was given no Error, so the text for the user has to come from this
        // call, which must fail as well for the case to hold.
        m_protocol.createSessionForProductsGroup(QStringLiteral("Prints|Poster"), &error);
        *errorText = error.localizedDescription();
        return error.isNull();
    }

private:
    dodiprotocoltest::LabEdition m_lab;
    DODIProtocol m_protocol;
    bool m_ready = false;
};

// The configuration of a KORB edition, its service at the fake lab.
QByteArray korbConfiguration(const QString &serviceURL)
{
    // The address goes into the attribute as it is, without XML escaping, so it must not contain
    // an ampersand or a double quote.
    return QStringLiteral("<?xml version=\"1.0\"?>\n<xchgdef>\n"
                          "<protocol_config type=\"korb\" version=\"1.2\"><servers><server service_url=\"%1\" "
                          "upload_url=\"https://lab.example/up\"/></servers>"
                          "<operator id=\"7\" locale=\"de_DE\" name=\"Demo\"/></protocol_config>\n"
                          "<product_group_xchg><group id=\"Prints\" product_class_id=\"1\"/></product_group_xchg>\n"
                          "<xchg type=\"korb\" product_id=\"101\" id=\"Prints.9x13\"/>\n"
                          "</xchgdef>\n")
        .arg(serviceURL)
        .toUtf8();
}

// Fetches the shop model once during set-up and again under the fault. The second update must fail
// and leave the first model in place.
class KORBReader : public Reader
{
public:
    explicit KORBReader(const QString &labName)
        : m_edition(QVariantMap{{QStringLiteral("protocol"), QStringLiteral("korb")},
                                {QStringLiteral("LMBundleKORBTypesNamespace"), QStringLiteral("urn:lumaro:fakelab:korb")}})
    {
        name = labName;
        const QString service = FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/korb/service");
        // Has to be written before loadProtocolConfiguration below, which would otherwise not find
        // the fake lab's address.
        testsupport::writeFile(m_edition.resources() + QStringLiteral("/korb_xchg.xml"), korbConfiguration(service));
        m_protocol.loadProtocolConfiguration(nullptr);
        // The first update fetches the shop model and caches it.
        Error error;
        m_protocol.performUpdate(&error);
        // The cache file must really be there: without it the before and after snapshots could
        // agree although nothing had been at stake.
        m_ready = error.isNull() && QFileInfo::exists(m_protocol.cacheFilePath());
    }
    QString kind() const override { return QStringLiteral("korb"); }
    bool run(QString *errorText) override
    {
        if (!m_ready)
            return true;
        Error error;
        const int kind = m_protocol.performUpdate(&error);
        *errorText = error.localizedDescription() + u' ' + error.localizedRecoverySuggestion();
        // Setting an error is not enough. The update must also return ModelUnchanged, so an error
        // beside any other result still counts as a success and fails the case.
        return error.isNull() || kind != int(KORBProtocol::ModelUnchanged);
    }

private:
    TemporaryEdition m_edition;
    KORBProtocol m_protocol;
    bool m_ready = false;
};

// Logs a user in at the external log-in server. The edition's account password and the user's
// password are both the planted one, so a single scan covers both.
class ZuvantReader : public Reader
{
public:
    explicit ZuvantReader(const QString &labName)
        : m_edition(QVariantMap{
              {BRBundleExternalLoginURL, FakeLab::prefixed(FakeLab::shared().http(), labName) + QStringLiteral("/zuvant/login")},
              {LMBundleZuvantAccountPassword, reliability::PlantedSecrets::password()},
              {LMBundleZuvantEmailSuffix, QStringLiteral("@derived.lab.invalid")}})
    {
        name = labName;
        // The KORB session is opened while the lab still answers properly, so that only the log-in
        // in run() meets the fault.
        m_ready = korbtest::openSession(m_protocol, name);
        m_protocol.attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("id"), QStringLiteral("7")},
                                                                     {QStringLiteral("locale"), QStringLiteral("de_AT")}});
    }
    QString kind() const override { return QStringLiteral("zuvant"); }
    bool run(QString *errorText) override
    {
        if (!m_ready)
            return true;
        Error error;
        m_protocol.loginUser({{TMSUsername, QStringLiteral("lena")}, {TMSUserPassword, reliability::PlantedSecrets::password()}},
                             &error);
        *errorText = error.localizedDescription() + u' ' + error.localizedRecoverySuggestion();
        // A failed log-in must leave nothing behind: user data or a session id kept beside the
        // error counts as a success and fails the case.
        return error.isNull() || m_protocol.userData().has_value() || !m_protocol.zuvantSessionID().isEmpty();
    }

private:
    TemporaryEdition m_edition;
    ZuvantKORBProtocol m_protocol;
    bool m_ready = false;
};

// Tells the run's fault text, as the update window shows it.
class FaultRecordingDelegate : public RecordingDelegate
{
public:
    void updateNoConnection(LMUpdate *run) override
    {
        // Taken while the run still exists: the LMUpdate is a local of UpdateReader::run and is
        // gone once that returns, whereas the delegate stays.
        fault = run->faultDescription();
        RecordingDelegate::updateNoConnection(run);
    }
    QString fault;
};

// Asks the update service for an update to a bundle in a temporary folder. There is no earlier
// exchange and so no m_ready; what a bad reply could damage is the bundle itself.
class UpdateReader : public Reader
{
public:
    explicit UpdateReader(const QString &labName)
    {
        name = labName;
        m_bundle = m_folder.filePath(QStringLiteral("Lumaro"));
        makeBundle(m_bundle);
    }
    QString kind() const override { return QStringLiteral("update"); }
    // Meant to be called once per reader, as nothing here clears the reports the delegate has
    // collected. The fault is already in force when the offer is switched on.
    bool run(QString *errorText) override
    {
        // An offer there would be, were the reply good.
        FakeLab::shared().setSwitches(name, {{QStringLiteral("update_offer"), true}});
        LMUpdate update(updateURL(name), QStringLiteral("op_de"), QStringLiteral("1.0.0"), QStringLiteral("1.0.0"),
                        QString(), QStringLiteral("aff"), &m_delegate);
        update.setBundlePath(m_bundle);
        update.setDoctypeSystemID(QStringLiteral("https://updates.example.com/dravo/dtd/update_request.dtd"));
        update.setPublicKey(labPublicKey());
        // The update reports through the delegate while the event loop runs, so the bundle path,
        // document type and key must be set before this and the wait has to follow. No end within
        // 60 seconds counts as a success, which fails the case.
        update.startUpdate();
        if (!QTest::qWaitFor([&] { return m_delegate.ended(); }, 60000))
            return true;
        *errorText = m_delegate.fault;
        // Exactly one report is accepted. An offer, or any further callback beside
        // updateNoConnection, means that the bad reply was acted on.
        return m_delegate.reports != QStringList{QStringLiteral("updateNoConnection")};
    }
    // Adds the bundle, so that the snapshot shows whether the update touched the installed
    // program.
    QStringList folders() const override { return Reader::folders() << m_bundle; }

private:
    TemporaryHome m_home;
    QTemporaryDir m_folder;
    QString m_bundle;
    FaultRecordingDelegate m_delegate;
};

// The constructors do the whole set-up against a lab that answers well. Switch a fault on only
// after this returns, or the reader never becomes ready.
std::unique_ptr<Reader> makeReader(const QString &reader, const QString &name)
{
    if (reader == QLatin1String("dodi"))
        return std::make_unique<DODIReader>(name);
    if (reader == QLatin1String("korb"))
        return std::make_unique<KORBReader>(name);
    if (reader == QLatin1String("zuvant"))
        return std::make_unique<ZuvantReader>(name);
    return std::make_unique<UpdateReader>(name);
}

// The peak resident memory (VmHWM) or the current one (VmRSS), in bytes.
qint64 memoryStatus(const QByteArray &field)
{
    // The kernel writes a line such as "VmHWM:    1234 kB". What follows the colon is trimmed and
    // cut at the first space, giving 1234, and 1234 * 1024 is 1263616 bytes. The colon in the
    // comparison keeps a longer field name from matching.
    for (const QByteArray &line : testsupport::readFile(QStringLiteral("/proc/self/status")).split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// The child run: one reader's call against a 100 MB reply; prints the growth
// of the peak resident memory over the call and the error text.
int hugeReplyChild(const QString &readerName)
{
    // The child never enters QTest::qExec, so init() does not run here and the time-outs must be
    // set again.
    LMHTTPExchange::setTimeouts(10, 20);
    // The parent scans this log for the planted secrets.
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    // Printed at the end, because the parent needs it to look up the session ids.
    const QString name = FakeLab::uniqueName(QStringLiteral("huge-") + readerName);
    const std::unique_ptr<Reader> reader = makeReader(readerName, name);
    FakeLab::shared().setSwitches(name, targeted(reader->kind(), {{QStringLiteral("huge_reply"), 100}}));
    // Start the peak afresh at what the set-up left resident.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing 5 to clear_refs sets VmHWM back to the current resident size. Where that
    // fails, the peak still includes the set-up, so the growth can only come out too large, never
    // too small.
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    // QFile buffers what is written, so the 5 reaches the kernel at the latest here. It must do so
    // before the memory is read.
    clear.close();
    const qint64 before = memoryStatus("VmRSS");
    QString errorText;
    const bool succeeded = reader->run(&errorText);
    // The peak, not the current size: a reply that was held in full and freed before the call
    // returned still shows.
    const qint64 peak = memoryStatus("VmHWM");
    // The parent picks these lines apart with patterns, so the labels have to match in both
    // places. The error text is simplified to keep it on one line.
    std::printf("growth=%lld\nsucceeded=%d\nname=%s\nerror=%s\n", qlonglong(peak - before), int(succeeded),
                name.toUtf8().constData(), errorText.simplified().toUtf8().constData());
    // Zero even if the reader succeeded: the parent judges that from the succeeded line and takes
    // any other exit code for a broken child.
    return 0;
}

// The German text of the demo edition, as a localisation the helpers ask.
class GermanStrings : public LMConfiguration
{
public:
    // Installs itself as the shared configuration for as long as it lives, and the destructor sets
    // that to null, so only one may exist at a time. An unreadable strings file leaves the map
    // empty, which the test notices through contains().
    GermanStrings()
        : m_strings(StringsFile::fromFile(dodiprotocoltest::demoResources() + QStringLiteral("/de.lproj/Localizable.strings"))
                        .value_or(QVariantMap()))
    {
        LMConfiguration::setShared(this);
    }
    ~GermanStrings() override { LMConfiguration::setShared(nullptr); }
    // A missing key comes back unchanged, so a caller cannot tell it from a translation;
    // contains() is there for that.
    QString localizedString(const QString &key) const override { return m_strings.value(key, key).toString(); }
    bool contains(const QString &key) const { return m_strings.contains(key); }

private:
    QVariantMap m_strings;
};

} // namespace

// Qt Test runs the slots in the order they are declared, and init() and cleanup() around every
// data row.
class tst_BadReplies : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    // First, while the process is fresh: its children measure memory.
    void hugeReplyStopsAtTheCap_data();
    void hugeReplyStopsAtTheCap();
    void badReply_data();
    void badReply();
    void faultTextsInGerman();
};

void tst_BadReplies::initTestCase()
{
    // A failure here makes Qt Test skip all the tests, so none of them reports faults that were
    // never injected.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    std::printf("seed %llu\n", static_cast<unsigned long long>(reliability::seed()));
}

void tst_BadReplies::init()
{
    LMHTTPExchange::setTimeouts(10, 20);
}

void tst_BadReplies::cleanup()
{
    // Runs after a failed row too, so neither the short time-outs nor the logger set to Trace
    // carries over into the next row.
    LMHTTPExchange::resetTimeouts();
    LMLog::releaseSharedLogger();
}

void tst_BadReplies::hugeReplyStopsAtTheCap_data()
{
    QTest::addColumn<QString>("reader");
    for (const QString &reader : kReaders)
        QTest::newRow(qPrintable(reader)) << reader;
}

void tst_BadReplies::hugeReplyStopsAtTheCap()
{
    // The peak resident memory belongs to a whole process, so each reader is measured in a child
    // run of this same binary. A QVERIFY that fails returns from the function, and the tallies
    // then report the fault as injected but not survived.
    QFETCH(QString, reader);
    reliability::Tally tally(kFamily);
    reliability::Tally secrets(kSecretsFamily);
    tally.injected();
    secrets.injected();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // main() looks for this variable and runs hugeReplyChild instead of the tests. It is set for
    // the child only.
    environment.insert(QString::fromLatin1(kHugeChildVariable), reader);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Freed blocks held back by the sanitizer would count as the client's memory.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    // Two minutes, longer than the 60 seconds UpdateReader::run may wait by itself. If it is not
    // enough, the QProcess destructor kills the child.
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    // The child's results are on standard output and its trace log on standard error. Both are
    // scanned for secrets below.
    const QString log = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output + log));
    // Takes digits only, so a negative growth finds no match and fails the next check.
    QRegularExpressionMatch growth = QRegularExpression(QStringLiteral("growth=(\\d+)")).match(output);
    QVERIFY2(growth.hasMatch(), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("succeeded=0")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("the reply is larger than the 16 MB the program accepts")), qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("127.0.0.1")), qPrintable(output));
    // With the cap of 16 MB named in the message the limit is 32 MB, far below the 100 MB sent, so
    // a reader that took in the whole reply would fail here.
    QVERIFY2(growth.captured(1).toLongLong() < 2 * LMHTTPExchange::DefaultReplyCap, qPrintable(output));
    tally.survived();

    const QString name = QRegularExpression(QStringLiteral("name=(\\S+)")).match(output).captured(1);
    // With an empty name the session ids would be looked up under the wrong prefix and the scan
    // would miss them.
    QVERIFY2(!name.isEmpty(), qPrintable(output));
    const QStringList leaked =
        reliability::leakedSecrets(reliability::PlantedSecrets::all() + sessionSecrets(name), log + output, {});
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u'\n')));
    secrets.survived();
}

void tst_BadReplies::badReply_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QVariantMap>("fault");
    QTest::addColumn<QString>("expected");
    // Where a truncated reply is cut: somewhere inside its first 100 bytes, from the seed.
    std::mt19937_64 rng(reliability::seed() ^ 0xBADBEEF);
    // One generator serves all the readers in turn, so each gets a cut of its own. The standard
    // fixes the numbers mt19937_64 yields, so the same seed gives the same cuts again.
    for (const QString &reader : kReaders) {
        // Starts a row such as "korb truncated" and fills its first column. The caller has to
        // stream the fault and then the expected text, in the order of the columns above.
        const auto row = [&reader](const char *fault) -> QTestData & {
            return QTest::newRow(qPrintable(reader + u' ' + QLatin1String(fault))) << reader;
        };
        row("malformed") << QVariantMap{{"malformed", true}} << "the reply is not well-formed XML";
        // The remainder is 0 to 89, so the cut falls at 10 to 99: a random number of 1234 leaves
        // 64 and cuts at 74.
        const int cut = 10 + int(rng() % 90);
        row("truncated") << QVariantMap{{"cut_reply_after", cut}}
                         << QStringLiteral("the reply was cut short");
        // Only the DODI reader is expected to refuse a reply for lacking a document type.
        if (reader == QLatin1String("dodi"))
            row("no doctype") << QVariantMap{{"no_doctype", true}} << "the reply has no document type";
        row("error status with a page") << QVariantMap{{"http_error", 500}} << "the lab answered with the error status 500";
        row("error status without a body") << QVariantMap{{"http_error_empty", 502}}
                                           << "the lab answered with the error status 502";
        row("empty reply") << QVariantMap{{"empty_reply", true}} << "the reply is empty";
        row("latin-1 declared utf-8") << QVariantMap{{"reply_encoding", "latin-1"}}
                                      << "the reply is not in the text encoding it declares";
        row("utf-16 without declaration") << QVariantMap{{"reply_encoding", "utf-16"}}
                                          << "the reply is not in the text encoding it declares";
    }
}

void tst_BadReplies::badReply()
{
    QFETCH(QString, reader);
    QFETCH(QVariantMap, fault);
    QFETCH(QString, expected);
    reliability::Tally tally(kFamily);
    reliability::Tally secrets(kSecretsFamily);
    // Created before the reader, so that the log of the set-up is scanned for secrets as well.
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    const QString name = FakeLab::uniqueName(QStringLiteral("badreply-") + reader);
    const std::unique_ptr<Reader> lab = makeReader(reader, name);
    // Taken after the set-up has filled the caches and before the fault is switched on. Any
    // earlier and the set-up's own files would show up as a change.
    const QMap<QString, QByteArray> before = snapshot(lab->folders());
    QVERIFY(FakeLab::shared().setSwitches(name, targeted(lab->kind(), fault)));
    // Counted only once the lab has accepted the switch, so a failed set-up does not appear as an
    // injected fault.
    tally.injected();
    secrets.injected();
    QString errorText;
    const bool succeeded = lab->run(&errorText);
    // Goes into the failure messages, for instance: seed 1, fault {"http_error":500}. That is
    // enough to repeat the case, the random cut included.
    const QString where = QStringLiteral("seed %1, fault %2").arg(reliability::seed()).arg(
        QString::fromUtf8(QJsonDocument::fromVariant(fault).toJson(QJsonDocument::Compact)));
    QVERIFY2(!succeeded, qPrintable(where + u' ' + errorText));
    // The lab by its host, and the fault in words.
    QVERIFY2(errorText.contains(QStringLiteral("127.0.0.1")), qPrintable(where + u' ' + errorText));
    QVERIFY2(errorText.contains(expected), qPrintable(where + u' ' + errorText));
    QCOMPARE(snapshot(lab->folders()), before);
    tally.survived();

    const QString log = console.text();
    // Collected only after the call, so that ids the reader sent during the faulty exchange are in
    // the lab's records too.
    const QStringList planted = reliability::PlantedSecrets::all() + sessionSecrets(name);
    const QStringList leaked = reliability::leakedSecrets(planted, log, lab->folders());
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u'\n')));
    secrets.survived();
}

void tst_BadReplies::faultTextsInGerman()
{
    GermanStrings german;
    const QUrl lab(QStringLiteral("https://labor.example.de/dodi2.0/controller"));
    // The byte FC is a Latin-1 u umlaut and can never occur in UTF-8, which is what XML without a
    // declaration is read as. The escape ends before the "l", since that is no hexadecimal digit.
    // The faults written as pairs give the key and what replaces its %@.
    const QList<LMHTTPReplyFault> faults{
        LMHTTPReplyFault::notWellFormed(), LMHTTPReplyFault::ofXMLBytes({}), LMHTTPReplyFault::ofXMLBytes("<a>M\xfcller</a>"),
        {QStringLiteral("the reply is larger than the %@ MB the program accepts"), QStringLiteral("16")},
        {QStringLiteral("the lab did not answer"), {}},
        {QStringLiteral("the lab answered with the error status %@"), QStringLiteral("500")},
        {QStringLiteral("the reply was cut short"), {}},
        {QStringLiteral("the reply has no document type"), {}}};
    for (const LMHTTPReplyFault &fault : faults) {
        // Needed beside the check for the English key below: once %@ has been replaced by a
        // number, the text no longer contains the key, so an untranslated one would slip through
        // there.
        QVERIFY2(german.contains(fault.key), qPrintable(fault.key));
        const QString text = fault.describe(lab);
        QVERIFY2(text.startsWith(QStringLiteral("Die Antwort des Labors labor.example.de war nicht verwendbar: ")),
                 qPrintable(text));
        QVERIFY2(!text.contains(fault.key), qPrintable(text));
    }
    // One sentence compared in full, to show that the number takes the place of %@ and that only
    // the host of the address is named.
    QCOMPARE(LMHTTPReplyFault({QStringLiteral("the lab answered with the error status %@"), QStringLiteral("500")}).describe(lab),
             QStringLiteral("Die Antwort des Labors labor.example.de war nicht verwendbar: das Labor antwortete mit dem "
                            "Fehlerstatus 500."));
}

int main(int argc, char **argv)
{
    // Written out instead of using QTEST_MAIN, because the same binary also serves as the child
    // that hugeReplyStopsAtTheCap starts. The application object is created first in both cases,
    // as the readers need it for their event loops.
    const QByteArray reader = qgetenv(kHugeChildVariable);
    QApplication app(argc, argv);
    if (!reader.isEmpty())
        return hugeReplyChild(QString::fromLatin1(reader));
    tst_BadReplies test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BadReplies.moc"
