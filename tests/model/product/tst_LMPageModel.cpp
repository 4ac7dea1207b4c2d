/*
 * Checks how page models split a product's design into pages and name them, for calendars and for
 * plain products. Each case builds a design from an XML text and a product below a parent, loads
 * both into a model and then reads page records, page elements or titles. Preferences, the
 * interface locale and the default QLocale are shared by the whole process. Cases that look at
 * titles therefore reset the preferences, choose the language and fetch the preferences again, in
 * that order, before asking for a title.
 */
#include <QtTest>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/LMCalendarPageModel.h"
#include "model/product/LMPageModel.h"
#include "support/TestSupport.h"

namespace {

// One page holds two printed sides, centred at heights 100 and 300 of its 400. The sides differ in
// size, so a page wrapped round the wrong one is noticed. Label positions count within their side:
// 140 is the middle of the second side's 280.
const char *const kCalendarDesign =
    "<conf client_h_size=\"300\" client_v_size=\"400\">"
    "<page_def client_h_center=\"150\" client_v_center=\"200\" client_h_size=\"300\" client_v_size=\"400\">"
    "<print_def client_h_center=\"150\" client_v_center=\"100\" client_h_size=\"300\" client_v_size=\"200\">"
    "<label_def client_h_center=\"150\" client_v_center=\"20\" client_h_size=\"200\" client_v_size=\"20\">May</label_def>"
    "</print_def>"
    "<print_def client_h_center=\"150\" client_v_center=\"300\" client_h_size=\"280\" client_v_size=\"190\">"
    "<label_def client_h_center=\"140\" client_v_center=\"20\" client_h_size=\"200\" client_v_size=\"20\">June</label_def>"
    "</print_def></page_def></conf>";

// Two months, each a page with its layout as the page's background beside
// its printed side; a third page without a layout.
const char *const kMonthLayouts =
    "<conf client_h_size=\"210\" client_v_size=\"148\">"
    "<page_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\">"
    "<photo_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\">"
    "<file filename=\"{Data}\\Calendar\\m01.jpg\"/></photo_def>"
    "<print_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\"/></page_def>"
    "<page_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\">"
    "<photo_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\">"
    "<file filename=\"{Data}\\Calendar\\m02.jpg\"/></photo_def>"
    "<print_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\"/></page_def>"
    "<page_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"210\" client_v_size=\"148\">"
    "<print_def client_h_center=\"105\" client_v_center=\"74\" client_h_size=\"200\" client_v_size=\"140\"/></page_def>"
    "</conf>";

// The three pages are equal but for their tag, which is what lets a test tell their order.
const char *const kThreePages =
    "<conf client_h_size=\"100\" client_v_size=\"100\">"
    "<page_def client_h_center=\"50\" client_v_center=\"50\" client_h_size=\"100\" client_v_size=\"100\" tag=\"a\"/>"
    "<page_def client_h_center=\"50\" client_v_center=\"50\" client_h_size=\"100\" client_v_size=\"100\" tag=\"b\"/>"
    "<page_def client_h_center=\"50\" client_v_center=\"50\" client_h_size=\"100\" client_v_size=\"100\" tag=\"c\"/>"
    "</conf>";

BRDElementPtr design(const char *xml)
{
    return BRDXMLReader::elementWithXMLData(QByteArray(xml), nullptr);
}

// A product below a parent, as the catalogue makes them; the parents live
// for the run, as the catalogue's do (a child does not keep its parent).
BRProductPtr product(const QString &category, const QVariantMap &attributes, const QVariantMap &parentAttributes = {})
{
    static QList<BRProductPtr> parents;
    const BRProductPtr parent = parents.emplace_back(BRProduct::create());
    parent->setAttributes(parentAttributes);
    const BRProductPtr child = BRProduct::create();
    QVariantMap withId = attributes;
    // The id is inserted last, so it replaces an id a caller may have passed in the attributes.
    withId.insert(QStringLiteral("id"), QStringLiteral("Product"));
    child->setAttributes(withId);
    child->setCategoryName(category);
    parent->addChild(child);
    return child;
}

// The year comes from the clock, so the rows without a calendar year hold in whatever year the
// tests run.
QString currentYear(int offset = 0)
{
    return QString::number(QDate::currentDate().year() + offset);
}

} // namespace

class tst_LMPageModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void calendarTitles_data();
    void calendarTitles();
    void monthNamesFollowTheInterface_data();
    void monthNamesFollowTheInterface();
    void calendarPagesAreWrappedPrintedSides();
    void calendarMonthLayoutsStayWithTheirPages();
    void textColourOfTheCalendarParent_data();
    void textColourOfTheCalendarParent();
    void pagesOfOtherProducts();
    void plainTitlesAndRecordsOutside();

private:
    // Lives from initTestCase to cleanupTestCase, so the cases share one temporary home.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_LMPageModel::initTestCase()
{
    // The home has to be in place before the preferences are reset and first fetched by a case.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
}

void tst_LMPageModel::cleanupTestCase()
{
    QLocale::setDefault(QLocale::c());
    LMLocale::resetForTests();
    BRPreferences::resetForTests();
    // The home goes last, once the locale and the preferences have been reset.
    m_home.reset();
}

// Runs after each test function and each data row, also when a comparison has failed and left the
// function early. A system locale set by monthNamesFollowTheInterface thus cannot leak into the
// next row.
void tst_LMPageModel::cleanup()
{
    QLocale::setDefault(QLocale::c());
}

// The rows follow one count: k is the first month plus the index less 1, and the month is k taken
// round the twelve. Only January shows a year, the calendar's own at k 1 and the next at k 13.
// Starting in May, index 8 gives k 12, December, and index 9 gives k 13, January 2012.
void tst_LMPageModel::calendarTitles_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("calmonth");
    QTest::addColumn<QString>("calyear");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("title");
    QTest::newRow("title page") << "English" << "1" << "2011" << 0 << "Title";
    QTest::newRow("January starts: January with its year") << "English" << "1" << "2011" << 1 << "January 2011";
    QTest::newRow("January starts: February alone") << "English" << "1" << "2011" << 2 << "February";
    QTest::newRow("January starts: December alone") << "English" << "1" << "2011" << 12 << "December";
    QTest::newRow("January starts: next January") << "English" << "1" << "2011" << 13 << "January 2012";
    QTest::newRow("May starts: December") << "English" << "5" << "2011" << 8 << "December";
    QTest::newRow("May starts: January of the next year") << "English" << "5" << "2011" << 9 << "January 2012";
    // Here k is 5 + 20 - 1 = 24, again a December, and as it is not January it shows no year.
    QTest::newRow("May starts: the second December") << "English" << "5" << "2011" << 20 << "December";
    QTest::newRow("no year: this year") << "English" << "1" << "" << 1 << "January " + currentYear();
    QTest::newRow("no year: the next from k 13") << "English" << "5" << "" << 9 << "January " + currentYear(1);
    QTest::newRow("no first month counts as 0") << "English" << "" << "2011" << 1 << "December";
    // Here k is -3. Counting back from December at k 0, -1 is November, -2 October and -3
    // September. A plain % in C++ would leave a negative remainder, so the month has to be brought
    // back into 1 to 12.
    QTest::newRow("negative first month: still a month") << "English" << "-3" << "2011" << 1 << "September";
    QTest::newRow("negative first month: December") << "English" << "-3" << "2011" << 4 << "December";
    QTest::newRow("German title page") << "de" << "1" << "2011" << 0 << "Titel";
    QTest::newRow("German January") << "de" << "1" << "2011" << 1 << "Januar 2011";
    QTest::newRow("German May") << "de" << "1" << "2011" << 5 << "Mai";
    QTest::newRow("German March") << "de" << "3" << "2011" << 1 << "März";
}

// Month names follow the interface language whatever the system's locale
// speaks (C in a bare session, or another language).
void tst_LMPageModel::monthNamesFollowTheInterface_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QLocale>("system");
    QTest::addColumn<QString>("may");
    QTest::newRow("English under C") << "English" << QLocale::c() << "May";
    QTest::newRow("German under C") << "de" << QLocale::c() << "Mai";
    // The system speaks a language with month names of its own here, so a name taken from the
    // default locale would read May and be caught.
    QTest::newRow("German under English") << "de" << QLocale(QLocale::English, QLocale::UnitedStates) << "Mai";
    QTest::newRow("English under German") << "English" << QLocale(QLocale::German, QLocale::Germany) << "May";
}

void tst_LMPageModel::monthNamesFollowTheInterface()
{
    QFETCH(QString, language);
    QFETCH(QLocale, system);
    QFETCH(QString, may);
    // The system locale is set before the interface locale is rebuilt, so the interface language
    // has to win over a default that is already in force.
    QLocale::setDefault(system);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    LMCalendarPageModel model;
    model.loadPagesForProduct(product(QStringLiteral("Calendars"), {{"calmonth", "1"}, {"calyear", "2011"}}),
                              design(kCalendarDesign));
    // With January as the first month, index 5 is May. Only January carries a year, so the title
    // is the bare month name and can be compared directly.
    QCOMPARE(model.titleForPage(5), may);
    QCOMPARE(LMLocale::sharedLocale()->interfaceLocale().standaloneMonthName(5), may);
}

void tst_LMPageModel::calendarTitles()
{
    QFETCH(QString, language);
    QFETCH(QString, calmonth);
    QFETCH(QString, calyear);
    QFETCH(int, index);
    QFETCH(QString, title);
    // The language must be in force before the model is loaded and asked. Without the reset, a row
    // would see the language of the row before it.
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    LMCalendarPageModel model;
    model.loadPagesForProduct(product(QStringLiteral("Calendars"), {{"calmonth", calmonth}, {"calyear", calyear}}),
                              design(kCalendarDesign));
    // The design has only two pages, yet rows ask for titles up to index 20. A calendar title is
    // worked out from the index and the product's month and year, not from a page record.
    QCOMPARE(model.titleForPage(index), title);
}

void tst_LMPageModel::calendarPagesAreWrappedPrintedSides()
{
    LMCalendarPageModel model;
    model.loadPagesForProduct(product(QStringLiteral("Calendars"), {}), design(kCalendarDesign));
    // The design has a single page_def; the two pages come from its two printed sides.
    QCOMPARE(model.numberOfPages(), 2);
    const QList<QSizeF> sizes{{300, 200}, {280, 190}};
    for (int index = 0; index < 2; ++index) {
        const QVariantMap record = model.pageNumber(index);
        // Records count from 1 while the index counts from 0.
        QCOMPARE(record.value(LMPageModel::PageNumberKey).toInt(), index + 1);
        const BRDElementPtr page = model.designForPage(index);
        QVERIFY(std::dynamic_pointer_cast<BRDPageElement>(page));
        QCOMPARE(page->size(), sizes.at(index));
        QCOMPARE(page->numberOfChildren(), 1);
        const BRDElementPtr side = page->childAtIndex(0);
        QCOMPARE(side->type(), int(BRDElement::PrintType));
        // The side is centred anew in a page of its own size: the second moves from (150, 300) in
        // the sheet to (140, 95) in a page of 280 by 190.
        QCOMPARE(side->center(), QPointF(sizes.at(index).width() / 2, sizes.at(index).height() / 2));
        // The side must point to the new page and no longer to the sheet it came from, or
        // positions worked out through its parent would be wrong.
        QCOMPARE(side->parent(), page.get());
    }
}

// The month's layout is drawn with its page: the page that holds it and the
// month's printed side is the month's page.
void tst_LMPageModel::calendarMonthLayoutsStayWithTheirPages()
{
    const BRDElementPtr months = design(kMonthLayouts);
    LMCalendarPageModel model;
    model.loadPagesForProduct(product(QStringLiteral("Calendars"), {}), months);
    QCOMPARE(model.numberOfPages(), 3);
    // The list is taken after loading, so the third page_def is still in the design although the
    // model hands out another page for it. The false leaves nested elements out.
    const QList<BRDElementPtr> pages = months->childrenWithType(BRDElement::PageType, false);
    for (int index = 0; index < 2; ++index) {
        // The very same element is expected, not a copy: wrapping the printed side alone would
        // lose the layout picture beside it.
        QCOMPARE(model.designForPage(index), pages.at(index));
        QVERIFY(model.designForPage(index)->backgroundPhotoElement());
        QCOMPARE(model.designForPage(index)->childrenWithType(BRDElement::PrintType, false).size(), 1);
    }
    // Without a layout the printed side is wrapped, as before.
    QVERIFY(model.designForPage(2) != pages.at(2));
    QCOMPARE(model.designForPage(2)->childAtIndex(0)->type(), int(BRDElement::PrintType));
}

void tst_LMPageModel::textColourOfTheCalendarParent_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("textColor");
    QTest::addColumn<QColor>("expected");
    // The digits after the dollar run blue, green, red, so $0000FF is full red and not blue.
    QTest::newRow("calendar: every label red") << "Calendars" << "$0000FF" << QColor(255, 0, 0);
    QTest::newRow("calendar without text_color keeps its labels") << "Calendars" << "" << QColor(0, 0, 0);
    // The category decides and not the class of the model: the calendar model is used in this row
    // too.
    QTest::newRow("other products ignore it") << "PhotoCards" << "$0000FF" << QColor(0, 0, 0);
}

void tst_LMPageModel::textColourOfTheCalendarParent()
{
    QFETCH(QString, category);
    QFETCH(QString, textColor);
    QFETCH(QColor, expected);
    // The colour is written into the elements of the design handed over, so the test keeps this
    // tree and reads the labels from it after loading.
    const BRDElementPtr calendar = design(kCalendarDesign);
    LMCalendarPageModel model;
    model.loadPagesForProduct(product(category, {}, {{"text_color", textColor}}), calendar);
    // The labels lie inside printed sides inside a page, so the search has to go down through the
    // nested elements.
    const QList<BRDElementPtr> labels = calendar->childrenWithType(BRDElement::LabelType, true);
    QCOMPARE(labels.size(), 2);
    for (const BRDElementPtr &element : labels) {
        const auto label = std::dynamic_pointer_cast<BRDTextElement>(element);
        QVERIFY(label && label->color());
        // rgb() reports an opaque colour, so a difference in alpha would go unnoticed here.
        QCOMPARE(label->color()->rgb(), expected.rgb());
    }
}

void tst_LMPageModel::pagesOfOtherProducts()
{
    // One model is loaded four times, and the counts 3, 1, 3 and 0 show that each load replaces
    // the pages of the one before.
    LMPageModel model;
    // A product definition holding three pages: three records in tree order.
    model.loadPagesForProduct(product(QStringLiteral("PhotoCards"), {}), design(kThreePages));
    QCOMPARE(model.numberOfPages(), 3);
    for (int index = 0; index < 3; ++index) {
        QCOMPARE(model.pageNumber(index).value(LMPageModel::PageNumberKey).toInt(), index + 1);
        QCOMPARE(model.designForPage(index)->attributeForKey(QStringLiteral("tag")).toString(),
                 QString(QChar(u'a' + index)));
    }
    // A single page definition: itself.
    const BRDElementPtr page = design(kThreePages)->childAtIndex(1);
    // The conf element that held this page was only a temporary; the page is kept by its own
    // pointer and must come back as the same element.
    model.loadPagesForProduct(product(QStringLiteral("PhotoCards"), {}), page);
    QCOMPARE(model.numberOfPages(), 1);
    QCOMPARE(model.designForPage(0), page);
    // Without a design given, the product's own.
    const BRProductPtr withDesign = product(QStringLiteral("PhotoCards"), {});
    // Child 0 of the parsed document is the conf element, which is what the design is made from.
    withDesign->adoptDesign(BRProductDesign::designWithXML(XMLTree::treeWithData(kThreePages)->childAtIndex(0)));
    model.loadPagesForProduct(withDesign);
    QCOMPARE(model.numberOfPages(), 3);
    QCOMPARE(model.product(), withDesign);
    // No product: no pages.
    model.loadPagesForProduct(nullptr, design(kThreePages));
    // A design was handed over as well, so the missing product alone must empty the model, and the
    // product of the previous load must be let go.
    QCOMPARE(model.numberOfPages(), 0);
    QVERIFY(!model.product());
}

void tst_LMPageModel::plainTitlesAndRecordsOutside()
{
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    BRPreferences::preferences();
    LMPageModel model;
    model.loadPagesForProduct(product(QStringLiteral("PhotoCards"), {}), design(kThreePages));
    // A plain title shows the index as it is, so index 0 reads Page 0 although the page's record
    // carries number 1.
    QCOMPARE(model.titleForPage(0), QStringLiteral("Page 0"));
    QCOMPARE(model.titleForPage(2), QStringLiteral("Page 2"));
    // With three pages, -1 and 3 lie just outside either end. They give an empty record, and the
    // design is null, so callers can test the result without checking the range first.
    QVERIFY(model.pageNumber(-1).isEmpty());
    QVERIFY(model.pageNumber(3).isEmpty());
    QVERIFY(!model.designForPage(3));
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("de")});
    BRPreferences::preferences();
    // The model was loaded under English and is not loaded again, so the title has to be put
    // together when it is asked for and not stored with the page.
    QCOMPARE(model.titleForPage(1), QStringLiteral("Seite 1"));
}

QTEST_MAIN(tst_LMPageModel)
#include "tst_LMPageModel.moc"
