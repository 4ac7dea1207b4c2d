// A save on its own thread: the caller's answer, the sheet and its Cancel,
// and the window left alone meanwhile.
#include "editors/BookSaveTestSupport.h"

#include "documents/BookQuickLook.h"
#include "editors/LMBookSaveJob.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMStatusViewController.h"
#include "platform/MainThread.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QVBoxLayout>

#include "support/UserInput.h"

using namespace documentstest;

namespace {

// The title read back from disk tells which save is there: the old one comes from saveOldBook, the
// new one is set by changedBook.
const QString kOldTitle = QStringLiteral("Old title");
const QString kNewTitle = QStringLiteral("New title");

// Holds the save at one step until the test lets it go on.
class StepGate
{
public:
    // The hook runs on the thread that saves: it reports its arrival through m_held, then blocks
    // on m_open. The name must match a step the save really reaches, because waitUntilReached has
    // no time limit. One open() lets one arrival through, so a step reached again would hold
    // again. The hook is global, so only one gate can be in use at a time.
    explicit StepGate(const QString &step)
    {
        BRBookManager::setSaveStepHookForTests([this, step](const QString &reached) {
            if (reached != step)
                return;
            // Stored before the release, so the value is there once waitUntilReached returns.
            m_onMainThread = platform::isMainThread();
            m_held.release();
            m_open.acquire();
        });
    }
    // The hook captures this, so it must not outlive the gate. The tests declare the gate before
    // the job, which is therefore destroyed first.
    ~StepGate() { BRBookManager::setSaveStepHookForTests(nullptr); }
    void open() { m_open.release(); }
    // Waits in the event loop until the save holds at the step (the sheet may show before).
    void waitUntilReached()
    {
        // Polls instead of blocking in acquire(), which would stop the main thread's event loop
        // and with it the sheet and the window under test.
        while (!m_held.tryAcquire())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass handles events posted up to the moment the save held, so that the sheet is
        // read in its current state.
        QCoreApplication::processEvents();
    }
    bool reachedOnMainThread() const { return m_onMainThread; }

private:
    QSemaphore m_held;
    QSemaphore m_open;
    // Written on the saving thread and read on the main thread.
    std::atomic<bool> m_onMainThread = false;
};

} // namespace

// saveAtPath returns only when the save has ended, but events are handled meanwhile. Whatever a
// test does during a save therefore hangs on progressSheetShown or on a timer and runs inside that
// call. The gate keeps the save from finishing before the sheet has had time to show.
class tst_LMBookSaveJob : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_window.get());
        m_field = new QLineEdit(m_window.get());
        layout->addWidget(m_field);
        m_window->resize(400, 300);
        m_window->show();
        // The window has to be really on screen, because the tests type into it, try to close it
        // and put a sheet over it.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        m_dir.reset();
        m_edition.reset();
    }

    void savesOnItsOwnThreadBehindTheSheet_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::newRow("plain") << false;
        QTest::newRow("package") << true;
    }
    void savesOnItsOwnThreadBehindTheSheet()
    {
        QFETCH(bool, asPackage);
        const QString path = saveOldBook(asPackage);
        const BRBookPtr book = changedBook(path);
        StepGate gate(QStringLiteral("pictures written"));
        LMBookSaveJob job(m_window.get());
        // The handler only collects what it sees, and the comparison follows after the save. A
        // failing QCOMPARE inside it would return before gate.open() and leave the save held for
        // good.
        QStringList seen;
        connect(&job, &LMBookSaveJob::progressSheetShown, this, [&](QProgressDialog *sheet) {
            gate.waitUntilReached();
            seen << sheet->labelText() << LMStatusViewController::sharedController()->statusString();
            seen << (sheet->windowModality() == Qt::WindowModal ? "window-modal" : "other");
            // The window takes no typing and does not close while the book is written.
            QTest::keyClicks(m_field, QStringLiteral("typed"));
            // The close must be refused: the expected list has "open" after it and an empty text
            // for the field typed into.
            m_window->close();
            seen << m_field->text() << (m_window->isVisible() ? "open" : "closed");
            seen << (sheet->findChild<QPushButton *>() ? "can cancel" : "cannot cancel");
            gate.open();
        });
        Error error;
        QVERIFY(job.saveAtPath(*book, path, asPackage, &error));
        QVERIFY(error.isNull());
        // The hook noted its thread at the held step: the writing must not happen on the main
        // thread, which has to stay free for the sheet.
        QVERIFY(!gate.reachedOnMainThread());
        QVERIFY(!job.wasCancelled());
        QVERIFY(!book->isModified());
        QCOMPARE(book->bookPath(), path);
        const QString saving = LMLocalizedString(QStringLiteral("Saving Photobook"));
        // Makes sure a translation was found; with the bare key, the comparison of the texts below
        // would pass without one.
        QVERIFY(saving != QLatin1String("Saving Photobook"));
        QCOMPARE(seen, (QStringList{saving, saving, "window-modal", "", "open", "can cancel"}));
        QVERIFY(!job.progressSheet());
        QVERIFY(!LMBookSaveJob::isSaving());
        bookquicklook::waitUntilWritten();
        QCOMPARE(titleOfBookAt(path), kNewTitle);
        // Typing reaches the window again.
        QTest::keyClicks(m_field, QStringLiteral("x"));
        QCOMPARE(m_field->text(), QStringLiteral("x"));
    }

    // Cancel before the switch: the old files stay, nothing is left over, the book stays modified.
    void cancel_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("cancelled");
        // Two forms with five steps each give ten rows in which Cancel works, and one "done" row
        // per form brings the total to twelve. The step names are those the save reports; a
        // misspelt one would leave the gate waiting.
        for (const bool asPackage : {false, true}) {
            const char *form = asPackage ? "package" : "plain";
            for (const char *step : {"folders made", "cover preview written", "picture written", "pictures written",
                                     "book file written"})
                QTest::addRow("%s, at %s", form, step) << asPackage << QString::fromLatin1(step) << true;
            // Once switched the save can only be finished.
            QTest::addRow("%s, once done", form) << asPackage << QStringLiteral("done") << false;
        }
    }
    void cancel()
    {
        QFETCH(bool, asPackage);
        QFETCH(QString, step);
        QFETCH(bool, cancelled);
        const QString path = saveOldBook(asPackage);
        // Taken after the old book is saved and before changedBook adds its own picture, which is
        // why new-first.jpg is removed from the later listing.
        const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const BRBookPtr book = changedBook(path);
        StepGate gate(step);
        LMBookSaveJob job(m_window.get());
        bool couldCancel = false;
        connect(&job, &LMBookSaveJob::progressSheetShown, this, [&](QProgressDialog *sheet) {
            gate.waitUntilReached();
            // At "done" the sheet is expected to have no button left: nothing is clicked,
            // couldCancel stays false and the save runs to its end.
            if (auto *button = sheet->findChild<QPushButton *>()) {
                couldCancel = true;
                QTest::mouseClick(button, Qt::LeftButton);
            }
            gate.open();
        });
        Error error;
        // A cancelled save returns false but leaves the error null, so wasCancelled() is what
        // tells it from a failure.
        QCOMPARE(job.saveAtPath(*book, path, asPackage, &error), !cancelled);
        QCOMPARE(couldCancel, cancelled);
        QCOMPARE(job.wasCancelled(), cancelled);
        QVERIFY(error.isNull());
        QCOMPARE(book->isModified(), cancelled);
        bookquicklook::waitUntilWritten();
        QCOMPARE(titleOfBookAt(path), cancelled ? kOldTitle : kNewTitle);
        QStringList after = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        after.removeAll(QStringLiteral("new-first.jpg"));
        QCOMPARE(after, before);
    }

    // The window draws the book and previews reach its pictures all through a
    // save: a picture points into the new package only once the package is in.
    void theBookOnScreenKeepsItsPicturesUntilTheSaveIsIn_data() { savesOnItsOwnThreadBehindTheSheet_data(); }
    void theBookOnScreenKeepsItsPicturesUntilTheSaveIsIn()
    {
        QFETCH(bool, asPackage);
        const QString path = saveOldBook(asPackage);
        const BRBookPtr book = changedBook(path);
        // The first photo is the one changedBook pointed at new-first.jpg, so its path has to
        // change when the save is in.
        const BRDPhotoElementPtr changed = book->photoBookElement()->allPhotoElements().first();
        const QString outside = changed->imagePath();
        // Read as a paint reads, and written back as an arriving preview does, on the main thread all along.
        QTimer drawing;
        // A zero interval fires on each pass of the event loop, so reads and write-backs fall in
        // between all stages of the save.
        drawing.setInterval(0);
        connect(&drawing, &QTimer::timeout, this, [&] {
            // Writing back the path just read changes nothing by itself. If the save replaced
            // paths on its own thread meanwhile, this could put an old path back over a new one.
            for (const BRDPhotoElementPtr &photo : book->photoBookElement()->allPhotoElements())
                photo->setImagePath(photo->imagePath(), false);
        });
        drawing.start();
        // The last step in the cancel table before "done": the new files are written, but the
        // switch has not happened yet.
        StepGate gate(QStringLiteral("book file written"));
        LMBookSaveJob job(m_window.get());
        QString shownWhileSaving;
        connect(&job, &LMBookSaveJob::progressSheetShown, this, [&](QProgressDialog *) {
            gate.waitUntilReached();
            shownWhileSaving = changed->imagePath();
            gate.open();
        });
        Error error;
        QVERIFY(job.saveAtPath(*book, path, asPackage, &error));
        drawing.stop();
        // The picture folder of the book being replaced has a picture of that name too: the old one.
        QCOMPARE(shownWhileSaving, outside);
        // The folder alone is not enough proof, since new-first.jpg lies in the temporary folder
        // that the book was saved under. The path must also differ from the outside one, and the
        // colour must be that of the new picture.
        const QString inside = changed->imagePath();
        QVERIFY2(inside.startsWith(QFileInfo(path).absolutePath()) && inside != outside, qPrintable(inside));
        const QColor written = QImage(inside).pixelColor(0, 0); // a JPEG: magenta within a step
        QVERIFY2(written.red() > 247 && written.green() < 8 && written.blue() > 247, qPrintable(written.name()));
        QVERIFY(!book->isModified());
        QCOMPARE(book->bookPath(), QFileInfo(path).absoluteFilePath());
        bookquicklook::waitUntilWritten();
        QCOMPARE(titleOfBookAt(path), kNewTitle);
    }

    // A picture of the book is gone: the question whether to save without it
    // comes alone, before any progress, and the customer's click answers it.
    void missingPicturesAskedBeforeAnyProgress_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<bool>("ignore");
        QTest::newRow("package, saved without it") << true << true;
        QTest::newRow("package, not saved") << true << false;
        QTest::newRow("plain, saved without it") << false << true;
    }
    void missingPicturesAskedBeforeAnyProgress()
    {
        QFETCH(bool, asPackage);
        QFETCH(bool, ignore);
        const QString path = saveOldBook(asPackage);
        const BRBookPtr book = changedBook(path);
        // Photo 0 already carries the new picture from changedBook, so photo 1 is the one to lose
        // its file.
        const BRDPhotoElementPtr gone = book->photoBookElement()->allPhotoElements().at(1);
        const QString goneFile = writePicture(m_dir->path() + QStringLiteral("/gone.jpg"), Qt::yellow);
        // Set while the file still exists and deleted afterwards, so the book keeps a path that
        // leads nowhere.
        gone->setImagePath(goneFile, true);
        QVERIFY(QFile::remove(goneFile));
        LMBookSaveJob job(m_window.get());
        int questions = 0;
        bool sheetWithQuestion = false;
        QString clickFailed;
        // The question is modal and opens inside saveAtPath, so the test can reach it only from a
        // timer.
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *panel = qobject_cast<LMAlertPanel *>(QApplication::activeModalWidget());
            // The waits below run the event loop, so this timer fires again while the first call
            // is still in progress. Without the mark on the panel one question would be counted
            // and answered several times.
            if (!panel || !panel->isVisible() || panel->property("answered").toBool())
                return;
            panel->setProperty("answered", true);
            ++questions;
            // Longer than the sheet waits before it shows.
            QTest::qWait(LMBookSaveJob::SheetDelayMilliseconds * 3);
            // Read after three times the sheet's delay: a sheet whose delay ran on behind the
            // question would be showing by now.
            sheetWithQuestion = job.progressSheet() != nullptr;
            QTest::qWaitForWindowExposed(panel);
            // Alternate saves without the picture and Default gives up the save; done(0) and
            // done(1) below stand for the same two answers.
            QPushButton *button = panel->button(ignore ? LMAlertButton::Alternate : LMAlertButton::Default);
            if (!testsupport::userClick(button, QPoint(-1, -1), &clickFailed)) {
                // The click went nowhere: answered behind the customer's back, so that the test ends.
                panel->done(ignore ? 0 : 1);
                // Ends a save that a sheet is already showing for, so that saveAtPath returns and
                // the recorded click failure can be reported.
                if (QProgressDialog *sheet = job.progressSheet())
                    sheet->cancel();
            }
        });
        watch.start();
        Error error;
        const bool saved = job.saveAtPath(*book, path, asPackage, &error);
        watch.stop();
        QCOMPARE(questions, 1);
        QVERIFY2(clickFailed.isEmpty(), qPrintable(clickFailed));
        QVERIFY(!sheetWithQuestion);
        QVERIFY(error.isNull());
        QCOMPARE(saved, ignore);
        QCOMPARE(job.wasCancelled(), !ignore);
        QCOMPARE(book->isModified(), !ignore);
        bookquicklook::waitUntilWritten();
        QCOMPARE(titleOfBookAt(path), ignore ? kNewTitle : kOldTitle);
        // Saving without the picture also clears its path in the open book, so the dead reference
        // does not come back.
        if (ignore)
            QVERIFY(gone->imagePath().isEmpty());
        QVERIFY(!LMBookSaveJob::isSaving());
    }

    // On a full disk the save fails, says that the disk is full, and leaves
    // the book saved before as it was.
    void fullDiskSaysSo_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::newRow("plain") << false;
        QTest::newRow("package") << true;
    }
    void fullDiskSaysSo()
    {
        QFETCH(bool, asPackage);
        FullDisk disk;
        // The test needs a small disk it can fill; where none can be set up it is skipped with the
        // reason.
        if (disk.path().isEmpty())
            QSKIP(qPrintable(disk.why()));
        const QString path = booksavetest::saveTitledBook(disk.path(), kOldTitle, 4, asPackage);
        bookquicklook::waitUntilWritten();
        const BRBookPtr book = changedBook(path);
        // The order matters: the old book is saved and opened while there is room, and the changed
        // picture goes to the temporary folder, not to this disk. Only then is the disk filled, so
        // the failure falls in the save under test.
        QVERIFY(disk.fill());
        // Listed after the filling, so the filler is in both listings and a leftover of the failed
        // save would stand out.
        const QStringList before = QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        LMBookSaveJob job(m_window.get());
        Error error;
        QVERIFY(!job.saveAtPath(*book, path, asPackage, &error));
        QVERIFY(!job.wasCancelled());
        QVERIFY(book->isModified());
        const QString full = LMLocalizedString(QStringLiteral(
            "The disk holding “%@” is full. The photo book was not saved; the book saved before is unchanged. Make "
            "room on the disk or save the photo book elsewhere."), QFileInfo(path).absoluteFilePath());
        QCOMPARE(error.localizedRecoverySuggestion(), full);
        QCOMPARE(QDir(disk.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // Gives the disk room again before the old book is opened and read.
        QFile::remove(disk.path() + QStringLiteral("/filler"));
        QCOMPARE(titleOfBookAt(path), kOldTitle);
    }

    void aBookNeverSavedIsRefused()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/sources"), 2);
        // Marked by hand, so that the last check can show that a refused save leaves the mark
        // alone.
        book->setIsModified(true);
        LMBookSaveJob job(m_window.get());
        Error error;
        // save() takes no path and relies on the book's own, which a book built in memory does not
        // have.
        QVERIFY(!job.save(*book, &error));
        QCOMPARE(error.code(), int(LMErrorBookSavedWithoutPath));
        QVERIFY(book->isModified());
    }

private:
    QString saveOldBook(bool asPackage)
    {
        return booksavetest::saveTitledBook(m_dir->path(), kOldTitle, 4, asPackage);
    }

    // Changes the book in memory only: the one at path keeps its old title until a save goes
    // through. The new picture is written beside it in the temporary folder as new-first.jpg.
    BRBookPtr changedBook(const QString &path)
    {
        const BRBookPtr book = BRBook::bookWithPath(path, nullptr);
        labelsOf(*book).first()->setContents(kNewTitle);
        book->photoBookElement()->allPhotoElements().first()->setImagePath(
            writePicture(m_dir->path() + QStringLiteral("/new-first.jpg"), Qt::magenta), true);
        return book;
    }

    QString titleOfBookAt(const QString &path)
    {
        // Empties the image pool first, so that pictures pooled for the earlier book do not stand
        // in for those on disk. A book that cannot be opened gives an empty title, which equals
        // neither constant and fails the comparison.
        BRImagePool::pool()->removeAllImagesForTests();
        const BRBookPtr book = BRBook::bookWithPath(path, nullptr);
        return book ? labelsOf(*book).first()->contents() : QString();
    }

    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window as its child, so it is valid only from init until cleanup resets the
    // window.
    QLineEdit *m_field = nullptr;
};

QTEST_MAIN(tst_LMBookSaveJob)

#include "tst_LMBookSaveJob.moc"
