/*
 * Checks on real widgets in shown windows that the screen tests' click helper presses a button a
 * user could reach and leaves a covered one alone. A signal spy on the button counts the clicks
 * that got through.
 */
#include <QtTest/QtTest>

#include <QPushButton>
#include <QVBoxLayout>

#include "support/UserInput.h"

// The click of the screen tests must refuse a control that something lies
// over, and must reach one that shows.
class tst_UserInput : public QObject
{
    Q_OBJECT

private slots:
    void reachesShownControl()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(QStringLiteral("Order"), &window);
        layout->addWidget(button);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        USER_CLICK(button);
        QCOMPARE(clicked.count(), 1);
    }

    void refusesCoveredControl()
    {
        QWidget window;
        auto *button = new QPushButton(QStringLiteral("Order"), &window);
        button->setGeometry(10, 10, 120, 40);
        auto *pane = new QWidget(&window);
        pane->setObjectName(QStringLiteral("blankPane"));
        // Being created after the button, the pane lies above it, and its 200 by 100 area takes in
        // the button's rectangle from 10,10 to 130,50.
        pane->setGeometry(0, 0, 200, 100);
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QString why;
        QVERIFY(!testsupport::userClick(button, QPoint(-1, -1), &why));
        QVERIFY2(why.contains(QLatin1String("blankPane")), qPrintable(why));
        // The refusal must also leave the button unpressed, not merely return false.
        QCOMPARE(clicked.count(), 0);
        // Once the pane is gone the same click lands.
        pane->hide();
        QVERIFY(testsupport::userClick(button, QPoint(-1, -1), &why));
        QCOMPARE(clicked.count(), 1);
    }
};

// Widgets need the application object this macro creates before the tests run.
QTEST_MAIN(tst_UserInput)
#include "tst_UserInput.moc"
