/*
 * Checks how a book takes on the product it is configured for: page count, product identity and
 * limits, cover colour variants, spine width and cover wings. The usual path is a small fake
 * product tree, a new book, a call to setProduct or configureWithProduct, and then a look at the
 * book's pages and the tree. Text marks on printed sides show whether a side was moved or newly
 * made. Colours have to be set before the product, because setting the product is what builds the
 * variants.
 */
#include <QtTest>

#include "BookFixtures.h"

using namespace bookfixtures;

namespace {

const QString kColorKey = BRBook::CoverBackgroundColorInformationAttributeName;

// The transfer id is the tag without its first character, so "$0000ff" gives "0000ff". The AL
// colour is a null string for tags the book does not know, such as "$123456".
QVariantMap colorEntry(const QString &tag, const QString &file)
{
    return {{BRBook::CoverBackgroundColorHexColorAttributeName, tag},
            {BRBook::CoverBackgroundColorFileNameAttributeName, file},
            {BRBook::CoverBackgroundColorTransferIdColorAttributeName, tag.mid(1)},
            {BRBook::CoverBackgroundColorALCOLORAttributeName, BRBook::alColorStringForColorTag(tag)}};
}

// root > PhotoBooks > A4 (the product whose editor opens) > page count variants
struct Catalogue
{
    // Members are initialised in the order of declaration and the later ones are added to earlier
    // ones, so moving a line up would use a pointer that is not set yet.
    std::shared_ptr<FakeBookProduct> root = FakeBookProduct::make({{"id", "root"}});
    std::shared_ptr<FakeBookProduct> group = root->add({{"id", "PhotoBooks"}});
    // "defchild" names the child added last. Def, the first child, is the fallback when "defchild"
    // is absent or names no child.
    std::shared_ptr<FakeBookProduct> a4 = group->add({{"id", "A4"}, {"defchild", "36"}});
    std::shared_ptr<FakeBookProduct> def = a4->add({{"id", "Def"}});
    std::shared_ptr<FakeBookProduct> p24 = a4->add({{"id", "24"}});
    std::shared_ptr<FakeBookProduct> p36 = a4->add({{"id", "36"}});
};

// A new book brought to 24 printed pages, its sides marked by page.
BRBookPtr bookOf24(const Catalogue &catalogue, const QVariantMap &definition = {})
{
    BRBookPtr book = newBook(definition);
    // The id "Def" stands for 24 printed pages, which gives a plain book 14 page elements, indexes
    // 0 to 13.
    book->setProduct(catalogue.def);
    const QList<BRDPageElementPtr> pages = book->pages();
    // Starts at 1 to leave out the cover. Page 1 of a plain book has no left side, so its marks
    // run from "page-2" to "page-13".
    for (int index = 1; index < pages.size(); ++index) {
        if (const BRDPrintElementPtr left = pages.at(index)->leftPrintElement())
            mark(left, QStringLiteral("page-%1").arg(index));
    }
    return book;
}

} // namespace

// The slots share no members. Products and books are built inside them because configuring changes
// both, for example by adding colour variants to a product.
class tst_BRBookConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void targetPageCount_data();
    void targetPageCount();
    void defaultChildIsPicked();
    void growingMovesTheLastInnerSide();
    void growingWithEditableInnerBackCover();
    void shrinkingMovesTheInnerSideBack();
    void identityAndPageLimits();
    void colourVariants();
    void colourVariantsServeEveryBook();
    void loadedBookPicksItsColourSibling();
    void alColorNumbers_data();
    void alColorNumbers();
    void colourNeedsABackgroundPhoto();
    void spineWidening();
    void spineWithoutDoubleSidedCover();
    void wings_data();
    void wings();
};

// A new book starts with 4 printed pages, so a row that expects 4 says that configuring left the
// pages alone.
void tst_BRBookConfiguration::targetPageCount_data()
{
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<QString>("parentId");
    QTest::addColumn<int>("printedPages");
    QTest::newRow("Def means 24") << QVariantMap{{"id", "Def"}} << QVariantMap() << "A4" << 24;
    QTest::newRow("id is the count") << QVariantMap{{"id", "36"}} << QVariantMap() << "A4" << 36;
    // "glossy" is no number, so the count comes from the parent's id.
    QTest::newRow("parent id is the count") << QVariantMap{{"id", "glossy"}} << QVariantMap() << "28" << 28;
    QTest::newRow("book_pages_max wins")
        << QVariantMap{{"id", "36"}} << QVariantMap{{"book_pages_max", "32"}} << "A4" << 32;
    // The mended cases: a target that is no positive count leaves the pages alone.
    QTest::newRow("no page count anywhere") << QVariantMap{{"id", "glossy"}} << QVariantMap() << "A4" << 4;
    // A maximum of 0 still takes precedence over the id: the book stays at 4 pages instead of
    // going to 36.
    QTest::newRow("book_pages_max 0") << QVariantMap{{"id", "36"}} << QVariantMap{{"book_pages_max", "0"}} << "A4"
                                      << 4;
    QTest::newRow("negative id") << QVariantMap{{"id", "-8"}} << QVariantMap() << "A4" << 4;
    QTest::newRow("no id at all") << QVariantMap() << QVariantMap() << "" << 4;
}

void tst_BRBookConfiguration::targetPageCount()
{
    QFETCH(QVariantMap, attributes);
    QFETCH(QVariantMap, parameters);
    QFETCH(QString, parentId);
    QFETCH(int, printedPages);
    // An empty parentId gives a parent without an id, not one whose id is empty.
    auto parent = FakeBookProduct::make(parentId.isEmpty() ? QVariantMap() : QVariantMap{{"id", parentId}});
    auto product = parent->add(attributes, parameters);
    BRBookPtr book = newBook();
    QCOMPARE(book->printPagesCount(), 4);
    book->setProduct(product);
    QCOMPARE(book->printPagesCount(), printedPages);
    // The cover is one page element, the first and last pages carry one printed side each, and the
    // pages between carry two. For 24 printed pages that is 1 + 1 + 1 + 11 = 14, the same as (24 +
    // 4) / 2.
    QCOMPARE(book->pages().size(), (printedPages + 4) / 2);
}

void tst_BRBookConfiguration::defaultChildIsPicked()
{
    Catalogue catalogue;
    BRBookPtr book = newBook();
    book->configureWithProduct(catalogue.a4);
    QCOMPARE(book->product(), BRBookProductPtr(catalogue.p36));
    QCOMPARE(book->printPagesCount(), 36);
    // Without "defchild" the first child is taken.
    catalogue.a4->setAttributes({{"id", "A4"}});
    BRBookPtr other = newBook();
    other->configureWithProduct(catalogue.a4);
    QCOMPARE(other->product(), BRBookProductPtr(catalogue.def));
    // A "defchild" naming no child ends at the first child too.
    catalogue.a4->setAttributes({{"id", "A4"}, {"defchild", "99"}});
    BRBookPtr third = newBook();
    third->configureWithProduct(catalogue.a4);
    QCOMPARE(third->product(), BRBookProductPtr(catalogue.def));
}

// Printed page 24 is the left side of the last page, index 13. With 36 pages the last page moves
// to index 19, so that side has to go over to the new page at index 13 to remain printed page 24,
// and the last page gets a fresh left side.
void tst_BRBookConfiguration::growingMovesTheLastInnerSide()
{
    Catalogue catalogue;
    BRBookPtr book = bookOf24(catalogue);
    QCOMPARE(book->pages().size(), 14);
    const BRDPageElementPtr oldLast = book->pageAtIndex(13);
    // Replaces the mark "page-13" that bookOf24 left on this side.
    mark(oldLast->leftPrintElement(), QStringLiteral("old-last"));

    book->setProduct(catalogue.p36);
    QCOMPARE(book->printPagesCount(), 36);
    QCOMPARE(book->pages().size(), 20);
    // Six pages came in before the last page, which stays last.
    QCOMPARE(book->pageAtIndex(19), oldLast);
    QCOMPARE(markOf(book->pageAtIndex(12)->leftPrintElement()), QStringLiteral("page-12"));
    const BRDPageElementPtr firstAdded = book->pageAtIndex(13);
    QCOMPARE(markOf(firstAdded->leftPrintElement()), QStringLiteral("old-last"));
    QCOMPARE(firstAdded->leftPrintElement()->pagePosition(), 1);
    QCOMPARE(firstAdded->rightPrintElement()->pagePosition(), 2);
    // Centre of a left side of 150 x 210. The moved side has to lie where a left side lies, not
    // just change its parent.
    QCOMPARE(firstAdded->leftPrintElement()->center(), QPointF(75, 105));
    QVERIFY(markOf(oldLast->leftPrintElement()).isEmpty());
    QCOMPARE(oldLast->leftPrintElement()->pagePosition(), 1);
    // Added pages are made from the default inner page with empty photos in its frames.
    const BRDPageElementPtr added = book->pageAtIndex(15);
    // Index 15 lies behind the first added page, so nothing from the old last page was moved here.
    QVERIFY(added->leftPrintElement() && added->rightPrintElement());
    QVERIFY(!added->allPhotoElements().isEmpty());
    QVERIFY(added->hasOnlyEmptyPhotoElements());
}

void tst_BRBookConfiguration::growingWithEditableInnerBackCover()
{
    Catalogue catalogue;
    BRBookPtr book = bookOf24(catalogue, {{"editable_inner_cover_back", "1"}});
    // Taken from the book because the right side of the last page is editable here. After growing,
    // n - 1 is the index of the first added page.
    const int n = int(book->pages().size());
    const BRDPageElementPtr oldLast = book->pageAtIndex(n - 1);
    mark(oldLast->rightPrintElement(), QStringLiteral("back-inner"));
    mark(oldLast->leftPrintElement(), QStringLiteral("old-last"));
    book->setProduct(catalogue.p36);
    QCOMPARE(book->printPagesCount(), 36);
    // Both sides of the old last page move to the first added page.
    QCOMPARE(markOf(book->pageAtIndex(n - 1)->leftPrintElement()), QStringLiteral("old-last"));
    QCOMPARE(markOf(book->pageAtIndex(n - 1)->rightPrintElement()), QStringLiteral("back-inner"));
}

// The reverse of growing: pages at indexes 18 down to 13 go, and the last page drops from index 19
// to 13. Its left side must end up as printed page 24, which was the left side of index 13, so its
// own mark "page-19" is lost.
void tst_BRBookConfiguration::shrinkingMovesTheInnerSideBack()
{
    Catalogue catalogue;
    BRBookPtr book = newBook();
    book->setProduct(catalogue.p36);
    QCOMPARE(book->pages().size(), 20);
    for (int index = 1; index < 20; ++index) {
        if (const BRDPrintElementPtr left = book->pageAtIndex(index)->leftPrintElement())
            mark(left, QStringLiteral("page-%1").arg(index));
    }
    const BRDPageElementPtr last = book->pageAtIndex(19);
    book->setProduct(catalogue.p24);
    QCOMPARE(book->printPagesCount(), 24);
    QCOMPARE(book->pages().size(), 14);
    QCOMPARE(book->pageAtIndex(13), last);
    QCOMPARE(markOf(book->pageAtIndex(12)->leftPrintElement()), QStringLiteral("page-12"));
    // Each removed page handed its left side to the last page; the sixth was page 13.
    QCOMPARE(markOf(last->leftPrintElement()), QStringLiteral("page-13"));
}

// The product id joins the ids between the tree's root and the product, leaving both ends out:
// root > PhotoBooks > A4 > Def gives "PhotoBooks.A4".
void tst_BRBookConfiguration::identityAndPageLimits()
{
    Catalogue catalogue;
    catalogue.a4->setAttributes({{"id", "A4"}});
    auto limited = catalogue.a4->add({{"id", "Def"}}, {{"book_pages_min", "24"}, {"book_pages_max", "28"}});
    BRBookPtr book = newBook();
    book->setProduct(limited);
    const BRDElementPtr root = book->photoBookElement();
    QCOMPARE(root->attributeForKey("product_id").toString(), QStringLiteral("PhotoBooks.A4"));
    QCOMPARE(root->attributeForKey("count_cover_as_pages").toString(), QStringLiteral("0"));
    QCOMPARE(root->attributeForKey("min_page_count").toString(), QStringLiteral("24"));
    QCOMPARE(root->attributeForKey("max_page_count").toString(), QStringLiteral("28"));
    // "Def" alone would mean 24 pages, but book_pages_max takes precedence over the id.
    QCOMPARE(book->printPagesCount(), 28);
    // Limits already in the book stay when the product has none.
    book->setProduct(catalogue.p36);
    QCOMPARE(root->attributeForKey("min_page_count").toString(), QStringLiteral("24"));
}

void tst_BRBookConfiguration::colourVariantsServeEveryBook()
{
    // Books configured one after another for the same catalogue product share
    // its colour variants; none nests the earlier ones into new ones.
    Catalogue catalogue;
    const QVariantMap black = colorEntry("$000000", "{Data}/Covers/black.jpg");
    const QVariantMap blue = colorEntry("$0000ff", "{Data}/Covers/blue.jpg");
    QList<BRBookPtr> books;
    // This copy shares its data with the product's map. isSharedWith holds while the product still
    // has that same data, so even writing equal attributes again would make the check fail.
    QVariantMap afterTheFirst;
    // Blue comes twice to show that a variant made for an earlier book is found again and not
    // added anew.
    for (const QVariantMap &selected : {blue, black, blue}) {
        BRBookPtr book = newBook();
        book->setAvailableCoverBackgroundColors({black, blue});
        book->setSelectedCoverBackgroundColor(selected);
        book->setProduct(catalogue.p24);
        QCOMPARE(book->product(), BRBook::childOfProduct(catalogue.p24, selected));
        books.append(book);
        // Later books only read the catalogue product: a preview of an earlier
        // one may be drawing it on a worker, which new attributes would pull away.
        if (books.size() == 1)
            afterTheFirst = catalogue.p24->attributes();
        else
            QVERIFY(afterTheFirst.isSharedWith(catalogue.p24->attributes()));
    }
    // One variant for each available colour, although three books were configured.
    QCOMPARE(catalogue.p24->children().size(), 2);
    for (const BRBookProductPtr &variant : catalogue.p24->children())
        QVERIFY(variant->children().isEmpty());
}

void tst_BRBookConfiguration::colourVariants()
{
    Catalogue catalogue;
    BRBookPtr book = newBook();
    const QVariantMap black = colorEntry("$000000", "{Data}/Covers/black.jpg");
    const QVariantMap blue = colorEntry("$0000ff", "{Data}/Covers/blue.jpg");
    book->setAvailableCoverBackgroundColors({black, blue});
    book->setSelectedCoverBackgroundColor(blue);
    book->setProduct(catalogue.p24);

    QCOMPARE(catalogue.p24->attribute("name").toString(), QStringLiteral("{CoverColor}"));
    QCOMPARE(catalogue.p24->children().size(), 2);
    const BRBookProductPtr variant = book->product();
    // Variants are in the order of the available colours, so blue is the second child.
    QCOMPARE(variant, catalogue.p24->children().at(1));
    QCOMPARE(variant->attributes(),
             (QVariantMap{{"id", "$0000ff"}, {"dispname", "{$0000ff}"}, {kColorKey, blue}}));
    QVERIFY(variant->useParentProductInProtocol());
    QCOMPARE(variant->labParameters(), catalogue.p24->labParameters());
    QCOMPARE(BRBook::childOfProduct(catalogue.p24, black), catalogue.p24->children().at(0));
    // For a colour without a variant the product itself comes back, not null.
    QCOMPARE(BRBook::childOfProduct(catalogue.p24, colorEntry("$808080", "x")), BRBookProductPtr(catalogue.p24));

    // The selected colour's picture is on the cover as a binding image.
    const BRDPhotoElementPtr background = book->coverPageElement()->backgroundPhotoElement();
    QCOMPARE(background->imagePathForStorage(), QStringLiteral("{Data}/Covers/blue.jpg"));
    QVERIFY(background->isBindingImage());
    QCOMPARE(background->userInfo(), blue);

    // Configuring for a colour variant selects its colour.
    book->setProduct(catalogue.p24->children().at(0));
    // The variant's colour replaces the blue chosen earlier. The cover photo is the same element
    // as before with a new path, which is why the pointer taken above can still be used.
    QCOMPARE(book->selectedCoverBackgroundColor(), black);
    QCOMPARE(background->imagePathForStorage(), QStringLiteral("{Data}/Covers/black.jpg"));
    QCOMPARE(book->coverBackgroundColorForPath("{Data}/Covers/blue.jpg"), blue);
    QVERIFY(book->coverBackgroundColorForPath("{Data}/Covers/red.jpg").isEmpty());

    // With one colour the product stays as it is.
    BRBookPtr single = newBook();
    single->setAvailableCoverBackgroundColors({black});
    single->setProduct(catalogue.p36);
    QCOMPARE(single->product(), BRBookProductPtr(catalogue.p36));
    QVERIFY(catalogue.p36->children().isEmpty());
}

// The book is handed the black variant while its cover already shows the blue picture. The picture
// decides: blue is looked up by its path, and the book ends at the blue sibling under the same
// parent.
void tst_BRBookConfiguration::loadedBookPicksItsColourSibling()
{
    Catalogue catalogue;
    const QVariantMap black = colorEntry("$000000", "{Data}/Covers/black.jpg");
    const QVariantMap blue = colorEntry("$0000ff", "{Data}/Covers/blue.jpg");
    // A colour variant tree as a first configuration leaves it.
    BRBookPtr first = newBook();
    first->setAvailableCoverBackgroundColors({black, blue});
    first->setSelectedCoverBackgroundColor(black);
    first->setProduct(catalogue.p24);
    const BRBookProductPtr blackVariant = first->product();

    BRBookPtr book = newBook();
    book->setBookPath("/tmp/saved.pbf");
    book->setAvailableCoverBackgroundColors({black, blue});
    book->coverPageElement()->backgroundPhotoElement()->setImagePath("{Data}/Covers/blue.jpg", false);
    book->configureWithProduct(blackVariant);
    QCOMPARE(book->selectedCoverBackgroundColor(), blue);
    QCOMPARE(book->product(), catalogue.p24->children().at(1));
}

void tst_BRBookConfiguration::alColorNumbers_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("number");
    QTest::newRow("none") << QString() << "1";
    QTest::newRow("empty") << "" << "1";
    QTest::newRow("black") << "$000000" << "1";
    QTest::newRow("red") << "$ff0000" << "2";
    // The comparison respects case: red is known in small letters only, while cream further down
    // is known in capitals.
    QTest::newRow("red in capitals") << "$FF0000" << QString();
    QTest::newRow("blue") << "$0000ff" << "3";
    QTest::newRow("brown") << "$330000" << "4";
    QTest::newRow("cream") << "$FFFFCC" << "5";
    QTest::newRow("cyan") << "$0099CC" << "6";
    QTest::newRow("green") << "$76B900" << "7";
    QTest::newRow("grey") << "$808080" << "8";
    QTest::newRow("other") << "$123456" << QString();
}

void tst_BRBookConfiguration::alColorNumbers()
{
    QFETCH(QString, tag);
    QFETCH(QString, number);
    QCOMPARE(BRBook::alColorStringForColorTag(tag), number);
    // QCOMPARE treats a null and an empty QString as equal, so the null result for unknown tags
    // needs its own check.
    QCOMPARE(BRBook::alColorStringForColorTag(tag).isNull(), number.isNull());
}

void tst_BRBookConfiguration::colourNeedsABackgroundPhoto()
{
    BRBookPtr book = plainBook(3);
    const QVariantMap blue = colorEntry("$0000ff", "{Data}/Covers/blue.jpg");
    // A cover without a photo_def child and a side that is no page stay unchanged.
    book->setSelectedCoverBackgroundColor(blue);
    // The choice is remembered even though there is no photo to show it.
    QCOMPARE(book->selectedCoverBackgroundColor(), blue);
    QVERIFY(book->coverPageElement()->childrenWithType(BRDElement::PhotoType, false).isEmpty());
    book->BR_setCoverBackgroundColor(blue, book->coverPrintElement());
    QVERIFY(!book->coverPrintElement()->backgroundPhotoElement());
}

void tst_BRBookConfiguration::spineWidening()
{
    Catalogue catalogue;
    BRBookPtr book = newBook();
    const BRDPrintElementPtr before = book->coverPrintElement();
    QCOMPARE(before->size(), QSizeF(310, 210));
    // The wider spine travels as a nested map under "node_attribues". The key has to be spelled
    // this way to be found.
    auto thick = catalogue.a4->add({{"id", "24"}}, {{"node_attribues", QVariantMap{{"spine_width", "14"}}}});
    book->setProduct(thick);
    const BRDPageElementPtr cover = book->coverPageElement();
    QCOMPARE(book->documentElementsSize(), QSizeF(314, 210));
    QCOMPARE(cover->size(), QSizeF(314, 210));
    const BRDPrintElementPtr side = book->coverPrintElement();
    // Widening puts a new side on the cover, so pointers to the old one no longer lead to the book
    // and the side has to be fetched again.
    QVERIFY(side != before);
    QCOMPARE(side->size(), QSizeF(314, 210));
    QCOMPARE(side->center(), QPointF(157, 105));
    QCOMPARE(book->photoBookDefinitionElement()->attributeForKey("spine_width").toString(), QStringLiteral("14"));
    // The front and back halves keep their widths; the spine takes the 4 mm.
    const auto front = as<BRDCutAreaElement>(side->cutAreaElementForType(1));
    const auto back = as<BRDCutAreaElement>(side->cutAreaElementForType(2));
    QVERIFY(front && back && side->cutAreaElementForType(3));
    // (314 - 14) / 2 leaves 150 for each half, the same as (310 - 10) / 2 before. Less 5 at either
    // edge, the cut area is 140 wide.
    QCOMPARE(front->size().width(), 140.0);
    QCOMPARE(back->size().width(), 140.0);
    // The frames of both halves are still there.
    QCOMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), 2);
}

void tst_BRBookConfiguration::spineWithoutDoubleSidedCover()
{
    BRBookPtr book = plainBook(3);
    // Position 1 turns the cover's side into a left side. Without a double-sided one nothing is
    // widened, and the definition keeps its old spine_width so that it still matches the cover.
    book->coverPrintElement()->setPagePosition(1);
    auto product = FakeBookProduct::make({}, {{"node_attribues", QVariantMap{{"spine_width", "14"}}}});
    book->setProduct(product);
    QCOMPARE(book->coverPageElement()->size(), QSizeF(310, 210));
    QCOMPARE(book->photoBookDefinitionElement()->attributeForKey("spine_width").toString(), QStringLiteral("10"));
}

void tst_BRBookConfiguration::wings_data()
{
    QTest::addColumn<int>("wingCount");
    QTest::addColumn<bool>("hasWings");
    QTest::newRow("three wing decorations") << 3 << true;
    QTest::newRow("two") << 2 << true;
    QTest::newRow("one") << 1 << false;
}

void tst_BRBookConfiguration::wings()
{
    QFETCH(int, wingCount);
    QFETCH(bool, hasWings);
    BRBookPtr book = plainBook(3);
    const BRDPageElementPtr cover = book->coverPageElement();
    // 310 for the cover itself and 30 for a wing at either end.
    cover->setSize({370, 210});
    // Wings at x 0 (back), 340 (front) and, added first, an older one at 100.
    const QList<double> lefts = {100, 0, 340};
    QList<BRDPhotoElementPtr> decos;
    // Starts late so that fewer wings drop the front of the list: with two wings indexes 1 and 2
    // remain (x 0 and 340), with one wing just index 2 (x 340).
    for (int index = 3 - wingCount; index < 3; ++index) {
        auto deco = BRDPhotoElement::create();
        deco->setType(BRDElement::DecoType);
        deco->setImagePathForStorage(QStringLiteral("{Data}/Covers/CoverWing_%1.png").arg(index));
        deco->setCenter({lefts.at(index) + 15, 105});
        deco->setSize({30, 210});
        cover->addChild(deco);
        decos.append(deco);
    }
    // A decoration whose file name is not that of a wing. It must stay visible in all rows.
    auto plain = BRDPhotoElement::create();
    plain->setType(BRDElement::DecoType);
    plain->setImagePathForStorage("{Data}/Covers/Sticker.png");
    cover->addChild(plain);

    QCOMPARE(book->locateAndHideWings(), hasWings);
    QCOMPARE(book->hasWings(), hasWings);
    QVERIFY(!plain->isHidden());
    if (!hasWings) {
        // A lone wing is hidden too, yet it does not count: no rectangle is kept and the cover
        // size is not reduced.
        QVERIFY(decos.last()->isHidden());
        QCOMPARE(book->frontWingRect(), QRectF());
        QCOMPARE(book->coverSizeWithoutWings(), QSizeF(370, 210));
        return;
    }
    QCOMPARE(book->frontWingRect(), QRectF(340, 0, 30, 210));
    QCOMPARE(book->backWingRect(), QRectF(0, 0, 30, 210));
    // With three candidates the two added last are taken as wings, and the older one stays
    // visible.
    QVERIFY(decos.at(decos.size() - 1)->isHidden() && decos.at(decos.size() - 2)->isHidden());
    if (wingCount == 3)
        QVERIFY(!decos.first()->isHidden());
    QCOMPARE(book->coverSizeWithoutWings(), QSizeF(310, 210));
    const BRDPageElementPtr fake = book->fakePageElementSizedLikeCoverPageWithoutWings();
    QCOMPARE(fake->size(), QSizeF(310, 210));
    QVERIFY(fake->children().isEmpty());
    // Not on a page that is not marked as cover.
    cover->setIsCover(false);
    // A failed search also clears the rectangles found by the earlier call.
    QVERIFY(!book->locateAndHideWings());
    QCOMPARE(book->backWingRect(), QRectF());
}

// The Q_OBJECT class lives in this source file, so moc's output has to be included after it.
// Without it the meta object would be missing when linking.
QTEST_MAIN(tst_BRBookConfiguration)
#include "tst_BRBookConfiguration.moc"
