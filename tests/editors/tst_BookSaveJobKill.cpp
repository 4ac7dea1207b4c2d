// A save through the editor's save job, or an autosave, cut off at any
// moment never costs the book: it opens as the old or the new book with all
// its pictures, and autosave loses at most what was edited since its last
// finished save. Child processes save and are killed; the parent opens the book.
#include "editors/BookSaveTestSupport.h"

#include "core/BRPrefsKeys.h"
#include "documents/BookQuickLook.h"
#include "editors/LMBookAutoSave.h"
#include "editors/LMBookAutoSaveHost.h"
#include "editors/LMBookSaveJob.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>

using namespace documentstest;
using namespace std::chrono_literals;

namespace {

// The test program starts itself again with one of these switches, and main() then runs a child
// instead of the tests.
const QString kJobChild = QStringLiteral("--job-child");
const QString kAutoSaveChild = QStringLiteral("--autosave-child");
const QString kOldTitle = QStringLiteral("Old title");
const QString kNewTitle = QStringLiteral("New title");
// Both the number of pictures in the saved book and the number of frames the autosave child goes
// round, so the two must agree.
constexpr int kPictures = 8;
constexpr auto kMinute = 400ms;
constexpr int kAutoSavesOfAChild = 5;
// The order matters: jobKilledAtEveryStep() compares positions in this list with that of
// "switched". The names must equal those passed to the save hook, or the child is not killed and
// its normal exit fails the test.
const QStringList kSteps{QStringLiteral("folders made"),          QStringLiteral("cover preview written"),
                         QStringLiteral("pictures written"),      QStringLiteral("book file written"),
                         QStringLiteral("old pictures kept aside"), QStringLiteral("new pictures in place"),
                         QStringLiteral("switched"),              QStringLiteral("done"),
                         QStringLiteral("quick look written")};
// The steps of a package's save, where the autosave child dies.
const QStringList kPackageSteps{QStringLiteral("folders made"),     QStringLiteral("cover preview written"),
                                QStringLiteral("pictures written"), QStringLiteral("book file written"),
                                QStringLiteral("switched"),         QStringLiteral("done")};

void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    // A killed process loses what is still in its output buffer, so each line is flushed at once.
    // The parent relies on these lines to know how far the child came.
    std::fflush(stdout);
}

// Child: opens the book, changes title and first picture, and saves it
// through the save job over a window, killing itself at killStep.
int runJobChild(const QStringList &arguments)
{
    const QString path = arguments.value(2);
    const bool asPackage = arguments.value(3) == QLatin1String("1");
    const QString killStep = arguments.value(4);
    DemoEdition edition;
    const BRBookPtr book = BRBook::bookWithPath(path, nullptr);
    // Codes 3 and 4 are normal exits, which the parent tells from a kill by the exit status.
    if (!book)
        return 3;
    labelsOf(*book).first()->setContents(kNewTitle);
    // The new picture lies outside Book-Data, so the save has to copy it in. The parent later
    // refuses a picture that still points here.
    book->photoBookElement()->allPhotoElements().first()->setImagePath(
        writePicture(QFileInfo(path).absolutePath() + QStringLiteral("/new-first.jpg"), Qt::magenta), true);
    BRBookManager::setSaveStepHookForTests([killStep](const QString &step) {
        // SIGKILL cannot be caught, so no destructor or cleanup runs and the disk stays as it was
        // at this step.
        if (step == killStep)
            std::raise(SIGKILL);
    });
    QWidget window;
    window.show();
    // The parent waits for this line before it starts the random delay, so opening the book is not
    // part of the timed window.
    say(QStringLiteral("saving"));
    LMBookSaveJob job(&window);
    const bool saved = job.saveAtPath(*book, path, asPackage, nullptr);
    // Keeps the process running until the quick look is written, so that a kill planned for that
    // step can still happen.
    bookquicklook::waitUntilWritten();
    return saved ? 0 : 4;
}

// The editor of the autosave child: saves through the save job and tells each finished save.
class SavingEditor : public LMBookAutoSaveHost
{
public:
    bool hasBook() const override { return true; }
    void saveBook() override
    {
        // The save command writes a modified book only.
        if (!book->isModified())
            return;
        const QString title = labelsOf(*book).first()->contents();
        say(QStringLiteral("saving ") + title);
        // Counted before the job starts, so during a save the hook sees that save's own number,
        // beginning with 1.
        ++saves;
        // Told only after the save has succeeded. The parent takes the highest such number as the
        // least it must find again.
        if (LMBookSaveJob(&m_window).save(*book, nullptr))
            say(QStringLiteral("saved ") + title);
    }
    // The interface asks for a changeable widget from a const method, hence the cast.
    QWidget *window() const override { return const_cast<QWidget *>(&m_window); }

    BRBookPtr book;
    int saves = 0;
    QWidget m_window;
};

// Child: autosave every (quick) minute, one edit a minute between the saves:
// the title "edit N" and a new picture in a frame. Kills itself at killStep
// of its killSave-th autosave; without a step the parent kills it.
int runAutoSaveChild(const QStringList &arguments)
{
    const QString path = arguments.value(2);
    const int killSave = arguments.value(3).toInt();
    const QString killStep = arguments.value(4);
    DemoEdition edition;
    SavingEditor editor;
    editor.book = BRBook::bookWithPath(path, nullptr);
    if (!editor.book)
        return 3;
    editor.m_window.show();
    // Both must match: the step names repeat with each save, so the step alone would kill the
    // first one.
    BRBookManager::setSaveStepHookForTests([&editor, killSave, killStep](const QString &step) {
        if (editor.saves == killSave && step == killStep)
            std::raise(SIGKILL);
    });
    LMBookAutoSave autoSave(&editor);
    // Set before the timer is started below. An interval of 1 then means one autosave every 400
    // ms.
    autoSave.setMinuteLength(kMinute);
    BRPreferences::preferences()->setValue(1, BRPrefsAutoSaveInterval);
    BRPreferences::preferences()->setValue(true, BRPrefsAutoSaveEnabled);
    autoSave.BR_setAutoSaveTimerDelayedWithGUI();
    // One edit a minute; editing waits while the book is being written, as in the editor.
    int edits = 0;
    QElapsedTimer sinceEdit;
    QTimer editing;
    editing.setInterval(kMinute / 8);
    QObject::connect(&editing, &QTimer::timeout, [&] {
        // The timer ticks every 50 ms, but an edit is made only when 400 ms have passed since the
        // last one. The clock is not valid before the first edit, which therefore needs no wait.
        if (LMBookSaveJob::isSaving() || (sinceEdit.isValid() && sinceEdit.elapsed() < kMinute.count()))
            return;
        sinceEdit.start();
        ++edits;
        const QString title = QStringLiteral("edit %1").arg(edits);
        labelsOf(*editor.book).first()->setContents(title);
        const QList<BRDPhotoElementPtr> photos = editor.book->photoBookElement()->allPhotoElements();
        // Edit 1 goes to frame 1, edit 8 to frame 0 and edit 9 to frame 1 again, so the number of
        // pictures stays the same.
        photos[edits % kPictures]->setImagePath(
            writePicture(QFileInfo(path).absolutePath() + QStringLiteral("/sources/edit%1.jpg").arg(edits),
                         QColor::fromHsv((edits * 53) % 360, 255, 255)),
            true);
        // saveBook() skips a book that is not modified, so without this mark an edit could go
        // unsaved.
        editor.book->setIsModified(true);
        say(title);
    });
    editing.start();
    // A way out if the kill never comes: the child then ends normally and the parent's check for a
    // crash exit fails.
    while (editor.saves < kAutoSavesOfAChild + killSave)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    bookquicklook::waitUntilWritten();
    return 0;
}

} // namespace

// Each test saves a book with the old title, lets a child process save over it, waits for the
// child to die and opens the book again in this process. The result is judged only from what is on
// disk and from the lines the child printed.
class tst_BookSaveJobKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Seeded so that a failing run can be repeated: LUMARO_KILL_SEED=<seed>.
        const QByteArray seed = qgetenv("LUMARO_KILL_SEED");
        m_seed = seed.isEmpty() ? QRandomGenerator::global()->generate() : seed.toUInt();
        qInfo("kill seed %u", m_seed);
        // All random choices come from this one stream, including the rows of
        // autoSaveKilled_data(), so a run repeats only with the same seed and the same selection
        // of tests.
        m_random.seed(m_seed);
    }
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_dir.reset();
        m_edition.reset();
    }

    void jobKilledAtEveryStep_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<QString>("step");
        // A plain book goes through the eight steps before "quick look written". A package goes
        // through its own six and then that last one, which makes 15 rows.
        for (const bool asPackage : {false, true})
            for (const QString &step : asPackage ? kPackageSteps + QStringList{kSteps.last()} : kSteps.mid(0, kSteps.size() - 1))
                QTest::addRow("%s, %s", asPackage ? "package" : "plain", qPrintable(step)) << asPackage << step;
    }
    void jobKilledAtEveryStep()
    {
        QFETCH(bool, asPackage);
        QFETCH(QString, step);
        const QString path = saveOldBook(asPackage);
        QProcess child;
        start(child, {kJobChild, path, asPackage ? "1" : "0", step});
        QVERIFY(child.waitForFinished(120000));
        // Proves that the child reached the step and died there, since a child that finished its
        // save would exit normally.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // "switched" is the point of no return: a kill at "new pictures in place" must still give
        // the old title, one at "done" the new title.
        const bool switched = kSteps.indexOf(step) >= kSteps.indexOf(QStringLiteral("switched"));
        QCOMPARE(titleOfBookWithAllPictures(path), switched ? kNewTitle : kOldTitle);
    }

    void jobKilledAtSeededMoments_data()
    {
        QTest::addColumn<bool>("asPackage");
        for (int run = 0; run < 3; ++run) {
            QTest::addRow("plain %d", run) << false;
            QTest::addRow("package %d", run) << true;
        }
    }
    void jobKilledAtSeededMoments()
    {
        QFETCH(bool, asPackage);
        const QString path = saveOldBook(asPackage);
        QProcess child;
        start(child, {kJobChild, path, asPackage ? "1" : "0", QString()});
        QVERIFY(child.waitForReadyRead(120000));
        // Up to 60 ms. The child may already have finished by then, so the exit status is not
        // checked and either title is accepted.
        QThread::usleep(m_random.bounded(60000));
        child.kill();
        QVERIFY(child.waitForFinished(120000));
        const QString title = titleOfBookWithAllPictures(path);
        QVERIFY2(title == kOldTitle || title == kNewTitle, qPrintable(title));
    }

    void autoSaveKilled_data()
    {
        QTest::addColumn<int>("killSave");
        QTest::addColumn<QString>("step"); // empty: at a seeded moment of that save
        for (int run = 0; run < 6; ++run) {
            // Gives 2 or 3, so at least one autosave comes before the one that is cut off.
            const int killSave = 2 + int(m_random.bounded(2));
            // Runs 2 and 5 are killed at a random moment, the other four at a step drawn from the
            // list.
            const QString step = run % 3 == 2 ? QString() : kPackageSteps.at(int(m_random.bounded(int(kPackageSteps.size()))));
            QTest::addRow("autosave %d, %s", killSave, step.isEmpty() ? "seeded moment" : qPrintable(step))
                << killSave << step;
        }
    }
    void autoSaveKilled()
    {
        QFETCH(int, killSave);
        QFETCH(QString, step);
        const QString path = saveOldBook(true);
        QProcess child;
        start(child, {kAutoSaveChild, path, QString::number(killSave), step});
        QStringList lines;
        if (step.isEmpty()) {
            // Killed a seeded moment after that autosave began.
            int savesBegun = 0;
            // The check of the state ends the loop if the child dies early, which would otherwise
            // leave it waiting for saves that never begin.
            while (savesBegun < killSave && child.state() == QProcess::Running) {
                child.waitForReadyRead(1000);
                const QStringList more = readLines(child);
                lines << more;
                savesBegun += int(more.filter(QRegularExpression(QStringLiteral("^saving "))).size());
            }
            QThread::usleep(m_random.bounded(150000));
            child.kill();
        }
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Collects what was still unread when the child died. With a fixed step nothing was read
        // before, so all lines arrive here.
        lines << readLines(child);
        // The anchors keep the kinds of line apart: "saved edit 3" is a finished save and "edit 3"
        // an edit made, while "saving edit 3" matches neither pattern.
        const int lastSaved = lastNumber(lines.filter(QRegularExpression(QStringLiteral("^saved edit "))));
        const int lastEdit = lastNumber(lines.filter(QRegularExpression(QStringLiteral("^edit "))));
        QVERIFY2(lastSaved >= 1, qPrintable(lines.join(u'|')));
        const QString title = titleOfBookWithAllPictures(path);
        QVERIFY2(title.startsWith(QLatin1String("edit ")), qPrintable(title));
        // Skips the five characters of "edit ", so "edit 12" gives 12.
        const int reopened = title.mid(5).toInt();
        // Every edit up to the last finished autosave, and none that was not made.
        QVERIFY2(reopened >= lastSaved && reopened <= lastEdit,
                 qPrintable(QStringLiteral("%1 reopened, %2 saved, %3 edited").arg(reopened).arg(lastSaved).arg(lastEdit)));
    }

private:
    QString saveOldBook(bool asPackage)
    {
        return booksavetest::saveTitledBook(m_dir->path(), kOldTitle, kPictures, asPackage);
    }

    static void start(QProcess &child, const QStringList &arguments)
    {
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments(arguments);
        // Sends the child's error output on to the test's own and leaves standard output for the
        // lines that readLines() collects.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
    }

    static QStringList readLines(QProcess &child)
    {
        return QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    static int lastNumber(const QStringList &lines)
    {
        int last = 0;
        for (const QString &line : lines)
            last = std::max(last, line.section(u' ', -1).toInt());
        return last;
    }

    // Opens the book as the user would; every picture is the book's own copy
    // and readable. Answers the title, or what is wrong.
    QString titleOfBookWithAllPictures(const QString &path)
    {
        // Empties the image pool first, so that pictures loaded earlier in this process cannot
        // stand in for files missing on disk.
        BRImagePool::pool()->removeAllImagesForTests();
        Error error;
        const BRBookPtr book = BRBook::bookWithPath(path, &error);
        if (!book)
            return QStringLiteral("<did not open: %1>").arg(error.localizedRecoverySuggestion());
        // A package is a folder with Book-Data inside it, while a plain book file has Book-Data
        // next to it.
        const QString pictureFolder = QFileInfo(path).isDir() ? path + QStringLiteral("/Book-Data/")
                                                             : m_dir->path() + QStringLiteral("/Book-Data/");
        int pictures = 0;
        for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements()) {
            const QString picture = photo->imagePath();
            // An empty frame is not an error here, but a picture that was lost this way is caught
            // by the count below.
            if (picture.isEmpty())
                continue;
            if (!picture.startsWith(pictureFolder) || QImage(picture).isNull())
                return QStringLiteral("<picture missing or outside the book: %1>").arg(picture);
            ++pictures;
        }
        // The messages in angle brackets equal neither title and do not start with "edit ", so
        // each of them fails the calling test and shows the cause.
        if (pictures != kPictures)
            return QStringLiteral("<%1 pictures>").arg(pictures);
        return labelsOf(*book).first()->contents();
    }

    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    quint32 m_seed = 0;
    QRandomGenerator m_random;
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // The children branch off before qExec(), which would try to read their arguments as its own.
    // The application object comes first because both children show a window.
    if (arguments.value(1) == kJobChild)
        return runJobChild(arguments);
    if (arguments.value(1) == kAutoSaveChild)
        return runAutoSaveChild(arguments);
    tst_BookSaveJobKill test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_BookSaveJobKill.moc"
