/*
 * Drives the shared status controller against a real window and checks the label and spinner it
 * places in a strip at the bottom. startLongRunAction() takes a text key and optionally a strip,
 * and stopLongRunAction() removes both widgets after a delay, so several tests let the event loop
 * run before they look. The controller outlives each test while the window does not, which is why
 * cleanup() detaches the two.
 */
#include <QtTest>

#include <QVBoxLayout>
#include <QWidget>

#include <memory>

#include "helpers/LMSpinner.h"
#include "helpers/LMStatusLabel.h"
#include "helpers/LMStatusViewController.h"
#include "ScriptedAlertPresenter.h"

class tst_StatusLine : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startShowsTextAndSpinnerAtTheRight_data();
    void startShowsTextAndSpinnerAtTheRight();
    void viewOutsideAWindowIsIgnored();
    void stopClearsHalfASecondLater();
    void restartWithinTheDelayKeepsTheSpinner();
    void secondStartMovesTheSameSpinner();
    void longTextKeepsItsEnd();
    void emptyKeyClearsTheText();
    void spinnerFollowsResize();

private:
    // Fetches the one shared controller, so whatever a test leaves in it would be seen by the
    // next.
    LMStatusViewController *controller() { return LMStatusViewController::sharedController(); }
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through the widget tree, except in the test that takes it out of its
    // window.
    QWidget *m_status = nullptr;
};

void tst_StatusLine::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(400, 200);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes up the spare height and pushes the strip to the lower edge; with zero
    // margins the strip is as wide as the window.
    layout->addStretch(1);
    m_status = new QWidget(m_window.get());
    m_status->setFixedHeight(22);
    layout->addWidget(m_status);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The controller lets go of spinner and strip before the window is destroyed, so it keeps no
// reference to deleted widgets.
void tst_StatusLine::cleanup()
{
    controller()->clearSpinner();
    controller()->setStatusView(nullptr);
    m_window.reset();
}

void tst_StatusLine::startShowsTextAndSpinnerAtTheRight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("bottomMargin");
    QTest::newRow("low strip") << 20 << 3;
    QTest::newRow("high strip") << 30 << 4;
}

void tst_StatusLine::startShowsTextAndSpinnerAtTheRight()
{
    QFETCH(int, height);
    QFETCH(int, bottomMargin);
    m_status->setFixedHeight(height);
    QTRY_COMPARE(m_status->height(), height);

    // Supplies a translation for the key, so the label must show the German text; the tests
    // without such a table see the key itself.
    TableConfiguration config({{"Saving Photobook", "Fotobuch wird gesichert"}});
    controller()->startLongRunAction("Saving Photobook", m_status);
    LMSpinner *spinner = controller()->spinner();
    QVERIFY(spinner && spinner->isVisible() && spinner->isAnimating());
    QCOMPARE(spinner->parentWidget(), m_status);
    // In a strip 400 wide the spinner starts at 400 - 36 + 10 = 374 and leaves 12 pixels at its
    // right. Its top is 20 - 3 - 14 = 3 in the low strip and 30 - 4 - 14 = 12 in the high one.
    QCOMPARE(spinner->geometry(), QRect(m_status->width() - 36 + 10, height - bottomMargin - 14, 14, 14));
    QVERIFY(controller()->statusLabel() && controller()->statusLabel()->isVisible());
    QCOMPARE(controller()->statusLabel()->text(), QStringLiteral("Fotobuch wird gesichert"));
    QVERIFY(controller()->statusLabel()->geometry().right() < spinner->geometry().left());
}

void tst_StatusLine::viewOutsideAWindowIsIgnored()
{
    m_status->setParent(nullptr);
    // Without a parent nothing else deletes the strip, so this pointer takes ownership. The
    // controller is detached on the last line, before the strip is deleted on return.
    std::unique_ptr<QWidget> removed(m_status);
    controller()->startLongRunAction("Loading Shopping Cart", m_status);
    QVERIFY(!controller()->spinner());
    QVERIFY(!controller()->statusLabel());
    controller()->setStatusView(nullptr);
}

void tst_StatusLine::stopClearsHalfASecondLater()
{
    controller()->startLongRunAction("Applying Effects", m_status);
    QElapsedTimer sinceStop;
    // Started before the stop call, so the measured time covers the whole delay and cannot come
    // out too short.
    sinceStop.start();
    controller()->stopLongRunAction();
    QVERIFY(controller()->spinner());
    QTRY_VERIFY_WITH_TIMEOUT(!controller()->spinner(), 10000);
    // Not before the delay, however slow the machine (timers fire at most 5% early).
    QVERIFY2(sinceStop.elapsed() >= LMStatusViewController::ClearDelayMilliseconds * 9 / 10,
             qPrintable(QString::number(sinceStop.elapsed())));
    QVERIFY(!controller()->statusLabel());
    QVERIFY(controller()->statusString().isEmpty());
    // Counts hidden children too, so label and spinner must really have left the strip.
    QCOMPARE(m_status->findChildren<QWidget *>().size(), 0);
}

void tst_StatusLine::restartWithinTheDelayKeepsTheSpinner()
{
    controller()->startLongRunAction("Loading Shopping Cart", m_status);
    controller()->stopLongRunAction();
    // Lets anything the stop has queued run first, so the restart has to cancel a clear that is
    // already pending.
    QCoreApplication::processEvents();
    controller()->startLongRunAction("Saving Shopping Cart");
    QVERIFY(!controller()->isClearPending());
    // Waits past the moment at which the first clear would have fired.
    QTest::qWait(LMStatusViewController::ClearDelayMilliseconds + 200);
    QVERIFY(controller()->spinner() && controller()->spinner()->isAnimating());
    QCOMPARE(controller()->statusLabel()->text(), QStringLiteral("Saving Shopping Cart"));
}

void tst_StatusLine::secondStartMovesTheSameSpinner()
{
    auto *other = new QWidget(m_window.get());
    other->setGeometry(0, 0, 200, 20);
    other->show();
    controller()->startLongRunAction("Loading Shopping Cart", m_status);
    LMSpinner *first = controller()->spinner();
    controller()->startLongRunAction("Applying Effects", other);
    QCOMPARE(controller()->spinner(), first);
    QCOMPARE(first->parentWidget(), other);
    // The spinner is placed by the new parent's width: 200 - 36 + 10 = 174.
    QCOMPARE(first->geometry().left(), 200 - 36 + 10);
    QCOMPARE(controller()->statusLabel()->text(), QStringLiteral("Applying Effects"));
    QCOMPARE(m_status->findChildren<LMSpinner *>().size(), 0);
}

void tst_StatusLine::longTextKeepsItsEnd()
{
    m_window->resize(160, 100);
    QTRY_COMPARE(m_status->width(), 160);
    controller()->startLongRunAction("A very long text that cannot fit in here, ending in Photobook", m_status);
    const QString shown = controller()->statusLabel()->shownText();
    // U+2026 is the ellipsis. Text that is too wide is cut at its start, so the closing words stay
    // readable.
    QVERIFY2(shown.startsWith(QChar(0x2026)), qPrintable(shown));
    QVERIFY(shown.endsWith(QStringLiteral("Photobook")));
}

void tst_StatusLine::emptyKeyClearsTheText()
{
    controller()->startLongRunAction("Loading Shopping Cart", m_status);
    // An empty key removes only the label; the action still counts as running, so the spinner
    // stays.
    controller()->startLongRunAction(QString());
    QVERIFY(controller()->statusString().isEmpty());
    QVERIFY(!controller()->statusLabel());
    QVERIFY(controller()->spinner());
}

void tst_StatusLine::spinnerFollowsResize()
{
    controller()->startLongRunAction("Saving Photobook", m_status);
    m_window->resize(600, 200);
    QTRY_COMPARE(m_status->width(), 600);
    // The left edge moves from 374 to 574, keeping the same distance from the right.
    QCOMPARE(controller()->spinner()->geometry().left(), 600 - 36 + 10);
}

// Widgets need a full QApplication, which this main creates.
QTEST_MAIN(tst_StatusLine)
#include "tst_StatusLine.moc"
