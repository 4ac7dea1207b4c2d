// The cart list and its rows on the cart tests' catalogue: headings, the
// list's height, alternation, titles, counts and their limits, prices,
// pictures, quality, focus, the wheel and hits.
#include "OrderTestSupport.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include <sys/stat.h>

#include "chrome/LMChromeFont.h"
#include "core/BRBundleKeys.h"
#include "images/BRImageDataReader.h"

using namespace ordertest;

namespace {

// A delegate that gives the item the count it is told to, whatever was asked.
class FixedAnswer : public LMCartViewDelegate
{
public:
    // Notes the question and returns the fixed answer. When item is set, its count is changed too,
    // so that item and answer agree as they would with a real cart.
    int productAtIndexChangedCountTo(int index, int count) override
    {
        asked << qMakePair(index, count);
        if (item)
            item->setCount(answer);
        return answer;
    }
    int answer = 7;
    // May stay null; the row then has only the returned number to go by.
    BRCartItemPtr item;
    QList<QPair<int, int>> asked;
};

// Whether the image has a pixel darker than grey 160 inside rect.
bool hasInk(const QImage &image, const QRect &rect)
{
    // Clipping to the image keeps pixel() within range. A rectangle wholly outside becomes empty,
    // the loops do not run, and the result is false.
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
    return false;
}

} // namespace

// Calls back on each paint of the widget.
class PaintSpy : public QObject
{
public:
    // Installs itself as an event filter, so it counts from its construction until it is
    // destroyed, and the widget needs no change.
    PaintSpy(QWidget *widget, std::function<void()> painted) : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        // Returning false lets the paint go on to the widget; true would swallow it and leave the
        // list undrawn. The callback therefore runs just before the drawing.
        return false;
    }

private:
    std::function<void()> m_painted;
};

// Qt Test runs the private slots in the order declared and calls a slot once for each row of its
// _data partner. The tests build their own CartScreen, so no cart carries over from one to the
// next.
class tst_LMCartView : public QObject
{
    Q_OBJECT

private slots:
    void emptyCartShowsTheEmptyTextAlone();
    void categoriesMakeHeadingsAndAlternation();
    void pluralNameHeadsOneCategory();
    void printsCountText_data();
    void printsCountText();
    void unmarkedPrintsGiveNoRow();
    void longTitleEndsWithAnEllipsisBeforeTheQuantity();
    void titles();
    void countFieldLimits_data();
    void countFieldLimits();
    void arrowKeysStayWithinTheLimits_data();
    void arrowKeysStayWithinTheLimits();
    void rowShowsTheCountTheDelegateAnswers();
    void prices_data();
    void prices();
    void pictures();
    void qualityLevelIsTheWorst_data();
    void qualityLevelIsTheWorst();
    void picturesSizesAreReadOffTheMainThread();
    void editAndRemoveReachTheHost();
    void focusGoesToTheFirstRowsFirstControl_data();
    void focusGoesToTheFirstRowsFirstControl();
    void tabWalksTheRowsOfALongCart();
    void controlWheelIsIgnored();
    void rowIndexUnderPoint_data();
    void rowIndexUnderPoint();
};

void tst_LMCartView::emptyCartShowsTheEmptyTextAlone()
{
    // The cart is left without items; awake() loads the screen and paint() draws it before
    // anything is measured.
    CartScreen screen;
    screen.awake();
    screen.paint();
    LMCartView *list = screen.list();
    QCOMPARE(list->numberOfRows(), 0);
    QCOMPARE(list->numberOfHeadings(), 0);
    // At least as high as the visible part, though it needs only 10 points.
    QCOMPARE(list->contentHeight(), 10);
    QCOMPARE(list->height(), screen.display->listScrollView()->viewport()->height());
    // Rows put their buttons and fields directly on the list, so a list without rows must have no
    // direct child widgets.
    QVERIFY(list->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // The text in the middle, nothing at the top.
    const QImage image = list->grab().toImage();
    QVERIFY(hasInk(image, QRect(0, image.height() / 2 - 10, image.width(), 20)));
    QVERIFY(!hasInk(image, QRect(0, 0, image.width(), image.height() / 2 - 20)));
}

void tst_LMCartView::categoriesMakeHeadingsAndAlternation()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // Added out of order on purpose: the three categories alternate, so a list that kept the
    // cart's order would show six headings instead of three.
    screen.addDesigned(c.mug, 1);
    screen.addPrints(c.print9x13, {screen.picture("a.png")}, 1);
    screen.addDesigned(c.wallCalendar, 1);
    screen.addPrints(c.print10x15, {screen.picture("b.png")}, 2);
    screen.addDesigned(c.mug, 2);
    screen.addDesigned(c.wallCalendar, 3);
    // The window is 400 high and the content 610, so here the list's height follows its content
    // and not the visible part.
    screen.awake(QSize(1000, 400));
    LMCartView *list = screen.list();
    QCOMPARE(list->numberOfHeadings(), 3);
    // A heading takes 40, a row 80, and 10 are left over at the end: 120 + 480 + 10 = 610.
    QCOMPARE(list->contentHeight(), 3 * 40 + 6 * 80 + 10);
    QCOMPARE(list->height(), 610);
    // Sorted by category, the cart's order kept within one.
    QStringList categories;
    QList<bool> alternate, heading;
    for (int i = 0; i < list->numberOfRows(); ++i) {
        categories << list->rowAtIndex(i)->categoryName();
        alternate << list->rowAtIndex(i)->isAlternateColor();
        heading << list->rowStartsHeading(i);
        QCOMPARE(list->rowAtIndex(i)->tag(), i);
    }
    QCOMPARE(categories, (QStringList{"Calendars", "Calendars", "Prints", "Prints", "Rivozovo", "Rivozovo"}));
    // The alternation starts afresh under each heading, so the first row of a category is always
    // plain.
    QCOMPARE(alternate, (QList<bool>{false, true, false, true, false, true}));
    QCOMPARE(heading, (QList<bool>{true, false, true, false, true, false}));
    // The two calendars keep the order they were added in, count 1 before count 3, which shows
    // that the sort is stable.
    QCOMPARE(list->itemAtIndex(0)->count(), 1);
    QCOMPARE(list->itemAtIndex(1)->count(), 3);
    QCOMPARE(list->itemAtIndex(2)->product(), c.print9x13);
    // One past the last of six rows gives a null item.
    QVERIFY(!list->itemAtIndex(6));
    // The second row of a category is filled grey 0.9 where nothing is drawn.
    const QImage image = list->grab().toImage();
    const QRectF second = list->rowFrame(1);
    // Grey 0.9 of 255 is 229.5, which rounds to 230. The point 5 right and 3 down from the row's
    // corner is clear of its text and picture; the same point in the first row is white.
    QCOMPARE(qGray(image.pixel(int(second.x() + 5), int(second.y() + 3))), 230);
    QCOMPARE(qGray(image.pixel(int(second.x() + 5), int(list->rowFrame(0).y() + 3))), 255);
}

void tst_LMCartView::pluralNameHeadsOneCategory()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // The plural name is set on the calendars node and on neither product, yet both rows below
    // have to show it.
    c.calendars->setAttribute(QStringLiteral("dispname_pl"), QStringLiteral("Calendars for every wall"));
    const BRProductPtr january = carttest::node(c.wallCalendar, QStringLiteral("jan"), {{"dispname", "January"}});
    // The variant is given the category by name, so that it falls under the same heading as its
    // parent product.
    january->setCategoryName(QStringLiteral("Calendars"));
    screen.addDesigned(january, 1);
    screen.addDesigned(c.wallCalendar, 1);
    screen.addDesigned(c.mug, 1);
    screen.awake();
    LMCartView *list = screen.list();
    // Three items make two headings, as the variant and its parent share one; the mug has the
    // other.
    QCOMPARE(list->numberOfHeadings(), 2);
    QCOMPARE(list->headingTextForRow(0), QStringLiteral("Calendars for every wall"));
    QCOMPARE(list->headingTextForRow(1), QStringLiteral("Calendars for every wall"));
    QVERIFY(!list->rowStartsHeading(1));
    // Without a plural name the category names the heading.
    QCOMPARE(list->headingTextForRow(2), QStringLiteral("Rivozovo"));
}

void tst_LMCartView::printsCountText_data()
{
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<QString>("text");
    // The text counts prints, not pictures: one picture ordered three times reads "3 images". Only
    // a sum of exactly 1 takes the singular.
    QTest::newRow("one picture three times") << QList<int>{3} << QStringLiteral("3 images");
    QTest::newRow("one print") << QList<int>{1} << QStringLiteral("1 image");
    QTest::newRow("two pictures") << QList<int>{1, 1} << QStringLiteral("2 images");
}

void tst_LMCartView::printsCountText()
{
    QFETCH(QList<int>, counts);
    QFETCH(QString, text);
    CartScreen screen;
    const BRPrintsCartItemPtr prints = screen.edition.printsOf(screen.edition.catalogue.print9x13);
    for (int i = 0; i < counts.size(); ++i)
        prints->addImage(screen.picture(QStringLiteral("p%1.png").arg(i)), counts.at(i));
    // Both steps are needed: the item is marked for ordering, then its pictures are. Prints that
    // are merely laid in the cart give no row, as unmarkedPrintsGiveNoRow shows.
    prints->setWillOrder(true);
    prints->willOrderImages(prints->notOrderedImages());
    screen.awake();
    QCOMPARE(screen.list()->numberOfRows(), 1);
    QCOMPARE(screen.row(0)->printsCountText(), text);
}

void tst_LMCartView::unmarkedPrintsGiveNoRow()
{
    CartScreen screen;
    // The picture is added with a count of 2, but neither the item nor the picture is marked for
    // ordering.
    screen.edition.printsOf(screen.edition.catalogue.print9x13)->addImage(screen.picture("laid.png"), 2);
    screen.awake();
    QCOMPARE(screen.list()->numberOfRows(), 0);
    // The display must call the cart empty although it holds a prints item, since it goes by what
    // will be ordered.
    QVERIFY(screen.display->cartIsEmpty());
}

void tst_LMCartView::longTitleEndsWithAnEllipsisBeforeTheQuantity()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // Sixty wide letters overrun the room for the title at this window width, so the title has to
    // be cut.
    c.wallCalendar->setAttribute(QStringLiteral("dispname"), QString(60, u'W'));
    screen.addDesigned(c.wallCalendar, 1);
    screen.awake(QSize(900, 400));
    screen.paint();
    LMCartView *list = screen.list();
    const QRectF frame = list->rowFrame(0);
    // Works out where the "Quantity:" label begins: its right end is 220 before the row's right
    // edge, and its width is measured in the label's font. A change to either in the row's drawing
    // has to be repeated here.
    const qreal quantityLeft = frame.right() - 220
                               - QFontMetricsF(LMChromeFont::systemFont(14, true)).horizontalAdvance(QStringLiteral("Quantity:"));
    // The title must stop 20 points before the label, which leaves a gap that can be tested for
    // ink.
    const qreal limit = quantityLeft - 20;
    const QImage image = list->grab().toImage();
    const int top = int(frame.y() + 5);
    // Ink right up to the ellipsis, none between the limit and the label.
    QVERIFY(hasInk(image, QRect(int(limit) - 30, top, 28, 18)));
    // The strip starts 1 past the limit and is 20 - 2 = 18 wide, so it ends short of the label and
    // rounding cannot bring in ink from either side.
    QVERIFY(!hasInk(image, QRect(int(limit) + 1, top, int(quantityLeft - limit) - 2, 18)));
    QVERIFY(hasInk(image, QRect(int(quantityLeft), int(frame.y() + 15), 40, 14)));
}

void tst_LMCartView::titles()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // The variant sits directly below the product root, so its parent is the root itself and no
    // brackets are added.
    const BRProductPtr january = carttest::node(c.wallCalendar, QStringLiteral("jan"), {{"dispname", "January"}});
    january->setCategoryName(QStringLiteral("Calendars"));
    screen.addDesigned(january, 1);
    screen.addDesigned(c.wallCalendar, 1);
    screen.addPrints(c.print10x15, {screen.picture("a.png")}, 1);
    screen.awake();
    // A variant names its product root and, in brackets, its parent.
    QCOMPARE(screen.row(0)->titleText(), QStringLiteral("Wall calendar"));
    // Rows 0 and 1 have the same title, so the product is compared as well to make sure that row 0
    // is the variant.
    QCOMPARE(screen.row(0)->item()->product(), january);
    QCOMPARE(screen.row(1)->titleText(), QStringLiteral("Wall calendar"));
    QCOMPARE(screen.row(2)->titleText(), QStringLiteral("10x15"));
    // Two levels below the root the parent shows.
    const BRProductPtr week = carttest::node(january, QStringLiteral("week"), {{"dispname", "Weekly"}});
    week->setCategoryName(QStringLiteral("Calendars"));
    screen.addDesigned(week, 1);
    // The list has to be reloaded to take in the new item. "Calendars" sorts before "Prints", so
    // the new row becomes number 2 and pushes the 10x15 row to 3.
    screen.display->reloadData();
    QCOMPARE(screen.row(2)->titleText(), QStringLiteral("Wall calendar (January)"));
}

void tst_LMCartView::countFieldLimits_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("count");
    // The field is as long as the maximum has digits: 99 allows two, so the third key of "150" is
    // dropped and 15 remains. With 250 three characters fit and 150 is accepted.
    QTest::newRow("no key: 99, two characters") << QVariantMap{} << 2 << "150" << 15;
    QTest::newRow("0 counts as missing") << QVariantMap{{"maxOrderProductCount", 0}} << 2 << "150" << 15;
    QTest::newRow("250: three characters") << QVariantMap{{"maxOrderProductCount", 250}} << 3 << "150" << 150;
    // Refused input leaves the count at 4, the number the item starts with in the test.
    QTest::newRow("0 is refused") << QVariantMap{} << 2 << "0" << 4;
    QTest::newRow("letters are refused") << QVariantMap{} << 2 << "x" << 4;
}

void tst_LMCartView::countFieldLimits()
{
    QFETCH(QVariantMap, keys);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(int, count);
    CartScreen screen(keys);
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 4);
    screen.awake();
    screen.paint();
    LMLimitingTextField *field = screen.row(0)->countField();
    QCOMPARE(field->maxLength(), maxLength);
    // The stepper must stop at the same maximum as the field, or its arrow could go beyond what
    // can be typed.
    QCOMPARE(screen.row(0)->stepper()->maximum(), double(maxLength == 2 ? 99 : 250));
    field->setFocus();
    // With the old text selected, the typed keys replace the 4 instead of being added to it, which
    // the length limit would cut.
    field->selectAll();
    QTest::keyClicks(field, typed);
    // Return ends the editing; the item and the field are compared after that, so both must have
    // settled on the same number.
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(item->count(), count);
    QCOMPARE(field->text(), QString::number(count));
}

void tst_LMCartView::arrowKeysStayWithinTheLimits_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("count");
    // How often the delegate is asked: 0 at a limit, where the key must not even reach it,
    // otherwise 1.
    QTest::addColumn<int>("asked");
    QTest::newRow("down at 1 does nothing") << 1 << int(Qt::Key_Down) << 1 << 0;
    QTest::newRow("down at 2") << 2 << int(Qt::Key_Down) << 1 << 1;
    QTest::newRow("up at 98") << 98 << int(Qt::Key_Up) << 99 << 1;
    QTest::newRow("up at the maximum does nothing") << 99 << int(Qt::Key_Up) << 99 << 0;
}

void tst_LMCartView::arrowKeysStayWithinTheLimits()
{
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, count);
    QFETCH(int, asked);
    // Declared before the screen so that it is destroyed after it; the row keeps a pointer to it.
    FixedAnswer delegate;
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, start);
    screen.awake();
    screen.paint();
    // The delegate answers with the expected count, so the field ends up there only if the row
    // shows the answer.
    delegate.answer = count;
    screen.row(0)->setDelegate(&delegate);
    LMLimitingTextField *field = screen.row(0)->countField();
    field->setFocus();
    QTest::keyClick(field, Qt::Key(key));
    QCOMPARE(delegate.asked.size(), asked);
    // At a limit nothing was asked, and first() on an empty list is not allowed.
    if (asked)
        QCOMPARE(delegate.asked.first(), qMakePair(0, count));
    QCOMPARE(field->text(), QString::number(count));
}

void tst_LMCartView::rowShowsTheCountTheDelegateAnswers()
{
    FixedAnswer delegate;
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    screen.paint();
    LMCartRow *row = screen.row(0);
    row->setDelegate(&delegate);
    // With the item given, the delegate changes its count to the answer too, so that row, item and
    // answer agree.
    delegate.item = row->item();
    LMLimitingTextField *field = row->countField();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("12"));
    QTest::keyClick(field, Qt::Key_Return);
    // The row passes on the 12 that was typed, but field and stepper must then show the 7 it got
    // back.
    QCOMPARE(delegate.asked, (QList<QPair<int, int>>{{0, 12}}));
    QCOMPARE(field->text(), QStringLiteral("7"));
    QCOMPARE(row->stepper()->value(), 7.0);
    // The stepper's arrow asks too, and shows the answer.
    delegate.answer = 3;
    QTest::mouseClick(row->stepper()->findChildren<QToolButton *>().first(), Qt::LeftButton);
    // The step starts from the 7 shown, not the 12 typed, so the delegate is asked for 8. Its new
    // answer 3 replaces that in both controls.
    QCOMPARE(delegate.asked.last(), qMakePair(0, 8));
    QCOMPARE(field->text(), QStringLiteral("3"));
    QCOMPARE(row->stepper()->value(), 3.0);
}

void tst_LMCartView::prices_data()
{
    QTest::addColumn<bool>("prints");
    QTest::addColumn<QList<int>>("counts");
    QTest::addColumn<float>("price");
    QTest::addColumn<float>("offset");
    QTest::addColumn<float>("total");
    QTest::addColumn<float>("unit");
    // Prints keep cents.
    QTest::newRow("prints: 3 prints") << true << QList<int>{3} << 87.0f << 50.0f << 1.37f << 1.37f / 3;
    // With no prints counted the unit price equals the total, 0.25, so the row must not divide by
    // zero.
    QTest::newRow("prints: none counted") << true << QList<int>{0} << 0.0f << 25.0f << 0.25f << 0.25f;
    // A designed product's offset is added whole, as the prints' is.
    QTest::newRow("designed: 2 with an offset") << false << QList<int>{2} << 39.0f << 0.5f << 39.5f << 19.75f;
    QTest::newRow("designed: 1") << false << QList<int>{1} << 19.5f << 0.25f << 19.75f << 19.75f;
}

void tst_LMCartView::prices()
{
    QFETCH(bool, prints);
    QFETCH(QList<int>, counts);
    QFETCH(float, price);
    QFETCH(float, offset);
    QFETCH(float, total);
    QFETCH(float, unit);
    CartScreen screen;
    // A row on its own, without a list, is enough because the sums need only its item.
    LMCartRow row;
    BRCartItemPtr item;
    if (prints) {
        const BRPrintsCartItemPtr item9x13 = screen.edition.printsOf(screen.edition.catalogue.print9x13);
        item9x13->addImage(screen.picture("a.png"), counts.first());
        item9x13->setWillOrder(true);
        item9x13->willOrderImages(item9x13->notOrderedImages());
        // The row is told that it holds prints and given the prints item before setItem(), as it
        // reckons prints in another unit.
        row.setIsPrintsCartItem(true);
        row.setPrintsItem(item9x13);
        item = item9x13;
    } else {
        item = carttest::designedItem(screen.edition.catalogue.wallCalendar, counts.first());
    }
    // Price and offset are set by hand, so the catalogue's prices play no part in the result.
    item->setPrice(price);
    item->setOffset(offset);
    row.setItem(item);
    QCOMPARE(row.rowTotal(), total);
    QCOMPARE(row.unitPrice(), unit);
}

void tst_LMCartView::pictures()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    screen.addPrints(c.print9x13, {screen.picture("a.png")}, 1);
    screen.addDesigned(c.wallCalendar, 1);
    // Set on 10x15 only; the 9x13 row therefore has no picture of its own and falls back to the
    // generic one.
    c.print10x15->setInfoAttributes({{"image", "Catalogue/print.png"}});
    screen.addPrints(c.print10x15, {screen.picture("b.png")}, 1);
    screen.awake();
    QCOMPARE(screen.row(0)->titleText(), QStringLiteral("Wall calendar"));
    // A designed product without a picture shows none; prints the generic one.
    QCOMPARE(screen.row(0)->imageName(), QString());
    QCOMPARE(screen.row(1)->imageName(), QStringLiteral("Prints_Generic.png"));
    QCOMPARE(screen.row(2)->imageName(), QStringLiteral("Catalogue/print.png"));
    // Changed while the row is on screen and with no reload, so the row has to look the name up
    // when asked and not keep an old one.
    c.wallCalendar->setInfoAttributes({{"image", "Catalogue/wall.png"}});
    QCOMPARE(screen.row(0)->imageName(), QStringLiteral("Catalogue/wall.png"));
}

void tst_LMCartView::qualityLevelIsTheWorst_data()
{
    QTest::addColumn<QList<QSize>>("pictures");
    QTest::addColumn<bool>("prints");
    // The lowest percentage of the expected level; -1 stands for no level at all.
    QTest::addColumn<int>("level");
    // 9x13 at 10 dots per millimetre wants 890 x 1270 pixels.
    QTest::newRow("prints: good") << QList<QSize>{{900, 1300}} << true << 100;
    // 600 of 890 pixels is about 67 per cent, which reaches the level at 60 but not the one at
    // 100. The poorer picture decides for the row.
    QTest::newRow("prints: good and medium") << QList<QSize>{{900, 1300}, {600, 860}} << true << 60;
    // 200 of 890 is about 22 per cent, so only the level at 0 is left. It stands in the middle of
    // the list to show that neither the first nor the last picture decides.
    QTest::newRow("prints: low among others") << QList<QSize>{{600, 860}, {200, 290}, {900, 1300}} << true << 0;
    QTest::newRow("designed: the frame's size counts") << QList<QSize>{{600, 860}, {200, 290}} << false << 0;
    QTest::newRow("no pictures") << QList<QSize>{} << false << -1;
}

void tst_LMCartView::qualityLevelIsTheWorst()
{
    QFETCH(QList<QSize>, pictures);
    QFETCH(bool, prints);
    QFETCH(int, level);
    CartScreen screen;
    // Fixes the thresholds at 0, 60 and 100, so the expected levels do not hang on the edition's
    // own settings.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{
        LMQualityLevel(0, Qt::red, QStringLiteral("Low quality!")),
        LMQualityLevel(60, Qt::yellow, QStringLiteral("Medium quality")), LMQualityLevel(100, QColor(), QString())});
    QStringList paths;
    for (int i = 0; i < pictures.size(); ++i)
        paths << screen.picture(QStringLiteral("q%1.png").arg(i), pictures.at(i));
    if (prints) {
        screen.addPrints(screen.edition.catalogue.print9x13, paths, 1);
    } else {
        // Frames of the 9x13 format's size.
        const BRDElementPtr page = BRDElement::create();
        // The designed item takes its pictures from the frames of a page. Without pictures the
        // page stays empty and the row has no level.
        page->setType(BRDElement::PageType);
        for (const QString &path : paths)
            carttest::addFrame(page, QPointF(50, 70), QSizeF(89, 127), path)->setSize(QSizeF(89, 127));
        const BRCartItemPtr item = carttest::designedItem(screen.edition.catalogue.wallCalendar, 1);
        item->setDesign(page);
        screen.edition.cart->addItem(item);
    }
    screen.awake();
    // The sizes are read on a worker at the first ask.
    screen.row(0)->qualityLevel();
    // Waits for the worker to finish; until then an absent level could also mean that the sizes
    // are still unknown.
    QTRY_VERIFY(!screen.row(0)->readsSizes());
    const std::optional<LMQualityLevel> worst = screen.row(0)->qualityLevel();
    QCOMPARE(worst.has_value(), level >= 0);
    if (worst)
        QCOMPARE(worst->minPercentage(), float(level));
    // A level with a colour shows the badge and its tooltip.
    if (level == 0) {
        screen.paint();
        const QRectF badge = LMCartRow::qualityBadgeRect(screen.list()->rowFrame(0));
        // The list gets the tooltip event itself, with the badge's centre in its own and in screen
        // coordinates, since the badge is painted and is no widget.
        QHelpEvent help(QEvent::ToolTip, badge.center().toPoint(), screen.list()->mapToGlobal(badge.center().toPoint()));
        QCoreApplication::sendEvent(screen.list(), &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Low quality!"));
        // Two data rows expect the same text one after the other. A tooltip left open would let
        // the second pass without showing its own.
        QToolTip::hideText();
    }
}

// The list draws a prints row while the worker that reads the pictures'
// sizes is held, a pipe among them (opened here, it would hold the window
// until something wrote into it), and marks the row's quality once the
// sizes have been read.
void tst_LMCartView::picturesSizesAreReadOffTheMainThread()
{
    CartScreen screen;
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{
        LMQualityLevel(0, Qt::red, QStringLiteral("Low quality!")), LMQualityLevel(100, QColor(), QString())});
    const QString low = screen.picture(QStringLiteral("low.png"), QSize(200, 290));
    const QString pipe = QFileInfo(low).dir().filePath(QStringLiteral("pipe.jpg"));
    // Opening a named pipe for reading blocks until something opens it for writing, so any attempt
    // to do so on the main thread would hang the test.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    screen.addPrints(screen.edition.catalogue.print9x13, {pipe, low}, 1);
    BRImageDataReader *reader = BRImageDataReader::sharedReader();
    // Held before awake(), because the first drawing may already ask for the sizes.
    reader->setHeldForTests(true);
    // A failed QVERIFY returns from the function at once; the guard lets the shared reader go on
    // even then, so later tests are not held up.
    const auto releaseReader = qScopeGuard([reader] { reader->setHeldForTests(false); });
    screen.awake();
    screen.paint();
    // While the worker is held the row has no level yet and says that it is still reading, and
    // asking does not block.
    QVERIFY(!screen.row(0)->qualityLevel());
    QVERIFY(screen.row(0)->readsSizes());
    // The arrival draws the list again, which shows the mark.
    int paints = 0;
    // Installed after the first drawing, so it counts only paints that come later, such as the one
    // the arrival of the sizes brings.
    PaintSpy spy(screen.list(), [&paints] { ++paints; });
    reader->setHeldForTests(false);
    QTRY_VERIFY(paints > 0);
    QVERIFY(screen.row(0)->qualityLevel());
    // The small picture is about 22 per cent of what 9x13 wants and sets the level to 0; the pipe
    // beside it must not leave the row without one.
    QCOMPARE(screen.row(0)->qualityLevel()->minPercentage(), 0.0f);
}

void tst_LMCartView::editAndRemoveReachTheHost()
{
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    const BRPrintsCartItemPtr prints = screen.addPrints(c.print9x13, {screen.picture("a.png")}, 1);
    const BRCartItemPtr calendar = screen.addDesigned(c.wallCalendar, 1);
    screen.awake();
    screen.paint();
    // Calendars sort before prints, so the prints item is row 1 although it was added first.
    QTest::mouseClick(screen.row(1)->editButton(), Qt::LeftButton);
    QTest::mouseClick(screen.row(0)->removeButton(), Qt::LeftButton);
    QCOMPARE(screen.host.edited, (QList<BRCartItemPtr>{prints}));
    // The host only notes the request. Row 1 is used again below, so the click on Remove must not
    // take the row out by itself.
    QCOMPARE(screen.host.deleted, (QList<BRCartItemPtr>{calendar}));
    // Placed on the list: the buttons at the title's left, under it.
    const QRectF frame = screen.list()->rowFrame(1);
    // The button's place is fixed relative to the row's frame, 110 to the right and 35 down, in
    // the list's coordinates.
    QCOMPARE(screen.row(1)->removeButton()->geometry().topLeft(), QPoint(int(frame.x() + 110), int(frame.y() + 35)));
    QVERIFY(screen.row(1)->editButton()->geometry().left() > screen.row(1)->removeButton()->geometry().right());
    // A prints row has no count field.
    QVERIFY(!screen.row(1)->countField());
}

void tst_LMCartView::focusGoesToTheFirstRowsFirstControl_data()
{
    QTest::addColumn<bool>("printsFirst");
    QTest::newRow("a prints row: its Edit button") << true;
    QTest::newRow("a designed row: its count field") << false;
}

void tst_LMCartView::focusGoesToTheFirstRowsFirstControl()
{
    QFETCH(bool, printsFirst);
    CartScreen screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    screen.addPrints(c.print9x13, {screen.picture("a.png")}, 1);
    // The second item decides which row comes first: the mug's category sorts after "Prints", the
    // calendar's before it.
    screen.addDesigned(printsFirst ? c.mug : c.wallCalendar, 1);
    screen.awake();
    // A widget gets the application's focus only in the active window, and activation may take a
    // moment, which is why the check at the end waits.
    screen.display->cartView()->activateWindow();
    screen.list()->setFocus();
    QWidget *expected = printsFirst ? static_cast<QWidget *>(screen.row(0)->editButton())
                                    : static_cast<QWidget *>(screen.row(0)->countField());
    QTRY_COMPARE(QApplication::focusWidget(), expected);
}

void tst_LMCartView::tabWalksTheRowsOfALongCart()
{
    CartScreen screen;
    constexpr int rows = 40;
    for (int i = 0; i < rows; ++i)
        screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake(QSize(900, 400));
    screen.display->cartView()->activateWindow();
    LMCartView *list = screen.list();
    QScrollBar *bar = screen.display->listScrollView()->verticalScrollBar();
    // Counts the count fields that exist at present. Only direct children are looked at, so line
    // edits nested inside other controls do not add to the number.
    const auto fields = [&] { return list->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly).size(); };
    // Only the rows near sight have controls, far fewer than the cart's rows.
    QVERIFY(fields() > 0);
    // At 80 a row, a window of 400 shows about five of the 40 rows; fewer than 20 fields leaves
    // room for some rows kept ready beyond the edge.
    QVERIFY2(fields() < rows / 2, qPrintable(QString::number(fields())));
    list->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), screen.row(0)->countField());
    // Count field, stepper, Edit, Remove a row: Tab reaches row 30's count
    // field, out of sight at first, and shows it.
    constexpr int target = 30;
    // Four stops a row make 30 x 4 = 120 presses from row 0 to row 30. The focused widget is asked
    // for anew at each press because the focus moves on.
    for (int press = 0; press < target * 4; ++press)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), screen.row(target)->countField());
    QVERIFY(bar->value() > 0);
    // The field's geometry is in the list's coordinates, so the scroll value is taken off to get
    // its place in the viewport.
    const QRect shown = screen.row(target)->countField()->geometry().translated(0, -bar->value());
    QVERIFY(screen.display->listScrollView()->viewport()->rect().contains(shown));
    // Checked again after the walk: rows left behind must have given up their controls, or the
    // number would grow with every row passed.
    QVERIFY2(fields() < rows / 2, qPrintable(QString::number(fields())));
    // Backtab goes back into the row before, to its last control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), screen.row(target - 1)->removeButton());
    // Scrolled back to the top, the first rows have their controls again.
    bar->setValue(0);
    // Row 0 lost its controls while out of sight and has to get them back by scrolling alone,
    // without a reload.
    QVERIFY(screen.row(0)->hasControls());
    QVERIFY(screen.row(target - 1)->hasControls()); // it holds the focus
}

void tst_LMCartView::controlWheelIsIgnored()
{
    CartScreen screen;
    for (int i = 0; i < 8; ++i)
        screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake(QSize(900, 300));
    QScrollBar *bar = screen.display->listScrollView()->verticalScrollBar();
    // Makes sure there is something to scroll: eight rows need 40 + 640 + 10 = 690 in a window of
    // 300. Otherwise the unchanged value below would prove nothing.
    QVERIFY(bar->maximum() > 0);
    const QPointF at(50, 50);
    const auto wheel = [&](Qt::KeyboardModifiers modifiers) {
        // An angle of -120 is one notch downwards, which would move the bar away from 0 if the
        // event got through.
        QWheelEvent event(at, screen.list()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(screen.list(), &event);
        return event.isAccepted();
    };
    // With Ctrl the list takes the event and nothing scrolls; otherwise it
    // leaves the event to its scroll area (which the application hands it to).
    QVERIFY(wheel(Qt::ControlModifier));
    QCOMPARE(bar->value(), 0);
    QVERIFY(!wheel(Qt::NoModifier));
}

void tst_LMCartView::rowIndexUnderPoint_data()
{
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("index");
    // The heading covers y 0 to 40, the first row 40 to 120 and the second 120 to 200, so 60 and
    // 130 fall into rows 0 and 1.
    QTest::newRow("first row") << QPointF(200, 60) << 0;
    QTest::newRow("second row") << QPointF(200, 130) << 1;
    QTest::newRow("heading") << QPointF(200, 20) << -1;
    // Rows are inset by 10 on both sides of the 800 wide list: x = 5 and x = 795 miss, x = 11
    // hits.
    QTest::newRow("left margin") << QPointF(5, 60) << -1;
    QTest::newRow("just inside the margin") << QPointF(11, 60) << 0;
    QTest::newRow("right margin") << QPointF(795, 60) << -1;
    QTest::newRow("below the rows") << QPointF(200, 205) << -1;
}

void tst_LMCartView::rowIndexUnderPoint()
{
    QFETCH(QPointF, point);
    QFETCH(int, index);
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    // A list outside any scroll area keeps the width given to it, so the points in the table hold
    // whatever the window's size. It finds the two items in the cart the screen has set up.
    LMCartView list;
    list.resize(800, 400);
    list.reloadData();
    QCOMPARE(list.LM_rowIndexUnderPoint(point), index);
}

// The test class with its Q_OBJECT is declared in this source file and not in a header, so the moc
// output has to be included after it.
QTEST_MAIN(tst_LMCartView)
#include "tst_LMCartView.moc"
