/*
 * Plays drags, key presses and alerts through the design view next to a live picture grid, and
 * checks the resulting frames, photo paths and use counts. One test drops pictures, copies,
 * deletes and swaps them, then saves the book and reads it back; the other runs once per language
 * and writes images of the drop target, the alerts and the drag picture. Both build a demo book
 * and a folder of pictures in a temporary directory, then open a window over the two. The use
 * counts, the drag runner and the locale are shared by the whole process, so they are reset around
 * every run.
 */
#include "DropTestSupport.h"
#include "../app/GrabbingPresenter.h"
#include "../browser/BrowserTestSupport.h"
#include "documents/DocumentsTestSupport.h"

#include "browser/BRImageView.h"
#include "core/LMLocale.h"
#include "designer/BRBook.h"
#include "images/BRImageLoadingSystem.h"
#include "model/protocol/LMProductModel.h"

#include <QDrag>

using namespace designviewtest;
using namespace droptest;

namespace {
// The demo book's first inner spread beside the image grid over a folder of
// pictures, as the customer has them side by side.
class DropWindow : public ViewHarness
{
public:
    // The view takes the left 760 pixels and the grid starts at 770, so a 10 pixel gap separates
    // them and the grid ends at 1030, the full window width.
    DropWindow(const BRDElementPtr &page, const QString &pictureFolder, int pictures)
        : ViewHarness(page, {760, 420}, true), source({unsigned(pictures)}, pictureFolder)
    {
        delegate.product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(
            documentstest::DemoProductPath);
        view->setUseQuillet(false);
        window.resize(760 + 270, 460);
        grid.setParent(&window);
        grid.setGeometry(770, 0, 260, 420);
        grid.setDataSource(&source);
        grid.setDisplayUseCount(true);
        grid.show();
        grid.reloadData();
        view->repaint();
    }

    // A point of the side where no frame or label lies, nearest to a third
    // of its width and height in, so that new frames have room to cascade.
    QPointF freePointOf(const BRDElementPtr &side) const
    {
        // Tries points 5 units apart and keeps the closest one whose topmost element is the side
        // itself. For a 300 by 300 side at the origin the wanted point is (100, 100), which wins
        // at distance 0 if nothing covers it. The result is in view coordinates, and stays a null
        // point when the side is fully covered, so callers have to check for that.
        const QRectF rect = rectOf(side);
        const QPointF wanted = rect.topLeft() + QPointF(rect.width() / 3.0, rect.height() / 3.0);
        QPointF best;
        double distance = std::numeric_limits<double>::max();
        for (double y = rect.top() + 5; y < rect.bottom(); y += 5) {
            for (double x = rect.left() + 5; x < rect.right(); x += 5) {
                const double d = QLineF(QPointF(x, y), wanted).length();
                // The cheap distance test comes first, so the renderer is asked only about points
                // that would improve on the best so far.
                if (d < distance && view->renderer()->elementUnderPoint(shown({x, y}), *view) == side) {
                    best = shown({x, y});
                    distance = d;
                }
            }
        }
        return best;
    }

    // Declared before the grid, which is given a pointer to it, so that the grid is destroyed
    // first. The grid also goes before the base class, and so leaves its parent window before that
    // window could delete it.
    FakeGridSource source;
    BRImageView grid;
};

} // namespace

// The edition and the temporary directory are made anew for every test function and data row,
// while the screenshot folder is set once and outlives the run.
class tst_BRDViewDropEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void fillTheDemoBookByDragging();
    void screenshots_data();
    void screenshots();

private:
    QString writePictures(int count);
    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    QDir m_screenshots;
};

void tst_BRDViewDropEndToEnd::initTestCase()
{
    // The path is relative to the executable, not to the working directory. Making "." creates the
    // folder itself along with any missing parents.
    m_screenshots = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(m_screenshots.mkpath(QStringLiteral(".")));
}

void tst_BRDViewDropEndToEnd::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The drop test expects a count of 0 for its pictures before the first drag, so uses left by
    // an earlier run must not carry over.
    LMImageUseTracker::resetForTests();
}

void tst_BRDViewDropEndToEnd::cleanup()
{
    // The runners capture locals of the test by reference, so they must be gone once the test
    // function has returned, also after a failed check.
    BRDView::setDragRunner(nullptr);
    // Loads still running may be reading the pictures, so they have to end before the directory is
    // removed.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    m_dir.reset();
    m_edition.reset();
    LMLocale::resetForTests();
}

// Writes 0.jpg, 1.jpg and so on, with a different second argument for each: 0, 53 and 106 for
// three pictures. A failed write gives an empty string, which callers must check before using the
// folder.
QString tst_BRDViewDropEndToEnd::writePictures(int count)
{
    const QString folder = m_dir->path() + QStringLiteral("/Pictures");
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        if (!testsupport::writeScenePicture(folder + QStringLiteral("/%1.jpg").arg(i), i * 53, QSize(900, 900)))
            return {};
    }
    return folder;
}

void tst_BRDViewDropEndToEnd::fillTheDemoBookByDragging()
{
    ScriptedAlertPresenter alerts;
    const QString folder = writePictures(3);
    QVERIFY(!folder.isEmpty());
    const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
    QVERIFY(book);
    const BRDElementPtr page = book->pages().at(1);
    DropWindow window(page, folder, 3);
    BRDView *view = window.view;
    const BRDElementPtr right = page->childrenWithType(BRDElement::PrintType, false).last();
    // New frames are appended to the side's children, so skipping this many leaves just the
    // dropped ones. With 2 frames before, the list of 5 is cut to its last 3.
    const qsizetype framesBefore = right->childrenWithType(BRDElement::PictureType, false).size();

    // Three pictures dragged from the grid onto a free spot of the right side.
    window.grid.selectAll();
    const QStringList paths{window.source.pathAt(0), window.source.pathAt(1), window.source.pathAt(2)};
    for (const QString &path : paths)
        QCOMPARE(LMImageUseTracker::sharedTracker()->allUseCountForKey(path), 0);
    const QPointF free = window.freePointOf(right);
    QVERIFY(!free.isNull());
    DragSession fromGrid(view, window.grid.dragPayload());
    QCOMPARE(fromGrid.enter(free), 1);
    QCOMPARE(fromGrid.move(free), 1);
    QVERIFY(fromGrid.drop(free));
    BRDElementList made = right->childrenWithType(BRDElement::PictureType, false).mid(framesBefore);
    QCOMPARE(made.size(), 3);
    for (const QString &path : paths)
        QCOMPARE(LMImageUseTracker::sharedTracker()->allUseCountForKey(path), 1);
    QVERIFY(alerts.alerts.isEmpty());

    // A frame copied, pasted onto the side and deleted again.
    view->selectElement(made.first());
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // The selection decides what a key press acts on: the frame is copied, then the side is
    // selected so that the paste lands there and not in the frame.
    view->selectElement(right);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(right->childrenWithType(BRDElement::PictureType, false).size(), framesBefore + 4);
    const BRDElementPtr pasted = view->selectedElement();
    QCOMPARE(photoPath(pasted), photoPath(made.first()));
    // Uses are counted per picture path, so the pasted frame raises the count from 1 to 2, and
    // deleting it brings the count back to 1 while the original stays.
    QCOMPARE(LMImageUseTracker::sharedTracker()->allUseCountForKey(photoPath(pasted)), 2);
    window.key(Qt::Key_Delete);
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(right->childrenWithType(BRDElement::PictureType, false).size(), framesBefore + 3);
    QCOMPARE(LMImageUseTracker::sharedTracker()->allUseCountForKey(photoPath(made.first())), 1);

    // One photo dragged onto another: they change places.
    view->repaint();
    // Both paths are read before the drag, since the frames' own answers change with the exchange.
    const QString top = photoPath(made.at(2));
    const QString bottom = photoPath(made.at(0));
    int ran = 0;
    // Takes the place of the blocking drag loop: it runs inside the mouse drag below and sends
    // enter, move and drop straight to the view, with the mime data the view itself put into the
    // drag.
    BRDView::setDragRunner([&](QDrag &drag) {
        ++ran;
        // The dropped frames cascade and can overlap, so a frame's centre may belong to a
        // neighbour; a visible point is asked for instead.
        const QPointF onto = window.visiblePointOf(made.at(0));
        QDragEnterEvent enter(onto.toPoint(), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &enter);
        QDragMoveEvent move(onto.toPoint(), Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &move);
        QDropEvent drop(onto, Qt::CopyAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(view, &drop);
    });
    view->selectElement(made.at(2));
    view->repaint();
    const BRDElementPtr left = page->childrenWithType(BRDElement::PrintType, false).first();
    // The mouse movement just gets the drag started. Where the photo lands is set by the runner,
    // which drops on the first frame, not by the left side's centre given here.
    window.drag(window.visiblePointOf(made.at(2)), centreOf(window, left));
    QCOMPARE(ran, 1);
    QCOMPARE(photoPath(made.at(2)), bottom);
    QCOMPARE(photoPath(made.at(0)), top);

    // Saved as a package through the book manager and opened again: the
    // filled frames where they were, each with its own picture, copied into
    // the package. (The writer leaves empty frames out.)
    const QString path = m_dir->path() + QStringLiteral("/Dropped.pbf");
    Error error;
    QVERIFY2(book->saveAtPath(path, true, &error), qPrintable(error.localizedRecoverySuggestion()));
    const BRBookPtr reopened = BRBook::bookWithPath(path, &error);
    QVERIFY2(reopened, qPrintable(error.localizedRecoverySuggestion()));
    BRDElementList filledAgain;
    for (const BRDElementPtr &frame : reopened->pages().at(1)->childrenWithType(BRDElement::PictureType, true)) {
        if (!frame->isEmpty())
            filledAgain << frame;
    }
    // The search covers the whole page, so this also relies on the demo page having no filled
    // frames of its own.
    QCOMPARE(filledAgain.size(), 3);
    QSet<QString> pictures;
    for (qsizetype i = 0; i < 3; ++i) {
        QCOMPARE(filledAgain.at(i)->size(), made.at(i)->size());
        // Allows for small rounding in the saved file: offsets of 0.004 and 0.005 add up to 0.009
        // and still pass. Comparing by index also requires the frames to come back in their old
        // order.
        QVERIFY((filledAgain.at(i)->center() - made.at(i)->center()).manhattanLength() < 0.01);
        QVERIFY(QFileInfo::exists(photoPath(filledAgain.at(i))));
        QVERIFY(photoPath(filledAgain.at(i)).startsWith(path));
        // A set drops duplicates, so two frames sharing one file would leave 2 entries and fail
        // the check below.
        pictures << photoPath(filledAgain.at(i));
    }
    QCOMPARE(pictures.size(), 3);
}

void tst_BRDViewDropEndToEnd::screenshots_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "de";
}

void tst_BRDViewDropEndToEnd::screenshots()
{
    QFETCH(QString, language);
    // Set before the book and the window are made, so that everything built below starts out in
    // this language.
    LMLocale::resetForTests({language});
    const QString suffix = language == QLatin1String("de") ? QStringLiteral("-de.png") : QStringLiteral("-en.png");
    GrabbingPresenter alerts(m_screenshots.path());
    const QString folder = writePictures(6);
    QVERIFY(!folder.isEmpty());
    const BRBookPtr book = documentstest::demoBook(m_dir->path(), 0);
    QVERIFY(book);
    const BRDElementPtr page = book->pages().at(1);
    DropWindow window(page, folder, 6);
    BRDView *view = window.view;
    const BRDElementList sides = page->childrenWithType(BRDElement::PrintType, false);
    const BRDElementPtr right = sides.last();
    const BRDElementList frames = page->childrenWithType(BRDElement::PictureType, true);
    QVERIFY(!frames.isEmpty());

    // The drop target while two pictures are dragged over an empty frame.
    window.grid.selectAll();
    {
        // Carries two paths of its own rather than the grid's payload, which would hold all six
        // selected pictures.
        DragSession over(view, picturePasteboard({window.source.pathAt(0), window.source.pathAt(1)}));
        QCOMPARE(over.enter(centreOf(window, frames.first())), 1);
        QCOMPARE(over.move(centreOf(window, frames.first())), 1);
        view->repaint();
        QVERIFY(window.window.grab().save(m_screenshots.filePath(QStringLiteral("designview-drop-target") + suffix)));
        // The drag leaves without a drop, so the book is unchanged for the next steps. The image
        // has to be taken before this, while the drag is still over the frame.
        over.leave();
    }

    // Six pictures from the grid onto a free spot ask first.
    alerts.name = QStringLiteral("designview-confirm-drop") + suffix.chopped(4);
    DragSession six(view, window.grid.dragPayload());
    QVERIFY(six.dropAt(window.freePointOf(right)));
    // The number of pictures makes the difference: three dropped in the other test raise no alert,
    // six raise one.
    QCOMPARE(alerts.alerts.size(), 1);

    // Deleting one of the filled frames asks too.
    const BRDElementPtr filled = right->childrenWithType(BRDElement::PictureType, false).last();
    QVERIFY(!filled->isEmpty());
    alerts.name = QStringLiteral("designview-confirm-removal") + suffix.chopped(4);
    // Forgets the alert of the drop, so that the count of 1 below stands for the deletion alone.
    alerts.alerts.clear();
    view->selectElement(filled);
    window.key(Qt::Key_Delete);
    QCOMPARE(alerts.alerts.size(), 1);
    alerts.name.clear();

    // The exchange drag's picture at the pointer over the other side.
    BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000);
    QCoreApplication::processEvents();
    // Ends up with the last filled frame whose centre is not covered by another element.
    BRDElementPtr top;
    for (const BRDElementPtr &frame : right->childrenWithType(BRDElement::PictureType, false)) {
        if (!frame->isEmpty() && view->renderer()->elementUnderPoint(centreOf(window, frame), *view) == frame)
            top = frame;
    }
    QVERIFY(top);
    view->selectElement(top);
    view->repaint();
    QImage picture;
    // This runner just keeps the drag's picture and sends no events, so no photos change places.
    // If no drag starts, the image stays null and the check below fails.
    BRDView::setDragRunner([&](QDrag &drag) { picture = drag.pixmap().toImage(); });
    // Away from the frame, towards the spread's far corner.
    window.drag(window.visiblePointOf(top), QPointF(30, 30));
    QVERIFY(!picture.isNull());
    // Clears the selection so that its marks do not appear in the grabbed scene.
    view->selectElement(nullptr);
    view->repaint();
    QImage scene = window.grabArea();
    {
        QPainter painter(&scene);
        const QPointF at(120, 120);
        // Centres the picture on the point: one of 80 by 60 is drawn from (80, 90). The block ends
        // the painter before the image is saved.
        painter.drawImage(at - QPointF(picture.width() / 2.0, picture.height() / 2.0), picture);
    }
    QVERIFY(scene.save(m_screenshots.filePath(QStringLiteral("designview-exchange-drag") + suffix)));
}

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(tst_BRDViewDropEndToEnd)
#include "tst_BRDViewDropEndToEnd.moc"
