/*
 * Checks how errors are built, collected, shown and remembered. LMError turns a code, a text
 * pattern and an argument into an Error; ErrorObserver gathers such errors from the main or a
 * worker thread and turns them into a single alert; LMCorruptedFiles keeps the paths of files that
 * failed, with an optional Error. The observer and the registry are shared objects, so init and
 * cleanup reset them around each test and data row. Alert tests create a ScriptedAlertPresenter
 * first and then read the recorded alerts from it.
 */
#include <QtTest>

#include <thread>

#include "helpers/ErrorObserver.h"
#include "helpers/LMCorruptedFiles.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "ScriptedAlertPresenter.h"

class tst_Errors : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void factoryTitlesByCode_data();
    void factoryTitlesByCode();
    void factoryFillsSuggestionWithoutInterpretingArguments();
    void localizedStringFormatsTranslation();

    void ignoredAndNullErrorsAreDropped();
    void errorsIsACopy();

    void showErrors_data();
    void showErrors();
    void showingNothingCollectedShowsNothing();
    void showingKeepsTheCollection();
    void workerErrorsArriveInOneMainThreadAlert();

    void corruptedFiles();
    void corruptedFileEmptyPathIsRefused();

private:
    static Error pictureNotFound(const QString &path);
};

Error tst_Errors::pictureNotFound(const QString &path)
{
    return LMError::error(LMErrorSavedBackgroundNotFound, QStringLiteral("Picture %@ not found."), path);
}

void tst_Errors::init()
{
    ErrorObserver::sharedObserver()->clear();
    // Reset separately from the list: a test that stops at a failed check while errors are ignored
    // would otherwise make the following tests lose theirs.
    ErrorObserver::sharedObserver()->setIgnoreErrors(false);
    LMCorruptedFiles::sharedInstance()->clearForTests();
}

void tst_Errors::cleanup()
{
    init();
}

void tst_Errors::factoryTitlesByCode_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::newRow("book unreadable") << int(LMErrorBookDataUnreadable) << "Could not load photobook";
    // Titles also serve as lookup keys for translations, so the doubled blank is part of the key
    // and has to stay.
    QTest::newRow("book save keeps two spaces") << int(LMErrorBookBackupFailed) << "Could not save  Photobook";
    QTest::newRow("picture not found") << int(LMErrorSavedBackgroundNotFound) << "savedBackgroundNotFound";
    QTest::newRow("picture not loaded") << int(LMErrorImageNotLoaded) << "CouldNotLoadImage";
    QTest::newRow("cart save") << int(LMErrorCartSavedWithoutStorageFolder) << "Could not save shopping cart";
    QTest::newRow("cart pictures") << int(LMErrorCartPicturesNotWritten) << "Could not save  shopping cart";
    QTest::newRow("protocol") << int(LMErrorProtocolConfigurationMissing) << "Could not load protocol configuration";
}

void tst_Errors::factoryTitlesByCode()
{
    QFETCH(int, code);
    QFETCH(QString, title);
    const Error error = LMError::error(code, QStringLiteral("detail"));
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), code);
    QCOMPARE(error.localizedDescription(), title);
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("detail"));
}

void tst_Errors::factoryFillsSuggestionWithoutInterpretingArguments()
{
    TableConfiguration config({{"Could not load photobook", "Fotobuch nicht geladen"},
                               {"bookUnreadable %@", "Daten von %@ unlesbar."}});
    // The pattern is translated first and the argument inserted afterwards. The %d and %@ inside
    // the path must come out untouched; a second formatting pass over the result would try to fill
    // them.
    const Error error = LMError::error(LMErrorBookDataUnreadable, QStringLiteral("bookUnreadable %@"),
                                       QStringLiteral("/tmp/100%d %@.pbf"));
    QCOMPARE(error.localizedDescription(), QStringLiteral("Fotobuch nicht geladen"));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Daten von /tmp/100%d %@.pbf unlesbar."));

    const Error x = LMError::errorWithTitle(LMError::DomainX, LMErrorXUploadWithoutCartAddress,
                                            QStringLiteral("Upload"), QString());
    QCOMPARE(x.domain(), QStringLiteral("LumaroX"));
    QCOMPARE(x.localizedDescription(), QStringLiteral("Upload"));
    QVERIFY(x.localizedRecoverySuggestion().isEmpty());
}

void tst_Errors::localizedStringFormatsTranslation()
{
    QCOMPARE(LMLocalizedString("%d pictures in %@", 3, QStringLiteral("Album")),
             QStringLiteral("3 pictures in Album"));
    // Arguments are taken in the order of the translation's placeholders, not of the key's. The
    // table turns the key into "%@: %d Bilder", so this call passes the album first and 3 second,
    // the reverse of the call above.
    TableConfiguration config({{"%d pictures in %@", "%@: %d Bilder"}});
    QCOMPARE(LMLocalizedString("%d pictures in %@", QStringLiteral("Album"), 3), QStringLiteral("Album: 3 Bilder"));
}

void tst_Errors::ignoredAndNullErrorsAreDropped()
{
    ErrorObserver *observer = ErrorObserver::sharedObserver();
    observer->addError(Error());
    QVERIFY(!observer->hasErrors());

    // Ignoring drops an error on arrival and does not just hide it: once the flag is off again,
    // /a.jpg does not come back and /b.jpg is the only entry.
    observer->setIgnoreErrors(true);
    observer->addError(pictureNotFound("/a.jpg"));
    QVERIFY(!observer->hasErrors());

    observer->setIgnoreErrors(false);
    observer->addError(pictureNotFound("/b.jpg"));
    QCOMPARE(observer->errors().size(), 1);
    QCOMPARE(observer->errors().first().localizedRecoverySuggestion(), QStringLiteral("Picture /b.jpg not found."));

    observer->clear();
    QVERIFY(!observer->hasErrors());
}

void tst_Errors::errorsIsACopy()
{
    ErrorObserver *observer = ErrorObserver::sharedObserver();
    observer->addError(pictureNotFound("/a.jpg"));
    const QList<Error> copy = observer->errors();
    observer->clear();
    QCOMPARE(copy.size(), 1);
}

void tst_Errors::showErrors_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownMessage");
    QTest::addColumn<int>("tableRows");

    // With one error the message is its title, a line break and its detail; with two or three,
    // each becomes a line of the form "- title: detail".
    QTest::newRow("one error tells title and detail")
        << 1 << "problemsLoadingPhotobook" << "" << "problemsLoadingPhotobook"
        << "savedBackgroundNotFound\nPicture /p/0.jpg not found." << 0;
    QTest::newRow("two errors are both listed")
        << 2 << "problemsLoadingPhotobook" << "" << "problemsLoadingPhotobook"
        << "- savedBackgroundNotFound: Picture /p/0.jpg not found.\n"
           "- savedBackgroundNotFound: Picture /p/1.jpg not found."
        << 0;
    // Three is the largest count still written out in the message, and an empty title falls back
    // to "Error".
    QTest::newRow("three errors are all listed")
        << 3 << "" << "" << "Error"
        << "- savedBackgroundNotFound: Picture /p/0.jpg not found.\n"
           "- savedBackgroundNotFound: Picture /p/1.jpg not found.\n"
           "- savedBackgroundNotFound: Picture /p/2.jpg not found."
        << 0;
    // At four errors the message tells only the first one, and all four go into the table rows.
    QTest::newRow("four errors go into the table")
        << 4 << "problemsLoadingPhotobook" << "" << "problemsLoadingPhotobook"
        << "savedBackgroundNotFound\nPicture /p/0.jpg not found." << 4;
    // The %@ in a caller's message is replaced by a line break and the list, so the errors start
    // on the line below "Missing:".
    QTest::newRow("a message of the caller's own")
        << 2 << "Title" << "Missing:%@" << "Title"
        << "Missing:\n- savedBackgroundNotFound: Picture /p/0.jpg not found.\n"
           "- savedBackgroundNotFound: Picture /p/1.jpg not found."
        << 0;
}

void tst_Errors::showErrors()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownMessage);
    QFETCH(int, tableRows);

    ScriptedAlertPresenter presenter;
    for (int i = 0; i < count; ++i)
        ErrorObserver::sharedObserver()->addError(pictureNotFound(QStringLiteral("/p/%1.jpg").arg(i)));
    ErrorObserver::sharedObserver()->showErrorsWithTitle(title, message);

    // No events are processed in between, so a call from the main thread has to present its alert
    // before it returns.
    QCOMPARE(presenter.alerts.size(), 1);
    const LMAlert alert = presenter.alerts.first();
    QCOMPARE(alert.title, shownTitle);
    QCOMPARE(alert.message, shownMessage);
    QCOMPARE(alert.defaultButton, QStringLiteral("OK"));
    QVERIFY(alert.alternateButton.isEmpty());
    QVERIFY(alert.otherButton.isEmpty());
    QCOMPARE(alert.details, tableRows ? LMAlert::Details::Table : LMAlert::Details::None);
    QCOMPARE(alert.tableItems.size(), tableRows);
}

void tst_Errors::showingNothingCollectedShowsNothing()
{
    ScriptedAlertPresenter presenter;
    ErrorObserver::sharedObserver()->showErrorsWithTitle(QStringLiteral("x"), QString());
    // Gives an alert that was merely queued the chance to appear; without this the check below
    // could pass too early.
    QCoreApplication::processEvents();
    QVERIFY(presenter.alerts.isEmpty());
}

void tst_Errors::showingKeepsTheCollection()
{
    ScriptedAlertPresenter presenter;
    ErrorObserver::sharedObserver()->addError(pictureNotFound("/a.jpg"));
    ErrorObserver::sharedObserver()->showErrorsWithTitle(QString(), QString());
    QCOMPARE(presenter.alerts.size(), 1);
    // Showing does not empty the observer; the errors stay until clear().
    QVERIFY(ErrorObserver::sharedObserver()->hasErrors());
}

void tst_Errors::workerErrorsArriveInOneMainThreadAlert()
{
    ScriptedAlertPresenter presenter;
    ErrorObserver *observer = ErrorObserver::sharedObserver();
    // Runs a whole loading sequence off the main thread: clear, ignore, collect, show. The four
    // errors that are kept are just enough for a table.
    std::thread loader([observer] {
        observer->clear();
        observer->setIgnoreErrors(true);
        observer->addError(pictureNotFound("/ignored.jpg"));
        observer->setIgnoreErrors(false);
        for (int i = 0; i < 4; ++i)
            observer->addError(pictureNotFound(QStringLiteral("/w/%1.jpg").arg(i)));
        observer->showErrorsWithTitle(QStringLiteral("problemsLoadingPhotobook"), QString());
    });
    // After the join the request has been made, but this thread has not processed events yet, so
    // the alert must still be waiting.
    loader.join();
    QVERIFY(presenter.alerts.isEmpty()); // queued, not run on the worker
    QTRY_COMPARE(presenter.alerts.size(), 1);
    // One more round of events would bring out a second alert, if one had been queued.
    QCoreApplication::processEvents();
    QCOMPARE(presenter.alerts.size(), 1);
    QVERIFY(presenter.ranOnMainThread.first());
    const LMAlert alert = presenter.alerts.first();
    QCOMPARE(alert.details, LMAlert::Details::Table);
    QCOMPARE(alert.tableItems.size(), 4);
    QCOMPARE(alert.tableItems.last().value<Error>().localizedRecoverySuggestion(),
             QStringLiteral("Picture /w/3.jpg not found."));
}

void tst_Errors::corruptedFiles()
{
    LMCorruptedFiles *registry = LMCorruptedFiles::sharedInstance();
    const Error loadError = LMError::error(LMErrorImageNotLoaded, QStringLiteral("bad"));
    registry->addFilePath(QStringLiteral("/pics/bad.jpg"), loadError);
    registry->addFilePath(QStringLiteral("/pics/plain.jpg"));

    // Starts as a real error so that the isNull check proves the lookup overwrote it: plain.jpg
    // was registered without an error, and that has to come back as a null one.
    Error error = LMError::error(LMErrorBookDataUnreadable, QString());
    QVERIFY(registry->isFileCorrupted(QStringLiteral("/pics/plain.jpg"), &error));
    QVERIFY(error.isNull());
    QVERIFY(registry->isFileCorrupted(QStringLiteral("/pics/bad.jpg"), &error));
    QCOMPARE(error, loadError);
    QVERIFY(registry->isFileCorrupted(QStringLiteral("/pics/bad.jpg")));
    QVERIFY(!registry->isFileCorrupted(QStringLiteral("/pics/good.jpg"), &error));

    // Loader threads register concurrently.
    std::vector<std::thread> loaders;
    // Each thread adds its own 200 paths, /t0/0.jpg to /t0/199.jpg for the first, and looks each
    // one up straight away, so writes and lookups can overlap inside the registry. t is captured
    // by value because the loop changes it while threads are running.
    for (int t = 0; t < 4; ++t)
        loaders.emplace_back([registry, t] {
            for (int i = 0; i < 200; ++i) {
                const QString path = QStringLiteral("/t%1/%2.jpg").arg(t).arg(i);
                registry->addFilePath(path);
                registry->isFileCorrupted(path);
            }
        });
    // Destroying a std::thread that is still joinable ends the program, and the final lookup needs
    // the last path to be registered.
    for (std::thread &loader : loaders)
        loader.join();
    QVERIFY(registry->isFileCorrupted(QStringLiteral("/t3/199.jpg")));
}

void tst_Errors::corruptedFileEmptyPathIsRefused()
{
    LMCorruptedFiles *registry = LMCorruptedFiles::sharedInstance();
    // An empty path must leave no entry, otherwise a later lookup without a path would report a
    // corrupted file.
    registry->addFilePath(QString());
    QVERIFY(!registry->isFileCorrupted(QString()));
}

QTEST_MAIN(tst_Errors)
#include "tst_Errors.moc"
