/*
 * Drives a button bar through its string-named bindings and checks the buttons it builds: their
 * number, geometry, checked state and selection. Entries reach the bar as maps in a list, either
 * from a LMButtonsController or from a small local holder, and clicks travel back through the same
 * bindings. In the bar tests the size and mode are set before bind, since the expected coordinates
 * follow from that size. The list's owner is declared before the bar, so the bar is destroyed
 * first. Two further tests look at the controller's ordering alone, and one at the drawing of a
 * single tab.
 */
#include <QtTest/QtTest>

#include "chrome/BRMainTabButton.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"

namespace {
QVariantMap entry(const QString &name, const QVariantMap &more = {})
{
    QVariantMap map{{QStringLiteral("name"), name}, {QStringLiteral("title"), name}};
    // Inserted last, so a key in more replaces the default: insert on a QVariantMap overwrites the
    // value of an existing key. Without an explicit title the button shows its name.
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// A plain observable list, as the Preferences window binds one.
class ListHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(QList<int> selection READ selection WRITE setSelection NOTIFY selectionChanged)
public:
    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items)
    {
        // The list is stored before the signal goes out, so a slot that reads items() gets the new
        // one. Nothing is compared first: setting an equal list notifies as well.
        m_items = items;
        emit itemsChanged();
    }
    QList<int> selection() const { return m_selection; }
    void setSelection(const QList<int> &selection)
    {
        // Written by the bar on a click, when "selectionIndexes" is bound to it. As with the
        // items, the value is in place before the signal.
        m_selection = selection;
        emit selectionChanged();
    }
signals:
    void itemsChanged();
    void selectionChanged();

private:
    QVariantList m_items;
    QList<int> m_selection;
};

class ResizeDelegate : public LMButtonsViewDelegate
{
public:
    // Keeps the old frame of each call, so a test can check how often the bar reported a resize as
    // well as what size it had before.
    void buttonsViewResizedWithOldFrame(LMButtonsView *, const QRect &oldFrame) override { frames << oldFrame; }
    QList<QRect> frames;
};
} // namespace

class tst_LMButtonsView : public QObject
{
    Q_OBJECT

private slots:
    void plainRowSkipsTheCart();
    void gapsAndGrowth_data();
    void gapsAndGrowth();
    void checkBoxListWithDescription();
    void checkBoxClickStoresStateAndSelects();
    void mainTabsFollowTheController();
    void rebuildOnChangeAndUnbind();
    void arrangeByPosition();
    void arrangeByPlacement();
    void mainTabDrawing();
};

void tst_LMButtonsView::plainRowSkipsTheCart()
{
    LMButtonsController controller;
    controller.setContent({entry("Prints"), entry("Books"), entry("Cart"), entry("Calendars"), entry("Gifts")});
    LMButtonsView bar;
    bar.resize(500, 40);
    bar.setMain(false);
    bar.bind(QStringLiteral("buttons"), &controller, "arrangedObjects");
    const QList<LMButton *> buttons = bar.buttonsViews();
    QCOMPARE(buttons.size(), 4);
    // The divisor is 4, not 5, because the Cart entry gets no button here. 500 / 4 = 125 is below
    // the cap of 160, and less the gap of 6 gives a width of 119; the buttons then start at x 12,
    // 137, 262 and 387.
    const int width = int(std::round(std::min(160.0, 500.0 / 4))) - 6;
    QStringList titles;
    for (int i = 0; i < buttons.size(); ++i) {
        // Tags count the buttons built, not the entries given: "Calendars" has index 3 in the
        // content but tag 2.
        QCOMPARE(buttons.at(i)->tag(), i);
        QCOMPARE(buttons.at(i)->width(), width);
        QCOMPARE(buttons.at(i)->height(), 20);
        // Half the bar's height of 40 less half the button's 20: centred vertically at 10.
        QCOMPARE(buttons.at(i)->y(), 20 - 10);
        QCOMPARE(buttons.at(i)->x(), 12 + i * (width + 6));
        QCOMPARE(buttons.at(i)->parentWidget(), &bar);
        titles << buttons.at(i)->text();
    }
    QCOMPARE(titles, (QStringList{"Prints", "Books", "Calendars", "Gifts"}));
}

void tst_LMButtonsView::gapsAndGrowth_data()
{
    // These extra keys go into the first entry, whose gap settings decide where the second button
    // starts.
    QTest::addColumn<QVariantMap>("firstExtra");
    QTest::addColumn<int>("barWidth");
    QTest::addColumn<int>("secondX");
    QTest::addColumn<int>("finalWidth");
    const QVariantMap none;
    // The first button is 100 wide, so the second starts at 100 plus the gap: 106 with the default
    // of 6, 100 with none, 110 with a gap of 10.
    QTest::newRow("default gap") << none << 400 << 106 << 400;
    QTest::newRow("nogap") << QVariantMap{{"nogap", "yes"}} << 400 << 100 << 400;
    QTest::newRow("gap width 0") << QVariantMap{{"gapWidth", 0}} << 400 << 100 << 400;
    QTest::newRow("gap width 10") << QVariantMap{{"gapWidth", 10}} << 400 << 110 << 400;
    // The two buttons need 106 + 100 = 206, and the gap of 6 after the last one makes 212. A bar
    // of 150 grows to that; the bars of 400 above have room and keep their width.
    QTest::newRow("wider than the bar grows it") << none << 150 << 106 << 212;
}

void tst_LMButtonsView::gapsAndGrowth()
{
    QFETCH(QVariantMap, firstExtra);
    QFETCH(int, barWidth);
    QFETCH(int, secondX);
    QFETCH(int, finalWidth);
    // The size is a string in braces, width first, as the geometry check below shows.
    QVariantMap first = entry("Prints", {{"size", "{100, 40}"}, {"imageName", "tab_prints"}});
    for (auto it = firstExtra.cbegin(); it != firstExtra.cend(); ++it)
        first.insert(it.key(), it.value());
    ListHolder holder;
    holder.setItems({first, entry("Cart", {{"size", "{100, 40}"}})});
    ResizeDelegate delegate;
    LMButtonsView bar;
    bar.setDelegate(&delegate);
    bar.resize(barWidth, 44);
    bar.setMain(true);
    bar.bind(QStringLiteral("buttons"), &holder, "items");
    const QList<LMButton *> buttons = bar.buttonsViews();
    QCOMPARE(buttons.size(), 2);
    // The Cart entry does get a button in a main bar, unlike in the plain row, and it is a main
    // tab.
    QVERIFY(qobject_cast<BRMainTabButton *>(buttons.at(1)));
    QCOMPARE(buttons.at(0)->geometry(), QRect(0, 0, 100, 40));
    QCOMPARE(buttons.at(1)->x(), secondX);
    QCOMPARE(bar.width(), finalWidth);
    QCOMPARE(bar.height(), 44);
    // The delegate is set before the resize, yet a single call is expected, with barWidth as the
    // old width: the test's own resize must not be reported, just the layout done on bind. The
    // call is also expected in the rows where the width stays 400.
    QCOMPARE(delegate.frames.size(), 1);
    QCOMPARE(delegate.frames.first().width(), barWidth);
}

void tst_LMButtonsView::checkBoxListWithDescription()
{
    ListHolder holder;
    // Only "enabled" decides the check mark at the start; the other two entries have no such key
    // and are not to be checked.
    holder.setItems({entry("Parent", {{"enabled", true}}),
                     entry("Child", {{"child", "yes"}, {"description", "Explains the child"}}),
                     entry("Next")});
    LMButtonsView bar;
    bar.resize(300, 50);
    bar.setDisplayMode(LMButtonsView::CheckBoxList);
    bar.bind(QStringLiteral("buttons"), &holder, "items");
    const QList<LMButton *> buttons = bar.buttonsViews();
    QCOMPARE(buttons.size(), 3);
    // The list starts 12 down, and a box is as wide as the bar less 6: 300 - 6 = 294.
    QCOMPARE(buttons.at(0)->geometry(), QRect(0, 12, 294, 20));
    QVERIFY(buttons.at(0)->isChecked());
    QVERIFY(!buttons.at(1)->isChecked());
    QCOMPARE(buttons.at(1)->buttonType(), LMButton::CheckBox);
    const int childY = 12 + 20 + 6;
    // A child is moved right by 20 but keeps the width of 294. Its y is 38: the first box's 12 +
    // 20 and a gap of 6.
    QCOMPARE(buttons.at(1)->geometry(), QRect(20, childY, 294, 20));
    QLabel *label = buttons.at(1)->label();
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Explains the child"));
    // The description stands 20 further right than its box and directly under it, at y 58.
    QCOMPARE(label->geometry(), QRect(40, childY + 20, 294, 28));
    // The next entry starts below the label plus the gap; the bar grows to hold it.
    QCOMPARE(buttons.at(2)->y(), childY + 20 + 28 + 6);
    // In numbers, the last box is at 38 + 20 + 28 + 6 = 92, so the bar ends at 92 + 20 + 6 = 118,
    // up from 50.
    QCOMPARE(bar.height(), buttons.at(2)->y() + 20 + 6);
}

// One click has to write to both bindings. Storing the new state makes the holder emit
// itemsChanged, the signal that otherwise rebuilds the buttons, so this also checks that the bar
// does not replace the box being clicked.
void tst_LMButtonsView::checkBoxClickStoresStateAndSelects()
{
    ListHolder holder;
    holder.setItems({entry("One", {{"enabled", true}}), entry("Two", {{"enabled", false}})});
    LMButtonsView bar;
    bar.resize(300, 100);
    bar.setDisplayMode(LMButtonsView::CheckBoxList);
    bar.bind(QStringLiteral("buttons"), &holder, "items");
    bar.bind(QStringLiteral("selectionIndexes"), &holder, "selection");
    LMButton *second = bar.buttonsViews().at(1);
    // By default mouseClick aims at the centre of the widget, near x 147 for a box of 294, which
    // is far past so short a title. This point lies near the left edge.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(holder.items().at(1).toMap().value("enabled"), QVariant(true));
    QCOMPARE(holder.selection(), QList<int>{1});
    // The clicked box stays where it is.
    QCOMPARE(bar.buttonsViews().at(1), second);
    QVERIFY(second->isChecked());
}

void tst_LMButtonsView::mainTabsFollowTheController()
{
    LMButtonsController controller;
    controller.setContent({entry("Prints", {{"size", "{96, 52}"}}), entry("Books", {{"size", "{96, 52}"}}),
                           entry("Cart", {{"size", "{96, 52}"}})});
    LMButtonsView bar;
    bar.resize(400, 52);
    bar.setMain(true);
    bar.bind(QStringLiteral("buttons"), &controller, "arrangedObjects");
    bar.bind(QStringLiteral("selectionIndexes"), &controller, "selectionIndexes");
    // Asks the bar for its buttons at each call, so no pointer is held across a change that might
    // rebuild them.
    auto tab = [&](int i) { return qobject_cast<BRMainTabButton *>(bar.buttonsViews().at(i)); };
    QCOMPARE(bar.buttonsViews().size(), 3);

    // The change starts at the controller here and has to reach the tabs; the clicks below go the
    // other way, from a tab to the controller, and the previously active tab must be released.
    controller.setSelectionIndexes({1});
    QVERIFY(!tab(0)->isActive());
    QVERIFY(tab(1)->isActive());

    QTest::mouseClick(tab(2), Qt::LeftButton);
    QCOMPARE(controller.selectionIndexes(), QList<int>{2});
    QVERIFY(tab(2)->isActive());
    QVERIFY(!tab(1)->isActive());

    // A simulated click from the main window does the same.
    bar.buttonClicked(tab(0));
    QCOMPARE(controller.selectionIndexes(), QList<int>{0});
    QVERIFY(tab(0)->isActive());
}

void tst_LMButtonsView::rebuildOnChangeAndUnbind()
{
    ListHolder holder;
    holder.setItems({entry("A"), entry("B")});
    LMButtonsView bar;
    bar.resize(400, 40);
    bar.bind(QStringLiteral("buttons"), &holder, "items");
    // A QPointer turns null when its object is deleted, which lets the test see the old button go
    // without touching freed memory.
    QPointer<LMButton> old = bar.buttonsViews().first();
    holder.setItems({entry("C"), entry("D"), entry("E")});
    QCOMPARE(bar.buttonsViews().size(), 3);
    QCOMPARE(bar.buttonsViews().first()->text(), QStringLiteral("C"));
    // Three is the size of the new list, not of the two buttons it replaced.
    QCOMPARE(bar.oldButtons().size(), 3);
    // QTRY_VERIFY keeps the event loop running while it waits, so a deletion put off to a later
    // loop pass is accepted.
    QTRY_VERIFY(old.isNull());
    // Unbinding has to do two things: remove the buttons at once and stop listening, so that the
    // next setItems brings none back.
    bar.unbind(QStringLiteral("buttons"));
    QVERIFY(bar.buttonsViews().isEmpty());
    holder.setItems({entry("F")});
    QVERIFY(bar.buttonsViews().isEmpty());
}

void tst_LMButtonsView::arrangeByPosition()
{
    LMButtonsController controller;
    // The entry "off" has position 0 and would come first if "enabled" set to "no" did not drop
    // it. Entries without that key stay.
    controller.setContent({entry("c", {{"position", 3}}), entry("a", {{"position", 1}}),
                           entry("off", {{"enabled", "no"}, {"position", 0}}), entry("b", {{"position", 2}}),
                           entry("on", {{"enabled", "yes"}, {"position", 4}})});
    QStringList names;
    for (const QVariant &value : controller.arrangedObjects())
        names << value.toMap().value("name").toString();
    QCOMPARE(names, (QStringList{"a", "b", "c", "on"}));
}

void tst_LMButtonsView::arrangeByPlacement()
{
    LMButtonsController controller;
    // An unknown placement is not dropped but goes to the end. Entries without one stand between
    // the left_most entry and the right and middle ones, in content order: c with 3 before a with
    // 1.
    controller.setContent({entry("c", {{"position", 3}}), entry("r1", {{"placement", "right"}}),
                           entry("lm", {{"placement", "left_most"}}), entry("a", {{"position", 1}}),
                           entry("x", {{"placement", "elsewhere"}}), entry("r2", {{"placement", "middle"}})});
    QStringList names;
    for (const QVariant &value : controller.arrangedObjects())
        names << value.toMap().value("name").toString();
    // Placements only: positions are not sorted, later middle/right entries come first.
    QCOMPARE(names, (QStringList{"lm", "c", "a", "r2", "r1", "x"}));
}

void tst_LMButtonsView::mainTabDrawing()
{
    BRMainTabButton tab;
    tab.resize(96, 52);
    tab.setImageName(QStringLiteral("tab_prints"));
    QCOMPARE(tab.currentImageFileName(), QStringLiteral("tab_prints.png"));
    tab.setActive(true);
    QCOMPARE(tab.currentImageFileName(), QStringLiteral("tab_prints_down.png"));
    QCOMPARE(tab.labelFont().pixelSize(), BRMainTabButton::DefaultFontSize);
    tab.setFontSize(14);
    QCOMPARE(tab.labelFont().pixelSize(), 14);
    // A negative size falls back to the default; QFont::setPixelSize accepts only sizes above
    // zero.
    tab.setFontSize(-3);
    QCOMPARE(tab.labelFont().pixelSize(), BRMainTabButton::DefaultFontSize);

    // Without a colour the label turns grey and keeps it.
    tab.setColor(QColor());
    tab.setText(QStringLiteral("Prints"));
    (void)tab.grab();
    // grab() renders the widget, so this is the colour after a paint, not just after the setter.
    QCOMPARE(tab.color(), QColor(Qt::gray));

    // With the label hidden only the image shows.
    tab.setHideLabel(true);
    const QImage hidden = tab.grab().toImage();
    tab.setHideLabel(false);
    const QImage labelled = tab.grab().toImage();
    QVERIFY(hidden != labelled);
    tab.setText(QString());
    // An empty text with the label shown has to give the same pixels as a hidden label.
    QCOMPARE(tab.grab().toImage(), hidden);
}

// The moc include below is needed because classes with Q_OBJECT are declared in this source file;
// their meta-object code has to be compiled along with it.
QTEST_MAIN(tst_LMButtonsView)
#include "tst_LMButtonsView.moc"
