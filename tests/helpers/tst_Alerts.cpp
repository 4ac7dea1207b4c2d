/*
 * Checks an alert from its texts to the number the caller gets back. LMAlertForPanel turns texts
 * and details into an LMAlert, which is examined directly. LMRunAlertPanel is tested in two ways:
 * with a ScriptedAlertPresenter on the stack, which records the alert and answers from its list,
 * or without one, so that the real modal panel opens. The real panel blocks its caller, so those
 * tests arrange the click or key press through whenPanelShows beforehand. The last tests cover
 * collected errors on their way into the panel's table.
 */
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

#include <thread>

#include "helpers/ErrorObserver.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMError.h"
#include "helpers/LMErrorTableController.h"
#include "helpers/LMRunAlertPanel.h"
#include "ScriptedAlertPresenter.h"

class tst_Alerts : public QObject
{
    Q_OBJECT
private slots:
    void classifiesDetails_data();
    void classifiesDetails();
    void threeNamesFillTheMessageEnd();
    void textsAreNotInterpreted();
    void messageIsLocalized();

    void returnValues_data();
    void returnValues();
    void workerThreadWaitsForTheMainThreadAnswer();

    void panelButtonsAnswer_data();
    void panelButtonsAnswer();
    void panelEscape_data();
    void panelEscape();
    void panelShowsTableAndText();
    void fourCollectedErrorsInATableOnScreen();

    void tableControllerRows();

private:
    // Runs fn once the modal panel is up; fn gets the panel.
    static void whenPanelShows(std::function<void(LMAlertPanel *)> fn);
};

// Must be called before the alert is run. The timer then fires inside the modal panel's own event
// loop, the one place where test code can still act while the caller is blocked.
void tst_Alerts::whenPanelShows(std::function<void(LMAlertPanel *)> fn)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, fn] {
        auto *panel = qobject_cast<LMAlertPanel *>(QApplication::activeModalWidget());
        // No modal widget, one of another class or a panel not yet visible all mean trying again
        // in 10 ms.
        if (!panel || !panel->isVisible())
            return;
        // Stopped before fn runs, so that fn cannot be called a second time if it processes
        // events. The timer is deleted later because this code is running inside its own signal.
        poll->stop();
        poll->deleteLater();
        fn(panel);
    });
    poll->start();
}

// The limit is three: up to three items are written into the message where "%@" stands, each on a
// line of its own after "- ". From four items on they move to a table, and a plain string goes to
// a text view; in both cases "%@" becomes empty. No details and an empty list are treated alike.
void tst_Alerts::classifiesDetails_data()
{
    QTest::addColumn<QVariant>("details");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    const QString message = QStringLiteral("Problems:%@ end");
    QTest::newRow("none") << QVariant() << int(LMAlert::Details::None) << "Problems: end";
    QTest::newRow("empty list") << QVariant(QStringList()) << int(LMAlert::Details::None) << "Problems: end";
    QTest::newRow("one item") << QVariant(QStringList{"a"}) << int(LMAlert::Details::None) << "Problems:\n- a end";
    QTest::newRow("three items") << QVariant(QStringList{"a", "b", "c"}) << int(LMAlert::Details::None)
                                 << "Problems:\n- a\n- b\n- c end";
    QTest::newRow("four items") << QVariant(QStringList{"a", "b", "c", "d"}) << int(LMAlert::Details::Table)
                                << "Problems: end";
    QTest::newRow("text") << QVariant(QStringLiteral("line 1\nline 2")) << int(LMAlert::Details::Text)
                          << "Problems: end";
}

void tst_Alerts::classifiesDetails()
{
    QFETCH(QVariant, details);
    QFETCH(int, kind);
    QFETCH(QString, message);
    const LMAlert alert = LMAlertForPanel("T", "Problems:%@ end", "OK", {}, {}, details);
    QCOMPARE(int(alert.details), kind);
    QCOMPARE(alert.message, message);
    // The table receives all the items unchanged, not just those beyond the third.
    if (alert.details == LMAlert::Details::Table)
        QCOMPARE(alert.tableItems, details.toList());
    if (alert.details == LMAlert::Details::Text)
        QCOMPARE(alert.detailText, details.toString());
}

void tst_Alerts::threeNamesFillTheMessageEnd()
{
    ScriptedAlertPresenter presenter;
    LMRunAlertPanel("Fonts missing", "These fonts are missing:%@", "OK", {}, {},
                    QStringList{"Serif One", "Sans Two", "Script Three"});
    QCOMPARE(presenter.alerts.size(), 1);
    QCOMPARE(presenter.alerts.first().message,
             QStringLiteral("These fonts are missing:\n- Serif One\n- Sans Two\n- Script Three"));
    QCOMPARE(presenter.alerts.first().details, LMAlert::Details::None);
}

void tst_Alerts::textsAreNotInterpreted()
{
    // Only the first "%@" is a placeholder. The second one stays, as do "%d", "%s" and the doubled
    // percent sign, so the text is never run through a format function. The "%@" inside the
    // inserted item is not replaced again either.
    const LMAlert alert =
        LMAlertForPanel("100%d", "Done 50%% of %s%@ and %@", "OK", {}, {}, QStringList{"%@ %d %n"});
    QCOMPARE(alert.title, QStringLiteral("100%d"));
    QCOMPARE(alert.message, QStringLiteral("Done 50%% of %s\n- %@ %d %n and %@"));
}

void tst_Alerts::messageIsLocalized()
{
    // The whole text, placeholder included, is the key. The lookup must come before the filling
    // in, because "missingFonts" with the item already inserted would match no entry.
    TableConfiguration config({{"missingFonts %@", "Es fehlen:%@"}});
    const LMAlert alert = LMAlertForPanel("T", "missingFonts %@", "OK", {}, {}, QStringList{"A"});
    QCOMPARE(alert.message, QStringLiteral("Es fehlen:\n- A"));
}

void tst_Alerts::returnValues_data()
{
    // The numbers callers compare with: 1 for the default button, 0 for the alternate and -1 for
    // the other.
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << int(LMAlertButton::Default) << 1;
    QTest::newRow("alternate") << int(LMAlertButton::Alternate) << 0;
    QTest::newRow("other") << int(LMAlertButton::Other) << -1;
}

void tst_Alerts::returnValues()
{
    QFETCH(int, answer);
    QFETCH(int, expected);
    ScriptedAlertPresenter presenter;
    // The answer must be queued before the call, as the presenter takes it while the call is
    // running. With an empty list it would answer with the default button.
    presenter.answers << LMAlertButton(answer);
    QCOMPARE(LMRunAlertPanel("Save?", "Save changes?", "Save", "Cancel", "Don't Save"), expected);
    const LMAlert alert = presenter.alerts.first();
    QCOMPARE(alert.defaultButton, QStringLiteral("Save"));
    QCOMPARE(alert.alternateButton, QStringLiteral("Cancel"));
    QCOMPARE(alert.otherButton, QStringLiteral("Don't Save"));
}

void tst_Alerts::workerThreadWaitsForTheMainThreadAnswer()
{
    ScriptedAlertPresenter presenter;
    presenter.answers << LMAlertButton::Other;
    // 99 is none of the three possible answers, so it shows that the worker is still waiting. The
    // variable is atomic because two threads use it.
    std::atomic<int> result{99};
    std::thread worker([&result] { result = LMRunAlertPanel("T", "M", "OK", "Cancel", "Other"); });
    // This wait keeps the main thread's event loop running, which the worker's alert needs to get
    // its answer. Joining first would block the main thread, and both would wait for each other.
    QTRY_COMPARE(result.load(), -1);
    worker.join();
    // Read after the join, when nothing can be added any more. One entry that is true means the
    // alert was presented once, and on the main thread.
    QCOMPARE(presenter.ranOnMainThread, QList<bool>{true});
}

void tst_Alerts::panelButtonsAnswer_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << int(LMAlertButton::Default) << 1;
    QTest::newRow("alternate") << int(LMAlertButton::Alternate) << 0;
    QTest::newRow("other") << int(LMAlertButton::Other) << -1;
}

void tst_Alerts::panelButtonsAnswer()
{
    QFETCH(int, button);
    QFETCH(int, expected);
    // Two buttons with the same title still answer for themselves.
    whenPanelShows([button](LMAlertPanel *panel) { panel->button(LMAlertButton(button))->click(); });
    // Returns only after the click prepared above has closed the panel.
    QCOMPARE(LMRunAlertPanel("Replace?", "Replace the page?", "Replace", "Keep", "Keep"), expected);
}

void tst_Alerts::panelEscape_data()
{
    // Escape answers with the alternate button if there is one and never with "Don't Save". With a
    // single button it counts as that button. Empty titles stand for buttons that are left out.
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<int>("expected");
    QTest::newRow("alternate answers") << QStringList{"Save", "Cancel", "Don't Save"} << 0;
    QTest::newRow("single button answers") << QStringList{"OK", "", ""} << 1;
}

void tst_Alerts::panelEscape()
{
    QFETCH(QStringList, buttons);
    QFETCH(int, expected);
    whenPanelShows([](LMAlertPanel *panel) { QTest::keyClick(panel, Qt::Key_Escape); });
    QCOMPARE(LMRunAlertPanel("T", "M", buttons[0], buttons[1], buttons[2]), expected);
}

void tst_Alerts::panelShowsTableAndText()
{
    // The panel is built but not shown, which is enough to look at its widgets. If the log were
    // read as HTML, the plain text would come back as "log" without its tags.
    LMAlertPanel text(LMAlertForPanel("T", "M%@", "OK", {}, {}, QStringLiteral("<b>log</b>")));
    QVERIFY(text.detailTextView());
    QVERIFY(!text.detailTable());
    QCOMPARE(text.detailTextView()->toPlainText(), QStringLiteral("<b>log</b>"));
    QVERIFY(text.detailTextView()->isReadOnly());

    LMAlertPanel none(LMAlertForPanel("<i>T</i>", "<b>M</b>", "OK", {}, {}, {}));
    QVERIFY(!none.detailTable() && !none.detailTextView());
    const auto labels = none.findChildren<QLabel *>();
    QStringList texts;
    // Labels without text are skipped. The others must be set to plain text, so that markup in a
    // title or message appears literally; the title comes first, then the message.
    for (QLabel *label : labels) {
        if (!label->text().isEmpty()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            texts << label->text();
        }
    }
    QCOMPARE(texts, (QStringList{"<i>T</i>", "<b>M</b>"}));
    QVERIFY(!none.button(LMAlertButton::Alternate));
    QVERIFY(!none.button(LMAlertButton::Other));
}

void tst_Alerts::fourCollectedErrorsInATableOnScreen()
{
    ErrorObserver *observer = ErrorObserver::sharedObserver();
    // The observer is shared by the whole process, so it is emptied before and after; an error
    // left over would change the number of rows.
    observer->clear();
    // Four errors are the smallest number that brings up the table.
    for (int i = 0; i < 4; ++i)
        observer->addError(LMError::error(LMErrorSavedBackgroundNotFound, "Picture %@ not found.",
                                          QStringLiteral("/pics/%1.jpg").arg(i)));
    QStringList rows;
    QString message;
    int tableHeight = 0;
    // The panel is gone once its button is clicked, so everything to be checked is copied out
    // first and the click comes last. The results are captured by reference and outlive the
    // callback.
    whenPanelShows([&](LMAlertPanel *panel) {
        if (QTableView *table = panel->detailTable(); table && table->isVisible()) {
            tableHeight = table->height();
            for (int row = 0; row < table->model()->rowCount(); ++row)
                rows << table->model()->index(row, 0).data().toString();
        }
        // The message is recognised by its line break: the error's name stands above its text.
        for (QLabel *label : panel->findChildren<QLabel *>())
            if (label->text().contains(u'\n'))
                message = label->text();
        panel->button(LMAlertButton::Default)->click();
    });
    observer->showErrorsWithTitle("problemsLoadingPhotobook", QString());
    // Waits for the callback, so the test holds whether the observer shows the panel at once or
    // from the event loop.
    QTRY_VERIFY(!message.isEmpty());
    QCOMPARE(tableHeight, LMAlertPanel::DetailHeight);
    QCOMPARE(rows.size(), 4);
    // A row joins name and text with a colon, while the message above the table shows the first
    // error on two lines.
    QCOMPARE(rows.last(), QStringLiteral("savedBackgroundNotFound: Picture /pics/3.jpg not found."));
    QCOMPARE(message, QStringLiteral("savedBackgroundNotFound\nPicture /pics/0.jpg not found."));
    observer->clear();
}

void tst_Alerts::tableControllerRows()
{
    LMErrorTableController controller;
    // One entry of each kind: a string has its line break turned into a space, an error shows its
    // title, and any other value its text form. Row 3 is past the end and gives an empty string.
    controller.setErrors({QStringLiteral("two\nlines"), QVariant::fromValue(Error::withTexts("D", 1, "Title")), 42});
    QCOMPARE(controller.numberOfRows(), 3);
    QCOMPARE(controller.objectValue(0), QStringLiteral("two lines"));
    QCOMPARE(controller.objectValue(1), QStringLiteral("Title"));
    QCOMPARE(controller.objectValue(2), QStringLiteral("42"));
    QVERIFY(controller.objectValue(3).isEmpty());
    QCOMPARE(controller.rowCount(), 3);
}

QTEST_MAIN(tst_Alerts)
#include "tst_Alerts.moc"
