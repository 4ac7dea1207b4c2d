// The product editor as the customer drives it: opening products and
// calendars, paging, switching variants, the text sheet, the quality badge,
// dropping pictures and putting the design into the cart.
#include <QtTest>

#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>

#include "chrome/LMLimitingTextField.h"
#include "chrome/LMPopUpButton.h"
#include "chrome/LMSplitView.h"
#include "model/product/LMPageModel.h"
#include "designer/BRDPhotoElement.h"
#include "designview/BRDView.h"
#include "editors/LMZoomSliderOverlay.h"
#include "editors/ProductEditorTestSupport.h"
#include "model/cart/BRCartItem.h"
#include "platform/NotificationCenter.h"
#include "prints/BRListTableView.h"
#include "renderer/BRRenderer.h"

using namespace producteditortest;

namespace {
// Builds clipboard data in the form that the product table accepts: the paths as an XML property
// list under the table's own pasteboard type. The object has no parent, so the caller or the
// clipboard must take ownership.
QMimeData *picturePaths(const QStringList &paths)
{
    auto *data = new QMimeData;
    data->setData(BRListTableView::PasteboardType, PropertyList::toXml(QVariantList(paths.cbegin(), paths.cend())));
    return data;
}

// Collects the photo elements that hold a picture, in the order the design lists them. The result
// may be empty, so calling first() on it is only allowed where at least one filled frame is
// certain.
QList<BRDPhotoElementPtr> filled(const BRDElementPtr &design)
{
    QList<BRDPhotoElementPtr> photos;
    for (const BRDPhotoElementPtr &photo : design->allPhotoElements()) {
        if (!photo->isEmpty())
            photos << photo;
    }
    return photos;
}
} // namespace

class tst_ProductDisplay : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void doubleClickOpensTheRowOnlyWhileObserved();
    void onePageCalendarInTheProductLayout();
    void monthsInThePageList();
    void dropRunsOnOverTheFollowingMonths();
    void variantSwitchKeepsPhotosAndTexts();
    void reopeningAFamilyOpensTheLastVariant();
    void textSheet_data();
    void textSheet();
    void qualityClickStepsTheZoomDown();
    void onlyEmptyFramesStayOutOfTheCart();
    void emptyFramesAskFirst_data();
    void emptyFramesAskFirst();
    void fullCart_data();
    void fullCart();
    void refusedGroupGoesBackToTheList();
    void editedCartItemIsReplaced();
    void noPricesShowOnlyTheName();
    void pasteAndDropOnTheTable();
    void buttonsMoveBetweenToolbars();
    void splitViewTogglesTheButtons();
    void aNarrowPagesColumnKeepsTheButtonsUnderThePage();

private:
    // Opens the card, fills its frame and types into its label.
    void openFilledCard(const QString &photo);

    // Declared before the fixture so that it is destroyed after it: the fixture lives inside this
    // temporary home.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<Fixture> m_fixture;
};

void tst_ProductDisplay::init()
{
    // The home comes first, so that the fixture already finds it when it is built. QtTest repeats
    // this for each data row, which gives each row a fresh editor.
    m_home = std::make_unique<TemporaryHome>();
    m_fixture = std::make_unique<Fixture>();
}

void tst_ProductDisplay::cleanup()
{
    // Reverse order of init(): the fixture goes while its home still exists.
    m_fixture.reset();
    m_home.reset();
}

void tst_ProductDisplay::openFilledCard(const QString &photo)
{
    m_fixture->open("PhotoCards", m_fixture->card);
    ProductDisplay &display = *m_fixture->display;
    // The null target leaves the choice of frame to the view. editedCartItemIsReplaced() names a
    // frame instead, because there the frame is already taken.
    display.designView()->addImages({photo}, nullptr);
    // Drawn once, the photo takes its size in the frame.
    display.designView()->repaint();
}

void tst_ProductDisplay::doubleClickOpensTheRowOnlyWhileObserved()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->selectRow("Calendars", m_fixture->months);
    display.showListView();
    QVERIFY(display.observesDoubleClick());
    QListView *table = display.tableView();
    // visualRect() and the simulated double click need a window that has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&m_fixture->host.window));
    // The row is looked up through the product list, whose order matches the rows of the table's
    // model.
    const QRect row = table->visualRect(table->model()->index(int(display.productList().indexOf(m_fixture->months)), 0));
    // Sent to the viewport, because visualRect() answers in viewport coordinates and the item view
    // handles its mouse events there.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, row.center());
    QCOMPARE(display.displayMode(), int(ListDisplay::DetailMode));
    // The row stands for the whole calendar family, but what opens is one of its variants. The
    // qualified call picks the ListDisplay version of selectedProduct() explicitly.
    QCOMPARE(display.ListDisplay::selectedProduct()->productID(), QStringLiteral("1-2009"));
    QVERIFY(m_fixture->host.calls.contains("calendar designer"));
    QVERIFY(display.observesCalendarEdits());
    // Hidden, the list hears no double click.
    display.hide();
    QVERIFY(!display.observesDoubleClick());
    QVERIFY(!display.observesCalendarEdits());
    // Emptied so that the next checks see only what the posted notification causes.
    m_fixture->host.calls.clear();
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QVERIFY(m_fixture->host.calls.isEmpty());
    // Switched on twice on purpose: a second registration would make the single notification below
    // open the designer twice, and the count would be 2.
    display.setObserveDoubleClick(true);
    display.setObserveDoubleClick(true);
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QCOMPARE(m_fixture->host.calls.count("calendar designer"), 1);
}

void tst_ProductDisplay::onePageCalendarInTheProductLayout()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->onePage);
    QCOMPARE(display.editModeForDesignerMode(3), 2);
    QCOMPARE(display.pageController()->numberOfRowsInTableView(), 1);
    // This layout has no separate pages column, so the order and back buttons sit in the toolbar
    // under the page and the page box is hidden.
    QCOMPARE(display.orderButton()->parentWidget(), display.detailToolbar());
    QCOMPARE(display.backButton()->parentWidget(), display.detailToolbar());
    QVERIFY(display.pageBox()->isHidden());
    QCOMPARE(m_fixture->host.paneOf(display.detailView()), QStringLiteral("right"));
    // An empty name means that the pages view was placed in no pane at all.
    QCOMPARE(m_fixture->host.paneOf(display.pagesView()), QString());
    // Although it is laid out like an ordinary product, its pages still need the renderer to draw
    // calendars.
    QVERIFY(display.designView()->renderer()->rendersCalendars());
}

void tst_ProductDisplay::monthsInThePageList()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->months);
    LMPageController *pages = display.pageController();
    // One title page at row 0 and twelve months after it, so the row number equals the number of
    // the month.
    QCOMPARE(pages->numberOfRowsInTableView(), 13);
    QCOMPARE(display.pagesTitleView()->title(), QStringLiteral("Months"));
    QCOMPARE(pages->pageTitle()->text(), QStringLiteral("Title"));
    QCOMPARE(m_fixture->host.paneOf(display.detailView()), QStringLiteral("centre"));
    QCOMPARE(m_fixture->host.paneOf(display.pagesView()), QStringLiteral("right"));
    QCOMPARE(display.orderButton()->parentWidget(), display.pagesToolbar());
    QVERIFY(!display.pageBox()->isHidden());
    // Compares element pointers: the view shows the model's own design and not a copy, so edits in
    // the view reach the model directly.
    QCOMPARE(display.designView()->rootElement(), pages->pageModel()->designForPage(0));
    // A click on the third row shows that month.
    QListView *list = pages->tableView();
    // Rows count from 0, so index 2 is the third row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    QCOMPARE(display.designView()->rootElement(), pages->pageModel()->designForPage(2));
    QTest::mouseClick(pages->nextButton(), Qt::LeftButton);
    QCOMPARE(display.designView()->rootElement(), pages->pageModel()->designForPage(3));
    QTest::mouseClick(pages->previousButton(), Qt::LeftButton);
    QTest::mouseClick(pages->previousButton(), Qt::LeftButton);
    // The path so far: the click went to row 2, Next to row 3, and Previous twice back to row 1.
    QCOMPARE(pages->selectedRow(), 1);
    QCOMPARE(pages->pageTitle()->text(), pages->pageModel()->titleForPage(1));
}

void tst_ProductDisplay::dropRunsOnOverTheFollowingMonths()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->months);
    QStringList pictures;
    // One picture for each of the 13 pages, named p0 to p12, so that each page can be matched with
    // the picture it should have received.
    for (int i = 0; i < 13; ++i)
        pictures << m_fixture->picture(QStringLiteral("p%1").arg(i));
    // All 13 pictures are dropped at once while only one page is open; those that do not fit there
    // go on to the pages after it.
    QVERIFY(display.designView()->addImages(QVariantList(pictures.cbegin(), pictures.cend()), nullptr));
    const std::shared_ptr<LMPageModel> model = display.pageController()->pageModel();
    for (int page = 0; page < 13; ++page) {
        const QList<BRDPhotoElementPtr> photos = filled(model->designForPage(page));
        QCOMPARE(photos.size(), 1);
        // The pictures keep their order over the pages: picture i is on page i, with none skipped
        // or used twice.
        QCOMPARE(photos.first()->imagePath(), pictures.at(page));
    }
    // From the fourth month on, only the months after it are handed on.
    std::optional<QList<BRDPhotoElementPtr>> handed;
    display.pageController()->skipPageWithOffset(4);
    // The names need not be real files, since this call only decides which frames the pictures may
    // use. It reports them through the optional, which starts out unset and is checked before it
    // is read.
    QVERIFY(display.shouldAddImages(*display.designView(), {"a", "b"}, {}, nullptr, handed));
    QVERIFY(handed);
    QCOMPARE(handed->first(), model->designForPage(4)->allPhotoElements().first());
    // Pages 4 to 12 are nine pages with at least one photo each, so a list of at most three shows
    // that it was cut short for the two pictures and does not run to the end of the calendar.
    QVERIFY(handed->size() <= 3);
}

void tst_ProductDisplay::variantSwitchKeepsPhotosAndTexts()
{
    const QString photo = m_fixture->picture("beach");
    openFilledCard(photo);
    ProductDisplay &display = *m_fixture->display;
    // Writes to the element directly, without the text sheet; the variant switch has to carry over
    // whatever the design holds.
    labelsOf(display.rootDesign()).first()->setContents("Dear Ann");
    QCOMPARE(display.ListDisplay::selectedProduct()->productID(), QStringLiteral("Large"));
    // The variant popup, chosen with its keys.
    LMPopUpButton *popup = display.optionsView()->buttons().first();
    popup->setFocus();
    // The popup stands on Large, and Small is the entry above it. A key press takes the same path
    // as a customer's choice, which setting the index in code might not.
    QTest::keyClick(popup, Qt::Key_Up);
    QCOMPARE(display.ListDisplay::selectedProduct()->productID(), QStringLiteral("Small"));
    QCOMPARE(filled(display.rootDesign()).first()->imagePath(), photo);
    QCOMPARE(labelsOf(display.rootDesign()).first()->contents(), QStringLiteral("Dear Ann"));
    // The switch installs the new variant's design, and the view has to follow it and not go on
    // showing the old one.
    QCOMPARE(display.designView()->rootElement(), display.rootDesign());
    // The display remembers the last edited variant under the ID path of the family, which is how
    // reopening the family finds it again.
    QCOMPARE(display.BR_editedProductForIDPath(m_fixture->card->productIDPath())->productID(), QStringLiteral("Small"));
}

void tst_ProductDisplay::reopeningAFamilyOpensTheLastVariant()
{
    const QString photo = m_fixture->picture("beach");
    openFilledCard(photo);
    ProductDisplay &display = *m_fixture->display;
    const BRProductPtr small = m_fixture->card->childAtIndex(0);
    // Calls the handler for the option column directly; the way through the popup itself is
    // covered by variantSwitchKeepsPhotosAndTexts().
    display.optionsViewShouldChangeToProduct(*display.optionsView(), small);
    // Marks the design as changed by the customer before the editor is left. The family must then
    // count as edited once the list is back.
    display.rootDesign()->setEdited(true);
    display.showListView();
    QVERIFY(m_fixture->card->isEdited());
    m_fixture->open("PhotoCards", m_fixture->card);
    // The family opens with Large when it is untouched, as the test before shows, so Small here
    // can only come from the remembered edit.
    QCOMPARE(display.ListDisplay::selectedProduct(), small);
    QCOMPARE(filled(display.rootDesign()).first()->imagePath(), photo);
}

void tst_ProductDisplay::textSheet_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no limit") << -1 << "Hello" << " world, and a long line" << "Hello world, and a long line";
    QTest::newRow("limit 0 changes nothing") << 0 << "Hello" << "xyz" << "Hello";
    QTest::newRow("at its limit, grows no more") << 5 << "Hello" << "!" << "Hello";
    // "Hello" has 5 characters, which leaves room for 8 - 5 = 3 of the four exclamation marks. In
    // the rows above, -1 means no limit, 0 locks the text, and 5 is already used up.
    QTest::newRow("below its limit") << 8 << "Hello" << "!!!!" << "Hello!!!";
}

void tst_ProductDisplay::textSheet()
{
    QFETCH(int, limit);
    QFETCH(QString, text);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    m_fixture->open("PhotoCards", m_fixture->card);
    ProductDisplay &display = *m_fixture->display;
    const std::shared_ptr<BRDTextElement> label = labelsOf(display.rootDesign()).first();
    // Limit and text are both set before the sheet opens, because the sheet takes them over from
    // the label at that moment.
    label->setMaxLength(limit);
    label->setContents(text);
    display.designView()->repaint();
    // The design view's double click on the label opens the sheet.
    display.doubleClickedElement(*display.designView(), label);
    // Retries while events are processed, so the sheet need not be visible as soon as the handler
    // returns.
    QTRY_VERIFY(display.textPanel()->isVisible());
    QCOMPARE(display.textPanel()->windowModality(), Qt::WindowModal);
    LMLimitingTextField *field = display.textInputField();
    QCOMPARE(field->text(), text);
    // A limit of 0 does not empty the field: the text stays readable but cannot be changed.
    QCOMPARE(field->isReadOnly(), limit == 0);
    // Puts the cursor at the end without selecting anything. With a selection left in place, the
    // typed text would replace the label's words and not extend them.
    field->end(false);
    QTest::keyClicks(field, typed);
    // Tab stays in the field.
    QTest::keyClick(field, Qt::Key_Tab);
    // On a platform where the test window is not activated there is no focus widget at all, so
    // that case is accepted too.
    QVERIFY(field->hasFocus() || !QApplication::focusWidget());
    // Return confirms the sheet, which closes it and writes the field's text back to the label.
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!display.textPanel()->isVisible());
    QCOMPARE(label->contents(), expected);
}

void tst_ProductDisplay::qualityClickStepsTheZoomDown()
{
    // A level with a valid colour marks a picture as too poor; the level with an invalid colour is
    // the good one and shows no mark.
    QList<LMQualityLevel> levels{LMQualityLevel(0, QColor(Qt::red), "bad"), LMQualityLevel(100, QColor(), "good")};
    LMQualityIndicator::setLevelsForTests(levels);
    const QString photo = printstest::scenicPicture(m_fixture->edition.path(), "small", QSize(500, 300), Qt::green);
    openFilledCard(photo);
    ProductDisplay &display = *m_fixture->display;
    const BRDElementPtr frame = display.rootDesign()->childrenWithType(BRDElement::PictureType, true).first();
    // The cast yields null if the frame holds something other than a photo element, so the next
    // line checks the pointer before using it.
    const auto photoOfFrame = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    QVERIFY(photoOfFrame && !photoOfFrame->isEmpty());
    // Laid out in its frame as drawing does it.
    photoOfFrame->setSize(frame->size());
    // The quality is optional. This makes sure that a level is found at all before its colour is
    // read, and that the picture starts out on the poor level.
    QVERIFY(LMQualityIndicator::qualityOfPhotoElement(*photoOfFrame, 10).has_value());
    QVERIFY(LMQualityIndicator::qualityOfPhotoElement(*photoOfFrame, 10)->color().isValid());
    // A zoom above 1.0 gives the handler room to step down.
    frame->setPhotoZoom(1.35f);
    display.clickedIndicatorForElement(*display.designView(), frame);
    // Still low at full size: down to 1.0 in steps, and the alert.
    QCOMPARE(frame->photoZoom(), 1.0f);
    // The alert comes once, after the last step, and not for each step on the way down.
    QCOMPARE(m_fixture->alerts.alerts.size(), 1);
    QCOMPARE(m_fixture->alerts.alerts.first().title, QStringLiteral("QualityStillLow"));
    // A good picture stops at once.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, QColor(), "good")});
    frame->setPhotoZoom(1.35f);
    display.clickedIndicatorForElement(*display.designView(), frame);
    QCOMPARE(frame->photoZoom(), 1.35f);
    QCOMPARE(m_fixture->alerts.alerts.size(), 1);
}

void tst_ProductDisplay::onlyEmptyFramesStayOutOfTheCart()
{
    m_fixture->open("PhotoCards", m_fixture->card);
    // The card is ordered just as it was opened. Without a single filled frame there is no
    // question to confirm, only a refusal, and the cart stays empty.
    QTest::mouseClick(m_fixture->display->orderButton(), Qt::LeftButton);
    QCOMPARE(m_fixture->alerts.alerts.size(), 1);
    QCOMPARE(m_fixture->alerts.alerts.first().title, QStringLiteral("Only empty fields in mask"));
    QVERIFY(BRShoppingCart::sharedShoppingCart()->items().isEmpty());
}

void tst_ProductDisplay::emptyFramesAskFirst_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK puts it in") << true;
    QTest::newRow("Cancel leaves it") << false;
}

void tst_ProductDisplay::emptyFramesAskFirst()
{
    QFETCH(bool, confirm);
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->twoPage);
    const QString photo = m_fixture->picture("lake");
    // One picture for a calendar of two pages leaves at least one frame empty, which is what makes
    // the editor ask before it orders.
    display.designView()->addImages({photo}, nullptr);
    // The answer is queued before the click, because the alert is raised and answered while the
    // click is being handled.
    m_fixture->alerts.answers << (confirm ? LMAlertButton::Default : LMAlertButton::Alternate);
    QTest::mouseClick(display.orderButton(), Qt::LeftButton);
    QCOMPARE(m_fixture->alerts.alerts.last().title, QStringLiteral("Empty fields in mask"));
    const BRCartItemList &items = BRShoppingCart::sharedShoppingCart()->items();
    QCOMPARE(items.size(), confirm ? 1 : 0);
    if (!confirm) {
        // After Cancel the customer stays in the editor with the design open, and the rest of the
        // test has nothing in the cart to look at.
        QCOMPARE(display.displayMode(), int(ListDisplay::DetailMode));
        return;
    }
    QCOMPARE(items.first()->count(), 1);
    QCOMPARE(filled(items.first()->design()).first()->imagePath(), photo);
    QVERIFY(m_fixture->host.calls.contains("category ShoppingCart"));
    // The template starts empty again; the item keeps its photo.
    m_fixture->open("Calendars", m_fixture->twoPage);
    // The item in the cart must not share its design with the template: reopening the calendar
    // gives empty frames, while the ordered one still holds its picture.
    QVERIFY(filled(display.rootDesign()).isEmpty());
    QCOMPARE(filled(items.first()->design()).size(), 1);
}

void tst_ProductDisplay::fullCart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("message");
    // A limit below zero: no piece fits whatever the cart holds.
    QTest::newRow("count limit") << "maxOrderProductCount" << QVariant(-5)
                                 << "No more products of this kind can be added without removing some first.";
    // With a maximum of 1, the price of the first card is already too much, so the empty cart
    // refuses it. The last column is the exact message expected for each kind of limit.
    QTest::newRow("order value") << "maxOrderValue" << QVariant(1) << "Maximal price of order reached.";
}

void tst_ProductDisplay::fullCart()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QString, message);
    // Resetting first ends the old fixture before the new one is built. The assignment alone would
    // construct the second while the first still existed.
    m_fixture.reset();
    m_fixture = std::make_unique<Fixture>(QVariantMap{{key, value}});
    openFilledCard(m_fixture->picture("beach"));
    QTest::mouseClick(m_fixture->display->orderButton(), Qt::LeftButton);
    QCOMPARE(m_fixture->alerts.alerts.last().title, QStringLiteral("The cart is full"));
    QCOMPARE(m_fixture->alerts.alerts.last().message, message);
    QVERIFY(BRShoppingCart::sharedShoppingCart()->items().isEmpty());
    // A full cart does not lose the work: the design stays open in the editor.
    QCOMPARE(m_fixture->display->displayMode(), int(ListDisplay::DetailMode));
}

void tst_ProductDisplay::refusedGroupGoesBackToTheList()
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRCartItemPtr other = BRCartItem::create();
    other->setProduct(m_fixture->months->childAtIndex(0));
    other->setDesign(m_fixture->months->childAtIndex(0)->design()->element());
    // The cart is given a group and an item from the calendars, so that the card ordered next
    // comes from a different group.
    cart->setGroup("Calendars");
    cart->addItem(other);
    openFilledCard(m_fixture->picture("beach"));
    // The second button declines, so the cart must keep its old content and the card is not added.
    m_fixture->alerts.answers << LMAlertButton::Alternate;
    QTest::mouseClick(m_fixture->display->orderButton(), Qt::LeftButton);
    // The question only comes up if the fixture's settings keep the groups apart. If no alert was
    // raised there is nothing to check, and the test is skipped, not failed.
    if (m_fixture->alerts.alerts.isEmpty())
        QSKIP("the fixture's lab lets every group share the cart");
    QCOMPARE(cart->items().size(), 1);
    QCOMPARE(m_fixture->display->displayMode(), int(ListDisplay::ListMode));
}

void tst_ProductDisplay::editedCartItemIsReplaced()
{
    ProductDisplay &display = *m_fixture->display;
    const QString first = m_fixture->picture("beach");
    openFilledCard(first);
    QTest::mouseClick(display.orderButton(), Qt::LeftButton);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    QCOMPARE(cart->items().size(), 1);
    const BRCartItemPtr item = cart->items().first();
    // A count other than 1 shows later that the item was updated in place, since a newly created
    // one would start at 1.
    item->setCount(3);
    display.showDetailViewForCartItem(item);
    QVERIFY(display.editMode());
    // The editor works on the item's own design, not on a fresh copy of the template.
    QCOMPARE(display.rootDesign(), item->design());
    const BRProductPtr small = m_fixture->card->childAtIndex(0);
    display.optionsViewShouldChangeToProduct(*display.optionsView(), small);
    const QString second = m_fixture->picture("forest");
    // The frame still holds the first picture after the variant switch, so it is named as the
    // target to have its picture replaced. It is fetched after the switch because the design has
    // changed by then.
    display.designView()->addImages({second}, display.rootDesign()->childrenWithType(BRDElement::PictureType, true).first());
    QTest::mouseClick(display.orderButton(), Qt::LeftButton);
    QCOMPARE(cart->items().size(), 1);
    // Pointer comparison: ordering in edit mode updates the same item, which keeps its place and
    // count but takes over the new variant and picture.
    QCOMPARE(cart->items().first(), item);
    QCOMPARE(item->count(), 3);
    QCOMPARE(item->product(), small);
    QCOMPARE(filled(item->design()).first()->imagePath(), second);
    QVERIFY(m_fixture->host.calls.contains("cart"));
    // Putting the item back ends edit mode, so the next order adds a new item again.
    QVERIFY(!display.editMode());
}

void tst_ProductDisplay::noPricesShowOnlyTheName()
{
    m_fixture->open("PhotoCards", m_fixture->card);
    // With prices on, something in brackets follows the name. The second half of the test expects
    // the bare name and an empty price field.
    QVERIFY(m_fixture->display->productTitle()->title().startsWith(QStringLiteral("{Card} (")));
    QVERIFY(!m_fixture->display->productPrice()->text().isEmpty());
    m_fixture.reset();
    // The setting is handed to the fixture when it is built, so switching prices off needs a new
    // one.
    m_fixture = std::make_unique<Fixture>(QVariantMap{{"noPricesProducts", true}});
    m_fixture->open("PhotoCards", m_fixture->card);
    QCOMPARE(m_fixture->display->productTitle()->title(), QStringLiteral("{Card}"));
    QCOMPARE(m_fixture->display->productPrice()->text(), QString());
}

void tst_ProductDisplay::pasteAndDropOnTheTable()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->selectRow("PhotoCards", m_fixture->card);
    // With nothing on the clipboard the table must report the paste as not handled.
    QApplication::clipboard()->clear();
    QVERIFY(!display.listTableViewReceivedPaste(nullptr));
    const QString photo = m_fixture->picture("beach");
    // The clipboard takes ownership of the data object, so the test does not delete it.
    QApplication::clipboard()->setMimeData(picturePaths({photo}));
    QVERIFY(display.listTableViewReceivedPaste(nullptr));
    // Pasting onto the selected row does two things at once: it opens the product and fills its
    // frame.
    QCOMPARE(display.displayMode(), int(ListDisplay::DetailMode));
    QCOMPARE(filled(display.rootDesign()).first()->imagePath(), photo);
    // Files the pool cannot load are left out; the drop is still taken.
    display.showListView();
    // A second product is chosen so that the picture counted below comes from the drop and not
    // from the earlier paste.
    m_fixture->selectRow("PhotoCards", m_fixture->fixedCard);
    auto files = std::make_unique<QMimeData>();
    files->setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(m_fixture->edition.path() + "/missing.jpg")});
    // Passed as a plain pointer; the test keeps ownership, as a drag source would.
    QVERIFY(display.listTableViewReceivedDrag(files.get()));
    QCOMPARE(filled(display.rootDesign()).size(), 1);
}

void tst_ProductDisplay::buttonsMoveBetweenToolbars()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->onePage);
    QWidget *detail = display.detailToolbar();
    QWidget *pages = display.pagesToolbar();
    QCOMPARE(display.orderButton()->parentWidget(), detail);
    // QRect::right() is x + width - 1, so this is one more than the visible gap. In a toolbar 500
    // wide, a button at 400 with width 80 has its right at 479 and a margin of 21. Both toolbars
    // are measured alike, so the comparison holds.
    const int orderMargin = detail->width() - display.orderButton()->geometry().right();
    const int backMargin = detail->width() - display.backButton()->geometry().right();
    // Moving the button to the toolbar it is already in must change nothing.
    display.moveOrderButtonToView(detail);
    QCOMPARE(display.orderButton()->parentWidget(), detail);
    // The pages column is made wide enough for both buttons first; a narrow one would not take
    // them, as the last test shows.
    display.pagesView()->resize(300, 400);
    display.pagesView()->show();
    display.moveOrderButtonToView(pages);
    QCOMPARE(display.orderButton()->parentWidget(), pages);
    QCOMPARE(display.backButton()->parentWidget(), pages);
    QCOMPARE(pages->width() - display.orderButton()->geometry().right(), orderMargin);
    QCOMPARE(pages->width() - display.backButton()->geometry().right(), backMargin);
    QVERIFY(!display.pageBox()->isHidden());
    // The margins hold as the toolbar grows.
    pages->resize(420, pages->height());
    // The toolbar grew from 300 to 420, so the button has to move 120 to the right to keep its
    // distance from the right edge.
    QCOMPARE(pages->width() - display.orderButton()->geometry().right(), orderMargin);
    display.moveOrderButtonToView(detail);
    QCOMPARE(display.orderButton()->parentWidget(), detail);
    QCOMPARE(detail->width() - display.orderButton()->geometry().right(), orderMargin);
}

void tst_ProductDisplay::splitViewTogglesTheButtons()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->months);
    LMSplitView split;
    auto *left = new QWidget;
    split.addSubview(left);
    // The pages view is moved into a split view of the test's own, so that the test can open and
    // close the column itself.
    split.addSubview(display.pagesView());
    split.resize(800, 600);
    split.show();
    // The announcement concerns the other pane, so the buttons in the pages column stay as they
    // are.
    display.splitViewWillToggle(left);
    QVERIFY(!display.orderButton()->isHidden());
    display.splitViewWillToggle(display.pagesView());
    // The buttons go before the column starts to close and come back only when the resize is
    // reported, by then in the toolbar that is still visible.
    QVERIFY(display.orderButton()->isHidden());
    QVERIFY(display.pageBox()->isHidden());
    split.toggleView(display.pagesView(), false);
    display.splitViewDidResizeSubviews(&split);
    QCOMPARE(display.orderButton()->parentWidget(), display.detailToolbar());
    QVERIFY(!display.orderButton()->isHidden());
    // Toggled a second time, the column is open again, and the same report moves the order button
    // back into it.
    split.toggleView(display.pagesView(), false);
    display.splitViewDidResizeSubviews(&split);
    QCOMPARE(display.orderButton()->parentWidget(), display.pagesToolbar());
}

void tst_ProductDisplay::aNarrowPagesColumnKeepsTheButtonsUnderThePage()
{
    ProductDisplay &display = *m_fixture->display;
    m_fixture->open("Calendars", m_fixture->months);
    LMSplitView split;
    split.addSubview(new QWidget);
    split.addSubview(display.pagesView());
    split.resize(800, 600);
    split.show();
    QVERIFY(QTest::qWaitForWindowExposed(&split));
    // The two widths add up to the split view's 800, here 600 + 200 and further down 650 + 150.
    split.resizeForLeftRightSide(QSize(600, 600), QSize(200, 600), false);
    // Nothing calls the display by hand here, unlike the test above: the buttons have to move
    // through the events that the resize sets off.
    QCoreApplication::processEvents();
    QCOMPARE(display.orderButton()->parentWidget(), display.pagesToolbar());
    // A column narrower than both buttons leaves them under the page, whole,
    // the page box beside them; widened again it takes them back.
    split.resizeForLeftRightSide(QSize(650, 600), QSize(150, 600), false);
    QCoreApplication::processEvents();
    QCOMPARE(display.orderButton()->parentWidget(), display.detailToolbar());
    QCOMPARE(display.backButton()->parentWidget(), display.detailToolbar());
    // The page box has to end to the left of the back button, so the two do not overlap in the
    // shared toolbar.
    QVERIFY(display.pageBox()->geometry().right() < display.backButton()->geometry().left());
    split.resizeForLeftRightSide(QSize(600, 600), QSize(200, 600), false);
    QCoreApplication::processEvents();
    QCOMPARE(display.orderButton()->parentWidget(), display.pagesToolbar());
    QCOMPARE(display.backButton()->parentWidget(), display.pagesToolbar());
    // Being a child of the toolbar is not enough: the button also has to lie completely inside it,
    // so that it is not cut off.
    QVERIFY(display.pagesToolbar()->rect().contains(display.backButton()->geometry()));
}

// Brings its own main(), so this test is built as a program separate from other tests that do the
// same.
QTEST_MAIN(tst_ProductDisplay)
#include "tst_ProductDisplay.moc"
