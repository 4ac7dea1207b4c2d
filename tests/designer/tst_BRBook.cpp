/*
 * Checks BRBook against small books from BookFixtures.h: counting and finding printed sides,
 * telling edited pages from untouched ones, pairing synchronized frames, edit notices, loading,
 * saving, copying and removing pages. Page 0 is the cover, and printed sides have an index of
 * their own that starts behind it. FakeFileService keeps loading and saving away from real book
 * files. Three things outlive a single book and are put back by the tests that change them: the
 * shared file service, the product title provider and the image use tracker.
 */
#include <QtTest>

#include "BookFixtures.h"
#include "designer/BRBookFileService.h"
#include "designer/SynchronizedPictureElements.h"
#include "designer/BRDPictureElement.h"
#include "helpers/LMError.h"
#include "images/LMImageUseTracker.h"
#include "platform/Error.h"
#include "platform/NotificationCenter.h"

using namespace bookfixtures;

namespace {

// Stands in for the book file manager: fills a book with two pages or fails.
class FakeFileService : public BRBookFileService
{
public:
    // A test sets the two fail flags before a call; sawLoadingFlag and savedPath are what the fake
    // reports back.
    bool failLoad = false;
    bool failSave = false;
    bool sawLoadingFlag = false;
    QString savedPath;

    bool initBookWithDirectory(BRBook &book, const QString &, Error *error) override { return fill(book, error); }
    bool initBookWithFile(BRBook &book, const QString &, Error *error) override { return fill(book, error); }
    bool saveBook(BRBook &, const QString &path, bool, Error *error) override
    {
        // A failing save leaves savedPath as it was and reports 5006.
        if (failSave) {
            setError(error, Error(LMError::Domain, 5006));
            return false;
        }
        savedPath = path;
        return true;
    }

private:
    bool fill(BRBook &book, Error *error)
    {
        // Noted before the failure check, so it is up to date after a failing load too. It shows
        // whether the book is marked as loading while the service fills it.
        sawLoadingFlag = book.isLoading();
        if (failLoad) {
            setError(error, Error(LMError::Domain, 5007));
            return false;
        }
        book.photoBookElement()->addChild(BRDPageElement::create());
        book.photoBookElement()->addChild(BRDPageElement::create());
        return true;
    }
};

// An empty path gives an empty frame. The frame is added to what the side already holds.
void fillPhoto(const BRDPrintElementPtr &side, const QString &path)
{
    side->addChild(frameWithPhoto(path));
}

} // namespace

class tst_BRBook : public QObject
{
    Q_OBJECT

private slots:
    void printPagesCount_data();
    void printPagesCount();
    void printPageAtIndex_data();
    void printPageAtIndex();
    void printPageOfDoubleSidedPage();
    void pagesOfARange_data();
    void pagesOfARange();
    void lastEditedPageIsOneBased();
    void firstPageSearch_data();
    void firstPageSearch();
    void printPageRange_data();
    void printPageRange();
    void productPicturesDoNotCount();
    void synchronizedFrames_data();
    void synchronizedFrames();
    void appInfoElement();
    void editNotifications();
    void loadingFromPath();
    void saving();
    void copyKeepsDocument();
    void removingPageGivesBackPictureUses();
    void insertPageBeforeIndex();
    void folderName_data();
    void folderName();
    void documentElementsSize();
};

void tst_BRBook::printPagesCount_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QVariantMap>("definition");
    QTest::addColumn<int>("expected");
    // Twelve pages are the cover and 11 spreads, which have 22 sides. Without the attribute 20 are
    // counted, with it 22; an editable inner back brings the count down to 20 again.
    QTest::newRow("no count_cover_as_pages") << 12 << QVariantMap() << 20;
    QTest::newRow("cover counts") << 12 << QVariantMap{{"count_cover_as_pages", "1"}} << 22;
    QTest::newRow("cover counts, inner back editable")
        << 12 << QVariantMap{{"count_cover_as_pages", "1"}, {"editable_inner_cover_back", "1"}} << 20;
    // The value decides, not the presence of the attribute.
    QTest::newRow("cover counts 0 is no") << 12 << QVariantMap{{"count_cover_as_pages", "0"}} << 20;
    // Here each page counts once: 11 without the cover, 12 with it.
    QTest::newRow("single-page book") << 12 << QVariantMap{{"single_print_def", "1"}} << 11;
    QTest::newRow("single-page book, cover counts")
        << 12 << QVariantMap{{"single_print_def", "1"}, {"count_cover_as_pages", "1"}} << 12;
}

void tst_BRBook::printPagesCount()
{
    QFETCH(int, pages);
    QFETCH(QVariantMap, definition);
    QFETCH(int, expected);
    QCOMPARE(plainBook(pages, definition)->printPagesCount(), expected);
}

void tst_BRBook::pagesOfARange_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("expected");
    QTest::newRow("from the cover") << 0 << 3 << 3;
    QTest::newRow("in the middle") << 4 << 2 << 2;
    // Only pages 6 and 7 are left of the five asked for.
    QTest::newRow("past the end") << 6 << 5 << 2;
    QTest::newRow("beyond the book") << 8 << 2 << 0;
    QTest::newRow("none asked for") << 2 << 0 << 0;
    // A negative start gives nothing at all; the range is not cut to begin at the cover.
    QTest::newRow("before the cover") << -1 << 3 << 0;
}

// A range of the pages is that part of the whole list, the cover page counted.
void tst_BRBook::pagesOfARange()
{
    QFETCH(int, first);
    QFETCH(int, count);
    QFETCH(int, expected);
    const BRBookPtr book = plainBook(8);
    const QList<BRDPageElementPtr> all = book->pages();
    QCOMPARE(all.size(), 8);
    const QList<BRDPageElementPtr> range = book->pages(first, count);
    QCOMPARE(range.size(), expected);
    if (expected > 0)
        QCOMPARE(range, all.mid(first, count));
}

void tst_BRBook::printPageAtIndex_data()
{
    QTest::addColumn<bool>("backEditable");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("position");
    // Each spread takes two indexes: index / 2 + 1 is the page and index % 2 + 1 the position, so
    // 5 gives page 3, position 2. With an editable inner back the count starts one spread later,
    // so 5 gives page 4.
    QTest::newRow("0 is left of page 1") << false << 0 << 1 << 1;
    QTest::newRow("5 is right of page 3") << false << 5 << 3 << 2;
    QTest::newRow("0 is left of page 2 with editable back") << true << 0 << 2 << 1;
    QTest::newRow("5 is right of page 4 with editable back") << true << 5 << 4 << 2;
}

void tst_BRBook::printPageAtIndex()
{
    QFETCH(bool, backEditable);
    QFETCH(int, index);
    QFETCH(int, page);
    QFETCH(int, position);
    BRBookPtr book = plainBook(8, backEditable ? QVariantMap{{"editable_inner_cover_back", "1"}} : QVariantMap());
    const BRDPrintElementPtr expected = book->pageAtIndex(page)->printElementWithPagePosition(position);
    // Without this check two null pointers would compare as equal.
    QVERIFY(expected);
    QCOMPARE(book->printPageAtIndex(index), expected);
    // Seven spreads have 14 sides, so index 40 is past the end and gives null.
    QVERIFY(!book->printPageAtIndex(40));
}

void tst_BRBook::printPageOfDoubleSidedPage()
{
    BRBookPtr book = plainBook(4);
    const BRDPageElementPtr spread = spreadPage(true);
    // Page 2 covers the printed indexes 2 and 3. With one double-sided side in place of two, both
    // indexes have to answer that same side.
    book->photoBookElement()->replaceChild(book->pageAtIndex(2), spread);
    const BRDPrintElementPtr doubleSide = spread->doubleSidedPrintElement();
    QCOMPARE(book->printPageAtIndex(2), doubleSide);
    QCOMPARE(book->printPageAtIndex(3), doubleSide);
}

void tst_BRBook::lastEditedPageIsOneBased()
{
    BRBookPtr book = plainBook(6);
    // A book without any edited page gives -1.
    QCOMPARE(book->indexOfLastPhotoElementPageIsNotEdited(true), -1);
    book->pageAtIndex(5)->leftPrintElement()->addChild(label(QStringLiteral("The end")));
    // Page 5 is the last one in a book of six and the only one edited. With true it is reported as
    // 6, counted from one; with false the same book gives 5.
    QCOMPARE(book->indexOfLastPhotoElementPageIsNotEdited(true), 6);
    QCOMPARE(book->indexOfLastPhotoElementPageIsNotEdited(false), 5);
}

void tst_BRBook::firstPageSearch_data()
{
    QTest::addColumn<QStringList>("photoPerPage"); // page 1 up; "-" no frame, "" an empty frame
    QTest::addColumn<bool>("wantEmpty");
    QTest::addColumn<int>("expected");
    const int notFound = BRBook::NotFound;
    // Paths that start with {Data} are product pictures and are passed over when looking for a
    // filled page.
    QTest::newRow("only product pictures") << QStringList{"{Data}/a.jpg", "-", "{Data}/b.jpg"} << false << notFound;
    // Page 2 wins with its empty frame, ahead of page 3 with its photo. With wantEmpty false,
    // pages are skipped when they have no frame or only a product picture.
    QTest::newRow("first filled page") << QStringList{"-", "", "/p/a.jpg"} << false << 2;
    QTest::newRow("an empty frame counts as a photo") << QStringList{"-", "", "/p/a.jpg"} << false << 2;
    QTest::newRow("first empty frame") << QStringList{"/p/a.jpg", "-", ""} << true << 3;
    QTest::newRow("no empty frame") << QStringList{"/p/a.jpg", "-"} << true << notFound;
}

void tst_BRBook::firstPageSearch()
{
    QFETCH(QStringList, photoPerPage);
    QFETCH(bool, wantEmpty);
    QFETCH(int, expected);
    // One page for each entry, plus the cover and a last spread without frames.
    BRBookPtr book = plainBook(int(photoPerPage.size()) + 2);
    for (int index = 0; index < photoPerPage.size(); ++index) {
        if (photoPerPage.at(index) != QLatin1String("-"))
            fillPhoto(book->pageAtIndex(index + 1)->leftPrintElement(), photoPerPage.at(index));
    }
    // A photo on a right side is not looked at when the page has a left side.
    fillPhoto(book->pageAtIndex(1)->rightPrintElement(), QStringLiteral("/p/right.jpg"));
    QCOMPARE(book->indexOfFirstPhotoElementPageIsNotEdited(wantEmpty), expected);
}

void tst_BRBook::printPageRange_data()
{
    QTest::addColumn<int>("editedPage");
    QTest::addColumn<bool>("rightFilled");
    QTest::addColumn<int>("length");
    QTest::newRow("nothing edited") << -1 << false << 0;
    // The length equals the index under which printPageAtIndex() finds the edited side: page 3
    // left is (3 - 1) * 2 = 4, and its right side is 5.
    QTest::newRow("page 3 left") << 3 << false << 4;
    QTest::newRow("page 3 right") << 3 << true << 5;
    // Only the cover edited: no printed page, never a negative length.
    QTest::newRow("cover only") << 0 << false << 0;
}

void tst_BRBook::printPageRange()
{
    QFETCH(int, editedPage);
    QFETCH(bool, rightFilled);
    QFETCH(int, length);
    BRBookPtr book = plainBook(8);
    // The row with -1 takes neither branch and leaves the book untouched.
    if (editedPage == 0)
        book->coverPrintElement()->addChild(label(QStringLiteral("Title")));
    else if (editedPage > 0)
        fillPhoto(rightFilled ? book->pageAtIndex(editedPage)->rightPrintElement()
                              : book->pageAtIndex(editedPage)->leftPrintElement(),
                  QStringLiteral("/p/a.jpg"));
    const BRBook::PrintPageRange range = book->printPageRange();
    QCOMPARE(range.location, 1);
    QCOMPARE(range.length, length);
}

void tst_BRBook::productPicturesDoNotCount()
{
    // The namespace is needed: the new variable side already hides the function of that name in
    // its own initializer.
    auto side = bookfixtures::side(1);
    auto frame = frameWithPhoto("{Data}/Samples/beach.jpg");
    side->addChild(frame);
    QVERIFY(!BRBook::hasEditedPhotoElements(*side));
    QVERIFY(!BRBook::isEditedPage(*side));
    // The customer's picture in place of the sample counts, though the sample's stored path is left over.
    const auto photo = as<BRDPhotoElement>(frame->photoElement());
    photo->setImagePath("/p/beach.jpg", false);
    QCOMPARE(photo->imagePathForStorage(), QStringLiteral("{Data}/Samples/beach.jpg"));
    QVERIFY(BRBook::hasEditedPhotoElements(*side));
    QVERIFY(BRBook::isEditedPage(*side));
    QVERIFY(!BRBook::hasEditedLabels(*side));
    // A label without text is not an edit.
    side->addChild(label({}));
    QVERIFY(!BRBook::hasEditedLabels(*side));
    side->addChild(label("Beach"));
    QVERIFY(BRBook::hasEditedLabels(*side));
}

void tst_BRBook::synchronizedFrames_data()
{
    QTest::addColumn<int>("masters");
    QTest::addColumn<int>("followers");
    QTest::addColumn<bool>("connected");
    // Masters and followers are paired only when both are present in equal number; otherwise no
    // frame is connected at all.
    QTest::newRow("two and two") << 2 << 2 << true;
    QTest::newRow("three and two") << 3 << 2 << false;
    QTest::newRow("no followers") << 1 << 0 << false;
    QTest::newRow("no masters") << 0 << 1 << false;
}

void tst_BRBook::synchronizedFrames()
{
    QFETCH(int, masters);
    QFETCH(int, followers);
    QFETCH(bool, connected);
    BRBookPtr source = plainBook(3);
    QList<BRDPictureElementPtr> tagged;
    // The frames alternate between pages 1 and 2, so they have to be collected across the whole
    // book. For two and two, masters 0 and 1 land on pages 1 and 2, and followers 2 and 3 on the
    // same pages.
    for (int index = 0; index < masters + followers; ++index) {
        auto frame = frameWithPhoto({});
        frame->setAttribute(index < masters ? "512" : "256", "tag");
        source->pageAtIndex(index % 2 + 1)->leftPrintElement()->addChild(frame);
    }
    // The book connects the frames of the element it stores, which is a copy.
    BRBookPtr book = BRBook::create();
    book->setPhotoBookElement(source->photoBookElement());
    QList<BRDPictureElementPtr> frames;
    for (const BRDElementPtr &element : book->photoBookElement()->childrenWithType(BRDElement::PictureType, true))
        frames.append(as<BRDPictureElement>(element));
    QCOMPARE(frames.size(), masters + followers);
    bool anyConnected = false;
    for (const BRDPictureElementPtr &frame : frames)
        anyConnected |= frame->synchronizedElement() != nullptr;
    QCOMPARE(anyConnected, connected);
    if (connected) {
        QList<BRDPictureElementPtr> masterFrames, followerFrames;
        for (const BRDPictureElementPtr &frame : frames)
            (frame->attributeForKey("tag").toString() == "512" ? masterFrames : followerFrames).append(frame);
        // Pairing goes by order in the book: the first master with the first follower, and so on.
        for (int index = 0; index < masterFrames.size(); ++index)
            QCOMPARE(masterFrames.at(index)->synchronizedElement(), followerFrames.at(index));
    }
    // Disconnecting leaves no frame connected.
    synchronizedpictureelements::disableSynchronizedPictureElements(*book->photoBookElement());
    for (const BRDPictureElementPtr &frame : frames)
        QVERIFY(!frame->synchronizedElement());
}

void tst_BRBook::appInfoElement()
{
    BRBookPtr book = plainBook(3);
    // One element is re-used.
    book->verifyAppInfoElement();
    BRDElementPtr root = book->photoBookElement();
    // The info element sits in front of the pages among the root's children, so a child index of
    // the root is not a page index.
    QCOMPARE(root->childAtIndex(0)->type(), int(BRDElement::AppInfoType));
    book->verifyAppInfoElement();
    QCOMPARE(root->childrenWithType(BRDElement::AppInfoType, true).size(), 1);
    QVERIFY(!root->childAtIndex(0)->attributeForKey("exe_name").toString().isEmpty());
    QVERIFY(root->childAtIndex(0)->attributeForKey("product_name").isValid());
    // With two present a third one comes first.
    auto extra = BRDElement::create();
    extra->setType(BRDElement::AppInfoType);
    root->addChild(extra);
    book->verifyAppInfoElement();
    QCOMPARE(root->childrenWithType(BRDElement::AppInfoType, true).size(), 3);
    QVERIFY(root->childAtIndex(0) != extra);
    QCOMPARE(root->childAtIndex(0)->type(), int(BRDElement::AppInfoType));
    // The pages are still the pages.
    QCOMPARE(book->pages().size(), 3);
    BRBook::setProductTitleProvider([] { return QStringLiteral("Lumaro Photo Studio"); });
    book->verifyAppInfoElement();
    QCOMPARE(root->childAtIndex(0)->attributeForKey("product_name").toString(), QStringLiteral("Lumaro Photo Studio"));
    // The provider belongs to the class, not to this book, so it is cleared for the tests that
    // follow.
    BRBook::setProductTitleProvider({});
}

void tst_BRBook::editNotifications()
{
    BRBookPtr book = plainBook(3);
    book->setIsModified(false);
    QVERIFY(!book->isModified());
    book->BR_observePages();
    NotificationCenter *center = NotificationCenter::defaultCenter();
    const BRDPageElementPtr page = book->pageAtIndex(1);

    // While a book is loading, notices from its pages are ignored, so filling it does not mark it
    // as modified.
    book->setLoading(true);
    center->post(BRDElement::WasEditedNotification, page.get(), {{BRDElement::EditedKey, true}});
    QVERIFY(!book->isModified());
    book->setLoading(false);

    center->post(BRDElement::WasEditedNotification, page.get(), {{BRDElement::EditedKey, true}});
    QVERIFY(book->isModified());
    QVERIFY(book->photoBookElement()->isEdited());
    // A notice with EditedKey false does not take the modified mark back.
    center->post(BRDElement::WasEditedNotification, page.get(), {{BRDElement::EditedKey, false}});
    QVERIFY(book->isModified());

    // A real edit below a page reaches the book; after stopping nothing does.
    book->setIsModified(false);
    // The label goes onto a side, two levels below the page, and nothing is posted by hand here.
    book->pageAtIndex(2)->leftPrintElement()->addChild(label(QStringLiteral("x")));
    QVERIFY(book->isModified());
    book->setIsModified(false);
    book->BR_stopObservingPages();
    center->post(BRDElement::WasEditedNotification, page.get(), {{BRDElement::EditedKey, true}});
    QVERIFY(!book->isModified());
}

void tst_BRBook::loadingFromPath()
{
    TemporaryHome home;
    Error error;
    // The fake is not in place yet: 5001 is the error for a path that does not exist.
    QVERIFY(!BRBook::bookWithPath(home.path() + "/missing.pbf", &error));
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), 5001);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Could not load photobook"));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Data of photobook could no be read."));

    FakeFileService service;
    BRBookFileService::setShared(&service);
    const QString file = home.path() + "/book.pbf";
    QVERIFY(testsupport::writeFile(file, "x"));
    BRBookPtr book = BRBook::bookWithPath(file, &error);
    QVERIFY(book);
    QVERIFY(service.sawLoadingFlag);
    QVERIFY(!book->isLoading());
    QCOMPARE(book->pages().size(), 2);

    service.failLoad = true;
    // Cleared so that the code checked below can only come from the second load.
    error = Error();
    // A directory this time; the service's own error code has to reach the caller.
    QVERIFY(!BRBook::bookWithPath(home.path(), &error));
    QCOMPARE(error.code(), 5007);
    // The shared pointer refers to a local object, so it is taken back before that object is gone.
    BRBookFileService::setShared(nullptr);
}

void tst_BRBook::saving()
{
    BRBookPtr book = plainBook(3);
    Error error;
    // plainBook() sets no path, so save() has nowhere to write and fails with 5005.
    QVERIFY(!book->save(&error));
    QCOMPARE(error.code(), 5005);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Could not save  Photobook"));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("Photobook could no be saved without a path."));

    FakeFileService service;
    BRBookFileService::setShared(&service);
    book->setIsModified(true);
    service.failSave = true;
    // The fake writes no file. After a failed save the book must stay modified and must not take
    // over the path, or unsaved changes would look saved.
    QVERIFY(!book->saveAtPath("/tmp/a.pbf", true, &error));
    QVERIFY(book->isModified());
    QVERIFY(book->bookPath().isEmpty());

    service.failSave = false;
    QVERIFY(book->saveAtPath("/tmp/a.pbf", true, &error));
    QVERIFY(!book->isModified());
    QCOMPARE(book->bookPath(), QStringLiteral("/tmp/a.pbf"));
    // save() now works because saveAtPath() left its path in the book.
    QVERIFY(book->save(&error));
    QCOMPARE(service.savedPath, QStringLiteral("/tmp/a.pbf"));
    BRBookFileService::setShared(nullptr);
}

void tst_BRBook::copyKeepsDocument()
{
    // newBook() is used for its default pages, which come from the templates and are compared
    // below.
    BRBookPtr book = newBook();
    book->setBookPath("/tmp/book.pbf");
    book->setCoverBackgroundMode(3);
    book->setSavedInOldFormat(true);
    book->setIsModified(true);
    BRBookPtr copy = book->copy();
    QCOMPARE(copy->bookPath(), book->bookPath());
    QCOMPARE(copy->coverBackgroundMode(), 3);
    QVERIFY(copy->savedInOldFormat());
    QVERIFY(copy->isModified());
    QCOMPARE(copy->pages().size(), book->pages().size());
    // Different pointers show that the copy has elements of its own.
    QVERIFY(copy->photoBookElement() != book->photoBookElement());
    QVERIFY(copy->defaultInnerPage() && copy->defaultInnerPage() != book->defaultInnerPage());
    QVERIFY(copy->defaultDoubleInnerPage()->doubleSidedPrintElement());
}

void tst_BRBook::removingPageGivesBackPictureUses()
{
    // The tracker is shared by all tests of the program, so its counts are cleared before and
    // after.
    LMImageUseTracker::resetForTests();
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    BRBookPtr book = plainBook(4);
    // A node without a parent, so productIDPath() is just PhotoBooks; the book has to arrive at
    // the same key when it gives the use back.
    auto product = FakeBookProduct::make({{"id", "PhotoBooks"}});
    book->BR_setProduct(product);
    fillPhoto(book->pageAtIndex(2)->leftPrintElement(), "/p/a.jpg");
    const QString key = LMImageUseTracker::keyForProduct(product->productIDPath(), "/p/a.jpg");
    // Used twice while the book holds the photo once: removing the page must give back one use and
    // not forget the key, so 1 is left.
    tracker->useForKey(key);
    tracker->useForKey(key);
    const BRDPageElementPtr removed = book->pageAtIndex(2);
    book->removePageAtIndex(2);
    QCOMPARE(book->pages().size(), 3);
    QVERIFY(!book->pages().contains(removed));
    QCOMPARE(tracker->useCountForKey(key), 1);
    book->removePageAtIndex(7); // no such page
    QCOMPARE(book->pages().size(), 3);
    LMImageUseTracker::resetForTests();
}

void tst_BRBook::insertPageBeforeIndex()
{
    BRBookPtr book = plainBook(4);
    auto page = spreadPage();
    // Index 3 held the last page, which moves to 4. Index 5 is then the first one past the end.
    book->insertPage(page, 3);
    QCOMPARE(book->pages().size(), 5);
    QCOMPARE(book->pageAtIndex(3), page);
    QVERIFY(!book->pageAtIndex(5));
    QVERIFY(!book->pageAtIndex(-1));
}

void tst_BRBook::folderName_data()
{
    QTest::addColumn<QString>("rootId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("PB put in front") << "A4hard" << "PBA4hard";
    QTest::newRow("PB kept") << "PBA4" << "PBA4";
}

void tst_BRBook::folderName()
{
    QFETCH(QString, rootId);
    QFETCH(QString, expected);
    auto catalogue = FakeBookProduct::make({{"id", "root"}});
    // root is the node at the third level, the one productRoot() answers for the leaf 24.
    // catalogue has to stay alive, because children hold their parent weakly and a shorter chain
    // would give another root.
    auto root = catalogue->add({{"id", "PhotoBooks"}})->add({{"id", rootId}});
    auto leaf = root->add({{"id", "24"}});
    BRBookPtr book = plainBook(3);
    book->BR_setProduct(leaf);
    QCOMPARE(book->photoBookFolderName(), expected);
}

void tst_BRBook::documentElementsSize()
{
    BRBookPtr book = plainBook(3);
    // The width of 310 matches the cover of plainBook(); its spreads are 300 wide.
    QCOMPARE(book->documentElementsSize(), QSizeF(310, 210));
    // With no definition and no pages the answer is a zero size.
    BRBookPtr withoutDefinition = BRBook::create();
    QCOMPARE(withoutDefinition->documentElementsSize(), QSizeF(0, 0));
}

QTEST_MAIN(tst_BRBook)
#include "tst_BRBook.moc"
