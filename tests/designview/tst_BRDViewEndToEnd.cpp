/*
 * Runs the design view against a whole demo book: the book is generated with pictures in its
 * frames, edited by mouse and keys, saved, reopened and compared by geometry. A second test puts
 * the view into chosen states and writes each as a PNG, in English and in German. Both build the
 * book in a temporary folder of their own and work on one inner spread. Because pictures arrive
 * from a worker, the tests load them up front, repaint before reading rectangles, and let the
 * loader go idle before the folder is removed.
 */
#include "DesignViewTestSupport.h"
#include "documents/DocumentsTestSupport.h"

#include "core/LMLocale.h"
#include "designer/BRBook.h"
#include "designer/BRDPhotoElement.h"
#include "images/BRImage.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"

#include <QSlider>
#include <QToolTip>

using namespace designviewtest;

namespace {
// Gives back an empty path when the picture could not be written, so that the photo does not point
// at a missing file.
QString scenePicture(const QString &path, int hue, QSize size)
{
    return testsupport::writeScenePicture(path, hue, size) ? path : QString();
}

// The demo photo book with our pictures in its frames, the first one a
// panorama (its photo can be panned sideways).
BRBookPtr demoBookWithPictures(const QString &folder)
{
    const BRBookPtr book = documentstest::demoBook(folder + QStringLiteral("/generated"), 8);
    // A book that could not be made is passed on as null, for the caller's QVERIFY to stop on.
    if (!book)
        return nullptr;
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    int index = 0;
    for (const BRDPhotoElementPtr &photo : photos) {
        // Skipped photos do not advance index, so the panorama goes to the first photo that has a
        // picture and is no background, and the files are numbered scene0.jpg, scene1.jpg and so
        // on without gaps.
        if (photo->imagePath().isEmpty() || photo->isBackgroundImage())
            continue;
        // The panorama is 2.4 times as wide as it is high, the others 1.5 times.
        const QSize size = index == 0 ? QSize(5400, 2250) : QSize(3000, 2000);
        photo->setImagePath(scenePicture(folder + QStringLiteral("/scene%1.jpg").arg(index), index * 47, size), true);
        ++index;
    }
    return book;
}

// The first inner spread with at least two picture frames.
int spreadWithFrames(const BRBook &book)
{
    const QList<BRDPageElementPtr> pages = book.pages();
    // Starts at 1 to pass over the first page. The result is therefore at least 1, or -1 when no
    // spread qualifies, which is why a check for > 0 covers both.
    for (int i = 1; i < pages.size(); ++i) {
        if (pages.at(i)->childrenWithType(BRDElement::PictureType, true).size() >= 2)
            return i;
    }
    return -1;
}

// Waits until the pictures of the page have the previews its frames draw,
// and lets the view hear of them.
void waitForPictures(const BRDElementPtr &page)
{
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements()) {
        if (photo->imagePath().isEmpty())
            continue;
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath())) {
            // Both sizes are loaded on this thread, so the pictures are there when the loop ends;
            // the events handled afterwards carry the news to the view.
            image->synchron_loadBigImage();
            image->synchron_loadVeryBigImage();
        }
    }
    QCoreApplication::processEvents();
}

// A copy of the numbers of one frame and its photo, detached from the elements, so that it can be
// compared with a book opened later. Without a photo element the photo fields stay empty.
struct Geometry
{
    QPointF centre;
    QSizeF size;
    int angle = 0;
    float photoZoom = 1.0f;
    QPointF photoCentre;
    QSizeF photoSize;
};

QList<Geometry> geometryOf(const BRDElementPtr &page)
{
    // The list follows the order in which the page yields its frames; the comparison after
    // reopening pairs frames by this index.
    QList<Geometry> all;
    for (const BRDElementPtr &frame : page->childrenWithType(BRDElement::PictureType, true)) {
        Geometry geometry{frame->center(), frame->size(), frame->angleDegrees(), frame->photoZoom(), {}, {}};
        if (const BRDElementPtr photo = frame->photoElement()) {
            geometry.photoCentre = photo->center();
            geometry.photoSize = photo->size();
        }
        all.append(geometry);
    }
    return all;
}

// The tolerance is absolute and the same for positions, sizes and the zoom factor: 20.004 matches
// 20, 20.02 does not.
bool within(double a, double b)
{
    return qAbs(a - b) <= 0.01;
}

// The view of the demo spread in a window of its own, as a customer sees
// it: the demo product's quality badges, and the photo zoom slider.
class BookWindow : public ViewHarness
{
public:
    explicit BookWindow(const BRDElementPtr &page) : ViewHarness(page, {760, 420}, true)
    {
        delegate.product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(
            documentstest::DemoProductPath);
        view->renderer()->setDrawsQualityIndicator(true);
        // The range is set before the view gets the slider, since a QSlider clamps its value to
        // its range.
        slider.setRange(0, 400);
        view->setZoomSlider(&slider);
        // repaint() paints at once instead of queueing an update, so scale and rectangles can be
        // read straight after construction.
        view->repaint();
    }

    QSlider slider;
};
} // namespace

// init() and cleanup() run around each data row as well, so the English and the German screenshots
// get a book and a folder of their own.
class tst_BRDViewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void editSaveAndReopenTheDemoBook();
    void screenshots_data();
    void screenshots();

private:
    void save(const QImage &image, const QString &name);

    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    QDir m_screenshots;
};

void tst_BRDViewEndToEnd::initTestCase()
{
    m_screenshots = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    // mkpath(".") creates the screenshot folder itself, with missing parents, and succeeds if it
    // is already there.
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void tst_BRDViewEndToEnd::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
}

void tst_BRDViewEndToEnd::cleanup()
{
    // The pictures go only after the loader has read what it was asked for.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_dir.reset();
    m_edition.reset();
    // Undoes the language a screenshots() row has set, so that it does not leak into the next
    // test.
    LMLocale::resetForTests();
}

// A failing QVERIFY returns from this helper but not from its caller: the test is marked as failed
// and still goes on to the next picture.
void tst_BRDViewEndToEnd::save(const QImage &image, const QString &name)
{
    QVERIFY(image.save(m_screenshots.filePath(name)));
}

// Each step repaints and asks for the frame's rectangle again before the next drag, because the
// knobs move with the frame; a rectangle from before the last edit would miss them.
void tst_BRDViewEndToEnd::editSaveAndReopenTheDemoBook()
{
    const BRBookPtr book = demoBookWithPictures(m_dir->path());
    QVERIFY(book);
    const int pageIndex = spreadWithFrames(*book);
    QVERIFY(pageIndex > 0);
    const BRDElementPtr page = book->pages().at(pageIndex);
    const BRDElementList frames = page->childrenWithType(BRDElement::PictureType, true);
    BookWindow window(page);
    BRDView *view = window.view;
    waitForPictures(page);
    view->repaint();
    const float scale = view->renderer()->scalingFactor();
    QVERIFY(scale > 0.0f);

    // Select the first frame with a click and move it by its move knob.
    const BRDElementPtr frame = frames.at(0);
    QRectF rect = window.rectOf(frame);
    // rectOf() gives the rectangle as the renderer lays it out, and shown() maps a point of it to
    // where the mouse has to go in the view.
    QTest::mouseClick(view, Qt::LeftButton, {}, window.shown(rect.center()).toPoint());
    QCOMPARE(view->selectedElement(), frame);
    view->repaint();
    const QPointF before = frame->center();
    window.drag(window.shown(rect.topLeft()), window.shown(rect.topLeft()) + QPointF(-8, 6));
    // Mouse distances are in view points, the model's in page units, hence the division: at a
    // scale of 2, dragging by (-8, 6) moves the centre by (-4, 3).
    QVERIFY(qAbs(frame->center().x() - (before.x() - 8 / scale)) < 1e-4);
    QVERIFY(qAbs(frame->center().y() - (before.y() + 6 / scale)) < 1e-4);

    // Resize it by its right edge, then turn it.
    view->repaint();
    rect = window.rectOf(frame);
    const double width = frame->size().width();
    const QPointF rightEdge(rect.right(), rect.center().y());
    window.drag(window.shown(rightEdge), window.shown(rightEdge) + QPointF(10, 0));
    QVERIFY(qAbs(frame->size().width() - (width + 10 / scale)) < 1e-4);
    view->repaint();
    rect = window.rectOf(frame);
    // The top right corner is the knob that turns. Just the fact of a turn is checked, not the
    // angle.
    window.drag(window.shown(rect.topRight()), window.shown(rect.topRight()) + QPointF(0, 18));
    QVERIFY(frame->angleDegrees() != 0);

    // Pan its panorama and zoom it by the keys.
    view->repaint();
    const BRDElementPtr photo = frame->photoElement();
    const QPointF photoBefore = photo->center();
    const QPointF middle = window.shown(window.rectOf(frame).center());
    // A drag from the middle of the selected frame moves the photo inside it, not the frame. The
    // movement is sideways because the panorama has its spare width there.
    window.drag(middle, middle + QPointF(-8, 0));
    QVERIFY(photo->center().x() < photoBefore.x());
    window.key(Qt::Key_Plus, Qt::ControlModifier, false, QStringLiteral("+"));
    window.key(Qt::Key_Plus, Qt::ControlModifier, false, QStringLiteral("+"));
    // One Ctrl and plus moves the slider by 2, so two of them take it from 0 to 4.
    QCOMPARE(window.slider.value(), 4);
    QVERIFY(frame->photoZoom() > 1.0f);
    view->repaint();

    // Nudge another frame.
    const BRDElementPtr other = frames.at(1);
    view->selectElement(other);
    const QPointF otherBefore = other->center();
    window.key(Qt::Key_Left);
    window.key(Qt::Key_Left);
    window.key(Qt::Key_Up);
    // An arrow key moves by one page unit: two to the left and one up make (-2, -1).
    QCOMPARE(other->center(), otherBefore + QPointF(-2, -1));
    view->repaint();

    // Saved as a package and opened again: the same geometry.
    const QList<Geometry> edited = geometryOf(page);
    const QString path = m_dir->path() + QStringLiteral("/Edited.pbf");
    Error error;
    QVERIFY2(book->saveAtPath(path, true, &error), qPrintable(error.localizedRecoverySuggestion()));
    // Empties the pool so that the reopened book cannot fall back on pictures still in memory from
    // the first one.
    BRImagePool::pool()->removeAllImagesForTests();
    const BRBookPtr reopened = BRBook::bookWithPath(path, &error);
    QVERIFY2(reopened, qPrintable(error.localizedRecoverySuggestion()));
    const QList<Geometry> read = geometryOf(reopened->pages().at(pageIndex));
    QCOMPARE(read.size(), edited.size());
    for (int i = 0; i < read.size(); ++i) {
        const Geometry &a = edited.at(i);
        const Geometry &b = read.at(i);
        QVERIFY2(within(a.centre.x(), b.centre.x()) && within(a.centre.y(), b.centre.y()), qPrintable(QString::number(i)));
        QVERIFY2(within(a.size.width(), b.size.width()) && within(a.size.height(), b.size.height()),
                 qPrintable(QString::number(i)));
        // The angle is a whole number and has to come back exactly; the other values may differ by
        // the tolerance of within(). The messages carry the index of the frame.
        QCOMPARE(b.angle, a.angle);
        QVERIFY(within(a.photoZoom, b.photoZoom));
        QVERIFY2(within(a.photoCentre.x(), b.photoCentre.x()) && within(a.photoCentre.y(), b.photoCentre.y()),
                 qPrintable(QString::number(i)));
        QVERIFY2(within(a.photoSize.width(), b.photoSize.width()) && within(a.photoSize.height(), b.photoSize.height()),
                 qPrintable(QString::number(i)));
    }
}

void tst_BRDViewEndToEnd::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "de";
}

void tst_BRDViewEndToEnd::screenshots()
{
    QFETCH(QString, language);
    // The language is set before the book and the window are made, so that whatever texts they
    // fetch while being built are already in it.
    LMLocale::resetForTests({language});
    const QString suffix = language == QLatin1String("de") ? QStringLiteral("-de.png") : QStringLiteral("-en.png");
    const BRBookPtr book = demoBookWithPictures(m_dir->path());
    QVERIFY(book);
    const int pageIndex = spreadWithFrames(*book);
    const BRDElementPtr page = book->pages().at(pageIndex);
    const BRDElementList frames = page->childrenWithType(BRDElement::PictureType, true);
    // The last frame's picture is far too small for it.
    const BRDElementPtr small = frames.last();
    // Replaced before the window is built, so that waitForPictures() loads the 90 × 60 pixel
    // picture along with the others.
    std::dynamic_pointer_cast<BRDPhotoElement>(small->photoElement())
        ->setImagePath(scenePicture(m_dir->path() + QStringLiteral("/small.jpg"), 200, QSize(90, 60)), true);
    BookWindow window(page);
    BRDView *view = window.view;
    waitForPictures(page);

    // A selected frame.
    view->selectElement(frames.at(0));
    view->repaint();
    save(window.grabArea(), QStringLiteral("designview-selected") + suffix);

    // A turned frame.
    frames.at(1)->setAngleDegrees(12);
    view->selectElement(frames.at(1));
    view->repaint();
    save(window.grabArea(), QStringLiteral("designview-turned") + suffix);
    // Turned back so that the later pictures show this frame straight.
    frames.at(1)->setAngleDegrees(0);

    // A guide while snapping: Alt switches the guides on in an edition without them.
    view->selectElement(frames.at(0));
    // The Alt state is set first, because configGuides() is to set up the guides with it in force.
    view->setAlternateKeyDown(true);
    view->configGuides();
    view->repaint();
    const QRectF moving = window.rectOf(frames.at(0));
    const QRectF side = window.rectOf(frames.at(0)->parent()->shared_from_this());
    const QPointF knob = window.shown(moving.topLeft());
    // Towards the middle of its side, ending a point short of it.
    const QPointF target = knob + QPointF(side.center().x() - moving.center().x() - 1, 0);
    window.press(knob, Qt::AltModifier);
    // Eight equal moves, the last one exactly on the target. The button stays down until after the
    // picture is taken, since the guide belongs to the running drag.
    for (int i = 1; i <= 8; ++i)
        window.moveTo(knob + (target - knob) * (i / 8.0), Qt::AltModifier);
    QVERIFY(view->drawsAlignmentGuides());
    view->repaint();
    save(window.grabArea(), QStringLiteral("designview-guide") + suffix);
    window.release(target, Qt::AltModifier);
    view->setAlternateKeyDown(false);

    // The low-quality badge with its tooltip.
    view->selectElement(small);
    view->repaint();
    const QRectF badge = view->renderer()->qualityIndicatorRectForElement(*small, window.rectOf(small));
    const QPoint at = window.shown(badge.center()).toPoint();
    // There once the picture's size has come from the worker.
    QTRY_VERIFY(!view->toolTipAtPoint(at).isEmpty());
    // Sending the help event by hand brings up the tooltip without hovering and waiting for Qt's
    // delay.
    QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &help);
    QImage withTip = window.grabArea();
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // The tooltip is a top-level window of its own and so not part of the grabbed area; it is
        // painted in afterwards at its place on the screen. Its class is private to Qt, hence the
        // check by name.
        if (top->isVisible() && top->inherits("QTipLabel")) {
            QPainter painter(&withTip);
            painter.drawPixmap(window.area.mapFromGlobal(top->pos()), top->grab());
        }
    }
    save(withTip, QStringLiteral("designview-badge-tooltip") + suffix);
    QToolTip::hideText();

    // Zoom 2.0 and fit width.
    view->setZoom(2.0f);
    view->repaint();
    save(window.grabArea(), QStringLiteral("designview-zoom2") + suffix);
    // Back to 1.0 first, so that the last picture shows the effect of fit width alone.
    view->setZoom(1.0f);
    view->setFitWidth(true);
    view->repaint();
    save(window.grabArea(), QStringLiteral("designview-fit-width") + suffix);
}

QTEST_MAIN(tst_BRDViewEndToEnd)
#include "tst_BRDViewEndToEnd.moc"
