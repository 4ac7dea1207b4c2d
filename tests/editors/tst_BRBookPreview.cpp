/*
 * Drives the full-screen book preview on a fixture book and checks paging, the loading of large
 * photos beforehand, leaving, the fading control bar and how single pages are drawn. The preview
 * is one shared object: runPreviewForBook() either goes full screen at once or first loads large
 * photos on a worker behind a progress panel, so the tests choose the path through the size they
 * give the photos. Fades follow a manual clock that the tests advance, while loading and the
 * deletion of windows go through the real event loop. The drawing tests leave the shared preview
 * out and render a BRBookPreviewView straight into an image.
 */
#include "PreviewTestSupport.h"

#include "BuildSettings.h"
#include "core/BRPrefsKeys.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMSpinner.h"
#include "images/BRImagePool.h"
#include "images/BRPreviewBudget.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "designer/BRDCutAreaElement.h"

#include <QImageWriter>

using namespace editorstest;
using namespace previewtest;

namespace {

// Sides in the units of the photo elements, before scaling. A photo counts as large by side times
// scale, so these two values lie far enough from the limit to give the same answer at the scale of
// the screen.
constexpr double kSmallSide = 20.0;  // 30 points or so on a test screen
constexpr double kLargeSide = 400.0; // well above 400 points

// Writes the values as the property list of the company domain, at the path UserDefaults itself
// names, so that the code under test finds them as ordinary settings.
void writeCompanyDefaults(const QVariantMap &values)
{
    const QString path = UserDefaults::pathForDomain(QString::fromLatin1(buildsettings::companyDomain));
    // The folder may not exist yet. mkpath() makes all its parents too and succeeds when it is
    // already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    PropertyList::writeXmlFile(values, path);
}

// The smallest rectangle round the pixels that are not clear.
QRect drawnArea(const QImage &image)
{
    // Starts as a null rectangle, and uniting with that gives the other one unchanged. An image
    // with no drawn pixel thus returns an empty rectangle; pixels at (3, 5) and (10, 7) alone give
    // (3, 5) with size 8 × 3.
    QRect area;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Counts nearly opaque pixels whose red, green and blue each differ by less than 50 from the
// colour, which leaves room for JPEG losses and smoothing. Only every second column and row is
// looked at, so a result of 100 stands for about 400 pixels of the image.
int countNear(const QImage &image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) > 200 && qAbs(qRed(pixel) - colour.red()) < 50 && qAbs(qGreen(pixel) - colour.green()) < 50
                && qAbs(qBlue(pixel) - colour.blue()) < 50)
                ++count;
        }
    return count;
}

// Draws one page as the large preview into an image, without the shared preview or its window.
// Where the view paints nothing the image stays clear, which drawnArea() and the shadow test rely
// on.
QImage grabPage(const BRBookPtr &book, int pageType, const BRDPageElementPtr &page)
{
    BRBookPreviewView view;
    view.resize(600, 420);
    view.setBook(book);
    view.setPageType(pageType);
    view.setPage(page);
    view.renderer()->setDrawsLargePreview(true);
    // There is just one render and no event loop afterwards, so pictures that arrived later would
    // be missing from the image.
    view.renderer()->setLoadsPicturesSynchronously(true);
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's own background out, which would
    // otherwise fill the clear pixels.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// Every test function and data row gets its own edition, folder, clock and book from init(). What
// outlives a row is global, the shared preview and the budget's limit, and cleanup() puts that
// back.
class tst_BRBookPreview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void navigation_data();
    void navigation();
    void preparingPanel_data();
    void preparingPanel();
    void largePhotosAreCounted_data();
    void largePhotosAreCounted();
    void stopAtTheGateShowsNothing();
    void leaving_data();
    void leaving();
    void exitWithoutARunPostsNothing();
    void controlBarFades();
    void shadowSwitch_data();
    void shadowSwitch();
    void coverParts_data();
    void coverParts();
    void dumpsCrop();

private:
    BRBookPreview *startSmall(int page);

    // Made first and reset last, so the folder, the clock and the book live within its span.
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Advancing it moves the fades of the window and the control bar on without real waiting.
    std::unique_ptr<ManualClock> m_clock;
    BRBookPtr m_book;
};

void tst_BRBookPreview::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = std::make_unique<ManualClock>();
    m_book = fixtureBook(m_dir->path());
    // When this fails, Qt Test does not run the test function, so the tests may use m_book
    // unchecked.
    QVERIFY(m_book);
}

// Undoes init() in reverse order, after the global state has been put back.
void tst_BRBookPreview::cleanup()
{
    // First of all, while the book, the clock and the folder still exist: releasing a preview that
    // is on the screen also leaves it.
    BRBookPreview::releaseSharedPreview();
    // preparingPanel() lowers this limit, and the budget is shared by all the tests in the
    // program.
    BRPreviewBudget::shared()->setLimit(BRPreviewBudget::DefaultLimit);
    m_book.reset();
    m_clock.reset();
    m_dir.reset();
    m_edition.reset();
}

// Shrinks the book's photos so that none has to be loaded beforehand, then runs the preview from
// the given page. It is full screen when this returns, so callers may use its window and content
// view at once. The pointer belongs to the shared preview and must not be deleted or used after
// its release.
BRBookPreview *tst_BRBookPreview::startSmall(int page)
{
    setPhotoSides(*m_book, kSmallSide);
    BRBookPreview *preview = BRBookPreview::preview();
    preview->runPreviewForBook(m_book, page);
    return preview;
}

// n page elements give n + 1 preview pages: front cover, n - 1 pages, back cover.
void tst_BRBookPreview::navigation_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("keys"); // R and L
    QTest::addColumn<int>("expected");
    // The number of page elements and also the index of the back cover: 0 is the front cover, 1 to
    // 12 are pages and 13 is the back cover.
    const int n = 13;
    QTest::newRow("front cover") << 0 << "" << 0;
    QTest::newRow("Left at the front cover does nothing") << 0 << "L" << 0;
    QTest::newRow("Right to the first page") << 0 << "R" << 1;
    // Sixteen presses from page 0: the first 13 reach the back cover and the other three must
    // change nothing.
    QTest::newRow("Right past the back cover stops there") << 0 << QString(n + 3, u'R') << n;
    QTest::newRow("Right at the back cover does nothing") << n << "R" << n;
    QTest::newRow("Left from the back cover") << n << "L" << n - 1;
    QTest::newRow("a spread in the middle") << 5 << "RL" << 5;
}

void tst_BRBookPreview::navigation()
{
    QFETCH(int, start);
    QFETCH(QString, keys);
    QFETCH(int, expected);
    BRBookPreview *preview = startSmall(start);
    // The rows and the comparisons below count on exactly this many page elements.
    QCOMPARE(preview->pageCount(), 13);
    QVERIFY(preview->isFullScreen());
    BRBookPreviewContentView *content = preview->contentView();
    QVERIFY(preview->window()->isFullScreen());
    QVERIFY(preview->window()->windowFlags() & Qt::FramelessWindowHint);
    for (const QChar key : keys)
        QTest::keyClick(content, key == u'R' ? Qt::Key_Right : Qt::Key_Left);
    QCOMPARE(preview->currentPage(), expected);
    // Each button is disabled at its own end of the book only.
    QCOMPARE(content->previousButton()->isEnabled(), expected != 0);
    QCOMPARE(content->nextButton()->isEnabled(), expected != 13);
    const BRBookPreviewView *view = content->bookView();
    const int type = expected == 0 ? BRBookPreviewView::FrontCover
                                   : (expected == 13 ? BRBookPreviewView::BackCover : BRBookPreviewView::InnerPage);
    QCOMPARE(view->pageType(), type);
    // The back cover has no page element of its own. Index 13 is one past the last element, so the
    // view gets the cover element and tells the side by its page type.
    QCOMPARE(view->page(), expected == 13 ? m_book->coverPageElement() : m_book->pageAtIndex(expected));
    QVERIFY(!content->progressIndicator()->isAnimating());
    // The buttons page as the keys do.
    if (expected < 13) {
        QTest::mouseClick(content->nextButton(), Qt::LeftButton);
        QCOMPARE(preview->currentPage(), expected + 1);
    }
}

void tst_BRBookPreview::preparingPanel_data()
{
    QTest::addColumn<double>("side");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<int>("preloaded");
    // The budget allowed for one photo in this table, 1200 × 1200 × 4 = 5,760,000. Two shares make
    // 11,520,000, so two of the four large photos are loaded beforehand. The cast also gives the
    // exact type of the budget column, which Qt Test demands of streamed values.
    const qint64 room = qint64(1200) * 1200 * 4;
    QTest::newRow("small photos go full screen at once") << kSmallSide << BRPreviewBudget::DefaultLimit << 0;
    QTest::newRow("large photos load first") << kLargeSide << BRPreviewBudget::DefaultLimit << 4;
    QTest::newRow("only what the budget holds") << kLargeSide << 2 * room << 2;
}

void tst_BRBookPreview::preparingPanel()
{
    QFETCH(double, side);
    QFETCH(qint64, budget);
    QFETCH(int, preloaded);
    // Set before the run, because the run chooses the photos to load by what the budget holds.
    BRPreviewBudget::shared()->setLimit(budget);
    setPhotoSides(*m_book, side);
    BRBookPreview *preview = BRBookPreview::preview();
    preview->runPreviewForBook(m_book, 0);
    // The list is complete when the run returns, before the worker has finished.
    QCOMPARE(int(preview->preloadPaths().size()), preloaded);
    if (preloaded == 0) {
        QVERIFY(!preview->preparingPanel());
        QVERIFY(preview->isFullScreen());
        return;
    }
    QVERIFY(!preview->isFullScreen());
    QProgressDialog *panel = preview->preparingPanel();
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->windowModality(), Qt::WindowModal);
    // One step of the panel for each photo.
    QCOMPARE(panel->maximum(), preloaded);
    // Going full screen needs the worker's result to arrive through the event loop, which this
    // macro keeps turning.
    QTRY_VERIFY_WITH_TIMEOUT(preview->isFullScreen(), 30000);
    QVERIFY(!preview->preparingPanel());
    // In page order from the front cover: the cover's pictures come first.
    // A budget that holds just the preloaded photos gives the oldest back
    // once the cover's own colour picture is drawn beside them; it is kept
    // to, never overrun.
    const QStringList paths = preview->preloadPaths();
    if (budget != BRPreviewBudget::DefaultLimit) {
        QVERIFY(BRPreviewBudget::shared()->used() <= budget);
        return;
    }
    for (const QString &path : paths)
        QVERIFY2(BRImagePool::pool()->imageForPath(path)->hasImage(BRImage::Slot::VeryBig), qPrintable(path));
}

// A photo counts when either side passes 400 points at the scale.
void tst_BRBookPreview::largePhotosAreCounted_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("counted");
    // 100 × 4.0 is 400, and the limit itself does not count yet.
    QTest::newRow("both sides under") << QSizeF(100, 100) << 4.0 << false;
    QTest::newRow("exactly 400 points") << QSizeF(100, 50) << 4.0 << false;
    // 101 × 4.0 = 404 passes the limit on one side alone, as 201 × 2.0 = 402 does in the next row.
    QTest::newRow("wide") << QSizeF(101, 10) << 4.0 << true;
    QTest::newRow("tall") << QSizeF(10, 201) << 2.0 << true;
    // A default QSizeF is invalid, so the size of the frame is used instead. At scale 4.0 one side
    // of that frame passes 400 points; at 0.5 neither does.
    QTest::newRow("never fitted: its frame's size") << QSizeF() << 4.0 << true;
    QTest::newRow("never fitted in a small frame") << QSizeF() << 0.5 << false;
}

// Calls the counting step directly for one page, so the scale comes from the row and not from the
// screen.
void tst_BRBookPreview::largePhotosAreCounted()
{
    QFETCH(QSizeF, size);
    QFETCH(double, scale);
    QFETCH(bool, counted);
    const BRDPhotoElementPtr photo = m_book->photoBookElement()->allPhotoElements().first();
    photo->setSize(size);
    BRDPageElementPtr page;
    // The step works on a page root, so the page that holds this photo has to be found first.
    for (const BRDPageElementPtr &candidate : m_book->pages())
        if (candidate->allPhotoElements().contains(photo))
            page = candidate;
    QVERIFY(page);
    BRBookPreview *preview = BRBookPreview::preview();
    preview->updatePictureLoadForRootElement(*page, scale);
    // Asks for this one path only, as other photos of the page may be on the list too.
    QCOMPARE(preview->preloadPaths().contains(photo->imagePath()), counted);
}

void tst_BRBookPreview::stopAtTheGateShowsNothing()
{
    PreviewEndRecorder ends;
    setPhotoSides(*m_book, kLargeSide);
    {
        // Holds the worker at a known point, so that Stop is certain to come while loading is
        // under way.
        PreloadGate gate;
        BRBookPreview *preview = BRBookPreview::preview();
        preview->runPreviewForBook(m_book, 3);
        QVERIFY(gate.waitForWorker());
        QProgressDialog *panel = preview->preparingPanel();
        QVERIFY(panel);
        QTest::mouseClick(stopButton(panel), Qt::LeftButton);
        QVERIFY(!preview->preparingPanel());
        // The worker goes on only after Stop, so its result comes too late and must not open the
        // window.
        gate.open();
        // A fixed wait, since the test is for something that must not happen.
        QTest::qWait(200);
        QVERIFY(!preview->isFullScreen());
        QVERIFY(!preview->window());
        QVERIFY(ends.indexes.isEmpty());
        // Nothing was on the screen: leaving tells the editor nothing.
        preview->exitPreview();
        QVERIFY(ends.indexes.isEmpty());
    }
    // The next run waits for the stopped worker and goes on as usual.
    setPhotoSides(*m_book, kSmallSide);
    BRBookPreview::preview()->runPreviewForBook(m_book, 3);
    QVERIFY(BRBookPreview::preview()->isFullScreen());
}

void tst_BRBookPreview::leaving_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("expected");
    QTest::newRow("Escape on the front cover") << "escape" << 0 << 0;
    // Twenty presses end on page 13, and that is the index the editor is told.
    QTest::newRow("Escape after the back cover") << "escape" << 20 << 13;
    QTest::newRow("the exit button on a page") << "button" << 4 << 4;
    QTest::newRow("releasing the shared preview") << "release" << 2 << 2;
}

void tst_BRBookPreview::leaving()
{
    QFETCH(QString, how);
    QFETCH(int, rights);
    QFETCH(int, expected);
    PreviewEndRecorder ends;
    BRBookPreview *preview = startSmall(0);
    BRBookPreviewContentView *content = preview->contentView();
    for (int i = 0; i < rights; ++i)
        QTest::keyClick(content, Qt::Key_Right);
    // The window is deleted once it has faded out, and the guarded pointer turns null then.
    QPointer<BRFullscreenWindow> window = preview->window();
    // The last of the fade's frames falls just after its second.
    m_clock->advance(BRFullscreenWindow::FadeMs + 50);
    QCOMPARE(window->windowOpacity(), 1.0);
    if (how == QLatin1String("escape"))
        QTest::keyClick(content, Qt::Key_Escape);
    else if (how == QLatin1String("button"))
        QTest::mouseClick(content->exitButton(), Qt::LeftButton);
    else
        BRBookPreview::releaseSharedPreview();
    // The editor hears the page at the moment of leaving, not when the fade has ended.
    QCOMPARE(ends.indexes, QList<int>{expected});
    if (how == QLatin1String("release")) {
        QVERIFY(!BRBookPreview::hasSharedPreview());
        QTRY_VERIFY(!window);
        return;
    }
    // The preview no longer counts as full screen although its window is still visible and fading.
    QVERIFY(!preview->isFullScreen());
    QVERIFY(window->isFadingOut());
    m_clock->advance(BRFullscreenWindow::FadeMs / 2);
    QVERIFY(window->isVisible());
    // At half the fade the opacity is about 0.5; the bound leaves room for the steps of the
    // frames.
    QVERIFY(window->windowOpacity() < 0.6);
    m_clock->advance(BRFullscreenWindow::FadeMs / 2 + 50);
    QTRY_VERIFY(!window);
    QVERIFY(!preview->book());
    QVERIFY(!content->bookView()->bookPtr());
    // Leaving twice tells the editor once.
    preview->exitPreview();
    QCOMPARE(ends.indexes.size(), 1);
}

// Leaving a preview that never showed must not send the editor to a stale page.
void tst_BRBookPreview::exitWithoutARunPostsNothing()
{
    PreviewEndRecorder ends;
    // This call creates the shared preview without a run. Both ways out are tried, exitPreview()
    // and the release.
    BRBookPreview::preview()->exitPreview();
    BRBookPreview::releaseSharedPreview();
    QVERIFY(ends.indexes.isEmpty());
}

void tst_BRBookPreview::controlBarFades()
{
    BRBookPreview *preview = startSmall(0);
    BRBookPreviewContentView *content = preview->contentView();
    // Mouse moves need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(preview->window()));
    m_clock->advance(BRFullscreenWindow::FadeMs);
    QCOMPARE(content->controlsOpacity(), 1.0);
    // The last move elsewhere: a second later the bar fades for 0.3 s.
    QTest::mouseMove(content, QPoint(20, 20));
    QVERIFY(content->hidesControlsSoon());
    // One millisecond short of the delay the bar must still be fully there.
    m_clock->advance(BRBookPreviewContentView::HideAfterMs - 1);
    QCOMPARE(content->controlsOpacity(), 1.0);
    // The first millisecond ends the delay and the rest is half a fade, so the opacity is near
    // 0.5.
    m_clock->advance(1 + BRBookPreviewContentView::FadeMs / 2);
    QVERIFY(content->controlsOpacity() > 0.2 && content->controlsOpacity() < 0.8);
    m_clock->advance(BRBookPreviewContentView::FadeMs);
    QCOMPARE(content->controlsOpacity(), 0.0);
    // At the end the bar is hidden, not merely transparent.
    QVERIFY(!content->controls()->isVisible());
    // A move brings it back.
    QTest::mouseMove(content, QPoint(30, 30));
    QVERIFY(content->isFadingIn());
    m_clock->advance(BRBookPreviewContentView::FadeMs);
    QCOMPARE(content->controlsOpacity(), 1.0);
    // Resting on the bar keeps it.
    QTest::mouseMove(content, content->controls()->geometry().center());
    QVERIFY(!content->hidesControlsSoon());
    // Ten times the delay passes with the pointer resting on the bar.
    m_clock->advance(10 * BRBookPreviewContentView::HideAfterMs);
    QCOMPARE(content->controlsOpacity(), 1.0);
}

void tst_BRBookPreview::shadowSwitch_data()
{
    QTest::addColumn<bool>("disabled");
    QTest::newRow("a shadow by default") << false;
    QTest::newRow("BRBookPreviewViewDisableShadow") << true;
}

void tst_BRBookPreview::shadowSwitch()
{
    QFETCH(bool, disabled);
    // Drawn without a shadow first, so that the drawn area is the page alone. The second image has
    // the same size and page, so the page lies at the same place in it.
    writeCompanyDefaults({{BRBookPreviewViewDisableShadow, true}});
    const QRect page = drawnArea(grabPage(m_book, BRBookPreviewView::InnerPage, m_book->pageAtIndex(2)));
    QVERIFY(!page.isEmpty());
    writeCompanyDefaults({{BRBookPreviewViewDisableShadow, disabled}});
    const QImage image = grabPage(m_book, BRBookPreviewView::InnerPage, m_book->pageAtIndex(2));
    // Right of and below the page, where only a shadow falls.
    const QPoint probe(page.right() + 4, page.center().y());
    QCOMPARE(qAlpha(image.pixel(probe)) > 0, !disabled);
}

void tst_BRBookPreview::coverParts_data()
{
    QTest::addColumn<int>("pageType");
    QTest::addColumn<bool>("withSpine");
    QTest::newRow("front cover") << int(BRBookPreviewView::FrontCover) << true;
    QTest::newRow("back cover") << int(BRBookPreviewView::BackCover) << true;
    QTest::newRow("front cover without a spine cut area") << int(BRBookPreviewView::FrontCover) << false;
    QTest::newRow("back cover without a spine cut area") << int(BRBookPreviewView::BackCover) << false;
}

// The back frame green, the front frame blue: each part shows its own side only.
void tst_BRBookPreview::coverParts()
{
    QFETCH(int, pageType);
    QFETCH(bool, withSpine);
    // A book of its own in a subfolder, because its pictures and cut areas are changed here.
    const BRBookPtr book = documentstest::demoBook(m_dir->path() + QStringLiteral("/cover"), 0);
    const QList<BRDPhotoElementPtr> photos = book->coverPageElement()->allPhotoElements();
    QVERIFY(photos.size() >= 2);
    photos[0]->setImagePath(documentstest::writePicture(m_dir->path() + QStringLiteral("/back.jpg"), Qt::green, {640, 480}), true);
    photos[1]->setImagePath(documentstest::writePicture(m_dir->path() + QStringLiteral("/front.jpg"), Qt::blue, {640, 480}), true);
    if (!withSpine) {
        const BRDElementPtr definition = book->photoBookDefinitionElement();
        // Asks again after each removal until none of this type is left. The shared pointer keeps
        // the element alive while its parent drops it.
        while (const BRDElementPtr spine = definition->cutAreaElementForType(3))
            spine->parent()->removeChildAtIndex(spine->parent()->indexOfElement(spine.get()));
    }
    const QImage image = grabPage(book, pageType, book->coverPageElement());
    const bool front = pageType == BRBookPreviewView::FrontCover;
    // Comparing the two truths tests both directions: the side's own colour has to be there and
    // the other one must be missing.
    QVERIFY2((countNear(image, Qt::blue) > 100) == front, "front frame");
    QVERIFY2((countNear(image, Qt::green) > 100) == !front, "back frame");
}

void tst_BRBookPreview::dumpsCrop()
{
    // TIFF support is a plugin of Qt and may not be installed.
    if (!QImageWriter::supportedImageFormats().contains("tiff"))
        QSKIP("no TIFF writer");
    writeCompanyDefaults({{BRBookPreviewViewDumpsCrop, true}});
    // The image itself is not needed; drawing the page is what writes the files.
    grabPage(m_book, BRBookPreviewView::InnerPage, m_book->pageAtIndex(2));
    const QDir folder(LMFileFormats::temporaryDirectory());
    for (const QString &name : {QStringLiteral("crop0.tiff"), QStringLiteral("crop1.tiff"), QStringLiteral("crop2.tiff")})
        QVERIFY2(!QImage(folder.filePath(name)).isNull(), qPrintable(name));
}

// The test class is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(tst_BRBookPreview)
#include "tst_BRBookPreview.moc"
