/*
 * Checks that a book can work on catalogue products through BRProductBookAdapter. Each test loads
 * the fixture catalogue for itself, picks a product by its ID path, wraps it and maps the answers
 * back with productOf to compare them with the catalogue nodes. The first two tests read from the
 * catalogue, by hand and through a configured book. The last one goes the other way: the cover
 * colours chosen in the book become new children in the catalogue tree.
 */
#include <QtTest>

#include "designer/BookFixtures.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"

using namespace bookfixtures;

namespace {

BRProductPtr readCatalogue()
{
    return BRProduct::productWithContentsOfFile(testsupport::fixturePath(QStringLiteral("book/products.xml")),
                                                testsupport::fixturePath(QStringLiteral("book/productinfo.xml")));
}

// The lab's parameters, attached to the book as a protocol would.
void attachLabParameters(const BRProductPtr &product, const QVariantMap &parameters)
{
    // The data hang on the book's product only; its variants have none of their own and reach them
    // through their parent.
    auto data = std::make_shared<BRProtocolData>();
    data->setParameters(parameters);
    product->setProtocolData(data);
}

// The first character of the tag is cut off for the file name: "$ff0000" gives
// "{Data}/Covers/ff0000.jpg".
QVariantMap colorEntry(const QString &tag)
{
    return {{BRBook::CoverBackgroundColorHexColorAttributeName, tag},
            {BRBook::CoverBackgroundColorFileNameAttributeName, QStringLiteral("{Data}/Covers/%1.jpg").arg(tag.mid(1))}};
}

} // namespace

class tst_BRProductBookAdapter : public QObject
{
    Q_OBJECT

private slots:
    void answersForTheCatalogue();
    void bookIsConfiguredFromTheCatalogue();
    void colourVariantsBecomeCatalogueProducts();
};

void tst_BRProductBookAdapter::answersForTheCatalogue()
{
    const BRProductPtr root = readCatalogue();
    QVERIFY(root);
    const BRProductPtr a4 = root->childForProductIDPath(QStringLiteral("PhotoBooks.A4"));
    QVERIFY(a4);
    attachLabParameters(a4, {{"book_pages_min", "24"}, {"book_pages_max", "36"}});
    const BRBookProductPtr book = BRProductBookAdapter::adapterForProduct(a4);
    QCOMPARE(book->attribute("defchild").toString(), QStringLiteral("36"));
    QCOMPARE(book->children().size(), 3);
    const BRBookProductPtr variant = book->children().at(1);
    // The adapter keeps the order of the catalogue's children, and productOf gives back the
    // catalogue node itself, not a copy.
    QCOMPARE(BRProductBookAdapter::productOf(variant), a4->children().at(1));
    QCOMPARE(variant->productIDPath(), QStringLiteral("PhotoBooks.A4.24"));
    // Going up from a variant, by product root or by parent, also yields adapters that lead back
    // to A4.
    QCOMPARE(BRProductBookAdapter::productOf(variant->productRoot()), a4);
    QCOMPARE(BRProductBookAdapter::productOf(variant->parent()), a4);
    // Variants read their book's lab parameters.
    QCOMPARE(variant->labParameters().value("book_pages_max").toString(), QStringLiteral("36"));
    // No product gives no adapter, and a book product that is not an adapter, like the fake one,
    // has no catalogue product behind it.
    QVERIFY(!BRProductBookAdapter::adapterForProduct(nullptr));
    QVERIFY(!BRProductBookAdapter::productOf(FakeBookProduct::make({})));
}

void tst_BRProductBookAdapter::bookIsConfiguredFromTheCatalogue()
{
    const BRProductPtr root = readCatalogue();
    const BRProductPtr a4 = root->childForProductIDPath(QStringLiteral("PhotoBooks.A4"));
    attachLabParameters(a4, {{"book_pages_min", "24"}, {"node_attribues", QVariantMap{{"spine_width", "12"}}}});
    BRBookPtr book = newBook();
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(a4));
    // The book was configured with A4 but settles on one of its variants: the third child, with 36
    // pages, which matches the "defchild" of 36 seen in the test above.
    QCOMPARE(BRProductBookAdapter::productOf(book->product()), a4->children().at(2));
    QCOMPARE(book->printPagesCount(), 36);
    // The element keeps the ID path of the book's product, without the page count of the chosen
    // variant.
    QCOMPARE(book->photoBookElement()->attributeForKey("product_id").toString(), QStringLiteral("PhotoBooks.A4"));
    QCOMPARE(book->photoBookElement()->attributeForKey("min_page_count").toString(), QStringLiteral("24"));
    QCOMPARE(book->coverPageElement()->size(), QSizeF(312, 210));
    QCOMPARE(book->photoBookFolderName(), QStringLiteral("PBA4"));
}

void tst_BRProductBookAdapter::colourVariantsBecomeCatalogueProducts()
{
    const BRProductPtr root = readCatalogue();
    const BRProductPtr p24 = root->childForProductIDPath(QStringLiteral("PhotoBooks.A4.24"));
    BRBookPtr book = newBook();
    // Colours and selection must be set before setProduct, since that call turns them into
    // children of the product it is given.
    book->setAvailableCoverBackgroundColors({colorEntry("$000000"), colorEntry("$ff0000")});
    book->setSelectedCoverBackgroundColor(colorEntry("$ff0000"));
    book->setProduct(BRProductBookAdapter::adapterForProduct(p24));
    QCOMPARE(p24->attribute("name"), QStringLiteral("{CoverColor}"));
    // One child for each available colour. The selected red was listed second, so it is the child
    // at index 1, and the book moves on to it.
    QCOMPARE(p24->children().size(), 2);
    const BRProductPtr red = p24->children().at(1);
    QCOMPARE(BRProductBookAdapter::productOf(book->product()), red);
    // The tag serves as the ID, and in braces as the display name. The whole colour entry is kept
    // as an attribute, so the file name can be read back from the product.
    QCOMPARE(red->attribute("id"), QStringLiteral("$ff0000"));
    QCOMPARE(red->attribute("dispname"), QStringLiteral("{$ff0000}"));
    QCOMPARE(red->attributes().value(BRBook::CoverBackgroundColorInformationAttributeName).toMap(),
             colorEntry("$ff0000"));
    QVERIFY(red->useParentProductInProtocol());
    QCOMPARE(red->productIDPath(), QStringLiteral("PhotoBooks.A4.24.$ff0000"));
    // The book now stands on a colour, whose ID is no page count, and still reports the 24 pages
    // of the product above it.
    QCOMPARE(book->printPagesCount(), 24);
}

// Unlike the guiless variant, this main function creates a GUI application object when the Qt
// modules in use provide one.
QTEST_MAIN(tst_BRProductBookAdapter)
#include "tst_BRProductBookAdapter.moc"
