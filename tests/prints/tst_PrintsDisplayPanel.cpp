// The prints screen's detail panel driven through its real widgets: the
// pocket counter and level, the grid's room, prices and titles, the buttons
// that follow the grid's selection, putting into the cart, going back, the
// grid's double click, the list's quality tool tip and a cart calculation
// the lab makes on a worker.
#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>

#include "chrome/LMPocketIndicator.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMLocalizedString.h"
#include "model/cart/LMCartPackage.h"
#include "platform/NotificationCenter.h"
#include "prints/BRPrintsCell.h"
#include "prints/LMProductInfoWindowController.h"
#include "helpers/LMSpinner.h"
#include "model/printing/BRPrintProduct.h"
#include "prints/LMPrintImageViewCell.h"

#include "PrintsScreenSupport.h"
#include "support/OpenedFiles.h"

using namespace printsscreen;

namespace {

// Gives the point to click for a picture of the grid. cellRectForCellAtIndex answers in the
// coordinates of the whole scrolled content while mouse events need those of the viewport, so the
// scrolled height is taken off: a cell centred at (60, 150) with the grid scrolled down by 100 is
// clicked at (60, 50). Only the vertical offset is removed.
QPoint cellCentre(BRPrintsImageView *grid, int index)
{
    const QRectF cell = grid->cellRectForCellAtIndex(index);
    return (cell.center() - QPointF(0, grid->visibleRect().y())).toPoint();
}

} // namespace

// Every test builds its own Screen in m_screen and works through it. Qt Test calls cleanup after
// each test and after each row of a data table, so no laid picture or cart item of one row reaches
// the next.
class tst_PrintsDisplayPanel : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds this slot by its name and runs it even when a check has ended the test early.
    void cleanup();
    void pocketCounter_data();
    void pocketCounter();
    void pocketControlsTakeTheGridsRoom();
    void levelIndicatorKeepsClearOfTheCounter_data();
    void levelIndicatorKeepsClearOfTheCounter();
    void pricesAndTitles_data();
    void pricesAndTitles();
    void catalogueNamesAreShownAsWritten();
    void selectionButtons_data();
    void selectionButtons();
    void addCopyStopsAtTheFirstRefusal();
    void removeCopyRefreshesEachRemoveAllOnce();
    void orderButtonFollowsThePrintsNotInTheCart();
    void putInCart_data();
    void putInCart();
    void refreshAllViewsGoesBack_data();
    void refreshAllViewsGoesBack();
    void doubleClickTogglesCropEditing();
    void indexPrintOpensOnlyOurOwnPages_data();
    void indexPrintOpensOnlyOurOwnPages();
    void badgeNeedsTheLabsData();
    void qualityToolTipOfARow();
    void informationButtonOnTheDetailPanel();
    void labCalculationRunsOnAWorker();
    void printsGridKeepsTheBrowsersZoom();

private:
    // The window shown and the laid pictures' cells drawn.
    void showGrid();

    // Owned by the fixture and not by the test, so that cleanup can still reach the lab when a
    // failed check has returned from the middle of a test.
    std::unique_ptr<Screen> m_screen;
};

// The order matters: the lab is answered first, then the workers are waited for, and the screen
// goes last. Waiting before the answer could block for good on a calculation that is held back,
// and dropping the screen earlier could take it from under a running worker.
void tst_PrintsDisplayPanel::cleanup()
{
    // A lab calculation a failed test left waiting ends.
    if (m_screen)
        m_screen->lab().answer();
    QThreadPool::globalInstance()->waitForDone();
    // The information window is shared and outlives the screen. It is hidden here so that a later
    // test finding it visible knows that its own click opened it.
    LMProductInfoWindowController::sharedInfo()->window()->hide();
    m_screen.reset();
}

// Needs m_screen with a format already open. A failed check in here returns from this helper only,
// so the calling test still goes on with its next line.
void tst_PrintsDisplayPanel::showGrid()
{
    QVERIFY(m_screen->show());
    BRPrintsImageView *grid = m_screen->display->imageView();
    // The grid asks for the previews it lacks; a click hits a picture once it is drawn.
    const auto allDrawn = [grid] {
        // repaint draws at once, where update would only queue a paint event, so the cell frames
        // read below belong to this attempt.
        grid->viewport()->repaint();
        for (int index = 0; index < grid->numberOfImages(); ++index) {
            // Called for its side effect of asking for the preview; the picture it returns is not
            // used.
            grid->imageAtIndex(index);
            const BRImageViewCell *cell = grid->objectAtIndex(index);
            // A missing cell or an empty frame means that the picture is not drawn yet and a click
            // would not hit it. One such cell fails the whole attempt. A grid without pictures
            // passes at once.
            if (!cell || cell->imageFrame().isEmpty())
                return false;
        }
        return true;
    };
    // The macro runs the event loop between attempts, which lets the previews arrive, and gives up
    // after its timeout.
    QTRY_VERIFY(allDrawn());
}

void tst_PrintsDisplayPanel::pocketCounter_data()
{
    QTest::addColumn<int>("covered");
    QTest::addColumn<int>("laid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("level"); // minimum, maximum, value, warning
    // Below the covered count the text is "laid / covered" and the level's value is the number
    // laid.
    QTest::newRow("12 of 20") << 20 << 12 << "12 / 20" << QList<double>{-5, 20, 12, -5};
    QTest::newRow("25 of 50: a full step warns at its value") << 50 << 25 << "25 / 50" << QList<double>{25, 50, 25, 25};
    // Past the covered count the text splits into the covered part and the surplus, 23 - 20 = 3,
    // and the level stands at its maximum of 25. The next row expects the same level for a surplus
    // of 4, so the level does not tell how large the surplus is.
    QTest::newRow("3 beyond 20") << 20 << 23 << "20 + 3" << QList<double>{0, 25, 25, 0};
    QTest::newRow("no covered count: every print is extra") << 0 << 4 << "0 + 4" << QList<double>{0, 25, 25, 0};
}

void tst_PrintsDisplayPanel::pocketCounter()
{
    QFETCH(int, covered);
    QFETCH(int, laid);
    QFETCH(QString, text);
    QFETCH(QList<double>, level);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    const BRProductPtr pocket = s.catalogue->pocket;
    // Listed while the lab covered 20, then the lab's data changed.
    auto data = std::make_shared<FormatData>(0.39f, QSizeF(51, 76), covered);
    data->setProduct(pocket);
    pocket->setProtocolData(data);
    // One picture is laid with the whole number as its copies, so the row "12 of 20" proves that
    // the counter adds up copies and not pictures. The new data and the copies must be in place
    // before the format is opened, because the panel is checked right after that with no further
    // refresh.
    s.item(pocket)->addImage(s.picture(QStringLiteral("pocket")), laid);
    s.open(pocket);
    QCOMPARE(s.display->pocketContents()->text(), text);
    LMPocketIndicator *indicator = s.display->progressIndicator();
    // The four values are compared as one list in the order of the data column. The parentheses
    // around the list keep its commas from being read as separate macro arguments.
    QCOMPARE((QList<double>{indicator->minValue(), indicator->maxValue(), indicator->doubleValue(),
                            indicator->warningValue()}),
             level);
    QCOMPARE(s.display->productInfo()->text(), QStringLiteral("PocketPhoto {5x7}"));
    // isHidden is asked because the window is never shown in this test: isVisible would be false
    // for every widget here and prove nothing.
    QVERIFY(s.display->addPocketContents()->isHidden());
}

void tst_PrintsDisplayPanel::pocketControlsTakeTheGridsRoom()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    // The visibility checks below need a shown window, and the heights need a real layout.
    QVERIFY(s.show());
    // Goes back to the list before each opening, so that every measurement starts from the same
    // state, and handles the pending events so that the height is read after the layout has
    // settled.
    const auto openAndMeasure = [&](const BRProductPtr &format) {
        s.display->showListView();
        s.open(format);
        QCoreApplication::processEvents();
        return s.display->scrollView()->height();
    };
    const int pocketHeight = openAndMeasure(s.catalogue->pocket);
    QVERIFY(s.display->cameraButton()->isVisible());
    QVERIFY(s.display->progressIndicator()->isVisible());
    QVERIFY(s.display->pocketContents()->isVisible());
    const int plainHeight = openAndMeasure(s.catalogue->f10x15);
    // Without the pocket controls the grid gains exactly the height they took.
    QCOMPARE(plainHeight, pocketHeight + PrintsDisplay::PocketControlsHeight);
    QVERIFY(!s.display->cameraButton()->isVisible());
    QVERIFY(!s.display->progressIndicator()->isVisible());
    QVERIFY(!s.display->pocketContentsBackground()->isVisible());
    // Opening a plain format twice running must not add the height a second time, and returning to
    // the pocket format must take it away again.
    QCOMPARE(openAndMeasure(s.catalogue->f10x15), plainHeight);
    QCOMPARE(openAndMeasure(s.catalogue->pocket), pocketHeight);
    QVERIFY(s.display->cameraButton()->isVisible());
}

// The indicator may reach up to 10 pixels before the counter's text. With x 100 and the text at
// 200 that leaves 200 - 10 - 100 = 90: a width of 50 or 90 stays and 150 becomes 90. With the text
// at 105 the result would be -5, and the width is 0 instead.
void tst_PrintsDisplayPanel::levelIndicatorKeepsClearOfTheCounter_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("expected");
    QTest::newRow("ends further left: kept") << 100 << 50 << 200 << 50;
    QTest::newRow("ends 10 left of the text: kept") << 100 << 90 << 200 << 90;
    QTest::newRow("runs into the text: cut back") << 100 << 150 << 200 << 90;
    QTest::newRow("text left of it: no width") << 100 << 50 << 105 << 0;
}

void tst_PrintsDisplayPanel::levelIndicatorKeepsClearOfTheCounter()
{
    QFETCH(int, x);
    QFETCH(int, width);
    QFETCH(int, counter);
    QFETCH(int, expected);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->pocket);
    // Both positions are set by hand after the format is opened, so that checkInterfaceElements
    // starts from the numbers of the row and not from the panel's own layout.
    s.display->progressIndicator()->setGeometry(x, 16, width, 12);
    s.display->pocketContents()->move(counter, 14);
    s.display->checkInterfaceElements();
    QCOMPARE(s.display->progressIndicator()->width(), expected);
    // The indicator is shortened at its right end only; its left edge stays where it was.
    QCOMPARE(s.display->progressIndicator()->x(), x);
}

void tst_PrintsDisplayPanel::pricesAndTitles_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("listTitle");
    QTest::addColumn<QString>("detailTitle");
    QTest::addColumn<QString>("price");
    // Two prints at 0.19 EUR each make 0.38 EUR. The list's title and the detail title agree
    // because this format holds the only prints that count.
    QTest::newRow("shown") << false << "Prints (0.38 EUR)" << "{10x15} (0.38 EUR)" << "0.38 EUR";
    QTest::newRow("hidden: no parentheses") << true << "Prints" << "{10x15}" << "";
}

void tst_PrintsDisplayPanel::pricesAndTitles()
{
    QFETCH(bool, hidden);
    QFETCH(QString, listTitle);
    QFETCH(QString, detailTitle);
    QFETCH(QString, price);
    // The setting is handed over when the screen is built, so it already holds when the format is
    // opened.
    m_screen = std::make_unique<Screen>(hidden ? QVariantMap{{QStringLiteral("noPricesPrints"), true}} : QVariantMap());
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    // One picture is passed as a record with attributes and the other as a bare path; both forms
    // are accepted in the same list.
    s.display->addImagesWithAttributesToSelectedProduct({record(s.picture(QStringLiteral("a")), {}), s.picture(QStringLiteral("b"))});
    // A poster not yet in the cart is no print of this screen.
    s.item(s.catalogue->a3)->addImage(s.picture(QStringLiteral("poster")), 1);
    // The poster went straight into the cart item without passing the display, so the totals have
    // to be refreshed by hand before they can show whether it was counted.
    s.display->updateSummary();
    QCOMPARE(s.display->titleView()->title(), listTitle);
    QCOMPARE(s.display->productTitle()->title(), detailTitle);
    QCOMPARE(s.display->productPrice()->text(), price);
    QCOMPARE(s.display->productInfo()->text(), QStringLiteral("{10x15}"));
}

// The catalogue and the lab name the products: their names are text, never
// markup that changes the panel or loads a picture.
void tst_PrintsDisplayPanel::catalogueNamesAreShownAsWritten()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    // The name would look quite different as rich text: the tags would vanish and the picture
    // would claim a width of 400, which changes the label's size hint.
    const QString name = QStringLiteral("<b>10x15</b> <img src=\"/nowhere/logo.png\" width=\"400\">");
    s.catalogue->f10x15->setAttribute(QStringLiteral("dispname"), name);
    s.open(s.catalogue->f10x15);
    QLabel *info = s.display->productInfo();
    // A label returns the string it was given in either text format, so this check alone does not
    // show how the name is drawn. The comparison of size hints further down does.
    QCOMPARE(info->text(), name);
    // A reference label forced to plain text, with the same font and word wrap, so that the text
    // format is the one thing that can make the two size hints differ.
    QLabel asWritten;
    asWritten.setFont(info->font());
    asWritten.setWordWrap(info->wordWrap());
    asWritten.setTextFormat(Qt::PlainText);
    asWritten.setText(name);
    QCOMPARE(info->sizeHint(), asWritten.sizeHint());
}

// The clicked indexes refer to two laid pictures: index 0 has one copy and may take more, index 1
// already has the three copies that the limit allows.
void tst_PrintsDisplayPanel::selectionButtons_data()
{
    QTest::addColumn<QList<int>>("clicked");
    QTest::addColumn<QList<bool>>("enabled"); // add copy, remove copy, trash
    QTest::newRow("nothing selected") << QList<int>{} << QList<bool>{false, false, false};
    QTest::newRow("one that may take a copy") << QList<int>{0} << QList<bool>{true, true, true};
    QTest::newRow("one at the count limit") << QList<int>{1} << QList<bool>{false, true, true};
    // Adding stays possible although the picture at index 1 is full.
    QTest::newRow("several") << QList<int>{0, 1} << QList<bool>{true, true, true};
}

void tst_PrintsDisplayPanel::selectionButtons()
{
    QFETCH(QList<int>, clicked);
    QFETCH(QList<bool>, enabled);
    m_screen = std::make_unique<Screen>(QVariantMap{{QStringLiteral("maxOrderProductCount"), 3}});
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("free"))});
    QVERIFY(s.display->addImageWithAttributes(record(s.picture(QStringLiteral("full")), {{"count", 3}}),
                                              s.catalogue->f10x15));
    // The cells must be drawn before the clicks, because their positions come from the laid out
    // grid.
    showGrid();
    BRPrintsImageView *grid = s.display->imageView();
    // The grid took the focus with the window and selected its first picture: a click beside the pictures clears it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(4, grid->viewport()->height() - 4));
    QVERIFY(grid->selectedIndexes().empty());
    // The first click is plain and starts the selection; the later ones hold Shift and extend it.
    // A row without indexes makes no click and keeps the selection empty.
    for (qsizetype i = 0; i < clicked.size(); ++i)
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, i ? Qt::ShiftModifier : Qt::NoModifier,
                          cellCentre(grid, clicked.at(i)));
    // Checks the selection itself first, so that a click that missed is not mistaken for a wrong
    // button state.
    QCOMPARE(int(grid->selectedIndexes().size()), int(clicked.size()));
    QCOMPARE((QList<bool>{s.display->addCopyButton()->isEnabled(), s.display->removeCopyButton()->isEnabled(),
                          s.display->trashButton()->isEnabled()}),
             enabled);
}

// With a limit of 2 the pictures start at 1, 2 and 1 copies. Adding a copy to all three raises the
// first to 2, is refused at the second and ends there, so the third keeps its 1.
void tst_PrintsDisplayPanel::addCopyStopsAtTheFirstRefusal()
{
    m_screen = std::make_unique<Screen>(QVariantMap{{QStringLiteral("maxOrderProductCount"), 2}});
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString a = s.picture(QStringLiteral("a"));
    const QString b = s.picture(QStringLiteral("b"));
    const QString c = s.picture(QStringLiteral("c"));
    s.display->addImagesWithAttributesToSelectedProduct({a});
    QVERIFY(s.display->addImageWithAttributes(record(b, {{"count", 2}}), s.catalogue->f10x15));
    s.display->addImagesWithAttributesToSelectedProduct({c});
    showGrid();
    BRPrintsImageView *grid = s.display->imageView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0));
    // A Shift click on the third picture takes in the full one between them, which gives three
    // selected pictures from two clicks.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(grid, 2));
    QCOMPARE(int(grid->selectedIndexes().size()), 3);
    QVERIFY(s.display->addCopyButton()->isEnabled());
    QTest::mouseClick(s.display->addCopyButton(), Qt::LeftButton);
    QCOMPARE(s.count(s.catalogue->f10x15, a), 2);
    QCOMPARE(s.count(s.catalogue->f10x15, b), 2);
    // This count tells stopping from skipping: had the full picture merely been passed over, the
    // third would now have 2 copies.
    QCOMPARE(s.count(s.catalogue->f10x15, c), 1);
    // The grid keeps counts of its own for display, so they are checked apart from those in the
    // cart item.
    QCOMPARE(grid->imageCountAtIndex(0), 2);
    // The refusal is silent: a full picture brings up no message.
    QVERIFY(s.alerts.alerts.isEmpty());
}

// Removing a copy recalculates once for each selected picture, while the trash button takes all of
// them out with a single calculation.
void tst_PrintsDisplayPanel::removeCopyRefreshesEachRemoveAllOnce()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString a = s.picture(QStringLiteral("a"));
    const QString b = s.picture(QStringLiteral("b"));
    QVERIFY(s.display->addImageWithAttributes(record(a, {{"count", 3}}), s.catalogue->f10x15));
    QVERIFY(s.display->addImageWithAttributes(record(b, {{"count", 3}}), s.catalogue->f10x15));
    showGrid();
    BRPrintsImageView *grid = s.display->imageView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, cellCentre(grid, 1));
    // Read only after the setup, because laying pictures can itself start calculations. The checks
    // look at the difference and not at the total.
    int before = s.lab().calculations;
    QTest::mouseClick(s.display->removeCopyButton(), Qt::LeftButton);
    QCOMPARE(s.lab().calculations - before, 2);
    QCOMPARE(s.count(s.catalogue->f10x15, a), 2);
    QCOMPARE(s.count(s.catalogue->f10x15, b), 2);
    // Both pictures still have copies, so they stay selected and the trash button can act on them
    // without new clicks.
    QCOMPARE(int(grid->selectedIndexes().size()), 2);

    before = s.lab().calculations;
    QTest::mouseClick(s.display->trashButton(), Qt::LeftButton);
    // Two pictures with two copies each go, yet the lab calculates once.
    QCOMPARE(s.lab().calculations - before, 1);
    QVERIFY(s.item(s.catalogue->f10x15)->images().isEmpty());
    QCOMPARE(grid->numberOfImages(), 0);
    // With the pictures the selection is gone too, and the button follows it.
    QVERIFY(!s.display->trashButton()->isEnabled());
}

void tst_PrintsDisplayPanel::orderButtonFollowsThePrintsNotInTheCart()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    QVERIFY(!s.display->orderButton()->isEnabled());
    // Ordered prints and posters do not count.
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f9x13);
    // Marks the whole item as part of the cart before a picture is added, so that the picture
    // counts as ordered.
    item->setWillOrder(true);
    item->addImage(s.picture(QStringLiteral("ordered")), 1);
    s.item(s.catalogue->a3)->addImage(s.picture(QStringLiteral("poster")), 1);
    // The two items were filled directly, so the display learns of them only through this call.
    // The picture below goes through the display, which updates the button by itself.
    s.display->updateSummary();
    QVERIFY(!s.display->orderButton()->isEnabled());
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("new"))});
    QVERIFY(s.display->orderButton()->isEnabled());
}

void tst_PrintsDisplayPanel::putInCart_data()
{
    QTest::addColumn<bool>("laid");
    QTest::newRow("prints not in the cart") << true;
    QTest::newRow("nothing to put in") << false;
}

void tst_PrintsDisplayPanel::putInCart()
{
    QFETCH(bool, laid);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    if (laid) {
        s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("a")), s.picture(QStringLiteral("b"))});
        s.item(s.catalogue->f9x13)->addImage(s.picture(QStringLiteral("c")), 2);
    }
    // The poster is there in both rows, so putting nothing in is also tried with an unordered item
    // of another screen present.
    s.item(s.catalogue->a3)->addImage(s.picture(QStringLiteral("poster")), 1);
    const int before = s.lab().calculations;
    // Opening the format may already have called the host. Only the calls made by putting into the
    // cart are to be compared.
    s.host.calls.clear();
    // Without new prints the order button is disabled and a click would do nothing, so that row
    // calls the method directly.
    if (laid)
        QTest::mouseClick(s.display->orderButton(), Qt::LeftButton);
    else
        s.display->putInCart();
    QCOMPARE(s.lab().calculations - before, 1);
    QCOMPARE(s.host.calls, QStringList{QStringLiteral("category ShoppingCart")});
    QCOMPARE(s.display->displayMode(), int(ListDisplay::ListMode));
    QCOMPARE(int(s.item(s.catalogue->f10x15)->imagesToOrder().size()), laid ? 2 : 0);
    // The picture on this format has 2 copies and still counts as 1, because the list holds
    // pictures and not copies.
    QCOMPARE(int(s.item(s.catalogue->f9x13)->imagesToOrder().size()), laid ? 1 : 0);
    // What was put in has moved over completely; nothing of it is left waiting as a new print.
    QVERIFY(s.item(s.catalogue->f10x15)->notOrderedImages().isEmpty());
    // The poster belongs to another screen.
    QCOMPARE(s.item(s.catalogue->a3)->notOrderedImages().size(), 1);
}

void tst_PrintsDisplayPanel::refreshAllViewsGoesBack_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<int>("mode");
    // Each row names the calls the host must receive, in order, and the mode the display ends in.
    // The empty list means that the host is not called at all.
    QTest::newRow("the detail panel: back to the list") << "detail" << QStringList{"revert Prints"}
                                                         << int(ListDisplay::ListMode);
    QTest::newRow("a prints item of the cart: back to the cart") << "cart" << QStringList{"cart"}
                                                                  << int(ListDisplay::ListMode);
    QTest::newRow("hidden: stays hidden") << "hidden" << QStringList{} << int(ListDisplay::HiddenMode);
}

void tst_PrintsDisplayPanel::refreshAllViewsGoesBack()
{
    QFETCH(QString, from);
    QFETCH(QStringList, calls);
    QFETCH(int, mode);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    // The item is in the cart for every row, since the "cart" row can open only an item that is
    // already ordered there.
    item->setWillOrder(true);
    item->addImage(s.picture(QStringLiteral("ordered")), 1);
    if (from == "detail")
        s.open(s.catalogue->f10x15);
    else if (from == "cart")
        s.display->showDetailViewForCartItem(item);
    else
        s.display->hide();
    // Confirms the starting point: without it the check at the end that edit mode is off could
    // pass although the mode was never on.
    if (from == "cart") {
        QVERIFY(s.display->editMode());
        QCOMPARE(s.gridPaths().size(), 1);
    }
    s.host.calls.clear();
    const int before = s.lab().calculations;
    // The checks follow without any waiting, so the display has to handle the notification before
    // post returns.
    NotificationCenter::defaultCenter()->post(PrintsDisplay::RefreshAllViewsNotification, item.get());
    // Prices are calculated once in every row, even while the display is hidden.
    QCOMPARE(s.lab().calculations - before, 1);
    QCOMPARE(s.host.calls, calls);
    QCOMPARE(s.display->displayMode(), mode);
    QVERIFY(!s.display->editMode());
}

void tst_PrintsDisplayPanel::doubleClickTogglesCropEditing()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    // A square picture does not fill a 10x15 print without losing an edge, so there is something
    // to crop.
    const QString path = s.picture(QStringLiteral("square"), QSize(400, 400));
    s.display->addImagesWithAttributesToSelectedProduct({path});
    // The cut is stored directly on the cart item, past the display. The grid has to be reloaded
    // afterwards to take it over.
    s.item(s.catalogue->f10x15)->setPrintInfo(
        LMPrintsCutter::sharedCutter()->printInfoForProduct(BRPrintProduct::forProduct(s.catalogue->f10x15),
                                                            LMCutTypeClassic23),
        path);
    s.display->reloadImageViewForProduct(s.catalogue->f10x15);
    // Loads the small picture in this thread, so that the cell does not depend on a background
    // load before it can be edited.
    BRImagePool::pool()->imageForPath(path)->synchron_loadSmallImage();
    showGrid();
    BRPrintsImageView *grid = s.display->imageView();
    // An unchecked cast: it holds only as long as the prints grid makes its cells of this type.
    auto *cell = static_cast<LMPrintImageViewCell *>(grid->objectAtIndex(0));
    // The comma expression repaints before each look at the cell, because being editable depends
    // on what the cell has drawn.
    QTRY_VERIFY((grid->viewport()->repaint(), cell->canEdit()));
    // A double click counts once the button comes up without a drag.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0));
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, cellCentre(grid, 0));
    QVERIFY(cell->isEditing());
    // Calls the handler as a second double click would, which must end the editing that the first
    // one began.
    s.display->imageViewDoubleClickedIndex(grid, 0);
    QVERIFY(!cell->isEditing());
}

// A page opens only if it is a JPEG by its content and really lies in one of the two folders, once
// links are followed.
void tst_PrintsDisplayPanel::indexPrintOpensOnlyOurOwnPages_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("opened");
    QTest::newRow("a JPEG page in the temporary folder") << "temporary" << true;
    QTest::newRow("a JPEG page in the cart's storage folder") << "storage" << true;
    QTest::newRow("a JPEG elsewhere") << "elsewhere" << false;
    QTest::newRow("no JPEG in the temporary folder") << "not a jpeg" << false;
    QTest::newRow("a link in the temporary folder to a JPEG elsewhere") << "link" << false;
}

void tst_PrintsDisplayPanel::indexPrintOpensOnlyOurOwnPages()
{
    QFETCH(QString, place);
    QFETCH(bool, opened);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    OpenedFiles files;
    const QString elsewhere = s.picture(QStringLiteral("elsewhere"));
    const QString temporary = LMFileFormats::temporaryDirectory();
    // The place used by the rows that do not set another one. Neither copying nor linking replaces
    // an existing file, so the name has to be free when a row starts.
    QString page = temporary + QStringLiteral("/index-page.jpg");
    if (place == "temporary") {
        QVERIFY(QFile::copy(elsewhere, page));
    } else if (place == "storage") {
        const QString package = s.edition.path() + QStringLiteral("/Saved.lumarocart");
        QDir().mkpath(package + u'/' + cartpackage::StorageFolderName);
        page = package + u'/' + cartpackage::StorageFolderName + QStringLiteral("/page.jpg");
        QVERIFY(QFile::copy(elsewhere, page));
        // Makes the package the cart's own file; only then is the storage folder inside it the
        // cart's storage folder.
        s.cart().setFilePath(package);
    } else if (place == "elsewhere") {
        page = elsewhere;
    } else if (place == "not a jpeg") {
        // Writes PNG data under a name ending in .jpg, so a look at the name alone would let it
        // through.
        QImage(300, 200, QImage::Format_RGB32).save(page, "PNG");
    } else {
        // The link's own path lies in the temporary folder and its target does not, which shows
        // that the target decides.
        QVERIFY(QFile::link(elsewhere, page));
    }
    s.open(s.catalogue->f10x15);
    QVERIFY(s.display->addImageWithAttributes(record(page, {{"IndexPrint", true}, {"IndexTitle", "Summer"}}),
                                              s.catalogue->f10x15));
    const LMPrintEntry entry = s.item(s.catalogue->f10x15)->dictionaryForImageAtPath(page);
    // First makes sure that the attributes arrived in the cart item. Otherwise the rows that
    // expect nothing to open could pass because the picture was not an index print.
    QVERIFY(entry.indexPrint);
    QCOMPARE(entry.indexTitle, QStringLiteral("Summer"));
    BRPrintsImageView *grid = s.display->imageView();
    grid->imageAtIndex(0);
    grid->selectAll();
    s.display->imageViewDoubleClickedIndex(grid, 0);
    QCOMPARE(files.urls.size(), opened ? 1 : 0);
    // The canonical path is expected because a temporary folder may itself be reached through a
    // link, and then the path used above would differ from the one opened.
    if (opened)
        QCOMPARE(files.urls.first(), QUrl::fromLocalFile(QFileInfo(page).canonicalFilePath()));
}

void tst_PrintsDisplayPanel::badgeNeedsTheLabsData()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(s.picture(QStringLiteral("a")));
    BRPrintsImageView *grid = s.display->imageView();
    // Size and resolution come back as optional values: an empty one means no badge, which is
    // different from a size or resolution of zero.
    QVERIFY(s.display->printSizeInMillimeterForImage(*image, grid) == std::optional<QSizeF>(QSizeF(102, 152)));
    QVERIFY(s.display->printResolutionForImage(*image, grid) == std::optional<float>(10.0f));
    // An index page laid on the format carries no badge of its own, however
    // small; a picture of the same size does.
    const QString page = s.picture(QStringLiteral("page"), QSize(60, 40));
    // Both pictures measure 60 by 40, so the index print mark is the only thing that can explain
    // the different answers below.
    const QString small = s.picture(QStringLiteral("small"), QSize(60, 40));
    s.display->didCreateIndexPrints({QVariantMap{{QStringLiteral("ImagePath"), page}, {QStringLiteral("IndexPrint"), true}}});
    s.display->addImagesWithAttributesToSelectedProduct({small});
    QVERIFY(!s.display->printSizeInMillimeterForImage(*BRImagePool::pool()->imageForPath(page), grid));
    QVERIFY(s.display->printSizeInMillimeterForImage(*BRImagePool::pool()->imageForPath(small), grid));
    // A format the lab gives no data: no badge, no price, nothing divided by zero.
    s.catalogue->f10x15->setProtocolData(nullptr);
    QVERIFY(!s.display->printSizeInMillimeterForImage(*image, grid));
    QVERIFY(!s.display->printResolutionForImage(*image, grid));
    // The format still takes pictures without the lab's data. The price stays empty and the title
    // drops its parentheses, just as when prices are hidden.
    s.display->addImagesWithAttributesToSelectedProduct({image->path()});
    QCOMPARE(s.display->productPrice()->text(), QString());
    QCOMPARE(s.display->productTitle()->title(), QStringLiteral("{10x15}"));
}

void tst_PrintsDisplayPanel::qualityToolTipOfARow()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    QVERIFY(s.show());
    // A picture of 60 by 40 pixels is far too small for a 10x15 print, so the row has a poor
    // quality to report.
    s.item(s.catalogue->f10x15)->addImage(s.picture(QStringLiteral("tiny"), QSize(60, 40)), 1);
    const int row = int(s.display->productList().indexOf(s.catalogue->f10x15));
    QRect button;
    // The picture's size is read on a worker before the row can rate it.
    QTRY_VERIFY(!s.display->qualityToolTipForRow(row, &button).isEmpty());
    const QString text = s.display->qualityToolTipForRow(row, &button);
    // The delegate serves all rows and holds the state of the row it handled last. Its quality
    // text is therefore compared right after the call for this row.
    auto *cell = qobject_cast<BRPrintsCell *>(s.display->tableView()->itemDelegate());
    QVERIFY(cell);
    QCOMPARE(text, LMLocalizedString(cell->qualityLevel()->text()));
    QVERIFY(!text.isEmpty());
    QVERIFY(button.isValid());
    // A help event needs both positions: the local one finds the row and the button, the global
    // one places the tip on the screen.
    QHelpEvent help(QEvent::ToolTip, button.center(), s.display->tableView()->viewport()->mapToGlobal(button.center()));
    QApplication::sendEvent(s.display->tableView()->viewport(), &help);
    QCOMPARE(QToolTip::text(), text);
    // The tip is shared by the whole application, so it is taken down before another test can read
    // it.
    QToolTip::hideText();
}

void tst_PrintsDisplayPanel::informationButtonOnTheDetailPanel()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    QVERIFY(s.show());
    // Without a delegate the list's title offers no information button; only the title of the
    // detail panel has one.
    QVERIFY(!s.display->titleView()->delegate());
    s.open(s.catalogue->f10x13);
    // Lets the layout finish, so that infoRect gives the button's final place for the click below.
    QCoreApplication::processEvents();
    // The cast turns the display into its delegate base, so that both sides of the comparison are
    // pointers of the same type.
    QCOMPARE(s.display->productTitle()->delegate(), static_cast<LMTitleViewDelegate *>(s.display.get()));
    QTest::mouseClick(s.display->productTitle(), Qt::LeftButton, {}, s.display->productTitle()->infoRect().center());
    QVERIFY(LMProductInfoWindowController::sharedInfo()->window()->isVisible());
    s.display->showListView();
    QVERIFY(!s.display->titleView()->delegate());
}

// Two pictures are laid while the lab holds its answer back. The second starts no request of its
// own; it is caught up by a further calculation after the first one has been applied.
void tst_PrintsDisplayPanel::labCalculationRunsOnAWorker()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.lab().labCalculates = true;
    // Makes the lab's price recognisable: it adds 1.00 EUR, so two prints cost 0.38 + 1.00 = 1.38
    // EUR at the end, while the price shown before the answer is 0.19 EUR without it.
    s.lab().labOffset = 100;
    s.open(s.catalogue->f10x15);
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("a"))});
    // The screen shows its last prices and the spinner while the lab works.
    QVERIFY(s.display->isCalculatingPrices());
    QVERIFY(!s.display->spinner()->isHidden());
    QCOMPARE(s.display->productPrice()->text(), QStringLiteral("0.19 EUR"));
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("b"))});
    // Still one request after the second picture, and none has finished yet.
    QCOMPARE(s.lab().requests, 1);
    QCOMPARE(s.lab().calculations, 0);
    s.lab().answer();
    // The result comes back through the event loop, so the test has to wait and let events run.
    QTRY_VERIFY(!s.display->isCalculatingPrices());
    // One more calculation followed for the picture laid meanwhile.
    QCOMPARE(s.lab().applied, (QList<int>{1, 2}));
    QVERIFY(s.display->spinner()->isHidden());
    QCOMPARE(s.display->productPrice()->text(), QStringLiteral("1.38 EUR"));
}

void tst_PrintsDisplayPanel::printsGridKeepsTheBrowsersZoom()
{
    // The browser's grid keeps its zoom in the user's settings; the prints
    // grid zooms on its own scale and must leave that setting alone.
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    // A value that the prints grid would hardly write by chance, so any change to the setting
    // shows.
    BRPreferences::preferences()->setValue(37.0, BRPrefsImageViewImageSize);
    s.open(s.catalogue->f10x15);
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("a"))});
    showGrid();
    s.display->imageView()->changeZoom(0.5f);
    QCOMPARE(s.display->imageView()->zoomValue(), 0.5f);
    // Destroys the display before the check, so that a value saved only on closing would be
    // noticed as well. Nothing may use the display after this; cleanup needs only the lab and the
    // screen.
    s.display.reset();
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsImageViewImageSize).toDouble(), 37.0);
}

// Builds the application object that widgets need and runs the test slots. The include after it
// brings in the meta-object code, which is required because the class with Q_OBJECT is defined in
// a source file.
QTEST_MAIN(tst_PrintsDisplayPanel)
#include "tst_PrintsDisplayPanel.moc"
