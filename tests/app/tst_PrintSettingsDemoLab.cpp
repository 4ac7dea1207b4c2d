// The print settings as a customer uses them on the DODI demo edition
// against the fake lab: pictures laid on 10 x 15, one picture's cut changed
// in the grid's context menu, matte paper and automatic optimisation set for
// two in the action menu, the quality badge's sheet moving the small picture
// to 9 x 13 by its automatic optimisation, an index print with a title and
// the order button. Then, as the order wizard does, the test logs in at the
// lab, writes the order images, declares and uploads the order: the lab
// holds one file per picture and format and the index page, each byte for
// byte the cutter's picture of the cut chosen on screen, at the counts set.
#include <QtTest>

#include <QCryptographicHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QCheckBox>
#include <QRegularExpression>
#include <QThreadPool>

#include "app/AppController.h"
#include "app/PrintsDisplayAdapter.h"
#include "browser/BRImageViewCell.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "images/BRImage.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/LMOrderImages.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "prints/BRListTableView.h"
#include "prints/BRPrintsImageView.h"
#include "prints/IndexPrintController.h"
#include "prints/PrintsDisplay.h"
#include "prints/QualityPopup.h"
#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/korb/KORBProtocol.h"
#include "protocols/http/LMHTTPExchange.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "DemoLabOrder.h"
#include "GrabbingPresenter.h"
#include "QuietServices.h"

namespace {

// Drives the prints screen with simulated clicks on generated one-colour pictures, then compares
// what reaches the fake lab with what the cart holds. The DODI test changes settings step by step,
// checks the cart items after each, and hands over to orderAtTheLab(), which compares file
// checksums. The KORB test declares its order itself and reads the paper types from the recorded
// request. Both tests create the home, credential store, alert presenter and controller in that
// order before any helper is used. The picture writer returns an empty path when saving fails.
QString writePrintSettingsPicture(const QString &folder, const QString &name, QSize size, QColor colour)
{
    const QString path = folder + u'/' + name + QStringLiteral(".jpg");
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image.save(path, "JPEG", 85) ? path : QString();
}

// Returns the first entry that matches, looking only at the menu's own actions and not into
// submenus. Without a match it returns null, which choose() reports as a failure.
QAction *printSettingsEntry(QMenu *menu, const std::function<bool(QAction *)> &matches)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && matches(action))
            return action;
    return nullptr;
}


} // namespace

// Home, presenter and controller are made anew by each test, while the temporary folder lasts for
// the whole run. The tests therefore keep their pictures in separate subfolders, "pictures" and
// "korb-pictures".
class tst_PrintSettingsDemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void settingsQualityIndexAndOrder();
    void korbPositionsCarryThePaperTypes();

private:
    PrintsDisplay *prints() const;
    BRProductPtr format(const QString &path) const;
    void clickCategory(const QString &name);
    void openRow(const BRProductPtr &format);
    void choose(QMenu *menu, QAction *action);
    void select(const QList<int> &indexes);
    void orderAtTheLab();

    // Members are destroyed in reverse order, so the controller goes first, then the presenter,
    // then the home; cleanup() keeps the same order.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_folder;
    // The DODI test's own name at the lab. Orders and records are looked up under it, so it has to
    // be the same name that went into the controller URL.
    QString m_lab;
};

void tst_PrintSettingsDemoLab::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_lab = FakeLab::uniqueName(QStringLiteral("printsettings"));
}

void tst_PrintSettingsDemoLab::cleanup()
{
    // The controller goes before the presenter, so no alert of a closing application meets a
    // presenter that is already gone.
    m_controller.reset();
    m_alerts.reset();
    // Jobs still running in the pool could touch the shared state, so they have to end before it
    // is forgotten in the next step.
    QThreadPool::globalInstance()->waitForDone();
    demoapplication::forgetSharedState();
    LMProtocolController::setProtocolFactory(nullptr);
    LMLocale::resetForTests();
    m_home.reset();
}

// Null when the screen is not the expected adapter. The display belongs to the adapter held by the
// controller's screens, so the pointer must not be kept past the controller.
PrintsDisplay *tst_PrintSettingsDemoLab::prints() const
{
    auto *adapter = dynamic_cast<PrintsDisplayAdapter *>(m_controller->screens().printsDisplay.get());
    return adapter ? &adapter->display() : nullptr;
}

// Takes a dotted path from the root of the product model, such as Prints.10x15, and needs the
// edition's model to be loaded.
BRProductPtr tst_PrintSettingsDemoLab::format(const QString &path) const
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
}

// Finds the button by its tag, which equals the index the controller gives for the name, and so
// does not depend on the label's language.
void tst_PrintSettingsDemoLab::clickCategory(const QString &name)
{
    const int index = m_controller->buttonIndexForName(name);
    for (LMButton *button : m_controller->buttonsView()->findChildren<LMButton *>()) {
        // A hidden button is passed over, since a customer could not click it.
        if (button->tag() == index && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button for ") + name));
}

// Opens a format's pictures as a customer does, by a double click on its row. It needs the list to
// be showing and leaves the display in detail mode.
void tst_PrintSettingsDemoLab::openRow(const BRProductPtr &format)
{
    BRListTableView *table = prints()->tableView();
    const int row = int(prints()->productList().indexOf(format));
    // indexOf gives -1 for a format that is not in the list, and there would be no cell to click.
    QVERIFY(row >= 0);
    // visualRect answers in viewport coordinates, so the clicks go to the viewport and not to the
    // table.
    const QPoint centre = table->visualRect(table->model()->index(row, 0)).center();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    QCOMPARE(prints()->displayMode(), int(ListDisplay::DetailMode));
}

// Clicks an entry in the open menu instead of triggering the action directly, so an entry that is
// disabled or out of reach fails the test.
void tst_PrintSettingsDemoLab::choose(QMenu *menu, QAction *action)
{
    QVERIFY(action);
    // popup() returns at once, where exec() would block until the menu closes and leave no chance
    // to click.
    menu->popup(m_controller->mainWindow()->geometry().center());
    QTRY_VERIFY(menu->isVisible());
    // Checked while the menu is open, after anything that updates its entries on aboutToShow. A
    // click on a disabled entry would leave the menu open and end in a timeout that does not name
    // the entry.
    QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QTRY_VERIFY(!menu->isVisible());
}

// Replaces the whole selection. Indexes hold only for the grid's current contents, so callers look
// them up by path just before the call.
void tst_PrintSettingsDemoLab::select(const QList<int> &indexes)
{
    BRPrintsImageView *grid = prints()->imageView();
    grid->unselectAllCells();
    for (int index : indexes)
        grid->selectCellAtIndex(index);
    // The cells were selected by calls and not by clicks, so the display is told of the change
    // here; the menu commands that follow act on this selection.
    prints()->imageViewChangedSelection(grid);
}

// The steps build on each other: the index print expects the three pictures left after the small
// one has moved, and the order expects all earlier settings in the cart.
void tst_PrintSettingsDemoLab::settingsQualityIndexAndOrder()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    m_controller = demoapplication::start(qEnvironmentVariable("LUMARO_BUNDLE"), QStringLiteral("English"),
                                          std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    // Clicks need a window that is really shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->mainWindow()));
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    // Must come before the price update, which would otherwise ask the address set in the bundle
    // and not this test's part of the fake lab.
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_lab));
    m_controller->doPriceUpdate(true);
    // The update goes on in the background, so the test waits up to 20 seconds for its end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 20000);
    // Drops whatever the start and the price update reported, so that the check for no alerts at
    // the end covers only the steps from here on.
    m_alerts->alerts.clear();

    // The pictures laid on 10 x 15 (as the previous screen test lays them).
    clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr tenByFifteen = format(QStringLiteral("Prints.10x15"));
    const BRProductPtr nineByThirteen = format(QStringLiteral("Prints.9x13"));
    QVERIFY(tenByFifteen && tenByFifteen->protocolData() && nineByThirteen && nineByThirteen->protocolData());
    // Settles that 9 x 13 stands before 10 x 15, so the small picture's later move is a move to a
    // lower list position.
    QVERIFY(display->productList().indexOf(nineByThirteen) < display->productList().indexOf(tenByFifteen));
    BRListTableView *table = display->tableView();
    const int row = int(display->productList().indexOf(tenByFifteen));
    // A single click makes 10 x 15 the current row without opening it; the pictures processed next
    // are expected in that format's cart item.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    const QString folder = m_dir.path() + QStringLiteral("/pictures");
    QVERIFY(QDir().mkpath(folder));
    // 820 x 550 gives 451,000 pixels, less than an eighth of the 3,840,000 of each other picture.
    // This is the one whose quality calls for a smaller format.
    const QString small = writePrintSettingsPicture(folder, QStringLiteral("d-small"), QSize(820, 550), QColor(60, 90, 160));
    const QStringList paths{writePrintSettingsPicture(folder, QStringLiteral("a-beach"), QSize(2400, 1600), QColor(220, 160, 60)),
                            writePrintSettingsPicture(folder, QStringLiteral("b-field"), QSize(2400, 1600), QColor(90, 160, 70)),
                            writePrintSettingsPicture(folder, QStringLiteral("c-roof"), QSize(2400, 1600), QColor(180, 60, 60)),
                            small};
    m_controller->processImages(QVariantList(paths.cbegin(), paths.cend()));
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(tenByFifteen);
    QVERIFY(item);
    // The pictures are laid on the format but not ordered yet; the order button changes that near
    // the end.
    QCOMPARE(item->notOrderedImages().size(), 4);
    openRow(tenByFifteen);
    BRPrintsImageView *grid = display->imageView();
    QTRY_COMPARE(grid->numberOfImages(), 4);
    // Looks a picture up by its path, because the grid's order is not taken for granted and
    // changes when pictures leave. Gives -1 for a path that is not shown.
    const auto gridIndex = [grid](const QString &path) {
        for (int index = 0; index < grid->numberOfImages(); ++index)
            if (grid->attributesAtIndex(index).value(QStringLiteral("ImagePath")).toString() == path)
                return index;
        return -1;
    };

    // The context menu gives the beach the fit-in cut.
    select({gridIndex(paths.at(0))});
    QMenu *context = display->contextMenu();
    // The entry is recognised by the option number in its property and not by its text, which
    // depends on the language.
    choose(context, printSettingsEntry(context, [](QAction *action) {
               return action->property(PrintsDisplay::RepresentedProperty).toMap().value(QStringLiteral("option")).toInt() == 3;
           }));
    QCOMPARE(item->appliedCutForImageAtPath(paths.at(0)), 3);
    // The field was not selected, so it keeps cut 1 while the beach has 3.
    QCOMPARE(item->appliedCutForImageAtPath(paths.at(1)), 1);

    // The action menu sets matte and optimisation for the field and the roof.
    select({gridIndex(paths.at(1)), gridIndex(paths.at(2))});
    QMenu *actions = display->actionMenu();
    // The property holds the raw key "{matte}", which is also what the cart item stores, as the
    // checks below show.
    choose(actions, printSettingsEntry(actions, [](QAction *action) {
               return action->property(PrintsDisplay::RepresentedProperty).toString() == QLatin1String("{matte}");
           }));
    // The selection is still the same two pictures, so the second command applies to both of them
    // as well.
    choose(actions, printSettingsEntry(actions, [](QAction *action) {
               return action->property(PrintsDisplay::CommandProperty).toString()
                   == QLatin1String("changeOptimizationStateForSelection");
           }));
    for (const QString &path : {paths.at(1), paths.at(2)}) {
        QCOMPARE(item->paperTypeForImageAtPath(path), QStringLiteral("{matte}"));
        QVERIFY(item->appliesOptimizationForImageAtPath(path));
    }
    // The beach was outside the selection and shows that neither command spread to it.
    QCOMPARE(item->paperTypeForImageAtPath(paths.at(0)), QStringLiteral("{glossy}"));
    QVERIFY(!item->appliesOptimizationForImageAtPath(paths.at(0)));

    // The small picture's badge opens the quality sheet; the automatic
    // optimisation moves it to 9 x 13, the others stay.
    const int smallIndex = gridIndex(small);
    // A click outside the visible part of the viewport would miss the badge.
    grid->scrollCellAtIndexToVisible(smallIndex);
    // The badge answers clicks once it was drawn with its preview.
    QTRY_VERIFY_WITH_TIMEOUT((grid->viewport()->repaint(), grid->objectAtIndex(smallIndex)
                              && !grid->objectAtIndex(smallIndex)->imageFrame().isEmpty()), 20000);
    const QRectF badge = grid->qualityIndicatorRectAtIndex(smallIndex);
    QVERIFY(!badge.isEmpty());
    // The badge's rectangle counts from the top of the whole grid, the click from the top of the
    // viewport, so the scrolled distance is taken off. A badge centred at y 700 with the view
    // scrolled to 400 is clicked at y 300.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      (badge.center() - QPointF(0, grid->visibleRect().y())).toPoint());
    QualityPopup *sheet = display->qualityPopup();
    QTRY_VERIFY(sheet->window() && sheet->window()->isVisible());
    QTest::mouseClick(sheet->autoOptimizeButton(), Qt::LeftButton);
    // The sheet numbers formats from one, the list from zero: the first format in the list has
    // index 1 in a row of the sheet.
    const int tenPosition = int(display->productList().indexOf(tenByFifteen)) + 1;
    const int ninePosition = int(display->productList().indexOf(nineByThirteen)) + 1;
    for (const QualityPopup::Row &moved : sheet->rows())
        QCOMPARE(moved.index, moved.entry.path == small ? ninePosition : tenPosition);
    // Until this click the move stands only in the rows of the sheet; the cart items are checked
    // after it.
    QTest::mouseClick(sheet->okButton(), Qt::LeftButton);
    QCOMPARE(item->dictionaryForImageAtPath(small).count, 0);
    // Nothing was laid on 9 x 13 before, so this item comes from the move. The count of one has
    // gone from one format to the other: 0 there, 1 here.
    const BRPrintsCartItemPtr nine = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(nineByThirteen);
    QVERIFY(nine);
    QCOMPARE(nine->dictionaryForImageAtPath(small).count, 1);

    // An index print of the three on 10 x 15, with a title.
    openRow(tenByFifteen);
    // Four pictures less the small one.
    QTRY_COMPARE(grid->numberOfImages(), 3);
    grid->unselectAllCells();
    choose(actions, printSettingsEntry(actions, [](QAction *action) {
               return action->data().toInt() == PrintsDisplay::CreateIndexPrintTag;
           }));
    IndexPrintController *index = IndexPrintController::sharedController();
    QTRY_VERIFY(index->isVisible());
    // Typed keys are added to what the field holds, so a title already in it would end up in front
    // of "Summer".
    index->titleField()->clear();
    QTest::keyClicks(index->titleField(), QStringLiteral("Summer"));
    QTest::mouseClick(index->okButton(), Qt::LeftButton);
    // Making the page can take a while; the cart is searched for it only after the window has
    // closed.
    QTRY_VERIFY_WITH_TIMEOUT(!index->isVisible(), 60000);
    QString page;
    // The page's path is not known beforehand, so it is found by the flag that marks an index
    // print among the item's entries.
    for (const LMPrintEntry &entry : item->images())
        if (entry.indexPrint)
            page = entry.path;
    QVERIFY(!page.isEmpty());
    QCOMPARE(item->dictionaryForImageAtPath(page).indexTitle, QStringLiteral("Summer"));

    // The order button puts it all into the cart.
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    // The beach, the field and the roof plus the index page make four; the small picture is the
    // single one on 9 x 13.
    QCOMPARE(item->imagesToOrder().size(), 4);
    QCOMPARE(nine->imagesToOrder().size(), 1);
    QVERIFY(m_alerts->alerts.isEmpty());

    orderAtTheLab();
}

// Expects a filled cart and a protocol already pointed at m_lab. It works on the shared cart, so
// the settings made on screen are exactly what is sent.
void tst_PrintSettingsDemoLab::orderAtTheLab()
{
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const QVariantMap customer{{TMSUserEmail, QStringLiteral("cara@example.org")},
                               {TMSUserPassword, QStringLiteral("correct horse")},
                               {QStringLiteral("firstname"), QStringLiteral("Cara")},
                               {QStringLiteral("lastname"), QStringLiteral("Lind")},
                               {QStringLiteral("street"), QStringLiteral("Alsterufer 9")},
                               {QStringLiteral("zip"), QStringLiteral("20354")},
                               {QStringLiteral("city"), QStringLiteral("Hamburg")},
                               {QStringLiteral("iso_country"), QStringLiteral("DE")},
                               {QStringLiteral("sec_question"), QStringLiteral("Colour?")},
                               {QStringLiteral("sec_answer"), QStringLiteral("Blue")}};
    // A failed check inside the helper returns only from the helper, so the test asks afterwards
    // whether it may go on.
    demolaborder::sendCart(protocol, customer, m_home->path() + QStringLiteral("/order"));
    if (QTest::currentTestFailed())
        return;

    // The lab holds every picture of every format, the index page among
    // them, as the cutter makes it with the cut chosen on screen.
    const QVariantMap order = FakeLab::shared().orders(m_lab).value(protocol->orderID()).toMap();
    const QVariantMap received = order.value(QStringLiteral("received")).toMap();
    int expected = 0;
    for (const BRPrintsCartItemPtr &prints : cart->prints()) {
        for (const LMPrintEntry &entry : prints->imagesToOrder()) {
            ++expected;
            // Cuts the picture once more with the same entry, and so with the cut stored for it.
            // The checksums can agree only if the cutter gives the same bytes both times.
            const QByteArray cut = prints->jpegApplyingCut(entry).value(QStringLiteral("image")).toByteArray();
            QVERIFY(!cut.isEmpty());
            // The lab's files are searched by content, so neither their names nor their order
            // matter.
            bool found = false;
            for (const QVariant &file : received)
                found = found || file.toMap().value(QStringLiteral("sha256")).toString() == demolaborder::sha256(cut);
            QVERIFY2(found, qPrintable(QFileInfo(entry.path).fileName()));
        }
    }
    // Four prints on 10 x 15 and one on 9 x 13.
    QCOMPARE(expected, 5);
    // With each expected file found above, equal numbers also rule out a file at the lab that
    // nobody ordered.
    QCOMPARE(received.size(), expected);
    // The declaration carries each print's count and its own optimisation.
    QString declaration;
    // The loop does not stop at the first hit, so the last matching request is the one examined.
    for (const QVariant &record : FakeLab::shared().records(m_lab)) {
        const QString body = record.toMap().value(QStringLiteral("body")).toString();
        if (body.contains(QStringLiteral("orderposition")))
            declaration = body;
    }
    QVERIFY(!declaration.isEmpty());
    // The two are the field and the roof, which got the setting in the action menu. The small
    // picture's move to 9 x 13 by the sheet does not add a third.
    QCOMPARE(declaration.count(QStringLiteral("optimize=\"1\"")), 2);
}

// The same settings on the KORB demo edition: the paper chosen in the action
// menu reaches the lab in each picture's order position, the others keep the
// format's default paper.
void tst_PrintSettingsDemoLab::korbPositionsCarryThePaperTypes()
{
    // A name of its own keeps this test's requests apart from those of the DODI test at the same
    // lab.
    const QString lab = FakeLab::uniqueName(QStringLiteral("printsettingskorb"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path() + QStringLiteral("/korb"),
                                                            FakeLab::prefixed(FakeLab::shared().http(), lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    m_controller = demoapplication::start(bundle, QStringLiteral("English"), std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->mainWindow()));
    // No address is set on the protocol here, unlike in the DODI test, because the copied bundle
    // already carries the lab's.
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the KORB demo edition talks KORB");

    clickCategory(QStringLiteral("Prints"));
    PrintsDisplay *display = prints();
    QVERIFY(display);
    const BRProductPtr tenByFifteen = format(QStringLiteral("Prints.10x15"));
    QVERIFY(tenByFifteen);
    BRListTableView *table = display->tableView();
    const int row = int(display->productList().indexOf(tenByFifteen));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(row, 0)).center());
    const QString folder = m_dir.path() + QStringLiteral("/korb-pictures");
    QVERIFY(QDir().mkpath(folder));
    const QStringList paths{writePrintSettingsPicture(folder, QStringLiteral("a-beach"), QSize(1800, 1200), QColor(220, 160, 60)),
                            writePrintSettingsPicture(folder, QStringLiteral("b-field"), QSize(1800, 1200), QColor(90, 160, 70)),
                            writePrintSettingsPicture(folder, QStringLiteral("c-roof"), QSize(1800, 1200), QColor(180, 60, 60))};
    // An empty entry in the list stands for a picture that could not be written.
    QVERIFY(!paths.contains(QString()));
    m_controller->processImages(QVariantList(paths.cbegin(), paths.cend()));
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(tenByFifteen);
    QVERIFY(item);
    openRow(tenByFifteen);
    BRPrintsImageView *grid = display->imageView();
    QTRY_COMPARE(grid->numberOfImages(), 3);
    // Takes every picture but the beach, whatever order the grid shows them in, which leaves one
    // print on the default paper for comparison.
    QList<int> chosen;
    for (int index = 0; index < grid->numberOfImages(); ++index)
        if (grid->attributesAtIndex(index).value(QStringLiteral("ImagePath")).toString() != paths.at(0))
            chosen << index;
    select(chosen);
    QMenu *actions = display->actionMenu();
    choose(actions, printSettingsEntry(actions, [](QAction *action) {
               return action->property(PrintsDisplay::RepresentedProperty).toString() == QLatin1String("{matte}");
           }));
    QCOMPARE(item->paperTypeForImageAtPath(paths.at(1)), QStringLiteral("{matte}"));
    QCOMPARE(item->paperTypeForImageAtPath(paths.at(0)), QStringLiteral("{glossy}"));
    QTest::mouseClick(display->orderButton(), Qt::LeftButton);
    QCOMPARE(item->imagesToOrder().size(), 3);

    // The order declared at the lab, as the order wizard sends it.
    Error error;
    // The session has to be open before the order can be declared, and the error is checked after
    // each of the larger steps, so a failure is reported where it happens.
    protocol->createSession(&error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    protocol->setShippingMethod(TMSShippingMail);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const QString orderFolder = m_home->path() + QStringLiteral("/order");
    // The order images are written into this folder, so it is created before the protocol gets its
    // path.
    QVERIFY(QDir().mkpath(orderFolder));
    protocol->createOrderImagesForCart(cart, orderFolder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    // The images come first, then the order that declares them; a result of zero or less counts as
    // failure even without an error.
    QVERIFY(protocol->createOrderForCart(cart, &error) > 0);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QString startOrder;
    // The colon and the bracket match the element under any namespace prefix. If several requests
    // fit, the last one is kept.
    for (const QVariant &record : FakeLab::shared().records(lab))
        if (record.toMap().value(QStringLiteral("body")).toString().contains(QLatin1String(":startOrder>")))
            startOrder = record.toMap().value(QStringLiteral("body")).toString();
    QStringList papers;
    // Allows for a namespace prefix and attributes and captures the bare value: <a:paperType
    // b="c">matt</a:paperType> gives matt.
    const QRegularExpression paper(QStringLiteral("<(?:\\w+:)?paperType[^>]*>([^<]*)</"));
    for (auto match = paper.globalMatch(startOrder); match.hasNext();)
        papers << match.next().captured(1);
    // Sorted because the order of the positions is not what is tested: matt, glossy, matt becomes
    // glossy, matt, matt.
    papers.sort();
    // The edition's "{matte}" reaches the lab as the protocol's own name for it.
    QCOMPARE(papers, (QStringList{QStringLiteral("glossy"), QStringLiteral("matt"), QStringLiteral("matt")}));
    QVERIFY(m_alerts->alerts.isEmpty());
    // The session is closed while the controller still exists, before cleanup() takes it down.
    protocol->closeSession(nullptr);
}

QTEST_MAIN(tst_PrintSettingsDemoLab)
#include "tst_PrintSettingsDemoLab.moc"
