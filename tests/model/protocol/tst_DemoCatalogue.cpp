/*
 * Loads the demo catalogue once and checks it as a whole, from groups and lookups to pictures,
 * calendars and book variants. initTestCase builds the shared LMProductModel in a temporary home
 * and flattens its product tree into m_nodes, which two of the tests walk; the others start from
 * the model and look products up by path. The tests share that one model, and startUp, which runs
 * loadProtocol on it, is declared last so that Qt Test runs it after the rest.
 */
#include <QtTest/QtTest>

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/ErrorObserver.h"
#include "helpers/LMFileFormats.h"
#include "helpers/XMLTree.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"

#include "ProtocolTestSupport.h"

namespace {
// Appends the node before its children, depth first, so the root itself is the first entry of the
// list.
void collect(const BRProductPtr &node, BRProductList &into)
{
    into.append(node);
    for (const BRProductPtr &child : node->children())
        collect(child, into);
}

// Finds picture names in the raw XML text, not in the parsed tree. The pattern asks for at least
// one character between the quotes, so an empty filename attribute yields no entry; captured(1) is
// the name without its quotes.
QStringList picturesOf(const BRProductDesignPtr &design)
{
    QStringList pictures;
    static const QRegularExpression filename(QStringLiteral("filename=\"([^\"]+)\""));
    for (const QRegularExpressionMatch &match : filename.globalMatch(design->xml()))
        pictures.append(match.captured(1));
    return pictures;
}
} // namespace

// The demo edition's catalogue as the application loads it.
class tst_DemoCatalogue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCategoryIsThere_data();
    void everyCategoryIsThere();
    void everyProductIsFoundByItsPath();
    void productsHaveInformation();
    void designsAndTheirPictures();
    void printFormatsAreTheirOwnRoots_data();
    void printFormatsAreTheirOwnRoots();
    void calendars_data();
    void calendars();
    void photoBookVariants();
    void startUp();

private:
    std::unique_ptr<TemporaryHome> m_home;
    LMProductModel *m_model = nullptr;
    BRProductList m_nodes;
};

void tst_DemoCatalogue::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    // The shared objects are dropped after the home is in place, so the model is built anew under
    // it.
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    m_model = LMProductModel::sharedModel();
    // A failure here makes Qt Test skip the test functions, which use rootProduct() without
    // checking it for null.
    QVERIFY2(m_model->rootProduct(), "the demo edition's catalogue did not load");
    collect(m_model->rootProduct(), m_nodes);
}

void tst_DemoCatalogue::cleanupTestCase()
{
    // The home goes last, as the shared objects were made while it was in place.
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_DemoCatalogue::everyCategoryIsThere_data()
{
    // The column is int, so the enumerators are cast: Qt Test demands that a row's values have
    // exactly the column's type.
    QTest::addColumn<int>("category");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("prints and posters") << int(BRCategoryPrints) << QStringList{"Prints", "Poster"};
    QTest::newRow("calendars") << int(BRCategoryCalendars) << QStringList{"Calendars"};
    QTest::newRow("photo fun") << int(BRCategoryPhotoFun) << QStringList{"PhotoCards"};
    QTest::newRow("photo books") << int(BRCategoryPhotoBooks) << QStringList{"PhotoBooks"};
}

void tst_DemoCatalogue::everyCategoryIsThere()
{
    QFETCH(int, category);
    QFETCH(QStringList, groups);
    // An empty optional also fails here, so a category without products cannot pass as one with an
    // empty list.
    QCOMPARE(m_model->namesForCategory(category), std::optional(groups));
}

void tst_DemoCatalogue::everyProductIsFoundByItsPath()
{
    // Guards the loop below: over a nearly empty tree it would pass without checking much.
    QVERIFY(m_nodes.size() > 30);
    const BRProductPtr root = m_model->rootProduct();
    for (const BRProductPtr &node : m_nodes) {
        const QString path = node->productIDPath();
        QVERIFY2(!path.contains(QLatin1String("xxx")), qPrintable(path));
        // Upper and lower case both have to lead to the very same node, so siblings may not have
        // IDs that differ in case alone.
        QCOMPARE(root->childForProductIDPath(path.toUpper()), node);
        QCOMPARE(root->childForProductIDPath(path.toLower()), node);
    }
}

void tst_DemoCatalogue::productsHaveInformation()
{
    const QString resources = Bundle::main().resourcePath() + u'/';
    for (const BRProductPtr &group : m_model->categories()) {
        // Stops at the direct children of a group; paper types and other deeper nodes are not
        // asked for an image or a description.
        for (const BRProductPtr &product : group->children()) {
            const QVariantMap info = product->infoAttributes();
            const QString image = info.value(QStringLiteral("image")).toString();
            QVERIFY2(image.endsWith(QLatin1String(".png")), qPrintable(product->productIDPath()));
            QVERIFY2(QFileInfo::exists(resources + image), qPrintable(image));
            QVERIFY(!info.value(QStringLiteral("description")).toString().isEmpty());
            QVERIFY(!product->attribute(QStringLiteral("dispname")).isEmpty());
        }
    }
    QCOMPARE(m_model->compatibilityProductForIDPath(QStringLiteral("PhotoBooks.SoftcoverA4")),
             m_model->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover")));
}

void tst_DemoCatalogue::designsAndTheirPictures()
{
    int leaves = 0;
    for (const BRProductPtr &node : m_nodes) {
        // Only nodes without children are opened; a parent's design is not visited here.
        if (!node->children().isEmpty())
            continue;
        ++leaves;
        const BRProductDesignPtr design = node->design();
        QVERIFY2(design && design->xmlTree(), qPrintable(node->productIDPath()));
        QVERIFY2(!design->xml().contains(QLatin1String("<link")), qPrintable(node->productIDPath()));
        // The names stand in the template's own notation, so pathForImageWithPath() turns them
        // into a file path before the check.
        for (const QString &picture : picturesOf(design))
            QVERIFY2(QFileInfo::exists(LMFileFormats::pathForImageWithPath(picture)), qPrintable(picture));
        // The design reader takes every template, pictures included.
        const BRDElementPtr element = design->element();
        QVERIFY2(element, qPrintable(node->productIDPath()));
        // An empty photo frame passes without a path; one with a picture needs a path that
        // resolves.
        for (const BRDPhotoElementPtr &photo : element->allPhotoElements())
            QVERIFY2(photo->isEmpty() || photo->validImagePath(), qPrintable(photo->imagePathForStorage()));
    }
    // Keeps the loop from passing because few or no leaves were found.
    QVERIFY(leaves >= 15);
    // No template picture was missing when the designs were read.
    QCOMPARE(ErrorObserver::sharedObserver()->errors().size(), 0);
    // Frames show the colour of their product.
    const BRProductDesignPtr print = m_model->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15"))->design();
    QCOMPARE(print->xmlTree()->descendentNamed(QStringLiteral("picture_def"))->attributeNamed(QStringLiteral("viewcolor")),
             QStringLiteral("$d0d0d0"));
    QCOMPARE(m_model->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15"))->attribute(QStringLiteral("paper")),
             QStringLiteral("glossy"));
    // A paper type shows its format's design.
    QCOMPARE(m_model->rootProduct()->childForProductIDPath(QStringLiteral("Poster.A2.matte"))->design(),
             m_model->rootProduct()->childForProductIDPath(QStringLiteral("Poster.A2"))->design());
}

void tst_DemoCatalogue::printFormatsAreTheirOwnRoots_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("formats");
    QTest::addColumn<QString>("defaultFitting");
    QTest::newRow("prints") << "Prints" << QStringList{"9x13", "10x13", "10x15", "13x18", "20x30", "5x7"} << "fill_in";
    QTest::newRow("posters") << "Poster" << QStringList{"A3", "A2", "Panorama"} << "fit_in";
}

void tst_DemoCatalogue::printFormatsAreTheirOwnRoots()
{
    QFETCH(QString, group);
    QFETCH(QStringList, formats);
    QFETCH(QString, defaultFitting);
    // The path may start with the root's own ID; other tests leave it out and look up from the
    // group's name.
    const BRProductPtr node = m_model->rootProduct()->childForProductIDPath(QStringLiteral("root.") + group);
    QCOMPARE(node->attribute(QStringLiteral("default_fitting")), defaultFitting);
    QCOMPARE(node->attribute(QStringLiteral("fill_in_support")), QStringLiteral("1"));
    QCOMPARE(node->attribute(QStringLiteral("fit_in_support")), QStringLiteral("1"));
    QStringList ids;
    for (const BRProductPtr &format : node->children()) {
        ids.append(format->productID());
        // productRoot() stops at the format: it answers the format for the format itself and for
        // its papers, not the group above.
        QCOMPARE(format->productRoot(), format);
        QStringList paperTypes;
        for (const BRProductPtr &paper : format->children()) {
            paperTypes.append(paper->productID());
            QCOMPARE(paper->productRoot(), format);
        }
        QCOMPARE(paperTypes, (QStringList{"glossy", "matte"}));
        // defchild names the child by ID; glossy is also the first in the list just compared. A
        // failed QCOMPARE leaves the function, so first() is not reached on a format without
        // papers.
        QCOMPARE(format->attribute(QStringLiteral("defchild")), QStringLiteral("glossy"));
        QCOMPARE(format->children().first()->attribute(QStringLiteral("dispname")), QStringLiteral("{glossy}"));
    }
    QCOMPARE(ids, formats);
    // One format of variable width.
    const BRProductPtr panorama = m_model->rootProduct()->childForProductIDPath(QStringLiteral("Poster.Panorama"));
    QCOMPARE(panorama->attribute(QStringLiteral("width_range_max_mm")), QStringLiteral("1000"));
}

void tst_DemoCatalogue::calendars_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("firstMonth");
    QTest::newRow("wall, January") << "Calendars.WallCalendar.A3January" << 1;
    QTest::newRow("wall, July") << "Calendars.WallCalendar.A3July" << 7;
    QTest::newRow("desk, January") << "Calendars.DeskCalendar.January" << 1;
    QTest::newRow("desk, April") << "Calendars.DeskCalendar.April" << 4;
    QTest::newRow("desk, September") << "Calendars.DeskCalendar.September" << 9;
}

void tst_DemoCatalogue::calendars()
{
    QFETCH(QString, path);
    QFETCH(int, firstMonth);
    const BRProductDesignPtr design = m_model->rootProduct()->childForProductIDPath(path)->design();
    // Page 0 is the title, which startUp checks; pages 1 to 12 carry the months.
    QCOMPARE(design->numberOfPages(), 13);
    for (int page = 1; page <= 12; ++page) {
        // Months wrap within 1 to 12. With firstMonth 7, page 1 gives (7 + 1 - 2) % 12 + 1 = 7,
        // page 6 gives 12 and page 7 gives 12 % 12 + 1 = 1. The picture name is padded to two
        // digits, m07 or m01.
        const int month = (firstMonth + page - 2) % 12 + 1;
        QCOMPARE(design->backgroundPicturePath(page),
                 QStringLiteral("{Data}\\Catalogue\\Calendar\\m%1.jpg").arg(month, 2, 10, QLatin1Char('0')));
    }
    // The element tree shows the first month's picture on page 1.
    const BRDPhotoElementPtr photo = design->element()->childAtIndex(1)->backgroundPhotoElement();
    QVERIFY(photo);
    // The design answers the stored {Data} path with backslashes, whereas the element answers the
    // path under the resource folder with slashes.
    QCOMPARE(photo->imagePath(), Bundle::main().resourcePath()
                                     + QStringLiteral("/Catalogue/Calendar/m%1.jpg").arg(firstMonth, 2, 10, QLatin1Char('0')));
}

void tst_DemoCatalogue::photoBookVariants()
{
    const BRProductPtr book = m_model->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    QStringList pages;
    for (const BRProductPtr &variant : book->children()) {
        pages.append(variant->attribute(QStringLiteral("pages")));
        // The variants differ in their pages attribute and share the book's design object.
        QCOMPARE(variant->design(), book->design());
        QCOMPARE(variant->categoryOfProduct(), int(BRCategoryPhotoBooks));
    }
    QCOMPARE(pages, (QStringList{"24", "48", "96"}));
    QCOMPARE(book->attribute(QStringLiteral("option_name")), QStringLiteral("cover"));
    QCOMPARE(book->parent()->attribute(QStringLiteral("pages_min")), QStringLiteral("24"));
}

void tst_DemoCatalogue::startUp()
{
    // The cart has to be registered before loadProtocol(), which hands it the print groups.
    FakeCart cart;
    m_model->loadProtocol();
    QCOMPARE(cart.printObjects, (QStringList{"root.Prints", "root.Poster"}));
    const BRProductPtr root = m_model->rootProduct();
    for (const QString &path : {QStringLiteral("Calendars.WallCalendar.A3January"), QStringLiteral("Calendars.WallCalendar.A3July")})
        QCOMPARE(root->childForProductIDPath(path)->design()->backgroundPicturePath(0),
                 QStringLiteral("{Data}\\Catalogue\\Calendar\\title.jpg"));
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Calendars.DeskCalendar.April"))->design()->backgroundPicturePath(0),
             QStringLiteral("{Data}\\Catalogue\\Calendar\\cover.jpg"));
}

QTEST_MAIN(tst_DemoCatalogue)
#include "tst_DemoCatalogue.moc"
