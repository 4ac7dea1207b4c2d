// The quality sheet and the cut-option sheet driven through their real
// widgets: rows, format menus, automatic optimisation, OK and Cancel.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "prints/LMPrintOptionsPopup.h"
#include "prints/LMQualityCell.h"
#include "prints/QualityPopup.h"
#include "renderer/LMQualityIndicator.h"

#include "PrintsScreenSupport.h"

using namespace printsscreen;

namespace {

// Positions of the sheet's rows.
QList<int> positions(const QualityPopup &sheet)
{
    // A row's position is its place in the format menu: 0 means deleted, and a format has its
    // index in the product list plus one.
    QList<int> list;
    for (const QualityPopup::Row &row : sheet.rows())
        list << row.index;
    return list;
}

void pickInMenu(QComboBox *menu, int position)
{
    // Checked before any key is sent, since the key clicks need a widget to go to.
    QVERIFY(menu);
    // The keyboard walks the menu as a customer would, each step an activation.
    QTest::keyClick(menu, Qt::Key_Home);
    for (int i = 0; i < position; ++i)
        QTest::keyClick(menu, Qt::Key_Down);
    // Fails when the menu has fewer entries than the position asks for, as the Down key stops at
    // the last one.
    QCOMPARE(menu->currentIndex(), position);
}

// Counts the paint events of the widget it is installed on. It returns false so that the event
// goes on and the widget still paints.
struct PaintCounter : QObject
{
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Each test lays pictures on a format, opens a sheet, works its widgets and compares the cart
// before and after OK or Cancel. A sheet belongs to the screen, so a reference to it holds until
// cleanup() drops that screen.
class tst_PrintsSheets : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void rowsStartAtTheFormatsPosition();
    void sizesAreReadOffTheMainThread();
    void deleteRowLeavesTheOrder();
    void automaticOptimisation();
    void automaticOptimisationAfterAManualChange();
    void okWithoutChangeReloadsAndReturns();
    void movedCopiesAddUp();
    void cancelLeavesTheCart();
    void okMovesOnlyWhatTheFormatTakes();
    void optionRowsFillTheTable();
    void okGivesEveryPictureTheChosenCut();
    void okNeedsAChosenRow();

private:
    // The list 10x15, 10x13, 9x13, square: the first two small (89 x 127),
    // the third without lab data, the square large (200 x 300).
    void makeScreen(const QVariantMap &infoKeys = {});
    QualityPopup &openQualitySheet(const BRProductPtr &format);
    LMPrintOptionsPopup &openOptionsSheet(const BRProductPtr &format);
    QString lay(const QString &name, QSize size, const BRProductPtr &format, int count = 1);

    std::unique_ptr<Screen> m_screen;
};

void tst_PrintsSheets::cleanup()
{
    // The reader is shared by all tests. One that failed while holding it would otherwise leave
    // the next test waiting for sizes that are not read.
    BRImageDataReader::sharedReader()->setHeldForTests(false);
    if (m_screen) {
        // A sheet left open by a failed test is closed through Cancel's way before its screen
        // goes. A sheet may have no window, hence the null check.
        for (QDialog *dialog : {m_screen->display->qualityPopup()->window(), m_screen->display->optionsPopup()->window()})
            if (dialog && dialog->isVisible())
                dialog->reject();
    }
    m_screen.reset();
}

void tst_PrintsSheets::makeScreen(const QVariantMap &infoKeys)
{
    m_screen = std::make_unique<Screen>(infoKeys);
    Catalogue &c = *m_screen->catalogue;
    price(c.f10x15, 0.19f, QSizeF(89, 127));
    price(c.f10x13, 0.17f, QSizeF(89, 127));
    price(c.f9x13, 0.15f, QSizeF(0, 0));
    price(c.square, 0.50f, QSizeF(200, 300));
    m_screen->display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    // The tests rely on this order for their menu positions: 10x15 is 1, 10x13 is 2, 9x13 is 3 and
    // the square is 4, with 0 for deleting.
    QCOMPARE(m_screen->display->productList().mid(0, 4),
             (BRProductList{c.f10x15, c.f10x13, c.f9x13, c.square}));
}

// Puts a picture straight on the given format, which need not be open, and returns the path under
// which the cart counts it. The same name used twice stands for the same picture.
QString tst_PrintsSheets::lay(const QString &name, QSize size, const BRProductPtr &format, int count)
{
    const QString path = m_screen->picture(name, size);
    m_screen->display->addImageWithAttributes(record(path, {{"count", count}}), format);
    return path;
}

QualityPopup &tst_PrintsSheets::openQualitySheet(const BRProductPtr &format)
{
    Screen &s = *m_screen;
    s.open(format);
    // QVERIFY leaves its function with a plain return, which a function returning a reference
    // cannot have. The lambda gives it one to leave; the failure is still recorded.
    [&] { QVERIFY(s.show()); }();
    s.display->showQualityPopup(-1);
    QualityPopup &sheet = *s.display->qualityPopup();
    [&] { QTRY_VERIFY(sheet.window()->isVisible()); }();
    return sheet;
}

LMPrintOptionsPopup &tst_PrintsSheets::openOptionsSheet(const BRProductPtr &format)
{
    Screen &s = *m_screen;
    s.open(format);
    [&] { QVERIFY(s.show()); }();
    // Opened by a real click on the button, so the format must be one whose cut button is enabled.
    QTest::mouseClick(s.display->cutButton(), Qt::LeftButton);
    LMPrintOptionsPopup &sheet = *s.display->optionsPopup();
    [&] { QTRY_VERIFY(sheet.window()->isVisible()); }();
    return sheet;
}

// ---- The quality sheet

void tst_PrintsSheets::rowsStartAtTheFormatsPosition()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->f9x13);
    lay(QStringLiteral("b"), QSize(3000, 2000), s.catalogue->f9x13, 2);
    // Opened from the grid's badge: the format at list index 2.
    QualityPopup &sheet = openQualitySheet(s.catalogue->f9x13);
    // One row for each picture, not for each copy: the second has two copies and still fills one
    // row. List index 2 gives position 3.
    QCOMPARE(positions(sheet), (QList<int>{3, 3}));
    QCOMPARE(sheet.formatMenuForRow(0)->currentIndex(), 3);
    // One entry more than there are formats: the first one deletes.
    QCOMPARE(sheet.formatMenuForRow(0)->count(), int(s.display->productList().size()) + 1);
    // The rows rate their picture for the chosen format: the 10x13 here.
    auto *cell = static_cast<LMQualityCell *>(sheet.table()->itemDelegate());
    pickInMenu(sheet.formatMenuForRow(0), 2);
    // The size is read on a worker at the first ask.
    QTRY_VERIFY(cell->qualityLevel(sheet.table()->model()->index(0, 0)));
    const std::optional<LMQualityLevel> level = cell->qualityLevel(sheet.table()->model()->index(0, 0));
    // The level is worked out a second time from the same picture, the lab size of the 10x13 and
    // the same resolution. It must be the one for the chosen format and not for the 9x13 the
    // picture still lies on.
    QCOMPARE(*level, *LMQualityIndicator::qualityOfImage(BRImagePool::pool()->imageForPath(a).get(), QSizeF(89, 127), 10));
    // A format without lab data rates nothing.
    pickInMenu(sheet.formatMenuForRow(0), 3);
    QVERIFY(!cell->qualityLevel(sheet.table()->model()->index(0, 0)));
}

// The sheet opens and draws its rows while the worker that reads the
// pictures' sizes is held, claiming no quality, and rates them once it has
// read them.
void tst_PrintsSheets::sizesAreReadOffTheMainThread()
{
    makeScreen();
    Screen &s = *m_screen;
    BRImageDataReader *reader = BRImageDataReader::sharedReader();
    // Held before the picture is laid, so that its size cannot be read before the sheet asks for
    // it.
    reader->setHeldForTests(true);
    const QString a = lay(QStringLiteral("held"), QSize(1100, 750), s.catalogue->f10x13);
    QualityPopup &sheet = openQualitySheet(s.catalogue->f10x13);
    auto *cell = static_cast<LMQualityCell *>(sheet.table()->itemDelegate());
    const QModelIndex row = sheet.table()->model()->index(0, 0);
    // The row must have asked for its size and still be waiting for it. Without this check the
    // missing level below could simply mean that nothing had been asked yet.
    QTRY_VERIFY(cell->readsSize(row));
    QVERIFY(!cell->qualityLevel(row));
    QVERIFY(!BRImagePool::pool()->imageForPath(a)->knownImageData());
    // Other paints (the grid's previews arriving) may come first: the row
    // is counted from when the size has been read.
    reader->setHeldForTests(false);
    // The worker finishes first and the counter is installed after it, so the paint waited for
    // comes with the size already read.
    reader->waitUntilIdleForTests();
    PaintCounter counter;
    // On the viewport and not on the table, because a scroll area's contents are painted there.
    sheet.table()->viewport()->installEventFilter(&counter);
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(!cell->readsSize(row));
    QVERIFY(cell->qualityLevel(row));
    sheet.table()->viewport()->removeEventFilter(&counter);
}

void tst_PrintsSheets::deleteRowLeavesTheOrder()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->f10x13, 2);
    const QString b = lay(QStringLiteral("b"), QSize(1100, 750), s.catalogue->f10x13);
    QualityPopup &sheet = openQualitySheet(s.catalogue->f10x13);
    auto *cell = static_cast<LMQualityCell *>(sheet.table()->itemDelegate());
    // The remove button lies in the same row widget as the format menu, so it is found through
    // their common parent.
    auto *remove = sheet.formatMenuForRow(0)->parentWidget()->findChild<QToolButton *>(QStringLiteral("removeButton"));
    QVERIFY(remove);
    QTest::mouseClick(remove, Qt::LeftButton);
    // The deleted row stays in its place with position 0, so the rows after it keep their numbers.
    // Nothing leaves the cart before OK.
    QCOMPARE(positions(sheet), (QList<int>{0, 2}));
    QCOMPARE(sheet.formatMenuForRow(0)->currentIndex(), 0);
    // Without a format there is no print size to rate the picture for.
    QVERIFY(!cell->qualityLevel(sheet.table()->model()->index(0, 0)));
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QVERIFY(!sheet.window()->isVisible());
    // Both copies go with the one row, and the other picture keeps its single copy.
    QCOMPARE(s.count(s.catalogue->f10x13, a), 0);
    QCOMPARE(s.count(s.catalogue->f10x13, b), 1);
    QCOMPARE(s.display->displayMode(), int(ListDisplay::ListMode));
}

void tst_PrintsSheets::automaticOptimisation()
{
    makeScreen();
    Screen &s = *m_screen;
    // Fair on the square, good on both small formats: to the nearest, 10x13.
    lay(QStringLiteral("better"), QSize(1100, 750), s.catalogue->square);
    // Good everywhere: stays.
    lay(QStringLiteral("best"), QSize(3000, 2000), s.catalogue->square);
    lay(QStringLiteral("gone"), QSize(1100, 750), s.catalogue->square);
    QualityPopup &sheet = openQualitySheet(s.catalogue->square);
    QCOMPARE(positions(sheet), (QList<int>{4, 4, 4}));
    // One picture is deleted by hand first, to show that the optimisation leaves it deleted.
    pickInMenu(sheet.formatMenuForRow(2), 0);
    const QList<int> before = positions(sheet);
    QCheckBox *automatic = sheet.autoOptimizeButton();
    QTest::mouseClick(automatic, Qt::LeftButton);
    QVERIFY(automatic->isChecked());
    // The first picture goes from 4 past the 9x13, which has no lab data, to the 10x13 at 2: its
    // 1100 pixels are about 3.7 per mm on 300 mm but 8.7 on 127 mm. The second stays at 4 and the
    // deleted one at 0.
    const QList<int> optimised{2, 4, 0};
    QCOMPARE(positions(sheet), optimised);
    QCOMPARE(sheet.formatMenuForRow(0)->currentIndex(), 2);
    QTest::mouseClick(automatic, Qt::LeftButton);
    // Switching off returns to the positions just before it was switched on, {4, 4, 0}, and not to
    // the {4, 4, 4} the sheet opened with.
    QCOMPARE(positions(sheet), before);
    QTest::mouseClick(automatic, Qt::LeftButton);
    QCOMPARE(positions(sheet), optimised);
    // OK moves the picture, with the check box off again.
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QVERIFY(!automatic->isChecked());
    QCOMPARE(s.count(s.catalogue->f10x13, BRImagePool::pool()->imageForPath(sheet.rows().at(0).entry.path)->path()), 1);
    // Of three pictures one is left on the square: one was moved and one deleted.
    QCOMPARE(s.item(s.catalogue->square)->images().size(), 1);
}

void tst_PrintsSheets::automaticOptimisationAfterAManualChange()
{
    makeScreen();
    Screen &s = *m_screen;
    lay(QStringLiteral("better"), QSize(1100, 750), s.catalogue->square);
    QualityPopup &sheet = openQualitySheet(s.catalogue->square);
    QTest::mouseClick(sheet.autoOptimizeButton(), Qt::LeftButton);
    QCOMPARE(positions(sheet), QList<int>{2});
    // A manual change switches it off and becomes what switching off returns to.
    pickInMenu(sheet.formatMenuForRow(0), 1);
    QVERIFY(!sheet.autoOptimizeButton()->isChecked());
    QTest::mouseClick(sheet.autoOptimizeButton(), Qt::LeftButton);
    // The 10x15 has the same lab size as the 10x13, so the picture is already good where it was
    // put and stays at 1. Switching off then returns to this 1 and not to the 4 from the start.
    QCOMPARE(positions(sheet), QList<int>{1});
    QTest::mouseClick(sheet.autoOptimizeButton(), Qt::LeftButton);
    QCOMPARE(positions(sheet), QList<int>{1});
}

void tst_PrintsSheets::okWithoutChangeReloadsAndReturns()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->f10x13, 2);
    QualityPopup &sheet = openQualitySheet(s.catalogue->f10x13);
    // Checked first, so that the list mode at the end is known to be the work of OK.
    QCOMPARE(s.display->displayMode(), int(ListDisplay::DetailMode));
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QCOMPARE(s.count(s.catalogue->f10x13, a), 2);
    QCOMPARE(s.gridPaths(), QStringList{a});
    QCOMPARE(s.display->displayMode(), int(ListDisplay::ListMode));
}

void tst_PrintsSheets::movedCopiesAddUp()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->square, 3);
    // The same picture on both formats, so moving it meets copies already there: 3 and 2 make 5,
    // in place of one number replacing the other.
    lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->f10x15, 2);
    QualityPopup &sheet = openQualitySheet(s.catalogue->square);
    pickInMenu(sheet.formatMenuForRow(0), 1);
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QCOMPARE(s.count(s.catalogue->f10x15, a), 5);
    QCOMPARE(s.count(s.catalogue->square, a), 0);
}

void tst_PrintsSheets::cancelLeavesTheCart()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(1100, 750), s.catalogue->square, 3);
    QualityPopup &sheet = openQualitySheet(s.catalogue->square);
    // Two kinds of change are pending when the sheet is cancelled, an automatic move and a
    // deletion by hand. Neither may reach the cart.
    QTest::mouseClick(sheet.autoOptimizeButton(), Qt::LeftButton);
    pickInMenu(sheet.formatMenuForRow(0), 0);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    QVERIFY(!sheet.window()->isVisible());
    QCOMPARE(s.count(s.catalogue->square, a), 3);
    QCOMPARE(s.count(s.catalogue->f10x13, a), 0);
    QCOMPARE(s.count(s.catalogue->f10x15, a), 0);
    // Opening again starts from the cart as it is.
    s.display->showQualityPopup(-1);
    QTRY_VERIFY(sheet.window()->isVisible());
    QCOMPARE(positions(sheet), QList<int>{4});
    QVERIFY(!sheet.autoOptimizeButton()->isChecked());
}

void tst_PrintsSheets::okMovesOnlyWhatTheFormatTakes()
{
    // The limit of 3 makes the order of the rows count: the first picture alone fills the 10x15,
    // as 0 + 3 = 3, and the second would make it 4.
    makeScreen({{QStringLiteral("maxOrderProductCount"), 3}});
    Screen &s = *m_screen;
    const QString big = lay(QStringLiteral("big"), QSize(1100, 750), s.catalogue->square, 3);
    const QString one = lay(QStringLiteral("one"), QSize(1100, 750), s.catalogue->square, 1);
    QualityPopup &sheet = openQualitySheet(s.catalogue->square);
    QCOMPARE(sheet.rows().size(), 2);
    pickInMenu(sheet.formatMenuForRow(0), 1);
    pickInMenu(sheet.formatMenuForRow(1), 1);
    // Alerts from laying the pictures are dropped, so the one counted below comes from OK.
    s.alerts.alerts.clear();
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    // The three copies fill the format; the fourth print would pass its
    // limit: that picture stays where it was, named in one alert.
    QCOMPARE(s.count(s.catalogue->f10x15, big), 3);
    QCOMPARE(s.count(s.catalogue->square, big), 0);
    QCOMPARE(s.count(s.catalogue->square, one), 1);
    QCOMPARE(s.count(s.catalogue->f10x15, one), 0);
    QCOMPARE(s.alerts.alerts.size(), 1);
    QVERIFY(s.alerts.alerts.first().message.contains(QStringLiteral("one.jpg")));
}

// ---- The cut-option sheet

void tst_PrintsSheets::optionRowsFillTheTable()
{
    makeScreen();
    Screen &s = *m_screen;
    lay(QStringLiteral("a"), QSize(600, 400), s.catalogue->f10x15);
    // Set before the sheet opens, because its chosen row is taken from the cut applied at that
    // time.
    s.item(s.catalogue->f10x15)->setAppliedCut(3);
    LMPrintOptionsPopup &sheet = openOptionsSheet(s.catalogue->f10x15);
    QCOMPARE(sheet.options().size(), 2);
    QTableView *table = sheet.table();
    // The table has room for more than four rows of the usual height.
    QVERIFY(table->viewport()->height() >= 4 * 60);
    // Two options share the height evenly: a viewport of 240, the least the check above allows,
    // gives rows of 120.
    QCOMPARE(table->rowHeight(0), table->viewport()->height() / 2);
    QCOMPARE(table->rowHeight(1), table->viewport()->height() / 2);
    // The applied cut's row is the chosen one.
    const QModelIndexList selected = table->selectionModel()->selectedRows();
    QCOMPARE(selected.size(), 1);
    // The option is looked up through the chosen row, so the test does not depend on the order of
    // the options.
    QCOMPARE(sheet.options().at(selected.first().row()).toMap().value(QStringLiteral("option")).toInt(), 3);
    QVERIFY(sheet.okButton()->isEnabled());
}

void tst_PrintsSheets::okGivesEveryPictureTheChosenCut()
{
    makeScreen();
    Screen &s = *m_screen;
    const QString a = lay(QStringLiteral("a"), QSize(600, 400), s.catalogue->f10x15);
    const QString b = lay(QStringLiteral("b"), QSize(600, 400), s.catalogue->f10x15);
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    item->setAppliedCut(1);
    LMPrintOptionsPopup &sheet = openOptionsSheet(s.catalogue->f10x15);
    // Stays at -1 when the format does not offer the cut, which fails the check below before a row
    // is asked for its place.
    int fitIn = -1;
    for (qsizetype row = 0; row < sheet.options().size(); ++row)
        if (sheet.options().at(row).toMap().value(QStringLiteral("option")).toInt() == 3)
            fitIn = int(row);
    QVERIFY(fitIn >= 0);
    const QRect rowRect = sheet.table()->visualRect(sheet.table()->model()->index(fitIn, 0));
    // Sent to the viewport, since visualRect() gives the row's place in the viewport's
    // coordinates.
    QTest::mouseClick(sheet.table()->viewport(), Qt::LeftButton, {}, rowRect.center());
    QTest::mouseClick(sheet.okButton(), Qt::LeftButton);
    QVERIFY(!sheet.window()->isVisible());
    // Both pictures get the cut, although none was picked in the grid: the sheet works on the
    // whole format.
    QCOMPARE(item->appliedCutForImageAtPath(a), 3);
    QCOMPARE(item->appliedCutForImageAtPath(b), 3);
    QCOMPARE(item->printInfoForImageAtPath(b)->cutType(), 3);
}

void tst_PrintsSheets::okNeedsAChosenRow()
{
    makeScreen();
    Screen &s = *m_screen;
    lay(QStringLiteral("a"), QSize(600, 400), s.catalogue->f10x15);
    // A cut the format does not offer: no row is chosen.
    s.item(s.catalogue->f10x15)->setAppliedCut(2);
    LMPrintOptionsPopup &sheet = openOptionsSheet(s.catalogue->f10x15);
    QVERIFY(sheet.table()->selectionModel()->selectedRows().isEmpty());
    // OK stays off until a row is chosen, so the sheet cannot hand on a cut that nobody picked. A
    // click on the first row then enables it.
    QVERIFY(!sheet.okButton()->isEnabled());
    QTest::mouseClick(sheet.table()->viewport(), Qt::LeftButton, {},
                      sheet.table()->visualRect(sheet.table()->model()->index(0, 0)).center());
    QVERIFY(sheet.okButton()->isEnabled());
}

QTEST_MAIN(tst_PrintsSheets)
#include "tst_PrintsSheets.moc"
