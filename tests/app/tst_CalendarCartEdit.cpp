// A calendar put into the cart and opened again by its row's Edit button, on
// both demo editions, every step a click at a point of the window: the
// editor comes back whole (the page in the centre, the months beside it, the
// option popups and the title), a month clicked in the list is shown, and
// the order button hands the design back to the same row.
#include <QtTest>

#include <QAbstractItemView>
#include <QListView>
#include <QPushButton>
#include <QXmlStreamReader>
#include <QScreen>

#include "app/AppController.h"
#include "app/CartDisplayAdapter.h"
#include "app/ProductDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMPopUpButton.h"
#include "chrome/LMResizableTitleView.h"
#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "editors/BRProductOptionsView.h"
#include "editors/LMPageController.h"
#include "editors/ProductDisplay.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/LMCalendarPageModel.h"
#include "model/product/LMPageModel.h"
#include "order/LMCartRow.h"
#include "order/LMCartView.h"
#include "order/ShoppingCartDisplay.h"
#include "prints/PrintsTestSupport.h"
#include "support/FakeLab.h"
#include "support/UserInput.h"

#include "BookEditorEndToEnd.h"
#include "DemoLabWindow.h"
#include "WizardLabOrder.h"

class tst_CalendarCartEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_window.prepare(QStringLiteral("calendarcartedit")); }
    void cleanup() { m_window.stop(); }
    void editTheCalendarFromItsCartRow_data();
    void editTheCalendarFromItsCartRow();
    void startInSeptemberReachesTheLab_data() { editTheCalendarFromItsCartRow_data(); }
    void startInSeptemberReachesTheLab();
    void theCalendarsButtonShowsTheListAgain_data();
    void theCalendarsButtonShowsTheListAgain();

private:
    ProductDisplay *productDisplay() const
    {
        auto *adapter = dynamic_cast<ProductDisplayAdapter *>(m_window.controller->screens().productDisplay.get());
        return adapter ? adapter->display() : nullptr;
    }
    ShoppingCartDisplay *cartDisplay() const
    {
        return static_cast<CartDisplayAdapter *>(m_window.controller->screens().cartDisplay.get())->display();
    }
    void clickCategoryButton(const QString &name) { m_window.userClickCategory(name); }
    // The desk calendar's row in the product list, -1 without one.
    int deskCalendarRow() const;
    // Starts the edition's window and opens its desk calendar from the list.
    void openDeskCalendar(const QString &edition, const QString &language = QStringLiteral("English"));
    // The cart's first row's Edit clicked: the whole editor on item's design.
    void editFromTheCart(const BRCartItemPtr &item);
    // The start popup and the pages show a calendar starting in September.
    void expectStartInSeptember();
    // The popup that offers the calendar's first month.
    LMPopUpButton *startPopup() const;
    // Checks that the calendar editor shows design's page that the month list
    // has selected, row unless -1 (the centre pane, the list, the popups, the
    // title), each where a click reaches it.
    void expectWholeEditor(const BRDElementPtr &design, int row);

    DemoLabWindow m_window;
    QTemporaryDir m_dir;
};

int tst_CalendarCartEdit::deskCalendarRow() const
{
    const BRProductList &products = productDisplay()->productList();
    for (int i = 0; i < products.size(); ++i)
        if (products.at(i)->productID() == QLatin1String("DeskCalendar"))
            return i;
    return -1;
}

void tst_CalendarCartEdit::openDeskCalendar(const QString &edition, const QString &language)
{
    QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    if (edition == QLatin1String("korb")) {
        QString why;
        bundle = testsupport::copyKORBDemoEdition(
            m_dir.filePath(edition + u'-' + QLatin1String(QTest::currentTestFunction())),
                                                  FakeLab::prefixed(FakeLab::shared().http(), m_window.lab()), &why);
        QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    }
    m_window.start(language, bundle);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    // Where the screen ends nothing takes a click: the window on the screen, whole.
    QWidget *main = controller->mainWindow();
    main->setGeometry(main->screen()->availableGeometry());
    QCoreApplication::processEvents();
    ProductDisplay *display = productDisplay();
    QVERIFY(display);

    // The desk calendar double-clicked in the list.
    clickCategoryButton(QStringLiteral("Calendars"));
    const int row = deskCalendarRow();
    QVERIFY2(row >= 0, "the edition offers no desk calendar");
    QListView *table = display->tableView();
    USER_DOUBLE_CLICK_AT(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    // The month list now lies where the row was: the double click's second
    // press picks no month there, the calendar opens on its title page.
    LMPageController *pages = display->pageController();
    const QModelIndexList chosen = pages->tableView()->selectionModel()->selectedIndexes();
    const int shown = chosen.isEmpty() ? 0 : chosen.first().row();
    QVERIFY2(shown == 0, qPrintable(pages->pageModel()->titleForPage(shown)));
    QCOMPARE(display->designView()->rootElement(), pages->pageModel()->designForPage(0));
}

void tst_CalendarCartEdit::editFromTheCart(const BRCartItemPtr &item)
{
    ProductDisplay *display = productDisplay();
    QCoreApplication::processEvents();
    cartDisplay()->listView()->repaint();
    QCoreApplication::processEvents();
    LMCartRow *cartRow = cartDisplay()->listView()->rowAtIndex(0);
    QVERIFY(cartRow && cartRow->editButton());
    USER_CLICK(cartRow->editButton());
    QVERIFY(display->editMode());
    QCOMPARE(display->rootDesign(), item->design());
    expectWholeEditor(item->design(), -1);
}

LMPopUpButton *tst_CalendarCartEdit::startPopup() const
{
    for (LMPopUpButton *button : productDisplay()->optionsView()->buttons())
        if (button->findText(QStringLiteral("Starting in September")) >= 0)
            return button;
    return nullptr;
}

void tst_CalendarCartEdit::expectStartInSeptember()
{
    ProductDisplay *display = productDisplay();
    LMPopUpButton *start = startPopup();
    QVERIFY2(start, "no popup offers the September start");
    QCOMPARE(start->currentText(), QStringLiteral("Starting in September"));
    QCOMPARE(display->selectedProduct()->productID(), QStringLiteral("September"));
    // The month list runs from September, each month page with its own
    // month's layout: the catalogue's September background, drawn.
    LMPageController *pages = display->pageController();
    QCOMPARE(pages->pageModel()->titleForPage(1), QStringLiteral("September"));
    QCOMPARE(pages->pageModel()->titleForPage(5), QStringLiteral("January 2028"));
    QListView *months = pages->tableView();
    months->scrollTo(months->model()->index(1, 0));
    QCoreApplication::processEvents();
    USER_CLICK_AT(months->viewport(), months->visualRect(months->model()->index(1, 0)).center());
    const BRDElementPtr page = display->designView()->rootElement();
    QCOMPARE(page, pages->pageModel()->designForPage(1));
    QVERIFY(page->backgroundPhotoElement());
    const QString background = page->backgroundPhotoElement()->imagePath().replace(u'\\', u'/');
    QVERIFY2(background.endsWith(QLatin1String("/m09.jpg")), qPrintable(background));
    QVERIFY2(QFileInfo::exists(background) || page->backgroundPhotoElement()->image().width() > 0,
             qPrintable(background));
}

void tst_CalendarCartEdit::expectWholeEditor(const BRDElementPtr &design, int row)
{
    AppController *controller = m_window.controller.get();
    ProductDisplay *display = productDisplay();
    QCoreApplication::processEvents();
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(display->detailView()->parentWidget(), controller->mainCenterView());
    QVERIFY(display->detailView()->isVisible());
    QCOMPARE(display->pagesView()->parentWidget(), controller->mainRightView());
    QVERIFY(display->pagesView()->isVisible());
    QString why;
    QVERIFY2(testsupport::isUnderPoint(display->designView(), QPoint(-1, -1), &why), qPrintable(why));
    QVERIFY(!display->optionsView()->buttons().isEmpty());
    QVERIFY2(testsupport::isUnderPoint(display->optionsView()->buttons().first(), QPoint(-1, -1), &why),
             qPrintable(why));
    QVERIFY(!display->productTitle()->title().isEmpty());
    QVERIFY2(testsupport::isUnderPoint(display->productTitle(), QPoint(-1, -1), &why), qPrintable(why));
    // The order and back buttons and the page arrows whole, from edge to edge
    // where a click reaches them.
    for (QPushButton *button : {display->orderButton(), display->backButton(),
                                display->pageController()->previousButton(), display->pageController()->nextButton()}) {
        for (const QPoint &at : {QPoint(1, button->height() / 2), QPoint(button->width() - 2, button->height() / 2)})
            QVERIFY2(testsupport::isUnderPoint(button, at, &why), qPrintable(button->text() + u' ' + why));
    }
    LMPageController *pages = display->pageController();
    QCOMPARE(pages->numberOfRowsInTableView(), 13);
    // The page the list shows selected (the first when none is).
    const QModelIndexList selected = pages->tableView()->selectionModel()->selectedIndexes();
    const int shown = selected.isEmpty() ? 0 : selected.first().row();
    if (row >= 0)
        QCOMPARE(shown, row);
    QCOMPARE(display->designView()->rootElement(), pages->pageModel()->designForPage(shown));
    // The page is one of the design's own, not of the catalogue's template.
    bool inDesign = false;
    for (BRDElement *up = pages->pageModel()->designForPage(shown).get(); up && !inDesign; up = up->parent())
        inDesign = up == design.get();
    QVERIFY(inDesign);
}

void tst_CalendarCartEdit::editTheCalendarFromItsCartRow_data()
{
    QTest::addColumn<QString>("edition");
    QTest::newRow("DODI demo") << QStringLiteral("dodi");
    QTest::newRow("KORB demo") << QStringLiteral("korb");
}

void tst_CalendarCartEdit::editTheCalendarFromItsCartRow()
{
    QFETCH(QString, edition);
    openDeskCalendar(edition);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    QWidget *main = controller->mainWindow();
    ProductDisplay *display = productDisplay();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const QString photo = printstest::scenicPicture(m_dir.path(), QStringLiteral("title-") + edition,
                                                    QSize(1600, 1000), QColor(40, 120, 200));
    const BRDElementPtr frame =
        display->designView()->rootElement()->childrenWithType(BRDElement::PictureType, true).first();
    QVERIFY(display->designView()->addImages({photo}, frame));
    QTRY_VERIFY(display->orderButton()->isVisible());
    USER_CLICK(display->orderButton());
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(cart->items().size(), 1);
    const BRCartItemPtr item = cart->items().first();

    // The row's Edit: the whole editor, on the item's own design.
    editFromTheCart(item);
    if (QTest::currentTestFailed())
        return;
    m_window.save(main, QStringLiteral("calendar-cart-edit-") + edition);

    // A month clicked in the list shows that month.
    QListView *months = display->pageController()->tableView();
    months->scrollTo(months->model()->index(3, 0));
    QCoreApplication::processEvents();
    USER_CLICK_AT(months->viewport(), months->visualRect(months->model()->index(3, 0)).center());
    expectWholeEditor(item->design(), 3);
    if (QTest::currentTestFailed())
        return;

    // The order button hands the design back to the same row.
    USER_CLICK(display->orderButton());
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(cart->items().first(), item);
    bool kept = false;
    for (const BRDPhotoElementPtr &placed : item->design()->allPhotoElements())
        kept = kept || placed->imagePath() == photo;
    QVERIFY(kept);
}

void tst_CalendarCartEdit::startInSeptemberReachesTheLab()
{
    QFETCH(QString, edition);
    openDeskCalendar(edition);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    ProductDisplay *display = productDisplay();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();

    // "Starting in September" chosen in the start popup: the popup clicked
    // open, then the item clicked in its list.
    LMPopUpButton *start = startPopup();
    QVERIFY2(start, "no popup offers the September start");
    USER_CLICK(start);
    // The choice builds the popups anew: the old list goes with its popup.
    const QPointer<QAbstractItemView> choices = start->view();
    QTRY_VERIFY(choices->isVisible());
    // The opened list ignores a release that follows its opening too closely.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex september = choices->model()->index(start->findText(QStringLiteral("Starting in September")), 0);
    choices->scrollTo(september);
    USER_CLICK_AT(choices->viewport(), choices->visualRect(september).center());
    QTRY_VERIFY(!choices || !choices->isVisible());
    expectStartInSeptember();
    if (QTest::currentTestFailed())
        return;
    const auto calendarPages = std::dynamic_pointer_cast<LMCalendarPageModel>(display->pageController()->pageModel());
    QVERIFY(calendarPages);
    const QDate firstMonth = calendarPages->monthOfPage(1);

    // A picture on the title page, into the cart; edited from there, the
    // calendar still starts in September.
    const QString photo = printstest::scenicPicture(m_dir.path(), QStringLiteral("september-") + edition,
                                                    QSize(1600, 1000), QColor(200, 120, 40));
    QListView *months = display->pageController()->tableView();
    months->scrollTo(months->model()->index(0, 0));
    QCoreApplication::processEvents();
    USER_CLICK_AT(months->viewport(), months->visualRect(months->model()->index(0, 0)).center());
    const BRDElementPtr title = display->designView()->rootElement();
    bool inDesign = false;
    for (BRDElement *up = title.get(); up && !inDesign; up = up->parent())
        inDesign = up == display->rootDesign().get();
    QVERIFY2(inDesign, "the title page shown is not the calendar's own");
    QVERIFY(display->designView()->addImages({photo}, title->childrenWithType(BRDElement::PictureType, true).first()));
    QTRY_VERIFY(display->orderButton()->isVisible());
    m_window.alerts->alerts.clear();
    USER_CLICK(display->orderButton());
    QStringList alerts;
    for (const LMAlert &alert : m_window.alerts->alerts)
        alerts << alert.title + QStringLiteral(": ") + alert.message;
    QVERIFY2(controller->displayMode() == int(AppController::ShoppingCart), qPrintable(alerts.join(u'|')));
    QCOMPARE(cart->items().size(), 1);
    const BRCartItemPtr item = cart->items().first();
    QCOMPARE(item->product()->productID(), QStringLiteral("September"));
    editFromTheCart(item);
    if (QTest::currentTestFailed())
        return;
    expectStartInSeptember();
    if (QTest::currentTestFailed())
        return;
    USER_CLICK(display->orderButton());
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));
    QCOMPARE(cart->items().size(), 1);

    // Ordered at the lab: the start month and year arrive.
    int images = -1;
    QMap<QString, QString> labFiles;
    wizardorder::orderTheCart(m_window, &images, &labFiles);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(images > 0);
    const QString expected = QStringLiteral("9/%1").arg(firstMonth.year());
    QCOMPARE(firstMonth.month(), 9);
    QStringList arrived;
    const auto design = std::find_if(labFiles.keyBegin(), labFiles.keyEnd(),
                                     [](const QString &name) { return name.endsWith(QLatin1String(".pcf")); });
    if (edition == QLatin1String("korb")) {
        // A KORB lab reads the start from the calendar file's wrapper.
        QVERIFY2(design != labFiles.keyEnd(), qPrintable(labFiles.keys().join(u' ')));
        // Each picture the file names arrived in its folder beside it; the
        // edition's own backgrounds ("{Data}") the lab has already.
        const QString pictures = QFileInfo(*design).completeBaseName() + QStringLiteral("-Files/");
        QStringList named;
        QXmlStreamReader reader(testsupport::readFile(labFiles.value(*design)));
        while (!reader.atEnd()) {
            if (reader.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (reader.name() == QLatin1String("calendar"))
                arrived << reader.attributes().value(QLatin1String("startMonth")).toString() + u'/'
                               + reader.attributes().value(QLatin1String("startYear")).toString();
            const QString file = reader.attributes().value(QLatin1String("filename")).toString();
            if (reader.name() == QLatin1String("file") && !file.startsWith(QLatin1String("{Data}")))
                named << pictures + file;
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        QCOMPARE(named.size(), images);
        for (const QString &name : named)
            QVERIFY2(labFiles.contains(name), qPrintable(name + QStringLiteral(" did not arrive")));
    } else {
        arrived = bookeditore2e::lastDeclaration(m_window.lab()).calendarStarts;
    }
    QCOMPARE(arrived, QStringList{expected});
}

void tst_CalendarCartEdit::theCalendarsButtonShowsTheListAgain_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("language");
    QTest::newRow("DODI demo, German") << QStringLiteral("dodi") << QStringLiteral("de");
    QTest::newRow("KORB demo, English") << QStringLiteral("korb") << QStringLiteral("English");
}

void tst_CalendarCartEdit::theCalendarsButtonShowsTheListAgain()
{
    QFETCH(QString, edition);
    QFETCH(QString, language);
    openDeskCalendar(edition, language);
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();
    ProductDisplay *display = productDisplay();
    expectWholeEditor(display->rootDesign(), 0);
    m_window.save(controller->mainWindow(), QStringLiteral("calendar-editor-") + language);
    if (QTest::currentTestFailed())
        return;
    const QString photo = printstest::scenicPicture(m_dir.path(), QStringLiteral("back-") + edition, QSize(600, 400),
                                                    QColor(40, 120, 200));
    QVERIFY(display->designView()->addImages(
        {photo}, display->designView()->rootElement()->childrenWithType(BRDElement::PictureType, true).first()));
    QTRY_VERIFY(display->orderButton()->isVisible());
    USER_CLICK(display->orderButton());
    QCOMPARE(controller->displayMode(), int(AppController::ShoppingCart));

    // Back to the calendars by their button: the list, with nothing of the
    // editor over it; a double click on a row opens that calendar.
    clickCategoryButton(QStringLiteral("Calendars"));
    QCOMPARE(controller->displayMode(), int(AppController::Browsing));
    QVERIFY(!display->pagesView()->isVisible());
    QListView *table = display->tableView();
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        QString why;
        QVERIFY2(testsupport::isUnderPoint(table->viewport(), table->visualRect(table->model()->index(row, 0)).center(), &why),
                 qPrintable(why));
    }
    const int row = deskCalendarRow();
    QVERIFY(row >= 0);
    USER_DOUBLE_CLICK_AT(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(display->selectedProduct()->productRoot(), display->productList().at(row)->productRoot());
}

QTEST_MAIN(tst_CalendarCartEdit)
#include "tst_CalendarCartEdit.moc"
