// What a DODI upload costs against curl posting the same files:
//   dodi - DODIProtocol uploads a declared order to the fake lab on loopback
//          (upload control, one multipart form per file, order finish);
//   wizard - the order wizard's upload step sends the same order through
//          DODIProtocol, its upload page offscreen, from the summary's Next
//          to the finished page;
//   curl - libcurl in this process posts the same files to the same upload
//          URL, one request each with the same three form parts, on one
//          handle (as the curl command does with --next, without its start).
// Each runs twice: 40 pictures of 5 MB, then 4 files of 50 MB (200 MB each);
// the three take turns, the best of five of each counting (the wizard's
// stall and signals at their worst).
// Usage: upload [total-MB]   (default 200; run under dbus-run-session for
// the launcher's signals)
// Prints MB/s of each, the ratio to curl (goal: at least 0.9), the peak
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
        curl_mime *form = curl_mime_init(curl);
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        const QByteArray fileName = name.toUtf8();
        curl_mimepart *part = curl_mime_addpart(form);
        curl_mime_name(part, "uplid");
        curl_mime_data(part, "U-bench", CURL_ZERO_TERMINATED);
        part = curl_mime_addpart(form);
        curl_mime_name(part, "uploadfile");
        curl_mime_filedata(part, path.constData());
        curl_mime_type(part, "application/octet-stream");
        part = curl_mime_addpart(form);
        curl_mime_name(part, "filename");
        curl_mime_data(part, fileName.constData(), CURL_ZERO_TERMINATED);
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
        ok = ok && curl_easy_perform(curl) == CURLE_OK;
        curl_mime_free(form);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    curl_easy_cleanup(curl);
    return {seconds, peakmemory::peakRSSkB(), ok, 0, {}};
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

        // The protocol, curl and the wizard take turns, best of five each:
        // one upload of small files lasts a fraction of a second, and the
        // machine is shared. The wizard's stall and signals count at their worst.
        long startKB = 0;
        long curlStartKB = 0;
        Run dodi;
        Run curl;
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

        benchcheck::require(dodi.ok && curl.ok && wizard.ok, "an upload failed");
        benchcheck::require(dodi.seconds > 0 && curl.seconds > 0 && wizard.seconds > 0, "an upload measured nothing");
        print("dodi", count, size, dodi, startKB);
        print("curl", count, size, curl, curlStartKB);
        std::printf("     ratio dodi/curl: %.2f (goal: at least 0.9)\n", curl.seconds / dodi.seconds);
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
        missed += (curl.seconds / dodi.seconds < 0.9 ? 1 : 0) + (alone / wizard.seconds < 0.95 ? 1 : 0) + (wizard.longestStallMs > 50 ? 1 : 0)
            + (wizard.busiestSecond > 10 ? 1 : 0);
        failures += wizard.ok ? 0 : 1;
        failures += (dodi.ok ? 0 : 1) + (curl.ok ? 0 : 1);
        QDir(folder).removeRecursively();
    }
    QProcess::execute(QStringLiteral("python3"), {fakelab, QStringLiteral("stop"), QStringLiteral("--dir"), labFolder});
    return failures != 0 ? 1 : benchcheck::goalStatus(missed == 0);
}
