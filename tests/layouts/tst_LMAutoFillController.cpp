/*
 * Tests how LMAutoFillController divides pictures into groups and places them on the sides of a
 * demo photo book, along with its sheet, progress dialog and closing alert. For each test, init
 * builds a new book, view, host and controller with a scripted picture source and alert presenter,
 * and cleanup takes them down again. A typical test fixes the random draws, answers the sheet
 * through a runner, starts the fill on a selected side, and then compares the frames' image paths,
 * the use counts and the number of unplaced pictures. With a draw of 0 groups take their lower
 * limit, with 0x7FFFFFFF their upper one, which makes the expected sizes computable.
 */
#include "QuilletTestSupport.h"

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/LMImageUseTracker.h"
#include "core/LMLocale.h"
#include "layouts/LMAutoFillController.h"
#include "layouts/LMAutoFillSheet.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>

#include <QProgressDialog>

using namespace designviewtest;
using namespace droptest;
using namespace quillettest;

namespace {
using Controller = LMAutoFillController;

// A random source that answers the given draws in turn, then the last again.
Controller::RandomSource drawing(QList<int> values)
{
    // The list is held by a shared pointer, so copies of the callable go on through the same
    // sequence. {a, b} answers a, b, b, b and so on. The list must not be empty, because first()
    // needs an element.
    auto shared = std::make_shared<QList<int>>(std::move(values));
    return [shared] { return shared->size() > 1 ? shared->takeFirst() : shared->first(); };
}

QList<int> sizesOf(const Controller::Groups &groups)
{
    QList<int> sizes;
    for (const auto &group : groups)
        sizes << int(group.size());
    return sizes;
}

// The browser's pictures as the fill asks for them.
class FakePictureSource : public LMAutoFillPictureSource
{
public:
    // Registers itself as the shared source for its lifetime. Only one should exist at a time, as
    // the destructor clears the registration whoever holds it.
    FakePictureSource() { LMAutoFillPictureSource::setShared(this); }
    ~FakePictureSource() override { LMAutoFillPictureSource::setShared(nullptr); }
    QList<std::shared_ptr<BRImage>> picturesForAutoFill() const override { return pictures; }
    QList<std::shared_ptr<BRImage>> pictures;
};

// Looks the picture up by path in the shared tracker, which init resets, so a picture placed once
// in a test is expected to count 1.
int usesOfAutoFill(const QString &path)
{
    return LMImageUseTracker::sharedTracker()->allUseCountForKey(path);
}
} // namespace

class tst_LMAutoFillController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void groupSizesFollowTheLimits_data();
    void groupSizesFollowTheLimits();
    void unknownAlgorithmGivesNothing();
    void limitsPerPage();
    void automaticLayoutFillsSideBySide();
    void progressOnlyForMoreThanTwenty_data();
    void progressOnlyForMoreThanTwenty();
    void replaceOffPassesFilledSidesOn();
    void framesWithoutAutomaticLayout_data();
    void framesWithoutAutomaticLayout();
    void unreadablePicturesAreLeftOutAndNamed();
    void noPicturesTellsWhyWithoutTheSheet();
    void cancelStopsBeforeTheNextGroup();
    void sheetWritesTheChoicesBack();
    void lastPageLeadsIntoTheNextLargerVariant();
    void framesBeyondTheLargestVariantStayUnplaced();
    void fixedPageTakesItsFrameCount_data();
    void fixedPageTakesItsFrameCount();
    void aStepThatLeadsNowhereEndsTheFill_data();
    void aStepThatLeadsNowhereEndsTheFill();
    void refusedLayoutEndsTheFillLeavingTheSide();
    void waitForPreviewsEnds_data();
    void waitForPreviewsEnds();
    void coverStartFillsItsRightHalf_data();
    void coverStartFillsItsRightHalf();
    void screenshots_data();
    void screenshots();

private:
    // Writes the files p<first>.jpg onwards and returns their pool images. The offset keeps sets
    // apart: pictures(1, 50) is p50.jpg and does not clash with p0.jpg of a later pictures(3).
    QList<std::shared_ptr<BRImage>> pictures(int count, int first = 0);
    // The demo book's variants with the page counts the lab gives them, and
    // the book configured anew for the variant of that many pages.
    void bookOfVariant(int pagesMax);
    // Starts the fill on the side, the sheet answered with the style.
    void runFrom(const BRDElementPtr &start, const QList<std::shared_ptr<BRImage>> &images, int style);
    // Switches automatic layout on or off for the fill. init leaves it on.
    void useQuillet(bool on);
    // The n-th printed side from the first inner page on, in page order.
    BRDElementPtr side(int n) const
    {
        // Collected anew on every call, because a fill can replace a side's element or add pages;
        // an element kept from before may no longer be in the book. The first page, the cover, is
        // skipped, and an n past the end gives null.
        BRDElementList sides;
        for (const BRDPageElementPtr &page : m_book->pages().mid(1))
            sides += page->childrenWithType(BRDElement::PrintType, false);
        return sides.value(n);
    }

    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
    std::unique_ptr<ViewHarness> m_window;
    std::unique_ptr<SpreadHost> m_host;
    std::unique_ptr<Controller> m_fill;
    std::unique_ptr<FakePictureSource> m_source;
    // Collects the alerts in a list, which the tests count and read.
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    // The fill as the customer starts it on the left side of the first inner
    // page: the sheet answered with the style and the replace option.
    void run(const QList<std::shared_ptr<BRImage>> &images, int style, bool replace = true)
    {
        // The runner takes the place of the sheet: it writes the choices into the controller's
        // content and returns true to let the fill go ahead. A negative style writes no style at
        // all, which is how the tests without automatic layout call it.
        m_source->pictures = images;
        m_fill->setSheetRunner([style, replace](Controller &fill, bool) {
            if (style >= 0)
                fill.content().insert(Controller::SelectedStyleKey, style);
            fill.content().insert(Controller::ReplaceOptionKey, replace);
            return true;
        });
        m_host->selectPrintDef(side(0));
        // By default a failing QVERIFY returns from this helper only. The test is marked as
        // failed, but the calling function carries on with its next line.
        QVERIFY(m_fill->autoFillPhotoBookWithBookDisplay(*m_host));
    }
};

void tst_LMAutoFillController::init()
{
    // The order follows the dependencies: the book is created in the temporary directory, the
    // window shows one of the book's pages, the host needs book and view, and useQuillet at the
    // end reaches into the window's view.
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    LMImageUseTracker::resetForTests();
    m_book = documentstest::demoBook(m_dir->path(), 0);
    QVERIFY(m_book);
    // Index 0 is the cover, so this shows the first inner page, whose left side is side(0).
    m_window = std::make_unique<ViewHarness>(m_book->pages().at(1), QSize(760, 420));
    m_host = std::make_unique<SpreadHost>(m_book, m_window->view);
    m_fill = std::make_unique<Controller>();
    m_source = std::make_unique<FakePictureSource>();
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    useQuillet(true);
}

void tst_LMAutoFillController::cleanup()
{
    // The controller goes first, while the source, alerts and host it worked with still exist, and
    // the view goes before the book it shows. The pool lets go of its images before the directory
    // with their files is removed.
    m_fill.reset();
    m_source.reset();
    m_alerts.reset();
    m_host.reset();
    m_window.reset();
    m_book.reset();
    BRImagePool::pool()->removeAllImagesForTests();
    m_dir.reset();
    m_edition.reset();
}

void tst_LMAutoFillController::useQuillet(bool on)
{
    // The stored preference and the view are switched together. The view already exists at this
    // point, so it is told directly as well.
    BRPreferences::preferences()->setValue(on, BRPrefsDesignerViewUsesQuillet);
    m_window->view->setUseQuillet(on);
}

QList<std::shared_ptr<BRImage>> tst_LMAutoFillController::pictures(int count, int first)
{
    QList<std::shared_ptr<BRImage>> images;
    for (int i = first; i < first + count; ++i) {
        // Even numbers are landscape and odd ones portrait, so groups hold mixed formats. The hue
        // moves on by 29 degrees a picture, which lets neighbours be told apart in the
        // screenshots.
        const QSize size = i % 2 ? QSize(40, 60) : QSize(60, 40);
        const QString path = documentstest::writePicture(m_dir->filePath(QStringLiteral("p%1.jpg").arg(i)),
                                                         QColor::fromHsv((i * 29) % 360, 180, 220), size);
        images << BRImagePool::pool()->imageForPath(path);
    }
    return images;
}

void tst_LMAutoFillController::groupSizesFollowTheLimits_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QList<int>>("draws");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<int>("pictureCount");
    QTest::addColumn<QList<int>>("sizes");
    // The largest draw. The rows expect the lower limit plus the drawn share of the span, rounded:
    // with limits 3 and 5 a draw of 0 gives 3, this one gives 5, and 1 << 30, about half, gives 4.
    // The last group takes what is left, so 7 pictures become 5 and 2.
    const int top = 0x7FFFFFFF;
    QTest::newRow("style 2, the maximum drawn") << 3 << 5 << QList<int>{top} << QVariantMap() << 7 << QList<int>{5, 2};
    QTest::newRow("nothing drawn: the lower limit") << 3 << 5 << QList<int>{0} << QVariantMap() << 7 << QList<int>{3, 3, 1};
    QTest::newRow("the middle") << 3 << 5 << QList<int>{1 << 30} << QVariantMap() << 9 << QList<int>{4, 4, 1};
    // One step of span: a half, rounded away from zero.
    QTest::newRow("a half rounds up")
        << 1 << 3 << QList<int>{1 << 30} << QVariantMap{{Controller::MaxImageCountArrayAttributeName, QVariantList{2, 2}}}
        << 4 << QList<int>{2, 2};
    // The per-page lists cover the first page only. Its equal limits give 2 whatever is drawn; the
    // second group falls back to the general limits 1 to 3 and takes the remaining 3.
    QTest::newRow("fixed page of two frames")
        << 1 << 3 << QList<int>{top}
        << QVariantMap{{Controller::MaxImageCountArrayAttributeName, QVariantList{2}},
                       {Controller::MinImageCountArrayAttributeName, QVariantList{2}}}
        << 5 << QList<int>{2, 3};
    // The page asks for 5 but the general maximum is 3. The lowest draw still gives 3, so the
    // page's minimum is capped too and does not drop to 1. The next group has no page limit and
    // takes 1.
    QTest::newRow("the style's maximum is smaller")
        << 1 << 3 << QList<int>{0}
        << QVariantMap{{Controller::MaxImageCountArrayAttributeName, QVariantList{5}},
                       {Controller::MinImageCountArrayAttributeName, QVariantList{5}}}
        << 4 << QList<int>{3, 1};
    // The empty group is kept in the result, so the groups after it stay aligned with their pages.
    QTest::newRow("a first group of none stays empty")
        << 1 << 3 << QList<int>{top} << QVariantMap{{Controller::FirstPageImageCountAttributeName, 0}} << 4
        << QList<int>{0, 3, 1};
    // A null entry means no limit for that page. The second page's maximum is 0, yet its group
    // holds the picture that opens it, which gives 3, 1 and the remaining 2.
    QTest::newRow("a drawn none still takes its opener")
        << 1 << 3 << QList<int>{top}
        << QVariantMap{{Controller::MaxImageCountArrayAttributeName, QVariantList{QVariant(), 0, QVariant()}}} << 6
        << QList<int>{3, 1, 2};
}

void tst_LMAutoFillController::groupSizesFollowTheLimits()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QList<int>, draws);
    QFETCH(QVariantMap, options);
    QFETCH(int, pictureCount);
    QFETCH(QList<int>, sizes);
    m_fill->setRandomSource(drawing(draws));
    // Needed for any result: without an algorithm name the controller returns no groups, as the
    // next test shows.
    options.insert(Controller::AlgorithmAttributeName, Controller::RandomAlgorithm);
    const QList<std::shared_ptr<BRImage>> all = pictures(pictureCount);
    const Controller::Groups groups = m_fill->LM_imagesForPagesFromStaples({Staple{all}}, minimum, maximum, options);
    QCOMPARE(sizesOf(groups), sizes);
    // Joined together, the groups must give back the input: no picture lost, doubled or moved.
    // Empty groups add nothing.
    QList<std::shared_ptr<BRImage>> flat;
    for (const auto &group : groups)
        flat += group;
    QCOMPARE(flat, all);
}

void tst_LMAutoFillController::unknownAlgorithmGivesNothing()
{
    LogCapture log;
    // The empty options name no algorithm. The text looked for below must match the logged message
    // letter for letter, as it is spelled here.
    QVERIFY(m_fill->LM_imagesForPagesFromStaples({Staple{pictures(3)}}, 1, 3, {}).isEmpty());
    QCOMPARE(log.linesWith(QStringLiteral("Algorithm implemenation missing!")).size(), 1);
}

void tst_LMAutoFillController::limitsPerPage()
{
    const QList<BRDPageElementPtr> pages = m_book->pages();
    QVERIFY(pages.size() >= 3);
    // Marks the third page as fixed. The lists start at the page passed in, so index 0 stands for
    // pages.at(1) and index 1 for this page. A free page has a null entry, a fixed one its frame
    // count as both minimum and maximum.
    pages.at(2)->setAttribute(1, QStringLiteral("fixed_layout"));
    const int frames = int(pages.at(2)->childrenWithType(BRDElement::PictureType, true).size());
    const QVariantList limits = Controller::maximumImageCountOnPagesOfBook(*m_book, pages.at(1));
    QCOMPARE(limits.size(), pages.size() - 1);
    QVERIFY(limits.at(0).isNull());
    QCOMPARE(limits.at(1), QVariant(frames));
    QCOMPARE(Controller::minimumImageCountOnPagesOfBook(*m_book, pages.at(1)), limits);
    // A copy has the same content but is not one of the book's pages, so no start position is
    // found and the list is empty.
    const BRDElementPtr stranger = pages.at(1)->copy();
    QVERIFY(Controller::maximumImageCountOnPagesOfBook(*m_book, stranger).isEmpty());
}

void tst_LMAutoFillController::automaticLayoutFillsSideBySide()
{
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    const QList<std::shared_ptr<BRImage>> seven = pictures(7);
    // Style 2 allows up to five pictures, and the highest draw takes them all: 5 on the left side
    // and the remaining 2 on the right.
    run(seven, 2);
    QCOMPARE(m_fill->arrangeType(), 2);
    QCOMPARE(filledPhotosOf(side(0)).size(), 5);
    QCOMPARE(filledPhotosOf(side(1)).size(), 2);
    for (const auto &image : seven)
        QCOMPARE(usesOfAutoFill(image->path()), 1);
    QCOMPARE(m_fill->unplacedPictureCount(), 0);
    QVERIFY(m_book->isModified());
    QVERIFY(!m_fill->progressShown());
}

void tst_LMAutoFillController::progressOnlyForMoreThanTwenty_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("progress");
    // The two counts on either side of the threshold. The same condition decides whether the fill
    // waits for previews.
    QTest::newRow("20") << 20 << false;
    QTest::newRow("21") << 21 << true;
}

void tst_LMAutoFillController::progressOnlyForMoreThanTwenty()
{
    QFETCH(int, count);
    QFETCH(bool, progress);
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    int groups = 0;
    connect(m_fill.get(), &Controller::groupFilled, this, [&groups] { ++groups; });
    run(pictures(count), 2);
    QCOMPARE(m_fill->progressShown(), progress);
    QCOMPARE(m_fill->waitedForPreviews(), progress);
    // Guards against a fill that did nothing, which would also report no progress.
    QVERIFY(groups > 0);
}

void tst_LMAutoFillController::replaceOffPassesFilledSidesOn()
{
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    // The left side already holds a picture of the customer's.
    const QList<std::shared_ptr<BRImage>> own = pictures(1, 50);
    const QList<BRDPhotoElementPtr> photos = side(0)->allPhotoElements();
    QVERIFY(!photos.isEmpty());
    photos.first()->setImagePath(own.first()->path(), true);
    LogCapture log;
    // With replacing off, the left side counts as taken because of its one picture. The whole
    // group of three moves on to the right side, and the left keeps nothing but the customer's
    // own.
    run(pictures(3), 0, false);
    QCOMPARE(filledPhotosOf(side(0)).keys(), QList<QString>{own.first()->path()});
    QCOMPARE(filledPhotosOf(side(1)).size(), 3);
    QVERIFY(!log.linesWith(QStringLiteral("Non empty page found")).isEmpty());
}

void tst_LMAutoFillController::framesWithoutAutomaticLayout_data()
{
    QTest::addColumn<bool>("replace");
    QTest::newRow("replace") << true;
    QTest::newRow("empty frames only") << false;
}

void tst_LMAutoFillController::framesWithoutAutomaticLayout()
{
    QFETCH(bool, replace);
    useQuillet(false);
    const QList<std::shared_ptr<BRImage>> own = pictures(1, 50);
    const QList<BRDPhotoElementPtr> left = side(0)->allPhotoElements();
    QVERIFY(!left.isEmpty());
    left.first()->setImagePath(own.first()->path(), true);
    const QList<std::shared_ptr<BRImage>> two = pictures(2);
    run(two, -1, replace);
    // toInt() would give 0 for a missing key, and run() writes no style when it is negative, so -1
    // must really have been stored.
    QCOMPARE(m_fill->content().value(Controller::SelectedStyleKey).toInt(), -1);
    QCOMPARE(m_fill->arrangeType(), Controller::NoGroupingArrangeType);
    // With replacing on, the first new picture takes over the occupied frame. With it off that
    // frame keeps p50.jpg and the new pictures go to empty frames, so both are placed either way.
    QCOMPARE(left.first()->imagePath(), replace ? two.first()->path() : own.first()->path());
    QCOMPARE(m_fill->unplacedPictureCount(), 0);
    for (const auto &image : two)
        QCOMPARE(usesOfAutoFill(image->path()), 1);
}

void tst_LMAutoFillController::unreadablePicturesAreLeftOutAndNamed()
{
    const QString broken = m_dir->filePath(QStringLiteral("broken.jpg"));
    // A text file under a picture's name. It is inserted between two good pictures, so the fill
    // has to pass over it and carry on, not just stop early.
    QVERIFY(testsupport::writeFile(broken, "no picture"));
    QList<std::shared_ptr<BRImage>> images = pictures(2);
    images.insert(1, BRImagePool::pool()->imageForPath(broken));
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    run(images, 1);
    QCOMPARE(m_fill->unreadablePictures(), QStringList{QStringLiteral("broken.jpg")});
    QCOMPARE(filledPhotosOf(side(0)).size(), 2);
    QCOMPARE(m_alerts->alerts.size(), 1);
    QCOMPARE(m_alerts->alerts.first().detailText, QStringLiteral("broken.jpg"));
}

// As while the browser reloads its folder: the customer learns why nothing happens.
void tst_LMAutoFillController::noPicturesTellsWhyWithoutTheSheet()
{
    // Cleared first, so that the last check proves the refused fill left the book alone. The
    // source's list is still empty, since only the run helpers set it.
    m_book->setIsModified(false);
    bool sheetShown = false;
    m_fill->setSheetRunner([&sheetShown](Controller &, bool) { return sheetShown = true; });
    m_host->selectPrintDef(side(0));
    QVERIFY(!m_fill->autoFillPhotoBookWithBookDisplay(*m_host));
    QVERIFY(!sheetShown);
    QCOMPARE(m_alerts->alerts.size(), 1);
    QCOMPARE(m_alerts->alerts.first().title, LMLocalizedString(QStringLiteral("autoFillNoPicturesTitle")));
    // The text must be more than its bare lookup key.
    QVERIFY(m_alerts->alerts.first().message != QStringLiteral("autoFillNoPicturesMsg"));
    QVERIFY(!m_book->isModified());
}

void tst_LMAutoFillController::cancelStopsBeforeTheNextGroup()
{
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    // The customer clicks Cancel while the second group is laid out.
    connect(m_fill.get(), &Controller::groupFilled, this, [this](int index) {
        if (index == 1 && m_fill->progressDialog())
            m_fill->progressDialog()->cancel();
    });
    run(pictures(25), 2);
    // Groups of five: the two finished sides keep their 10 pictures, and the other 15 are reported
    // as unplaced. Cancelling undoes nothing, so the book counts as modified.
    QCOMPARE(filledPhotosOf(side(0)).size(), 5);
    QCOMPARE(filledPhotosOf(side(1)).size(), 5);
    QCOMPARE(m_fill->unplacedPictureCount(), 15);
    QVERIFY(m_book->isModified());
    QCOMPARE(m_alerts->alerts.size(), 1);
}

void tst_LMAutoFillController::sheetWritesTheChoicesBack()
{
    // Set before the sheet is built, as the sheet takes its initial selection from the content.
    m_fill->content().insert(Controller::SelectedStyleKey, 1);
    LMAutoFillSheet sheet(*m_fill, true, &m_window->window);
    QCOMPARE(sheet.styleButtons()->checkedId(), 1);
    QVERIFY(sheet.replaceBox()->isChecked());
    sheet.show();
    sheet.styleButtons()->button(2)->click();
    sheet.replaceBox()->click();
    // Return accepts the sheet, which writes the clicked style and the unticked box back into the
    // content.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(sheet.result(), int(QDialog::Accepted));
    QCOMPARE(m_fill->content().value(Controller::SelectedStyleKey).toInt(), 2);
    QCOMPARE(m_fill->content().value(Controller::ReplaceOptionKey).toBool(), false);
    // Cancel changes nothing.
    LMAutoFillSheet again(*m_fill, true, &m_window->window);
    // The click on style 0 must stay inside the sheet: after Escape the content still holds the 2
    // that was accepted before.
    again.show();
    again.styleButtons()->button(0)->click();
    QTest::keyClick(&again, Qt::Key_Escape);
    QCOMPARE(m_fill->content().value(Controller::SelectedStyleKey).toInt(), 2);
    // Built for a fill without automatic layout, the sheet offers no styles and returns null for
    // their button group.
    LMAutoFillSheet plain(*m_fill, false, &m_window->window);
    QVERIFY(!plain.styleButtons());
}

void tst_LMAutoFillController::bookOfVariant(int pagesMax)
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath);
    QVERIFY(root);
    BRProductPtr wanted;
    for (const BRProductPtr &variant : root->children()) {
        // The page count is read from the last two characters of the id, so an id ending in 24
        // gives 24. An ending that is no number gives 0 and matches none of the variants asked
        // for.
        const int pages = variant->attributes().value(QStringLiteral("id")).toString().right(2).toInt();
        auto data = std::make_shared<BRProtocolData>();
        data->setParameters({{QStringLiteral("book_pages_max"), QString::number(pages)}});
        // Every variant gets its page count, not only the wanted one, because a fill that runs out
        // of pages has to find the next larger sibling by it.
        variant->setProtocolData(data);
        if (pages == pagesMax)
            wanted = variant;
    }
    QVERIFY(wanted);
    m_book->setProduct(BRProductBookAdapter::adapterForProduct(wanted));
    // Read back through the book's product to make sure the adapter passes the lab parameter on.
    QCOMPARE(m_book->product()->labParameters().value(QStringLiteral("book_pages_max")).toInt(), pagesMax);
}

void tst_LMAutoFillController::runFrom(const BRDElementPtr &start, const QList<std::shared_ptr<BRImage>> &images,
                                       int style)
{
    // Unlike run(), this starts on any given side and leaves the replace option as the controller
    // has it.
    m_source->pictures = images;
    m_fill->setSheetRunner([style](Controller &fill, bool) {
        if (style >= 0)
            fill.content().insert(Controller::SelectedStyleKey, style);
        return true;
    });
    m_host->selectPrintDef(start);
    QVERIFY(m_fill->autoFillPhotoBookWithBookDisplay(*m_host));
}

void tst_LMAutoFillController::lastPageLeadsIntoTheNextLargerVariant()
{
    bookOfVariant(24);
    const qsizetype pagesBefore = m_book->pages().size();
    const qsizetype last = pagesBefore - 1;
    // The inside of the back cover: a left side alone.
    const BRDElementPtr left = m_book->pages().at(last)->leftPrintElement();
    // The test depends on this shape: with no right side here, the second picture can only be
    // placed after the switch to a larger variant.
    QVERIFY(left && !m_book->pages().at(last)->rightPrintElement());
    // A picture of the customer's on an earlier side survives the switch.
    const QList<std::shared_ptr<BRImage>> own = pictures(1, 50);
    side(0)->allPhotoElements().first()->setImagePath(own.first()->path(), true);
    // The lowest draw with style 0 gives one picture a group, so three pictures need three sides.
    m_fill->setRandomSource(drawing({0}));
    // One picture a side: the last page's left side, then, in the larger
    // variant, the right side of the page at that place and the next page.
    const QList<std::shared_ptr<BRImage>> three = pictures(3);
    runFrom(left, three, 0);
    // The next step up from 24 is 48, not the largest variant. The host must have been told of the
    // new product as well, which the next checks read from it.
    QCOMPARE(m_book->product()->labParameters().value(QStringLiteral("book_pages_max")).toInt(), 48);
    QVERIFY(m_host->optionsProduct);
    QCOMPARE(m_host->optionsProduct->labParameters().value(QStringLiteral("book_pages_max")).toInt(), 48);
    QVERIFY(m_book->pages().size() > pagesBefore);
    // In the larger book the page at the same index is an ordinary one and now has a right side.
    // The page after it takes the third picture.
    QCOMPARE(filledPhotosOf(m_book->pages().at(last)->rightPrintElement()).size(), 1);
    QCOMPARE(filledPhotosOf(m_book->pages().at(last + 1)->leftPrintElement()).size(), 1);
    for (const auto &image : three)
        QCOMPARE(usesOfAutoFill(image->path()), 1);
    QCOMPARE(m_fill->unplacedPictureCount(), 0);
    QCOMPARE(filledPhotosOf(side(0)).keys(), QList<QString>{own.first()->path()});
}

void tst_LMAutoFillController::framesBeyondTheLargestVariantStayUnplaced()
{
    bookOfVariant(96);
    useQuillet(false);
    const BRDPageElementPtr last = m_book->pages().last();
    int frames = 0;
    // Either side may be missing, and a missing one adds no frames.
    for (const BRDPrintElementPtr &printed : {last->leftPrintElement(), last->rightPrintElement()})
        frames += printed ? int(printed->childrenWithType(BRDElement::PictureType, false).size()) : 0;
    // Makes sure that something is placed and something is left over; otherwise the count below
    // would prove nothing.
    QVERIFY(frames > 0 && frames < 10);
    runFrom(last->leftPrintElement(), pictures(10), -1);
    QCOMPARE(m_book->product()->labParameters().value(QStringLiteral("book_pages_max")).toInt(), 96);
    QCOMPARE(m_fill->unplacedPictureCount(), 10 - frames);
    // The closing alert says how many found no place.
    QCOMPARE(m_alerts->alerts.size(), 1);
}

void tst_LMAutoFillController::fixedPageTakesItsFrameCount_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("draw");
    QTest::addColumn<int>("filled");
    const int top = 0x7FFFFFFF;
    QTest::newRow("two frames, the lower limit drawn") << 2 << 0 << 0 << 2;
    QTest::newRow("two frames, the style's maximum drawn") << 2 << 2 << top << 2;
    // The expected number is the smaller of the page's frames and the style's maximum: four frames
    // against style 0's maximum of 3 leave one frame empty.
    QTest::newRow("four frames, the style's maximum is smaller") << 4 << 0 << top << 3;
}

void tst_LMAutoFillController::fixedPageTakesItsFrameCount()
{
    QFETCH(int, frames);
    QFETCH(int, style);
    QFETCH(int, draw);
    QFETCH(int, filled);
    // The first inner page of fixed layout, its frames all on its first side.
    const BRDPageElementPtr page = m_book->pages().at(1);
    // From here on the limit functions count this page's frames, so the frame changes below set
    // the size of its group.
    page->setAttribute(1, QStringLiteral("fixed_layout"));
    const BRDElementList sides = page->childrenWithType(BRDElement::PrintType, false);
    QVERIFY(!sides.isEmpty());
    const BRDElementPtr left = sides.first();
    // Frames on the other sides would add to the page's count, so they are removed. The count then
    // equals the number of frames on the first side.
    for (const BRDElementPtr &other : sides.mid(1))
        other->removeAllChildrenWithType(BRDElement::PictureType);
    BRDElementList boxes = left->childrenWithType(BRDElement::PictureType, false);
    QVERIFY(!boxes.isEmpty());
    while (boxes.size() < frames) {
        left->addChild(boxes.first()->copy());
        // The list is a snapshot and has to be fetched again after a frame is added. The loop
        // below needs no new fetch, as takeLast() shortens the list along with the side.
        boxes = left->childrenWithType(BRDElement::PictureType, false);
    }
    while (boxes.size() > frames)
        left->removeChildAtIndex(left->indexOfElement(boxes.takeLast().get()));
    QCOMPARE(Controller::maximumImageCountOnPagesOfBook(*m_book, page).value(0), QVariant(frames));
    m_fill->setRandomSource(drawing({draw}));
    // Two more than the page takes: the demo book has few sides after it.
    const QList<std::shared_ptr<BRImage>> all = pictures(filled + 2);
    run(all, style);
    // The page's group holds its frame count, capped by the style: the first pictures, in order.
    QCOMPARE(side(0), left);
    QStringList onLeft;
    for (const BRDElementPtr &box : left->childrenWithType(BRDElement::PictureType, false)) {
        // An unfilled frame yields an empty name, while a frame without any photo element yields a
        // text that can never match. Four frames with three filled read p0.jpg, p1.jpg, p2.jpg and
        // an empty name.
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(box->photoElement());
        onLeft << (photo ? QFileInfo(photo->imagePath()).fileName() : QStringLiteral("<no photo>"));
    }
    QStringList expected;
    for (int i = 0; i < frames; ++i)
        expected << (i < filled ? QStringLiteral("p%1.jpg").arg(i) : QString());
    QCOMPARE(onLeft, expected);
    // The next group opens with the next picture, on the next page.
    QVERIFY(filledPhotosOf(m_book->pages().at(2)->leftPrintElement()).contains(all.at(filled)->path()));
    QCOMPARE(m_fill->unplacedPictureCount(), 0);
    for (const auto &image : all)
        QCOMPARE(usesOfAutoFill(image->path()), 1);
}

void tst_LMAutoFillController::aStepThatLeadsNowhereEndsTheFill_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("frames without automatic layout") << false;
    QTest::newRow("automatic layout") << true;
}

void tst_LMAutoFillController::aStepThatLeadsNowhereEndsTheFill()
{
    QFETCH(bool, automatic);
    bookOfVariant(24);
    useQuillet(automatic);
    // A page with a left side alone, followed by a page without any side:
    // the next side after the left one would be the left one again.
    const QList<BRDPageElementPtr> pages = m_book->pages();
    QVERIFY(pages.size() > 4);
    const BRDPageElementPtr lonely = pages.at(2);
    const BRDElementPtr right = lonely->rightPrintElement();
    QVERIFY(right);
    // The page keeps its left side only. Together with the page emptied below, there is nowhere to
    // go after the first group.
    lonely->removeChildAtIndex(int(lonely->children().indexOf(right)));
    pages.at(3)->removeAllChildrenWithType(BRDElement::PrintType);
    const BRDElementPtr left = lonely->leftPrintElement();
    // Without automatic layout the side's frames take the pictures; with it,
    // one picture a side (style 0, nothing drawn) on a layout of its own.
    const int placed = automatic ? 1 : int(left->childrenWithType(BRDElement::PictureType, false).size());
    // At least one picture must be left over, or the fill would finish before it had to look for
    // another side.
    QVERIFY(placed > 0 && placed < 6);
    m_fill->setRandomSource(drawing({0}));
    LogCapture log;
    runFrom(left, pictures(6), automatic ? 0 : -1);
    QCOMPARE(m_fill->unplacedPictureCount(), 6 - placed);
    // The side is asked for again, because automatic layout puts a new element in its place, while
    // filling the existing frames keeps the old one. The comparison after this checks exactly that
    // difference.
    QCOMPARE(filledPhotosOf(lonely->leftPrintElement()).size(), placed);
    QCOMPARE(lonely->leftPrintElement() != left, automatic);
    QVERIFY(!log.linesWith(QStringLiteral("no further page side")).isEmpty());
}

void tst_LMAutoFillController::refusedLayoutEndsTheFillLeavingTheSide()
{
    // A book without its book definition fits no layout to its sides.
    m_book->setPhotoBookDefinitionElement(nullptr);
    const BRDElementPtr first = side(0);
    // The element and its XML are both kept, so the test notices a replaced side as well as one
    // changed in place.
    const QString before = BRDXMLWriter::xmlTreeString(*first, true);
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    LogCapture log;
    const QList<std::shared_ptr<BRImage>> four = pictures(4);
    run(four, 0);
    QCOMPARE(side(0), first);
    QCOMPARE(BRDXMLWriter::xmlTreeString(*side(0), true), before);
    for (const auto &image : four)
        QCOMPARE(usesOfAutoFill(image->path()), 0);
    // All four pictures count as unplaced and none as used, and the customer gets a single alert.
    QCOMPARE(m_fill->unplacedPictureCount(), 4);
    QVERIFY(!log.linesWith(QStringLiteral("could not be fitted")).isEmpty());
    QCOMPARE(m_alerts->alerts.size(), 1);
}

void tst_LMAutoFillController::waitForPreviewsEnds_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("a queue that stops shrinking") << false;
    QTest::newRow("Cancel, at once") << true;
}

void tst_LMAutoFillController::waitForPreviewsEnds()
{
    QFETCH(bool, cancel);
    // Previews that do not come: the loader's workers are held with requests queued.
    BRImageLoadingSystem *loader = BRImageLoadingSystem::sharedLoadingSystem();
    loader->setWorkersHeldForTests(true);
    // Two requests that cannot be served keep the queue from emptying. Their numbers start at 60,
    // so they share no files with the 21 pictures used for the fill.
    for (const auto &image : pictures(2, 60))
        loader->loadImage(image, QSize(400, 400), BRImage::Slot::Mid);
    QVERIFY(loader->queueCount() > 0);
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    // The customer clicks Cancel once the dialog says it waits for previews.
    bool cancelled = false;
    // run() blocks until the fill is over, so the click has to come from a timer that fires while
    // the fill processes events. The flag makes it click only once.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString waiting = LMLocalizedString(QStringLiteral("highQualityLoadMsg"));
        if (cancel && !cancelled && m_fill->progressDialog()
            && m_fill->content().value(Controller::CurrentActionTitleKey).toString() == waiting) {
            cancelled = true;
            m_fill->progressDialog()->cancel();
        }
    });
    watch.start(20);
    LogCapture log;
    QElapsedTimer timer;
    timer.start();
    // 21 pictures are the smallest number for which the fill waits for previews at all.
    run(pictures(21), 2);
    const qint64 waited = timer.elapsed();
    // Released before the remaining checks, so that a failure in one of them does not leave the
    // shared loader held for later tests.
    loader->setWorkersHeldForTests(false);
    QVERIFY(m_fill->waitedForPreviews());
    if (cancel) {
        QVERIFY(cancelled);
        // The Cancel ended the wait, not the queue's stall.
        QVERIFY(log.linesWith(QStringLiteral("has not shrunk")).isEmpty());
    } else {
        // Without Cancel, the fill gives up only after the queue has stood still for the stall
        // time, so the whole run cannot be shorter than that.
        QVERIFY2(waited >= Controller::PreviewStallMs, qPrintable(QString::number(waited)));
        QVERIFY(!log.linesWith(QStringLiteral("has not shrunk")).isEmpty());
    }
    // The queued loads must be finished before cleanup empties the pool and deletes the files they
    // read.
    QVERIFY(loader->waitUntilIdle(20000));
}

void tst_LMAutoFillController::coverStartFillsItsRightHalf_data()
{
    QTest::addColumn<bool>("quillet");
    QTest::newRow("automatic layout: the cover's frames filled anyway") << true;
    QTest::newRow("frames as they are: the replace option holds") << false;
}

void tst_LMAutoFillController::coverStartFillsItsRightHalf()
{
    QFETCH(bool, quillet);
    useQuillet(quillet);
    const BRDPageElementPtr cover = m_book->pages().first();
    QVERIFY(cover->isCover());
    // Only the photos on the cover's right half take part. One of them is occupied beforehand to
    // show whether the replace option is respected.
    const QList<BRDPhotoElementPtr> front = Controller::LM_photoDefsOnRightPageOfCover(cover);
    QVERIFY(!front.isEmpty());
    const QList<std::shared_ptr<BRImage>> own = pictures(1, 50);
    front.first()->setImagePath(own.first()->path(), true);
    m_fill->setRandomSource(drawing({0x7FFFFFFF}));
    const BRDElementList sides = cover->childrenWithType(BRDElement::PrintType, false);
    QVERIFY(!sides.isEmpty());
    m_source->pictures = pictures(int(front.size()) + 2);
    // Written out because run() starts on side(0), which is never on the cover. Replacing is off
    // in both rows.
    m_fill->setSheetRunner([](Controller &fill, bool) {
        fill.content().insert(Controller::SelectedStyleKey, 2);
        fill.content().insert(Controller::ReplaceOptionKey, false);
        return true;
    });
    m_host->selectPrintDef(sides.first());
    QVERIFY(m_fill->autoFillPhotoBookWithBookDisplay(*m_host));
    // The first group is as large as the front has frames, and fills them.
    for (qsizetype i = 0; i < front.size(); ++i) {
        // With automatic layout, frame i gets picture i and the customer's own is overwritten.
        // Without it, frame 0 keeps the customer's picture and the others shift by one, so frame 1
        // gets picture 0.
        const QString expected = quillet || i > 0 ? m_source->pictures.at(quillet ? i : i - 1)->path() : own.first()->path();
        QCOMPARE(front.at(i)->imagePath(), expected);
    }
    QCOMPARE(m_fill->unplacedPictureCount(), 0);
}

void tst_LMAutoFillController::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "de";
}

void tst_LMAutoFillController::screenshots()
{
    QFETCH(QString, language);
    // Has to come before any sheet or alert is built, so that their texts are looked up in the
    // chosen language.
    LMLocale::resetForTests({language});
    const QString suffix = language == QLatin1String("de") ? QStringLiteral("-de.png") : QStringLiteral("-en.png");
    // Placed relative to the executable, so the result does not depend on the working directory.
    // mkpath(".") creates the directory itself.
    QDir shots(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(shots.mkpath(QStringLiteral(".")));
    for (bool quillet : {true, false}) {
        LMAutoFillSheet sheet(*m_fill, quillet, &m_window->window);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QString name = quillet ? QStringLiteral("autofill-sheet-automatic") : QStringLiteral("autofill-sheet-frames");
        QVERIFY(sheet.grab().save(shots.filePath(name + suffix)));
    }
    // The alert when the browser shows no pictures.
    m_host->selectPrintDef(side(0));
    // No pictures have been given to the source yet, so the fill refuses and leaves an alert. Its
    // recorded content is then shown in a real panel for the picture.
    QVERIFY(!m_fill->autoFillPhotoBookWithBookDisplay(*m_host));
    QVERIFY(!m_alerts->alerts.isEmpty());
    LMAlertPanel noPictures(m_alerts->alerts.last(), &m_window->window);
    noPictures.show();
    QVERIFY(QTest::qWaitForWindowExposed(&noPictures));
    QVERIFY(noPictures.grab().save(shots.filePath(QStringLiteral("autofill-no-pictures") + suffix)));
    noPictures.hide();
    // With style 2's limits of 3 and 5 these draws give groups of 5, 3 and 4, and the last draw
    // repeats for further groups of 4, so the sides show different layouts.
    m_fill->setRandomSource(drawing({0x7FFFFFFF, 0, 1 << 30}));
    connect(m_fill.get(), &Controller::groupFilled, this, [&](int index) {
        // Grabbed from within the signal, while the fill is still running and its dialog is open.
        // By the third group the dialog shows some progress.
        if (index == 2 && m_fill->progressDialog())
            m_fill->progressDialog()->grab().save(shots.filePath(QStringLiteral("autofill-progress") + suffix));
    });
    run(pictures(24), 2);
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000);
    // The page is set again after the fill, so that the view shows the spread with its newly laid
    // out sides.
    m_window->view->setRootElement(m_book->pages().at(1));
    m_window->view->repaint();
    // The drawing asks for the previews it shows; the grab waits for them.
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000);
    QCoreApplication::processEvents();
    m_window->view->repaint();
    QVERIFY(m_window->grabArea().save(shots.filePath(QStringLiteral("autofill-spread") + suffix)));
    // Drops the language chosen for this row, so that later tests do not inherit it.
    LMLocale::resetForTests();
}

QTEST_MAIN(tst_LMAutoFillController)
#include "tst_LMAutoFillController.moc"
