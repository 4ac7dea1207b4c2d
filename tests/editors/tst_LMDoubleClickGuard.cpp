// A list whose row opens a view in the list's place, clicked as a customer
// clicks it: the rest of the opening click or double click picks nothing in
// the view that took the list's place; the customer's next click does.
#include <QtTest>

#include <QListView>
#include <QStringListModel>

#include "editors/LMDoubleClickGuard.h"
#include "support/UserInput.h"

class tst_LMDoubleClickGuard : public QObject
{
    Q_OBJECT

private slots:
    void theOpeningClickStaysOffTheNewView_data();
    void theOpeningClickStaysOffTheNewView();
    void anOpeningByKeyboardArmsNothing();
};

namespace {
// A products list and, in its place once a row opens, a months list.
struct ListAndMonths
{
    ListAndMonths()
    {
        window.resize(300, 300);
        for (QListView *view : {&products, &months}) {
            view->setParent(&window);
            view->setGeometry(0, 0, 300, 300);
        }
        products.setModel(&productNames);
        months.setModel(&monthNames);
        months.hide();
        guard.watch(products.viewport());
        window.show();
    }
    void open()
    {
        guard.rowOpened();
        products.hide();
        months.show();
    }
    QPoint secondRow() const { return products.visualRect(productNames.index(1, 0)).center(); }
    int pickedMonth() const
    {
        const QModelIndexList picked = months.selectionModel()->selectedIndexes();
        return picked.isEmpty() ? -1 : picked.first().row();
    }

    QWidget window;
    QListView products;
    QListView months;
    QStringListModel productNames{{QStringLiteral("Desk calendar"), QStringLiteral("Wall calendar")}};
    QStringListModel monthNames{{QStringLiteral("Title"), QStringLiteral("January"), QStringLiteral("February")}};
    LMDoubleClickGuard guard;
};
} // namespace

void tst_LMDoubleClickGuard::theOpeningClickStaysOffTheNewView_data()
{
    QTest::addColumn<QString>("opensOn");
    QTest::newRow("the press (a row's picture)") << QStringLiteral("press");
    QTest::newRow("the release (a row's button)") << QStringLiteral("release");
    QTest::newRow("the double click") << QStringLiteral("double click");
}

void tst_LMDoubleClickGuard::theOpeningClickStaysOffTheNewView()
{
    QFETCH(QString, opensOn);
    ListAndMonths lists;
    QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
    const auto open = [&] {
        if (!lists.months.isVisible())
            lists.open();
    };
    if (opensOn == QLatin1String("press"))
        connect(&lists.products, &QAbstractItemView::pressed, this, open);
    else if (opensOn == QLatin1String("release"))
        connect(&lists.products, &QAbstractItemView::clicked, this, open);
    else
        connect(&lists.products, &QAbstractItemView::doubleClicked, this, open);

    const QPoint row = lists.secondRow();
    USER_DOUBLE_CLICK_AT(lists.products.viewport(), row);
    QVERIFY(lists.months.isVisible());
    QCOMPARE(lists.pickedMonth(), -1);

    // The customer's own next click, at the same place, picks its month.
    USER_CLICK_AT(lists.months.viewport(), row);
    QCOMPARE(lists.pickedMonth(), 1);
    QVERIFY(!lists.guard.isArmed());
}

void tst_LMDoubleClickGuard::anOpeningByKeyboardArmsNothing()
{
    ListAndMonths lists;
    QVERIFY(QTest::qWaitForWindowExposed(&lists.window));
    lists.open();
    QVERIFY(!lists.guard.isArmed());
    USER_CLICK_AT(lists.months.viewport(), lists.secondRow());
    QCOMPARE(lists.pickedMonth(), 1);
}

QTEST_MAIN(tst_LMDoubleClickGuard)
#include "tst_LMDoubleClickGuard.moc"
