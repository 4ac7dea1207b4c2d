// What a DODI upload costs against curl posting the same files:
//   dodi - DODIProtocol uploads a declared order to the fake lab on loopback
//          (upload control, one multipart form per file, order finish);
//   wizard - the order wizard's upload step sends the same order through
//          DODIProtocol, its upload page offscreen, from the summary's Next
//          to the finished page;
//   lab - libcurl in this process makes the protocol's own requests on one
//          handle: the upload control before each file, the file's form,
//          then the order's finish (82 requests for 40 files). The floor.
//   curl - libcurl posts the same files to the same upload URL, one request
//          each with the same three form parts, on one handle (as the curl
//          command does with --next, without its start), printed beside it:
//          the gap to it is the protocol's second request a file.
// Each runs twice: 40 pictures of 5 MB, then 4 files of 50 MB (200 MB each);
// the three take turns, the best of five of each counting (the wizard's
// stall and signals at their worst).
// Usage: upload [total-MB]   (default 200; run under dbus-run-session for
// the launcher's signals)
// Prints MB/s of each, the ratio to the lab's floor (goal: at least 0.9), the peak
// resident memory of each run (goal: the same for both file sizes), and for
// the wizard its ratio to the protocol alone with its declaration (goal: at
// least 0.95), the main thread's longest stall (goal: at most 50 ms) and the
// launcher's progress signals a second (goal: at most 10). Exit status 2
// when a goal is missed, 1 when a run failed.

#include "BenchCheck.h"
#include "UploadOrder.h"

#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"

#include "PeakMemory.h"

#include <pugixml.hpp>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

#include <algorithm>

#include <curl/curl.h>

namespace {

constexpr qint64 kMB = 1 << 20;
const int kRounds = benchcheck::unlessSmoke(5, 1);

struct Run
{
    double seconds = 0;
    long peakKB = 0;
    bool ok = false;
    // The declaration before the upload, which the wizard's time includes.
    double declareSeconds = 0;
    QString orderID;
};

class Finish : public TMSProtocolDelegate
{
public:
    void protocolUploadFinishedSuccessfully(bool ok, const Error *error, const QVariant &) override
    {
        success = ok;
        if (error)
            std::fprintf(stderr, "upload failed: %s %d\n", qPrintable(error->domain()), error->code());
        loop.quit();
    }
    QEventLoop loop;
    bool success = false;
};

QStringList writeFiles(const QString &folder, int count, qint64 size)
{
    QStringList names;
    QByteArray block(int(kMB), Qt::Uninitialized);
    QRandomGenerator random(7);
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("0_%1.jpg").arg(i);
        QFile file(QDir(folder).filePath(name));
        file.open(QIODevice::WriteOnly);
        for (qint64 written = 0; written < size; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            file.write(block.constData(), qMin<qint64>(block.size(), size - written));
        }
        names << name;
    }
    return names;
}

// The lab's own text of an upload URL: the one upload control names.
QString uploadURL(const QString &controller, const QString &orderID)
{
    return QString(controller).replace(QStringLiteral("/dodi2.0/controller"), QStringLiteral("/upload/U") + orderID.mid(1));
}

Run uploadWithProtocol(const QString &controller, const QString &folder, const QStringList &names, qint64 size,
                       long *startKB)
{
    DODIProtocol protocol;
    Error error;
    QElapsedTimer declaring;
    declaring.start();
    if (uploadbench::declareOrder(protocol, controller, folder, names, size, &error) < 0)
        return {};
    const double declareSeconds = declaring.nsecsElapsed() / 1e9;

    Finish finish;
    peakmemory::resetPeakRSS();
    *startKB = peakmemory::peakRSSkB();
    QElapsedTimer timer;
    timer.start();
    protocol.startUpload(&finish, &error);
    finish.loop.exec();
    return {timer.nsecsElapsed() / 1e9, peakmemory::peakRSSkB(), finish.success, declareSeconds, protocol.orderID()};
}

size_t discardReply(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// The form of one file as the protocol posts it: its upload id, the file, its name.
curl_mime *uploadForm(CURL *curl, const char *uploadID, const QByteArray &path, const QByteArray &name)
{
    curl_mime *form = curl_mime_init(curl);
    curl_mimepart *part = curl_mime_addpart(form);
    curl_mime_name(part, "uplid");
    curl_mime_data(part, uploadID, CURL_ZERO_TERMINATED);
    part = curl_mime_addpart(form);
    curl_mime_name(part, "uploadfile");
    curl_mime_filedata(part, path.constData());
    curl_mime_type(part, "application/octet-stream");
    part = curl_mime_addpart(form);
    curl_mime_name(part, "filename");
    curl_mime_data(part, name.constData(), CURL_ZERO_TERMINATED);
    return form;
}

// libcurl posting every file on one handle, each in a request of its own
// with curl's own form: what the curl command does with --next, timed
// without the start of a process, which the protocol does not pay either.
Run uploadWithCurl(const QString &url, const QString &folder, const QStringList &names, long *startKB)
{
    CURL *curl = curl_easy_init();
    if (!curl)
        return {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardReply);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    peakmemory::resetPeakRSS();
    *startKB = peakmemory::peakRSSkB();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (const QString &name : names) {
        curl_mime *form = uploadForm(curl, "U-bench", QFile::encodeName(QDir(folder).filePath(name)), name.toUtf8());
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        ok = ok && curl_easy_perform(curl) == CURLE_OK;
        curl_mime_free(form);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    curl_easy_cleanup(curl);
    return {seconds, peakmemory::peakRSSkB(), ok, 0, {}};
}

size_t keepReply(char *data, size_t size, size_t count, void *reply)
{
    static_cast<QByteArray *>(reply)->append(data, qsizetype(size * count));
    return size * count;
}

// One DODI request of the declared order's session, posted as the protocol
// posts it; the reply's text, empty when the exchange failed.
QByteArray postDocument(CURL *curl, curl_slist *headers, const DODICore &core, const char *request, const QString &attributes)
{
    const QByteArray document =
        core.documentForRequest(QString::fromLatin1(request), taggedString(QStringLiteral("ocsid"), core.sessionID()), attributes)
            .toUtf8();
    const QByteArray address = core.controllerURL().toUtf8();
    QByteArray reply;
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, document.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(document.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepReply);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    return curl_easy_perform(curl) == CURLE_OK ? reply : QByteArray();
}

// libcurl making the protocol's own requests for a declared order on one
// handle, so on one connection as the protocol keeps it: the upload control
// naming the next file, that file's form, and once the lab holds them all,
// the order's finish. What the protocol cannot do with fewer requests,
// without anything of its own around them.
Run uploadWithLabRequests(const QString &controller, const QString &folder, const QStringList &names, qint64 size,
                          long *startKB)
{
    DODIProtocol declared;
    Error error;
    if (uploadbench::declareOrder(declared, controller, folder, names, size, &error) < 0)
        return {};
    const DODICore &core = declared.core();
    CURL *curl = curl_easy_init();
    if (!curl)
        return {};
    curl_slist *xml = curl_slist_append(nullptr, "Content-Type: text/xml");
    xml = curl_slist_append(xml, "Expect:");
    curl_slist *form = curl_slist_append(nullptr, "Expect: 100-continue");
    peakmemory::resetPeakRSS();
    *startKB = peakmemory::peakRSSkB();
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    int sent = 0;
    while (ok) {
        const QByteArray reply = postDocument(curl, xml, core, "uploadctrl_request", QStringLiteral("action=\"start\""));
        pugi::xml_document tree;
        ok = !reply.isEmpty() && tree.load_buffer(reply.constData(), size_t(reply.size()));
        const pugi::xml_node file = tree.document_element().child("content").child("upload");
        if (!ok || !file)
            break;
        const QByteArray url = file.child_value("uplurl");
        const QByteArray name = file.child_value("filename");
        curl_mime *parts = uploadForm(curl, file.child_value("uplid"),
                                      QFile::encodeName(QDir(folder).filePath(QString::fromUtf8(name))), name);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, form);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, parts);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardReply);
        ok = curl_easy_perform(curl) == CURLE_OK;
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(parts);
        ++sent;
    }
    const QByteArray finished = sent == names.size()
        ? postDocument(curl, xml, core, "orderfinish_request", QStringLiteral("mode=\"normal\""))
        : QByteArray();
    const double seconds = timer.nsecsElapsed() / 1e9;
    curl_easy_cleanup(curl);
    curl_slist_free_all(xml);
    curl_slist_free_all(form);
    return {seconds, peakmemory::peakRSSkB(), finished.contains("ord_id"), 0, {}};
}

bool setSwitches(const QString &prefixURL, const QByteArray &json)
{
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                        QStringLiteral("--data-binary"), QString::fromUtf8(json),
                                        prefixURL + QStringLiteral("/_control/switches")});
    return curl.waitForFinished(30000) && curl.exitCode() == 0;
}

void print(const char *what, int count, qint64 size, const Run &run, long startKB = -1)
{
    std::printf("%-4s %2d x %5.1f MB: %7.1f MB/s  %6.2f s  peak RSS %6.1f MB", what, count, double(size) / kMB,
                double(count * size) / kMB / run.seconds, run.seconds, run.peakKB / 1024.0);
    if (startKB >= 0)
        std::printf(" (%+.1f MB over the start)", (run.peakKB - startKB) / 1024.0);
    std::printf("%s\n", run.ok ? "" : "  FAILED");
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    // The wizard's pages are drawn, though never on a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The wizard's fixtures take the demo edition's step lists from the tests' folder.
    qputenv("LUMARO_TEST_SOURCE_DIR", LUMARO_SOURCE_DIR "/tests");
    QApplication app(argc, argv);
    const qint64 totalMB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 200;

    // The fake lab of the source tree, in a folder of this run's own.
    const QString labFolder = home.path() + QStringLiteral("/lab");
    const QString fakelab = QStringLiteral(LUMARO_SOURCE_DIR "/tools/fakelab/fakelab.py");
    QProcess start;
    start.start(QStringLiteral("python3"), {fakelab, QStringLiteral("start"), QStringLiteral("--dir"), labFolder});
    if (!start.waitForFinished(60000) || start.exitCode() != 0) {
        std::fprintf(stderr, "the fake lab did not start\n");
        return 1;
    }
    const QString http = QJsonDocument::fromJson(start.readAllStandardOutput()).object().value(QStringLiteral("http")).toString();

    int failures = 0;
    int missed = 0;
    int runNumber = 0;
    for (const int count : {40, 4}) {
        const qint64 size = totalMB * kMB / count;
        const QString prefix = http + QStringLiteral("/t/bench%1").arg(++runNumber);
        const QString controller = prefix + QStringLiteral("/dodi2.0/controller");
        const QString folder = home.path() + QStringLiteral("/order%1").arg(runNumber);
        QDir().mkpath(folder);
        const QStringList names = writeFiles(folder, count, size);

        // The protocol, its floor, curl and the wizard take turns, best of five each:
        // one upload of small files lasts a fraction of a second, and the
        // machine is shared. The wizard's stall and signals count at their worst.
        long startKB = 0;
        long curlStartKB = 0;
        long labStartKB = 0;
        Run dodi;
        Run curl;
        Run lab;
        uploadbench::WizardRun wizard;
        // A lab that closes every connection, for a comparison: each request then opens its own.
        if (qEnvironmentVariableIsSet("UPLOAD_BENCH_LAB_CLOSES"))
            setSwitches(prefix, "{\"close_connections\": true}");
        for (int round = 0; round < kRounds; ++round) {
            setSwitches(prefix, "{\"upload_without_declaration\": null}");
            long roundStartKB = 0;
            const Run protocol = uploadWithProtocol(controller, folder, names, size, &roundStartKB);
            QDir(labFolder + QStringLiteral("/uploads")).removeRecursively();
            if (round == 0 || (protocol.ok && (!dodi.ok || protocol.seconds < dodi.seconds))) {
                dodi = protocol;
                startKB = roundStartKB;
            }
            long floorStartKB = 0;
            const Run floor = uploadWithLabRequests(controller, folder, names, size, &floorStartKB);
            QDir(labFolder + QStringLiteral("/uploads")).removeRecursively();
            if (round == 0 || (floor.ok && (!lab.ok || floor.seconds < lab.seconds))) {
                lab = floor;
                labStartKB = floorStartKB;
            }
            setSwitches(prefix, "{\"upload_without_declaration\": true}");
            long plainStartKB = 0;
            const Run plain = uploadWithCurl(uploadURL(controller, protocol.orderID), folder, names, &plainStartKB);
            QDir(labFolder + QStringLiteral("/uploads")).removeRecursively();
            if (round == 0 || (plain.ok && (!curl.ok || plain.seconds < curl.seconds))) {
                curl = plain;
                curlStartKB = plainStartKB;
            }
            const uploadbench::WizardRun page = uploadbench::uploadWithWizard(
                prefix + QStringLiteral("w%1/dodi2.0/controller").arg(round), folder, names, size);
            QDir(labFolder + QStringLiteral("/uploads")).removeRecursively();
            const double stall = round == 0 ? page.longestStallMs : std::max(wizard.longestStallMs, page.longestStallMs);
            const int busiest = round == 0 ? page.busiestSecond : std::max(wizard.busiestSecond, page.busiestSecond);
            if (round == 0 || (wizard.ok && page.ok && page.seconds < wizard.seconds))
                wizard = page;
            else if (!page.ok) {
                wizard.ok = false;
                wizard.failure = page.failure;
            }
            wizard.longestStallMs = stall;
            wizard.busiestSecond = busiest;
        }

        benchcheck::require(dodi.ok && lab.ok && curl.ok && wizard.ok, "an upload failed");
        benchcheck::require(dodi.seconds > 0 && lab.seconds > 0 && curl.seconds > 0 && wizard.seconds > 0,
                            "an upload measured nothing");
        print("dodi", count, size, dodi, startKB);
        print("lab", count, size, lab, labStartKB);
        print("curl", count, size, curl, curlStartKB);
        std::printf("     ratio dodi/lab: %.2f (goal: at least 0.9); dodi/curl, one request a file: %.2f\n",
                    lab.seconds / dodi.seconds, curl.seconds / dodi.seconds);
        const double alone = dodi.declareSeconds + dodi.seconds;
        const double signalsASecond = wizard.launcherSignals / wizard.seconds;
        std::printf("wizard %2d x %5.1f MB: %7.1f MB/s  %6.2f s%s%s\n", count, double(size) / kMB,
                    double(count * size) / kMB / wizard.seconds, wizard.seconds, wizard.ok ? "" : "  FAILED: ",
                    qPrintable(wizard.failure));
        std::printf("     ratio wizard/protocol (declaration %.2f s + upload): %.3f (goal: at least 0.95)\n",
                    dodi.declareSeconds, alone / wizard.seconds);
        std::printf("     longest main-thread stall %.1f ms (goal: at most 50)\n", wizard.longestStallMs);
        std::printf("     launcher signals %d, %.1f a second, %d in the busiest second (goal: at most 10)%s\n\n",
                    wizard.launcherSignals, signalsASecond, wizard.busiestSecond,
                    wizard.sessionBus ? "" : "  NO SESSION BUS: none sent");
        missed += (lab.seconds / dodi.seconds < 0.9 ? 1 : 0) + (alone / wizard.seconds < 0.95 ? 1 : 0) + (wizard.longestStallMs > 50 ? 1 : 0)
            + (wizard.busiestSecond > 10 ? 1 : 0);
        failures += wizard.ok ? 0 : 1;
        failures += (dodi.ok ? 0 : 1) + (lab.ok ? 0 : 1) + (curl.ok ? 0 : 1);
        QDir(folder).removeRecursively();
    }
    QProcess::execute(QStringLiteral("python3"), {fakelab, QStringLiteral("stop"), QStringLiteral("--dir"), labFolder});
    return failures != 0 ? 1 : benchcheck::goalStatus(missed == 0);
}
