/*
 * Takes the overlay window through hiding, fading in, showing and fading out, and checks the state
 * it reports after each call. Every test starts with a fresh, exposed main window registered
 * through a static setter, which the overlay attaches to when ordered front. The fade tests let
 * the event loop run the animation and poll for its end, while the others suppress it so that the
 * result can be compared directly after the call. Drag and close tests place a slider view in the
 * overlay and send it mouse events.
 */
#include <QtTest/QtTest>

#include <QScreen>
#include <QWindow>

#include "browser/LMZoomSlider.h"
#include "browser/LMZoomSliderWindow.h"
#include "support/TestSupport.h"

namespace {

using State = LMZoomSliderWindow::State;

// A kind that takes the keyboard, as the information panel's window does.
class KeyWindow : public LMZoomSliderWindow
{
public:
    // The Escape test turns on this answer: the plain overlay stays shown on the same key that
    // hides this kind.
    bool canBecomeKeyWindow() const override { return true; }
};

// Checks both links, the overlay's own record of its parent and the transient parent of the native
// window. The handle is tested first because a widget has none until its native window exists.
bool ridesOn(LMZoomSliderWindow &overlay, QWidget &main)
{
    return overlay.parentWindow() == &main && overlay.windowHandle()
        && overlay.windowHandle()->transientParent() == main.windowHandle();
}

} // namespace

// The zoom overlay: showing and hiding with its fades, dragging and closing.
class tst_LMZoomSliderWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fadeStates();
    void secondOrderFrontOnlyRaises();
    void suppressedActsAtOnce();
    void dragClampedAtTheTopOnly_data();
    void dragClampedAtTheTopOnly();
    void closeButton_data();
    void closeButton();
    void escapeClosesAKeyWindow();
    void screenshot();

private:
    std::unique_ptr<QWidget> m_main;
};

// The main window is registered once it is exposed, so its native handle exists by the time an
// overlay makes it its transient parent.
void tst_LMZoomSliderWindow::init()
{
    m_main = std::make_unique<QWidget>();
    m_main->resize(600, 400);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    LMZoomSliderWindow::setMainWindow(m_main.get());
}

// The static pointer is cleared before the widget is destroyed, so it does not outlive what it
// points to.
void tst_LMZoomSliderWindow::cleanup()
{
    LMZoomSliderWindow::setMainWindow(nullptr);
    m_main.reset();
}

// The passing states are compared straight after each call, before QTRY runs the event loop that
// the animation needs to advance.
void tst_LMZoomSliderWindow::fadeStates()
{
    LMZoomSliderWindow overlay(QRect(100, 100, 200, 46));
    QCOMPARE(overlay.state(), State::Hidden);
    overlay.orderOut(); // not riding on a window: nothing
    QCOMPARE(overlay.state(), State::Hidden);
    // hidden → fading in → shown
    overlay.orderFront();
    QCOMPARE(overlay.state(), State::FadingIn);
    QVERIFY(ridesOn(overlay, *m_main));
    QVERIFY(overlay.isVisible());
    // The 10 seconds are an upper limit; polling stops as soon as the state matches.
    QTRY_COMPARE_WITH_TIMEOUT(overlay.state(), State::Shown, 10000);
    QCOMPARE(overlay.windowOpacity(), 1.0);
    // shown → fading out; further order-outs are ignored → hidden
    overlay.orderOut();
    QCOMPARE(overlay.state(), State::FadingOut);
    overlay.orderOut();
    QCOMPARE(overlay.state(), State::FadingOut);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.state(), State::Hidden, 10000);
    QVERIFY(!overlay.isVisible());
    // Hiding must also undo the link to the main window, not just the visibility.
    QVERIFY(!overlay.windowHandle()->transientParent());
    // fading in → fading out, the fade-in stopped
    overlay.orderFront();
    // No wait for Shown here, so the order-out meets a fade-in that is still running.
    QCOMPARE(overlay.state(), State::FadingIn);
    overlay.orderOut();
    QCOMPARE(overlay.state(), State::FadingOut);
    QTRY_COMPARE_WITH_TIMEOUT(overlay.state(), State::Hidden, 10000);
    QVERIFY(!overlay.isVisible());
}

// Registers another main window while the overlay is shown. Still riding on the first one proves
// that the second call does not attach again, and full opacity proves that no new fade began.
void tst_LMZoomSliderWindow::secondOrderFrontOnlyRaises()
{
    LMZoomSliderWindow overlay(QRect(100, 100, 200, 46));
    overlay.orderFront();
    QTRY_COMPARE_WITH_TIMEOUT(overlay.state(), State::Shown, 10000);
    QWidget other;
    other.show();
    LMZoomSliderWindow::setMainWindow(&other);
    overlay.orderFront();
    QCOMPARE(overlay.state(), State::Shown);
    QCOMPARE(overlay.windowOpacity(), 1.0);
    QVERIFY(ridesOn(overlay, *m_main));
}

// Plain compares suffice: with animation suppressed both calls skip the fading states and finish
// before returning.
void tst_LMZoomSliderWindow::suppressedActsAtOnce()
{
    LMZoomSliderWindow overlay(QRect(100, 100, 200, 46));
    overlay.setSuppressAnimation(true);
    overlay.orderFront();
    QCOMPARE(overlay.state(), State::Shown);
    QVERIFY(overlay.isVisible());
    QVERIFY(ridesOn(overlay, *m_main));
    QCOMPARE(overlay.windowOpacity(), 1.0);
    overlay.orderOut();
    QCOMPARE(overlay.state(), State::Hidden);
    QVERIFY(!overlay.isVisible());
}

// The positions in "moved" hold for a window standing at exactly (100, 200): 100 + 30 gives 130,
// 100 - 400 gives -300 and 200 + 5000 gives 5200.
void tst_LMZoomSliderWindow::dragClampedAtTheTopOnly_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPoint>("moved"); // -1 for y: held at the screen's top
    QTest::newRow("up past the top: held there") << QPoint(30, -500) << QPoint(130, -1);
    QTest::newRow("sideways off the left: free") << QPoint(-400, 0) << QPoint(-300, 200);
    QTest::newRow("down: free") << QPoint(0, 5000) << QPoint(100, 5200);
}

void tst_LMZoomSliderWindow::dragClampedAtTheTopOnly()
{
    QFETCH(QPoint, by);
    QFETCH(QPoint, moved);
    LMZoomSliderWindow overlay(QRect(100, 200, 200, 46));
    overlay.setSuppressAnimation(true);
    auto *content = new LMZoomSlider(&overlay);
    content->resize(200, 46);
    overlay.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    // Read after exposure, since the window system may place the frame elsewhere than asked.
    const QPoint start = overlay.frameGeometry().topLeft();
    // On the background, away from the close button and the slider.
    const QPoint grip(150, 8);
    const QPoint global = overlay.mapToGlobal(grip);
    // Both events are built by hand so that local and global positions shift by the same amount.
    // The press goes to the view but the move to the window, so the start of the drag has to reach
    // the window from its child.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(grip), QPointF(global), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(content, &press);
    // A move event carries no button of its own; the held left button is given in the set of
    // pressed buttons.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip + by), QPointF(global + by), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&overlay, &move);
    const int top = QGuiApplication::primaryScreen()->geometry().top();
    // Shifts the table's position by how far the real start lies from (100, 200). A window that
    // opened at (110, 230) and is dragged by (-400, 0) should end at (110 - 100 - 300, 230 - 200 +
    // 200), which is (-290, 230).
    const QPoint expected(start.x() - 100 + moved.x(), moved.y() == -1 ? top : start.y() - 200 + moved.y());
    QCOMPARE(overlay.frameGeometry().topLeft(), expected);
}

// A close needs both halves of the click on the button; either half alone leaves the overlay
// shown.
void tst_LMZoomSliderWindow::closeButton_data()
{
    QTest::addColumn<bool>("pressOnClose");
    QTest::addColumn<bool>("releaseOnClose");
    QTest::addColumn<bool>("closes");
    QTest::newRow("press and release on it") << true << true << true;
    QTest::newRow("pressed on it, released off it") << true << false << false;
    QTest::newRow("pressed elsewhere, released on it") << false << true << false;
}

void tst_LMZoomSliderWindow::closeButton()
{
    QFETCH(bool, pressOnClose);
    QFETCH(bool, releaseOnClose);
    QFETCH(bool, closes);
    LMZoomSliderWindow overlay(QRect(100, 200, 200, 46));
    overlay.setSuppressAnimation(true);
    auto *content = new LMZoomSlider(&overlay);
    content->resize(200, 46);
    overlay.orderFront();
    QVERIFY(QTest::qWaitForWindowExposed(&overlay));
    const QPoint close = content->closeRect().center().toPoint();
    const QPoint elsewhere(150, 8);
    QTest::mousePress(content, Qt::LeftButton, {}, pressOnClose ? close : elsewhere);
    QTest::mouseRelease(content, Qt::LeftButton, {}, releaseOnClose ? close : elsewhere);
    // Suppressed animation matters here: with a fade the state would still be FadingOut at this
    // point.
    QCOMPARE(overlay.state() == State::Hidden, closes);
}

// The plain overlay comes first as the counter-check, then the key window gets the same key and
// must hide.
void tst_LMZoomSliderWindow::escapeClosesAKeyWindow()
{
    LMZoomSliderWindow overlay(QRect(100, 200, 200, 46));
    overlay.setSuppressAnimation(true);
    overlay.orderFront();
    QTest::keyClick(&overlay, Qt::Key_Escape);
    QCOMPARE(overlay.state(), State::Shown);
    KeyWindow panel;
    panel.setGeometry(100, 300, 250, 260);
    panel.setSuppressAnimation(true);
    panel.orderFront();
    QCOMPARE(panel.state(), State::Shown);
    QTest::keyClick(&panel, Qt::Key_Escape);
    QCOMPARE(panel.state(), State::Hidden);
    QVERIFY(!panel.isVisible());
}

void tst_LMZoomSliderWindow::screenshot()
{
    const QString folder = qEnvironmentVariable("LUMARO_SCREENSHOTS");
    // QSKIP leaves the function and reports the test as skipped, so a run without the variable
    // does not fail.
    if (folder.isEmpty())
        QSKIP("Set LUMARO_SCREENSHOTS to a folder to write the overlay's picture.");
    LMZoomSliderWindow overlay(QRect(100, 200, 200, 46));
    auto *content = new LMZoomSlider(&overlay);
    content->resize(200, 46);
    content->slider()->setRange(0, 100);
    content->slider()->setValue(35);
    QWidget backdrop;
    backdrop.resize(260, 100);
    backdrop.setStyleSheet(QStringLiteral("background: #8aa0b8"));
    // Moved over before the backdrop is shown, so the view appears along with it; a child added to
    // a visible parent needs its own show().
    content->setParent(&backdrop);
    // Centres the view: (260 - 200) / 2 is 30 and (100 - 46) / 2 is 27.
    content->move(30, 27);
    backdrop.show();
    QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    QVERIFY(backdrop.grab().save(folder + QStringLiteral("/zoom-overlay.png")));
}

QTEST_MAIN(tst_LMZoomSliderWindow)
#include "tst_LMZoomSliderWindow.moc"
