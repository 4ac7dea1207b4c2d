// The program started with a hostile document, in a process of its own as
// the desktop starts it: a cart package whose cart file is a named pipe or a
// link to /dev/zero, a cart file that is a pipe, a cart whose book is a pipe.
// It shows one alert naming the file and stays usable: a later start hands
// over to it while the pipe still has no writer, which only a main thread
// that never waited in open() can answer.
#include <QtTest>

#include <QProcess>

#include <sys/stat.h>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/LMInstanceChannel.h"
#include "app/LMTerminationSignals.h"
#include "helpers/LMAlertPresenter.h"
#include "platform/CredentialStore.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "QuietServices.h"

namespace {

const QString kProgramSwitch = QStringLiteral("--run-the-program-on");
const QString kAlertLine = QStringLiteral("alert\t");
const QString kForwardLine = QStringLiteral("came forward");
const QString kSettingsLine = QStringLiteral("settings\t");

// Appends one line to the record the test reads, at once.
void record(const QString &path, const QString &line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write((QString(line).replace(u'\n', QStringLiteral("\\n")) + u'\n').toUtf8());
}

// Records each alert and answers it as a customer who reads it and clicks OK.
class RecordingPresenter : public LMAlertPresenter
{
public:
    explicit RecordingPresenter(QString path) : m_path(std::move(path)) { setShared(this); }
    ~RecordingPresenter() override { setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        record(m_path, kAlertLine + alert.title + u'\t' + alert.message);
        return LMAlertButton::Default;
    }

private:
    QString m_path;
};

// The program as main() runs it, on the document, recording to the file at
// recordPath what it shows; until a termination signal quits it.
int runTheProgram(const QString &document, const QString &recordPath)
{
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    RecordingPresenter alerts(recordPath);
    const QString settings = UserDefaults::pathForDomain(UserDefaults::applicationDomain());
    LMInstanceChannel instance(settings);
    if (instance.start({document}) != LMInstanceChannel::Role::First)
        return 3;
    AppStartup::registerServices();
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    AppController controller(std::move(screens));
    controller.applicationOpenFiles({document});
    QObject::connect(&instance, &LMInstanceChannel::documentsReceived, &controller,
                     [&controller, recordPath](const QStringList &paths) {
                         controller.applicationOpenFiles(paths);
                         record(recordPath, kForwardLine);
                     });
    LMTerminationSignals termination([&controller] { controller.terminate(); });
    if (!controller.awakeFromNib())
        return 4;
    record(recordPath, kSettingsLine + settings);
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunching);
    return QApplication::exec();
}

QStringList recorded(const QString &path, const QString &kind)
{
    QStringList lines;
    for (const QString &line : QString::fromUtf8(testsupport::readFile(path)).split(u'\n'))
        if (line.startsWith(kind))
            lines << line.mid(kind.size());
    return lines;
}

enum class Hostile { PipeInPackage, DeviceInPackage, PipeCartFile, PipeBook };

} // namespace

Q_DECLARE_METATYPE(Hostile)

class tst_HostileDocumentStart : public QObject
{
    Q_OBJECT
private slots:
    void oneAlertNamesTheFileAndTheWindowAnswers_data();
    void oneAlertNamesTheFileAndTheWindowAnswers();
};

void tst_HostileDocumentStart::oneAlertNamesTheFileAndTheWindowAnswers_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::newRow("cart package whose cart file is a pipe") << Hostile::PipeInPackage;
    QTest::newRow("cart package whose cart file links to /dev/zero") << Hostile::DeviceInPackage;
    QTest::newRow("cart file that is a pipe") << Hostile::PipeCartFile;
    QTest::newRow("cart whose book is a pipe") << Hostile::PipeBook;
}

void tst_HostileDocumentStart::oneAlertNamesTheFileAndTheWindowAnswers()
{
    QFETCH(Hostile, hostile);
    TemporaryHome home;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString recordPath = dir.filePath(QStringLiteral("shown.txt"));
    const QString package = dir.filePath(QStringLiteral("Shared.vkt"));
    const QString cartFile = package + QStringLiteral("/Shopping Cart.vkt");
    QString document = package, named = cartFile;
    if (hostile != Hostile::PipeCartFile)
        QVERIFY(QDir().mkpath(package));
    switch (hostile) {
    case Hostile::PipeInPackage:
        QCOMPARE(::mkfifo(QFile::encodeName(cartFile).constData(), 0600), 0);
        break;
    case Hostile::DeviceInPackage:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), cartFile));
        break;
    case Hostile::PipeCartFile:
        document = named = dir.filePath(QStringLiteral("Pipe.vkt"));
        QCOMPARE(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
        break;
    case Hostile::PipeBook:
        named = dir.filePath(QStringLiteral("Holiday.pbf"));
        QCOMPARE(::mkfifo(QFile::encodeName(named).constData(), 0600), 0);
        QVERIFY(testsupport::writeFile(cartFile, "<cart picture_foldername=\"Store\"><item productid=\"PhotoBooks.Softcover\" "
                                                 "quantity=\"1\" filename=\"" + QFile::encodeName(named) + "\"/></cart>"));
        break;
    }

    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QCoreApplication::applicationFilePath(), {kProgramSwitch, document, recordPath});
    QVERIFY(program.waitForStarted());
    // No time is asserted: the guard only ends a program that never shows it.
    QVERIFY2(QTest::qWaitFor([&] {
                 return !recorded(recordPath, kAlertLine).isEmpty() || program.state() == QProcess::NotRunning;
             }, 120000),
             "the program showed nothing");
    QVERIFY2(program.state() == QProcess::Running, "the program ended");
    const QStringList alerts = recorded(recordPath, kAlertLine);
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts.first().contains(QFileInfo(named).fileName()), qPrintable(alerts.first()));

    // A later start on its settings comes to it; the pipe still has no writer.
    const QStringList settings = recorded(recordPath, kSettingsLine);
    QCOMPARE(settings.size(), 1);
    LMInstanceChannel later(settings.first());
    QCOMPARE(later.start({}), LMInstanceChannel::Role::HandedOver);
    QVERIFY(QTest::qWaitFor([&] { return !recorded(recordPath, kForwardLine).isEmpty(); }, 120000));
    QCOMPARE(recorded(recordPath, kForwardLine).size(), 1);
    QCOMPARE(recorded(recordPath, kAlertLine).size(), 1);

    // And it quits as asked.
    program.terminate();
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

int main(int argc, char **argv)
{
    testsupport::OffscreenScreen screen(QSize(1280, 800));
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1) == kProgramSwitch)
        return runTheProgram(arguments.value(2), arguments.value(3));
    tst_HostileDocumentStart test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_HostileDocumentStart.moc"
