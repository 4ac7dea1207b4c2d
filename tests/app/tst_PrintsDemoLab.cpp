// The prints screen as a customer meets it on the demo editions, their prices
// from the fake lab: the Prints button lists the formats, four pictures of a
// folder, picked in the picture browser, go onto the clicked 10 x 15 row,
// a double click opens the panel, Add Copy and Add to Cart put them into the
// cart with the lab's prices. The KORB edition shows the pocket counter. The
// main window and the alerts are grabbed in English and German into the
// build folder's "screenshots".
#include <QtTest>

#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QCheckBox>
#include <QPaintEvent>
#include <QMenuBar>
#include <QToolButton>
#include <QPushButton>
#include <QTreeView>
#include <QDrag>
#include <QScopeGuard>
#include <QWindow>

#include "app/AppController.h"
#include "app/AppImageDisplay.h"
#include "app/PrintsDisplayAdapter.h"
#include "browser/BRImageView.h"
#include "browser/LMImageDisplay.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRPrintsImageView.h"
#include "prints/PrintsDisplay.h"
#include "prints/QualityPopup.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "DemoLabWindow.h"

// The desktop's own entry for mouse input to a window, which QTest's
// presses use too; called here with timestamps of the test's choosing, so
// that a second press completes a double click as a quick hand's does.
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow *window, const QPointF &local, const QPointF &global, Qt::MouseButtons state,
                                      Qt::MouseButton button, QEvent::Type type, Qt::KeyboardModifiers mods, int timestamp);

namespace {

// A JPEG of that size, its colour telling the pictures apart.
QString writePrintsDemoPicture(const QString &folder, const QString &name, QSize size, QColor colour)
{
    const QString path = folder + u'/' + name + QStringLiteral(".jpg");
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPEG", 80) ? path : QString();
}

// The prints laid on a format and not yet ordered, counting copies.
int laidOn(const BRProductPtr &format)
{
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format);
    return item ? int(printentries::countPrints(item->notOrderedImages())) : 0;
}

} // namespace

class tst_PrintsDemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("printsdemo")); }
    void cleanup() { m_window.stop(); }
    void picturesOntoTenByFifteen_data();
    void picturesOntoTenByFifteen();
    void pocketPanelOfTheKORBEdition_data();
    void pocketPanelOfTheKORBEdition();
    void productMenuInTheMenuBar_data();
    void productMenuInTheMenuBar();
    void aClickThenADragLaysOnTheDropRowOnly();
    void panelButtonsFitASmallWindow_data();
    void panelButtonsFitASmallWindow();
    void qualitySheetMovesShowInTheListAtOnce();

private:
    void pickInBrowser(const QString &folder, const QStringList &paths);
    void clickRow(const BRProductPtr &format, bool twice);
    PrintsDisplay *prints() const;
    BRProductPtr format(const QString &path) const;
    void save(QWidget *widget, const QString &name) { m_window.save(widget, QStringLiteral("prints-") + name); }

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

// As a customer picks pictures: the folder added to the browser's sources
// (what the Add Folder dialog hands on), the pictures clicked in its grid,
// the first alone and the others with Ctrl held, then Return.
void tst_PrintsDemoLab::pickInBrowser(const QString &folder, const QStringList &paths)
{
    auto *sources = dynamic_cast<AppImageDisplay *>(m_window.controller->screens().imageDisplay.get());
    QVERIFY(sources && sources->display());
    sources->display()->openPanelDidEnd(true, {folder});
    BRImageView *grid = m_window.controller->browserImageView();
    QVERIFY(grid);
    const auto indexOf = [grid](const QString &path) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        for (int index = 0; index < int(grid->images().size()); ++index) {
            const std::shared_ptr<BRImage> image = grid->imageAtIndex(index);
            if (image && (image->path() == path || image->path() == canonical))
                return index;
        }
        return -1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(paths.cbegin(), paths.cend(), [&indexOf](const QString &path) { return indexOf(path) >= 0; }),
                             20000);
    // The customer clicks the pictures once they show.
    const auto shown = [&] {
        m_window.controller->mainWindow()->grab();
        for (const QString &path : paths) {
            const std::shared_ptr<BRImage> image = grid->imageAtIndex(indexOf(path));
            if (!image || !(image->hasImage(BRImage::Slot::Small) || image->hasImage(BRImage::Slot::Mid)
                            || image->hasImage(BRImage::Slot::Big)))
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(shown(), 20000);
    grid->setFocus();
    for (const QString &path : paths) {
        const int index = indexOf(path);
        grid->scrollCellAtIndexToVisible(index);
        const QPointF centre = grid->cellRectForCellAtIndex(index).center() - grid->visibleRect().topLeft();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, path == paths.first() ? Qt::NoModifier : Qt::ControlModifier,
                          centre.toPoint());
    }
    QCOMPARE(int(grid->selectedIndexes().size()), int(paths.size()));
    QTest::keyClick(grid, Qt::Key_Return);
    QCoreApplication::processEvents();
}

void tst_PrintsDemoLab::clickRow(const BRProductPtr &format, bool twice)
{
    BRListTableView *table = prints()->tableView();
    const int row = int(prints()->productList().indexOf(format));
    QVERIFY(row >= 0);
    const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    if (twice)
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
}

PrintsDisplay *tst_PrintsDemoLab::prints() const
{
    auto *adapter = dynamic_cast<PrintsDisplayAdapter *>(m_window.controller->screens().printsDisplay.get());
    return adapter ? &adapter->display() : nullptr;
}

BRProductPtr tst_PrintsDemoLab::format(const QString &path) const
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
}

void tst_PrintsDemoLab::picturesOntoTenByFifteen_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_PrintsDemoLab::picturesOntoTenByFifteen()
{
    QFETCH(QString, language);
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();

    // The lab's prices reach the catalogue.
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_window.lab()));
    controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isPriceUpdateRunning(), 20000);
    m_window.alerts->alerts.clear();

    // The Prints button lists the formats; the 10 x 15 row is clicked.
    m_window.clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    QVERIFY(!display->isHidden());
    const BRProductPtr tenByFifteen = format(QStringLiteral("Prints.10x15"));
    QVERIFY(tenByFifteen && tenByFifteen->protocolData());
    clickRow(tenByFifteen, false);
    QCOMPARE(display->selectedProductInListView(), tenByFifteen);

    // Four pictures of a folder, one too small for 10 x 15.
    const QString pictures = m_dir.path() + u'/' + language;
    QVERIFY(QDir().mkpath(pictures));
    const QString small = writePrintsDemoPicture(pictures, QStringLiteral("d-small"), QSize(820, 550), QColor(60, 90, 160));
    QStringList paths{writePrintsDemoPicture(pictures, QStringLiteral("a-beach"), QSize(2400, 1600), QColor(220, 160, 60)),
                      writePrintsDemoPicture(pictures, QStringLiteral("b-field"), QSize(2400, 1600), QColor(90, 160, 70)),
                      writePrintsDemoPicture(pictures, QStringLiteral("c-roof"), QSize(2400, 1600), QColor(180, 60, 60)), small};
    QVERIFY(!paths.contains(QString()));
    pickInBrowser(pictures, paths);
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(tenByFifteen);
    QVERIFY(item);
    QCOMPARE(item->notOrderedImages().size(), 4);
    QVERIFY(m_window.alerts->alerts.isEmpty());
    save(controller->mainWindow(), language + QStringLiteral("-list"));

    // The row warns of the small picture and shows the total and the lab's unit price.
    auto *cell = qobject_cast<BRPrintsCell *>(display->tableView()->itemDelegate());
    QVERIFY(cell);
    cell->setObjectValue(QVariant::fromValue(tenByFifteen));
    // The pictures' sizes are read on a worker, the row drawn again with them.
    QTRY_VERIFY(cell->qualityLevel());
    // The row writes "Low quality!" beside the badge unless the edition shows the format there.
    QVERIFY(!BRPreferences::preferences()->bundleBoolValue(BRBundleShowFormatInsteadOfQuality));
    const float unit = tenByFifteen->protocolData()->defaultPrice() + tenByFifteen->protocolData()->offsetPrice();
    TMSProtocol *lab = LMProtocolController::sharedController()->networkProtocol();
    const float total =
        lab->calculatedPriceForPrints(printentries::toVariantList(item->notOrderedImages()), tenByFifteen) / 100.0f;
    QVERIFY(total > unit);
    QCOMPARE(cell->priceString().value_or(QString()),
             cell->formatter().stringFromNumber(double(total)) + QStringLiteral(" / ")
                 + cell->formatter().stringFromNumber(double(unit)));

    // A double click on the row opens the panel; only the small picture has the badge.
    clickRow(tenByFifteen, true);
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    BRPrintsImageView *printsGrid = display->imageView();
    QTRY_COMPARE(printsGrid->numberOfImages(), 4);
    for (int index = 0; index < printsGrid->numberOfImages(); ++index) {
        const std::shared_ptr<BRImage> image = printsGrid->imageAtIndex(index);
        QVERIFY(image);
        QCOMPARE(printsGrid->willDrawQualityIndicatorForImage(image.get()), image->path() == QFileInfo(small).canonicalFilePath() || image->path() == small);
    }
    save(controller->mainWindow(), language + QStringLiteral("-panel"));

    // Select All in the prints grid takes its prints, not the browser's pictures.
    printsGrid->setFocus();
    QTest::qWait(50);
    printsGrid->unselectAllCells();
    BRImageView *browser = controller->browserImageView();
    browser->unselectAllCells();
    QTest::keyClick(controller->mainWindow()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(int(printsGrid->selectedIndexes().size()), printsGrid->numberOfImages());
    QVERIFY(browser->selectedIndexes().empty());
    // And in the browser, the browser's.
    browser->setFocus();
    QTest::qWait(50);
    QTest::keyClick(controller->mainWindow()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(int(browser->selectedIndexes().size()), int(browser->images().size()));
    // Beside the grid, in the source list, the pictures still; in the search field its text.
    auto *sources = dynamic_cast<AppImageDisplay *>(controller->screens().imageDisplay.get());
    QVERIFY(sources && sources->display());
    QTreeView *sourceList = sources->display()->outlineView();
    const QModelIndexList shownSources = sourceList->selectionModel()->selectedRows();
    QCOMPARE(int(shownSources.size()), 1);
    const QModelIndex source = shownSources.first();
    USER_CLICK_AT(sourceList->viewport(), sourceList->visualRect(source).center());
    // Choosing a source hands the focus to its pictures; the customer tabs back.
    controller->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(controller->mainWindow()));
    sourceList->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(sourceList->hasFocus());
    browser->unselectAllCells();
    QTest::keyClick(controller->mainWindow()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(int(browser->selectedIndexes().size()), int(browser->images().size()));
    QCOMPARE(int(sourceList->selectionModel()->selectedRows().size()), 1);
    // Edit > Select All, as chosen from the menu, which leaves the focus where it was.
    QAction *selectAll = controller->menuBar()->findChild<QAction *>(QStringLiteral("selectAll"));
    QVERIFY(selectAll);
    browser->unselectAllCells();
    selectAll->trigger();
    QCOMPARE(int(browser->selectedIndexes().size()), int(browser->images().size()));
    QLineEdit *search = sources->display()->searchField();
    QVERIFY(search->isVisible());
    search->setText(QStringLiteral("beach"));
    USER_CLICK(search);
    QTRY_VERIFY(search->hasFocus());
    search->deselect();
    browser->unselectAllCells();
    selectAll->trigger();
    QCOMPARE(search->selectedText(), QStringLiteral("beach"));
    QVERIFY(browser->selectedIndexes().empty());
    search->clear();
    printsGrid->setFocus();
    QTest::qWait(50);

    // Add Copy on the first picture, then Add to Cart.
    const QString copied = printsGrid->attributesAtIndex(0).value(QStringLiteral("ImagePath")).toString();
    printsGrid->unselectAllCells();
    printsGrid->selectCellAtIndex(0);
    display->imageViewChangedSelection(printsGrid);
    QVERIFY(display->addCopyButton()->isEnabled());
    QTest::mouseClick(display->addCopyButton(), Qt::LeftButton);
    QCOMPARE(item->dictionaryForImageAtPath(copied).count, 2);
    QVERIFY(display->orderButton()->isEnabled());
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QVERIFY(item->notOrderedImages().isEmpty());
    QCOMPARE(item->imagesToOrder().size(), 4);
    QCOMPARE(printentries::countPrints(item->imagesToOrder()), 5);
    const int cents = int(lab->calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), tenByFifteen));
    QCOMPARE(cents, qRound(5 * tenByFifteen->protocolData()->defaultPrice() * 100));
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->priceInfo().value(TMSCartProducts).toInt(), cents);

    // The two alerts of the screen, as the customer sees them.
    m_window.alerts->name = QStringLiteral("prints-") + language + QStringLiteral("-alert-cart-full");
    cartfullalert::run(0);
    m_window.clickCategory(QStringLiteral("Prints"));
    clickRow(tenByFifteen, false);
    const QString portrait = writePrintsDemoPicture(pictures, QStringLiteral("e-portrait"), QSize(1500, 2000), QColor(120, 80, 160));
    m_window.alerts->name = QStringLiteral("prints-") + language + QStringLiteral("-alert-format");
    pickInBrowser(pictures, {portrait});
    // Laid at once, the picture is offered the better format once its size is read.
    QTRY_COMPARE(m_window.alerts->alerts.size(), 2);
    m_window.alerts->name.clear();
    QCOMPARE(m_window.alerts->alerts.at(1).title, LMLocalizedString(QStringLiteral("msgDetermineOptimalFormatTitle")));
    // Yes: the picture went to the 3:4 format.
    const BRPrintsCartItemPtr threeByFour =
        BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format(QStringLiteral("Prints.10x13")));
    QVERIFY(threeByFour);
    QCOMPARE(threeByFour->notOrderedImages().size(), 1);
}

void tst_PrintsDemoLab::pocketPanelOfTheKORBEdition_data()
{
    picturesOntoTenByFifteen_data();
}

void tst_PrintsDemoLab::pocketPanelOfTheKORBEdition()
{
    QFETCH(QString, language);
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path() + QStringLiteral("/korb-") + language,
                                                            FakeLab::prefixed(FakeLab::shared().http(), m_window.lab()), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    m_window.start(language, bundle);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();

    m_window.clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr pocket = format(QStringLiteral("Prints.5x7"));
    QVERIFY(pocket && pocket->protocolData());
    const int covered = pocket->protocolData()->coveredByPocket();
    QVERIFY(covered > 3);
    QVERIFY(display->productList().contains(pocket));
    clickRow(pocket, false);
    const QString pictures = m_dir.path() + QStringLiteral("/korb-pictures-") + language;
    QVERIFY(QDir().mkpath(pictures));
    QStringList paths;
    for (int index = 0; index < 3; ++index)
        paths << writePrintsDemoPicture(pictures, QStringLiteral("pocket-%1").arg(index), QSize(1200, 1800),
                                        QColor::fromHsv(index * 90, 140, 200));
    pickInBrowser(pictures, paths);
    clickRow(pocket, true);
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    QVERIFY(display->pocketContentsBackground()->isVisible());
    QCOMPARE(display->pocketContents()->text(), QStringLiteral("3 / %1").arg(covered));
    QVERIFY(display->productInfo()->text().startsWith(LMLocalizedString(QStringLiteral("PocketPhoto"))));
    QTRY_COMPARE(display->imageView()->numberOfImages(), 3);
    save(controller->mainWindow(), language + QStringLiteral("-korb-pocket"));
    // No title of the panel's buttons is cut short, in either language.
    for (QPushButton *button : display->detailView()->findChildren<QPushButton *>())
        if (button->isVisible())
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));

    // Back to the formats from the panel itself, then a plain format takes
    // the pocket controls' room back.
    // On the test screen's 800 x 600, where the click can land.
    controller->mainWindow()->resize(800, 600);
    QTRY_VERIFY(controller->mainWindow()->rect().contains(
        display->formatsButton()->mapTo(controller->mainWindow(), display->formatsButton()->rect().center())));
    USER_CLICK(display->formatsButton());
    QTRY_VERIFY(display->tableView()->isVisible());
    QVERIFY(!display->imageView()->isVisible());
    clickRow(format(QStringLiteral("Prints.10x15")), true);
    QVERIFY(!display->pocketContentsBackground()->isVisible());
}

void tst_PrintsDemoLab::productMenuInTheMenuBar_data()
{
    picturesOntoTenByFifteen_data();
}

// The prints screen's product menu sits in the menu bar, before Help, while
// the screen is in front: the selected format's cut options and paper types
// and the format-wide settings, without the copy commands of the panel's
// menus and without the index print, which only the action menu offers.
void tst_PrintsDemoLab::productMenuInTheMenuBar()
{
    QFETCH(QString, language);
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    QAction *item = controller->productMenuItem();
    QVERIFY(item && item->menu());
    QMenu *menu = item->menu();
    const QList<QAction *> bar = controller->menuBar()->actions();
    QCOMPARE(bar.indexOf(item) + 1, bar.size() - 1);
    QCOMPARE(item->text(), LMLocalizedString(QStringLiteral("Prints")));

    m_window.clickCategory(QStringLiteral("Calendars"));
    QVERIFY(!item->isVisible());
    m_window.clickCategory(QStringLiteral("Prints"));
    QVERIFY(item->isVisible());
    PrintsDisplay *display = prints();
    QVERIFY(display);
    QCOMPARE(menu, display->productMenu());
    clickRow(format(QStringLiteral("Prints.10x15")), false);

    QList<int> tags;
    QStringList commands;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        tags << action->data().toInt();
        commands << action->property(PrintsDisplay::CommandProperty).toString();
    }
    QVERIFY(tags.contains(PrintsDisplay::FirstCutTag));
    QVERIFY(tags.contains(PrintsDisplay::PaperHeaderTag));
    QVERIFY(tags.contains(PrintsDisplay::FirstPaperTag));
    QVERIFY(!tags.contains(PrintsDisplay::IndexHeaderTag));
    QVERIFY(!tags.contains(PrintsDisplay::CreateIndexPrintTag));
    QVERIFY(commands.contains(QStringLiteral("changeOptimizationState")));
    QVERIFY(commands.contains(QStringLiteral("showOptions")));
    QVERIFY(!commands.contains(QStringLiteral("addCopy")));
    QVERIFY(!commands.contains(QStringLiteral("changeOptimizationStateForSelection")));

    // Opened from the bar, it is validated as it shows: no picture is
    // chosen in the list, so the cut entries are disabled.
    controller->menuBar()->setActiveAction(item);
    QTRY_VERIFY(menu->isVisible());
    for (const QAction *action : menu->actions())
        if (!action->isSeparator() && action->data().toInt() == PrintsDisplay::FirstCutTag)
            QVERIFY(!action->isEnabled());
    save(controller->mainWindow(), language + QStringLiteral("-menubar"));
    save(menu, language + QStringLiteral("-product-menu"));
    menu->hide();

    // The cart is another screen: the menu goes with the prints screen.
    controller->showShoppingCart();
    QVERIFY(!item->isVisible());
    m_window.clickCategory(QStringLiteral("Prints"));
    QVERIFY(item->isVisible());
}

// A click on a picture in the browser and at once a press that drags it
// onto another format's row: the second press completes a double click,
// which lays the selected pictures on the selected format, but a press that
// becomes a drag is no double click. The picture, of 3:4 where both formats
// are 2:3, lands on the row it was dropped on alone, and "Keep This Format"
// keeps that row.
void tst_PrintsDemoLab::aClickThenADragLaysOnTheDropRowOnly()
{
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    m_window.clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr selected = format(QStringLiteral("Prints.20x30")), target = format(QStringLiteral("Prints.10x15"));
    QVERIFY(selected && target);
    clickRow(selected, false);
    QCOMPARE(display->selectedProductInListView(), selected);

    const QString folder = m_dir.path() + QStringLiteral("/drag");
    QVERIFY(QDir().mkpath(folder));
    const QString portrait = writePrintsDemoPicture(folder, QStringLiteral("portrait"), QSize(750, 1000), QColor(120, 80, 160));
    QVERIFY(!portrait.isEmpty());
    BRImageView *grid = m_window.showFolder(folder, 1);
    QVERIFY(grid);
    // Shown, as the customer sees it before the click.
    QTRY_VERIFY_WITH_TIMEOUT((controller->mainWindow()->grab(), grid->imageAtIndex(0)
                              && (grid->imageAtIndex(0)->hasImage(BRImage::Slot::Small)
                                  || grid->imageAtIndex(0)->hasImage(BRImage::Slot::Mid))),
                             20000);
    const QPoint centre = (grid->cellRectForCellAtIndex(0).center() - grid->visibleRect().topLeft()).toPoint();
    QString why;
    QVERIFY2(testsupport::isUnderPoint(grid->viewport(), centre, &why), qPrintable(why));

    // The drop, where the drag runs: onto the 10 x 15 row, through the list's window.
    BRListTableView *table = display->tableView();
    const int row = int(display->productList().indexOf(target));
    QVERIFY(row >= 0);
    const QPoint onRow = table->visualRect(table->model()->index(row, 0)).center();
    bool dropped = false;
    BRImageView::setDragRunner([&](QDrag &drag) { dropped = testsupport::userDrop(drag.mimeData(), table->viewport(), onRow, &why); });
    const auto restore = qScopeGuard([] { BRImageView::setDragRunner(nullptr); });
    // Offered the better format each time, the customer keeps the one chosen.
    m_window.alerts->answer = [](const LMAlert &) { return LMAlertButton::Alternate; };

    QWindow *window = controller->mainWindow()->windowHandle();
    const QPointF global = grid->viewport()->mapToGlobal(QPointF(centre));
    const QPointF local = window->mapFromGlobal(global);
    static int timestamp = 1000000000;
    timestamp += 100000;
    const auto send = [&](QEvent::Type type, Qt::MouseButtons state, QPointF offset) {
        qt_handleMouseEvent(window, local + offset, global + offset, state, Qt::LeftButton, type, Qt::NoModifier, ++timestamp);
        QCoreApplication::processEvents();
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, {});
    send(QEvent::MouseButtonRelease, Qt::NoButton, {});
    send(QEvent::MouseButtonPress, Qt::LeftButton, {});
    const qreal step = QApplication::startDragDistance() + 4;
    send(QEvent::MouseMove, Qt::LeftButton, {step / 2, 0});
    send(QEvent::MouseMove, Qt::LeftButton, {step, step});
    send(QEvent::MouseButtonRelease, Qt::NoButton, {step, step});
    QVERIFY2(dropped, qPrintable(why));

    QTRY_COMPARE(laidOn(target), 1);
    QTest::qWait(200);
    QCOMPARE(laidOn(selected), 0);
    QCOMPARE(laidOn(format(QStringLiteral("Prints.10x13"))), 0);
    QCOMPARE(display->selectedProductInListView(), target);
}

void tst_PrintsDemoLab::panelButtonsFitASmallWindow_data()
{
    picturesOntoTenByFifteen_data();
}

// At 1024 x 700 the panel of a format shows each of its buttons whole, in
// either language, and still when the window grows.
void tst_PrintsDemoLab::panelButtonsFitASmallWindow()
{
    QFETCH(QString, language);
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    QMainWindow *window = m_window.controller->mainWindow();
    window->resize(1024, 700);
    QTRY_COMPARE(window->size(), QSize(1024, 700));
    m_window.clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    clickRow(format(QStringLiteral("Prints.10x15")), true);
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    QWidget *bar = display->trashButton()->parentWidget();
    const QList<QAbstractButton *> buttons{display->formatsButton(), display->orderButton(), display->addCopyButton(),
                                           display->removeCopyButton(), display->trashButton(), display->cutButton(),
                                           display->actionButton()};
    const auto whole = [&](const char *when) {
        QCoreApplication::processEvents();
        for (QAbstractButton *button : buttons) {
            if (!button->isVisibleTo(window))
                continue;
            const QString what = QStringLiteral("%1 (%2) %3").arg(button->text(), button->objectName(), QLatin1String(when));
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(what + QStringLiteral(" is cut")));
            const QRect inBar(button->mapTo(bar, QPoint(0, 0)), button->size());
            QVERIFY2(bar->rect().contains(inBar), qPrintable(what + QStringLiteral(" leaves the panel")));
            QString why;
            QVERIFY2(testsupport::isUnderPoint(button, QPoint(-1, -1), &why), qPrintable(what + u' ' + why));
        }
    };
    whole("at 1024 x 700");
    if (QTest::currentTestFailed())
        return;
    save(window, language + QStringLiteral("-panel-1024x700"));

    window->resize(1440, 900);
    QTRY_COMPARE(window->size(), QSize(1440, 900));
    whole("grown to 1440 x 900");
    save(window, language + QStringLiteral("-panel-grown"));
}

// A small picture's row in the list offers the quality sheet; the picture
// moved to another format there, the list shows the new counts at once:
// the row it left is drawn again as the sheet closes.
void tst_PrintsDemoLab::qualitySheetMovesShowInTheListAtOnce()
{
    m_window.start(QStringLiteral("English"), qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    m_window.clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr tenByFifteen = format(QStringLiteral("Prints.10x15"));
    clickRow(tenByFifteen, false);
    const QString pictures = m_dir.path() + QStringLiteral("/quality");
    QVERIFY(QDir().mkpath(pictures));
    const QString small = writePrintsDemoPicture(pictures, QStringLiteral("small"), QSize(820, 550), QColor(60, 90, 160));
    pickInBrowser(pictures, {small});
    QCOMPARE(laidOn(tenByFifteen), 1);
    QCOMPARE(display->displayMode(), int(ListDisplay::ListMode));

    // The row's warning button, clicked where it is drawn.
    BRListTableView *table = display->tableView();
    auto *cell = qobject_cast<BRPrintsCell *>(table->itemDelegate());
    QVERIFY(cell);
    const QRect row = table->visualRect(table->model()->index(int(display->productList().indexOf(tenByFifteen)), 0));
    QTRY_VERIFY_WITH_TIMEOUT((cell->setObjectValue(QVariant::fromValue(tenByFifteen)), cell->rowShowsQualityButton()), 20000);
    table->viewport()->repaint();
    USER_CLICK_AT(table->viewport(), cell->qualityButtonFrameForCellFrame(row).center().toPoint());
    QualityPopup *sheet = display->qualityPopup();
    QTRY_VERIFY(sheet->window() && sheet->window()->isVisible());

    // Moved by the automatic choice; what the list draws after OK is noted.
    struct PaintedRegion : QObject
    {
        QRegion painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent *>(event)->region();
            return false;
        }
    } recorder;
    table->viewport()->installEventFilter(&recorder);
    USER_CLICK(sheet->autoOptimizeButton());
    USER_CLICK(sheet->okButton());
    QTRY_VERIFY(!sheet->window()->isVisible());
    QCOMPARE(laidOn(tenByFifteen), 0);
    QTRY_VERIFY2(recorder.painted.contains(row), "the row the picture left was not drawn again");
    table->viewport()->removeEventFilter(&recorder);
    save(m_window.controller->mainWindow(), QStringLiteral("English-list-after-the-quality-sheet"));
}

QTEST_MAIN_ON_DESKTOP_SCREEN(tst_PrintsDemoLab)
#include "tst_PrintsDemoLab.moc"
