/*
 * Plays whole drags onto a page side in a real view and checks the side that results. A drag
 * enters, moves and then drops or leaves; the first move over the side already lays it out anew
 * with the dragged pictures, and each later move with a key held steps to another layout. Laying
 * out puts a new element in the side's place, so the tests fetch the side again after each such
 * step. Besides the frames they check what must survive the change: zoom, effects, texts,
 * background, use counts and the remembered choice.
 */
#include "QuilletTestSupport.h"

#include "designer/BRDPictureElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLWriter.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "images/LMImageUseTracker.h"

#include <QBackingStore>
#include <QPaintEvent>

using namespace designviewtest;
using namespace droptest;
using namespace quillettest;

namespace {
// Asks for the count over all uses in the shared tracker. A use that a replaced side failed to
// give back therefore shows up as one too many.
int usesOf(const QString &path)
{
    return LMImageUseTracker::sharedTracker()->allUseCountForKey(path);
}
} // namespace

// Everything a test works on is rebuilt in init and taken down in cleanup, so no test sees the
// pages, choices or use counts of another.
class tst_QuilletDesigner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dropKeepsTheOldPicturesInTheBestLayout();
    void keysStepThroughTheLayouts_data();
    void keysStepThroughTheLayouts();
    void freshDropStartsWithTheStoredChoice();
    void textsAndBackgroundComeAlong();
    void draggedPictureFollowsTheMouse();
    void useCountsMatchThePageAfterDropStepAndLeave();
    void refusedFitLeavesTheSideAlone();
    void aStepRedrawsOnlyWhereTheSideChanged();

private:
    QString picture(int index, QSize size);
    // Looked up on the page at each call, because a drop or a step replaces the side. A pointer
    // kept from before would still show the old frames.
    BRDElementPtr leftSide() const { return m_book->pages().at(1)->childrenWithType(BRDElement::PrintType, false).first(); }
    // A point of the side, a quarter in from its top left, in the view.
    QPointF pointOn(const BRDElementPtr &side, QPointF fraction = {0.25, 0.25}) const
    {
        const QRectF rect = m_window->rectOf(side);
        return m_window->shown(rect.topLeft() + QPointF(rect.width() * fraction.x(), rect.height() * fraction.y()));
    }
    // The pictures dropped at once on the left side in automatic layout mode.
    void dropOnLeft(const QStringList &paths);
    // Asks for the element now on the page. If a choice were not carried over to the replacing
    // side, this would read 0.
    int choiceOf(const BRDElementPtr &side) { return m_host->quilletControllerForPrintDef(side).appliedLayoutForTarget(side); }

    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    BRBookPtr m_book;
    std::unique_ptr<ViewHarness> m_window;
    std::unique_ptr<SpreadHost> m_host;
};

void tst_QuilletDesigner::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    // The tracker is shared by the whole process, so counts of the previous test have to go before
    // the book is made.
    LMImageUseTracker::resetForTests();
    m_book = documentstest::demoBook(m_dir->path(), 0);
    QVERIFY(m_book);
    // The view starts at the page from which leftSide() takes its side. Both use index 1 and have
    // to be changed together.
    m_window = std::make_unique<ViewHarness>(m_book->pages().at(1), QSize(760, 420));
    m_host = std::make_unique<SpreadHost>(m_book, m_window->view);
    m_window->view->setUseQuillet(true);
    m_window->view->repaint();
    // Makes sure the demo package really fed the chooser. With too few layouts the steps in the
    // tests below would wrap early and fail for a reason hard to see.
    QVERIFY(m_host->choosers().singlePageController().layoutValues().size() >= 15);
}

// Takes things down in the opposite order of init: the host works on the view, the view shows a
// page of the book, and the book was made in the directory. The image pool outlives a test, so it
// is emptied before the picture files go.
void tst_QuilletDesigner::cleanup()
{
    m_host.reset();
    m_window.reset();
    m_book.reset();
    BRImagePool::pool()->removeAllImagesForTests();
    m_dir.reset();
    m_edition.reset();
}

// The file name depends on the index alone, so within a test an index has to stand for one size.
// The hue moves on by 47 degrees for each index, which gives 0, 47 and 94 for the first three.
QString tst_QuilletDesigner::picture(int index, QSize size)
{
    return documentstest::writePicture(m_dir->filePath(QStringLiteral("p%1.jpg").arg(index)),
                                       QColor::fromHsv((index * 47) % 360, 200, 220), size);
}

// Runs the full sequence, since laying out happens on the move and not on entering. A failed check
// in here leaves only this helper and the calling test goes on, so the tests check the filled
// frames themselves.
void tst_QuilletDesigner::dropOnLeft(const QStringList &paths)
{
    DragSession drag(m_window->view, picturePasteboard(paths));
    const QPointF point = pointOn(leftSide());
    QCOMPARE(drag.enter(point), 1);
    QCOMPARE(drag.move(point), BRDView::DragOperationGeneric);
    QVERIFY(drag.drop(point));
}

void tst_QuilletDesigner::dropKeepsTheOldPicturesInTheBestLayout()
{
    const QStringList three{picture(0, {300, 200}), picture(1, {200, 300}), picture(2, {300, 300})};
    dropOnLeft(three);
    BRDElementPtr side = leftSide();
    QCOMPARE(filledPhotosOf(side).size(), 3);
    QCOMPARE(side->allPhotoElements().size(), 3);
    // The customer's own crop and zoom on one of them.
    const BRDPhotoElementPtr zoomed = filledPhotosOf(side).value(three.at(1));
    // A photo is fitted into its frame once its picture's size is read, which may come after the drop.
    QTRY_VERIFY(!zoomed->center().isNull());
    zoomed->parent()->setPhotoZoom(1.7f);
    // Read after the zoom is set, so it includes whatever the zoom did to the centre.
    const QPointF centre = zoomed->center();
    const BREffectPtr effect = std::make_shared<RatioEffect>(QStringLiteral("soft"), 1.0);
    std::dynamic_pointer_cast<BRDPictureElement>(zoomed->parent()->shared_from_this())->setEffects({effect});

    const QStringList two{picture(3, {400, 200}), picture(4, {200, 400})};
    dropOnLeft(two);
    // The drop has put another element in the side's place, so it has to be fetched again before
    // anything is compared.
    side = leftSide();
    const QHash<QString, BRDPhotoElementPtr> filled = filledPhotosOf(side);
    QCOMPARE(filled.size(), 5);
    QCOMPARE(side->allPhotoElements().size(), 5);
    // The same picture must sit in a new photo object that has taken over zoom, centre and effect.
    // The inequality with the old pointer matters: checking the old object again would prove
    // nothing.
    const BRDPhotoElementPtr moved = filled.value(three.at(1));
    QVERIFY(moved && moved != zoomed);
    QCOMPARE(moved->parent()->photoZoom(), 1.7f);
    QCOMPARE(dynamic_cast<BRDPictureElement *>(moved->parent())->effects(), QList<BREffectPtr>{effect});
    QCOMPARE(moved->center(), centre);
    QVERIFY(!moved->isPreview());
    // The best five-frame layout for these five, as the chooser alone finds it.
    QuilletPictureList pictures;
    for (const QString &path : three + two)
        pictures << QVariantMap{{QStringLiteral("imagePath"), path}};
    // Asks the chooser directly with the five paths, old ones first, and the choice 0. The layout
    // it names is the reference for the frames on the page.
    int choice = 0;
    const std::shared_ptr<const BRDElement> best =
        m_host->choosers().singlePageController().bestLayoutForImages(pictures, choice);
    QVERIFY(best);
    // Frames are compared by width over height, as a layout may be scaled when it is fitted to the
    // side. The tolerance of 0.02 leaves room for small deviations from that.
    QList<double> expected, got;
    for (const BRDPhotoElementPtr &photo : best->allPhotoElements())
        expected << photo->parent()->size().width() / photo->parent()->size().height();
    const QList<BRDPhotoElementPtr> placed = side->allPhotoElements();
    for (const BRDPhotoElementPtr &photo : placed)
        got << photo->parent()->size().width() / photo->parent()->size().height();
    QCOMPARE(got.size(), expected.size());
    for (qsizetype i = 0; i < got.size(); ++i) {
        // The moved photo's effect gives its frame a shape of its own.
        if (placed.at(i) == moved)
            continue;
        QVERIFY2(qAbs(got.at(i) - expected.at(i)) < 0.02,
                 qPrintable(QStringLiteral("frame %1: %2 against %3").arg(i).arg(got.at(i)).arg(expected.at(i))));
    }
    // Five pictures on the page, one use each. The three old ones were moved from one side to
    // another, and counting them anew without giving back the old use would show 2.
    for (const QString &path : three + two)
        QCOMPARE(usesOf(path), 1);
}

void tst_QuilletDesigner::keysStepThroughTheLayouts_data()
{
    QTest::addColumn<QList<int>>("keys"); // held on each further move over the side
    QTest::addColumn<int>("choice");
    QTest::newRow("nothing held: the best") << QList<int>{0} << 0;
    QTest::newRow("space: the second") << QList<int>{Qt::Key_Space} << 1;
    QTest::newRow("space twice: the third") << QList<int>{Qt::Key_Space, Qt::Key_Space} << 2;
    QTest::newRow("right, then left: the best") << QList<int>{Qt::Key_Right, Qt::Key_Left} << 0;
    // The -1 stands for the last candidate. The test turns it into an index once it knows how many
    // there are.
    QTest::newRow("left from the best: the worst") << QList<int>{Qt::Key_Left} << -1;
}

void tst_QuilletDesigner::keysStepThroughTheLayouts()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, choice);
    FakeKeyboard keyboard;
    const QString dragged = picture(0, {300, 200});
    DragSession drag(m_window->view, picturePasteboard({dragged}));
    QCOMPARE(drag.enter(pointOn(leftSide())), 1);
    QCOMPARE(drag.move(pointOn(leftSide())), BRDView::DragOperationGeneric);
    QCOMPARE(choiceOf(leftSide()), 0);
    // Each move with a key held makes one step, so two entries of Key_Space lead to index 2. The 0
    // of the first row is no key that steps, which shows that moving alone changes nothing.
    for (int key : keys) {
        keyboard.held = {key};
        drag.move(pointOn(leftSide(), {0.5, 0.5}));
        keyboard.held.clear();
    }
    // Counts the layouts with one frame, since a single picture is dragged onto a side without
    // any. At least three are needed, or the row that ends at index 2 would wrap back to 0.
    int candidates = 0;
    for (const QVariant &value : m_host->choosers().singlePageController().layoutValues())
        candidates += value.toMap().value(QStringLiteral("photoElementCount")).toInt() == 1 ? 1 : 0;
    QVERIFY(candidates >= 3);
    // The side remembers the corrected index and not the -1: with seven candidates a step left
    // from the best would be stored as 6.
    QCOMPARE(choiceOf(leftSide()), choice < 0 ? choice + candidates : choice);
    // Stepping exchanges the layout. A step that added to the side would leave more than one frame
    // here.
    QCOMPARE(leftSide()->allPhotoElements().size(), 1);
    QVERIFY(drag.drop(pointOn(leftSide(), {0.5, 0.5})));
    QCOMPARE(filledPhotosOf(leftSide()).keys(), QList<QString>{dragged});
}

void tst_QuilletDesigner::freshDropStartsWithTheStoredChoice()
{
    FakeKeyboard keyboard;
    DragSession first(m_window->view, picturePasteboard({picture(0, {300, 200})}));
    first.enter(pointOn(leftSide()));
    first.move(pointOn(leftSide()));
    // The key stays held through both moves, and each of them steps once, so two moves lead to the
    // third best layout.
    for (int i = 0; i < 2; ++i) {
        keyboard.held = {Qt::Key_Space};
        first.move(pointOn(leftSide(), {0.5, 0.5}));
    }
    // Released before the drop, so that dropping cannot count as one more step.
    keyboard.held.clear();
    QVERIFY(first.drop(pointOn(leftSide(), {0.5, 0.5})));
    QCOMPARE(choiceOf(leftSide()), 2);
    // One more picture: two-frame layouts, started from the third best.
    dropOnLeft({picture(1, {200, 300})});
    QCOMPARE(filledPhotosOf(leftSide()).size(), 2);
    // The number is carried over although it now ranks layouts with two frames. That needs at
    // least three such layouts in the package; with fewer, the index would be corrected to another
    // one.
    QCOMPARE(choiceOf(leftSide()), 2);
}

void tst_QuilletDesigner::textsAndBackgroundComeAlong()
{
    BRDElementPtr side = leftSide();
    const QString backdrop = picture(9, {300, 300});
    const BRDPhotoElementPtr background = BRDPhotoElement::create();
    // Setting the path through the tracker registers the use. The count of 1 before the drop is
    // the base for the same check after it.
    photoelementsupport::setImagePath(*LMImageUseTracker::sharedTracker(), backdrop, *background,
                                      m_host->currentProduct()->productIDPath());
    side->setBackgroundPhotoElement(background);
    QCOMPARE(usesOf(backdrop), 1);
    // The demo side's own label, filled; its automatic layouts bring none.
    const BRDElementList labels = side->childrenWithType(BRDElement::LabelType, true);
    QVERIFY(!labels.isEmpty());
    std::dynamic_pointer_cast<BRDTextElement>(labels.first())->setContents(QStringLiteral("Summer"));
    dropOnLeft({picture(0, {300, 200})});
    // Texts and background are read from the side now on the page; on the old pointer these checks
    // would pass even if nothing had been carried over.
    side = leftSide();
    QStringList texts;
    for (const BRDElementPtr &label : side->childrenWithType(BRDElement::LabelType, true))
        texts << std::dynamic_pointer_cast<BRDTextElement>(label)->contents();
    QCOMPARE(texts, QStringList{QStringLiteral("Summer")});
    QCOMPARE(side->backgroundPhotoElement()->imagePath(), backdrop);
    // The background went from the old side to the new one, so its use must be neither lost, which
    // would give 0, nor counted twice.
    QCOMPARE(usesOf(backdrop), 1);
}

void tst_QuilletDesigner::draggedPictureFollowsTheMouse()
{
    const QStringList two{picture(0, {300, 200}), picture(1, {300, 200})};
    dropOnLeft(two);
    QCOMPARE(filledPhotosOf(leftSide()).size(), 2);
    // The zoom differs from that of an untouched photo, so the checks below can tell whether it
    // travels along with its picture.
    filledPhotosOf(leftSide()).value(two.at(1))->parent()->setPhotoZoom(1.4f);
    const QString dragged = picture(2, {300, 200});
    DragSession drag(m_window->view, picturePasteboard({dragged}));
    drag.enter(pointOn(leftSide()));
    drag.move(pointOn(leftSide()));
    // While a drag is on, this is the photo that shows the dragged picture. The first move has
    // already given the side a layout with three frames and put the picture into one of them.
    const BRDPhotoElementPtr start = m_host->designer.toMoveToMouse();
    QVERIFY(start);
    QCOMPARE(start->imagePath(), dragged);
    // Onto the frame now showing the second old picture.
    const BRDPhotoElementPtr other = filledPhotosOf(leftSide()).value(two.at(1));
    QVERIFY(other);
    // Read before the move, since afterwards this frame belongs to the dragged picture and its
    // zoom would say nothing about the old one.
    const float otherZoom = other->parent()->photoZoom();
    drag.move(m_window->shown(m_window->rectOf(other->parent()->shared_from_this()).center()));
    // The two photos exchange their pictures and stay the same objects: the one under the mouse
    // now shows the dragged picture, the one left behind takes the old picture with its zoom. The
    // preview mark goes with the dragged picture.
    QCOMPARE(m_host->designer.toMoveToMouse(), other);
    QCOMPARE(other->imagePath(), dragged);
    QCOMPARE(start->imagePath(), two.at(1));
    QCOMPARE(start->parent()->photoZoom(), otherZoom);
    QVERIFY(other->isPreview());
    QVERIFY(!start->isPreview());
    drag.leave();
}

void tst_QuilletDesigner::useCountsMatchThePageAfterDropStepAndLeave()
{
    FakeKeyboard keyboard;
    const QStringList old{picture(0, {300, 200}), picture(1, {200, 300})};
    dropOnLeft(old);
    const QString dragged = picture(2, {300, 300});
    DragSession drag(m_window->view, picturePasteboard({dragged}));
    drag.enter(pointOn(leftSide()));
    drag.move(pointOn(leftSide()));
    // One step in the middle of the drag makes the side change twice, on the first move and here,
    // so uses have to be given back more than once.
    keyboard.held = {Qt::Key_Space};
    drag.move(pointOn(leftSide(), {0.5, 0.5}));
    keyboard.held.clear();
    QCOMPARE(filledPhotosOf(leftSide()).size(), 3);
    drag.leave();
    const QHash<QString, BRDPhotoElementPtr> onPage = filledPhotosOf(leftSide());
    QCOMPARE(onPage.size(), 2);
    // The expected count is 1 for a picture still on the page and 0 otherwise. After leaving, that
    // means 1 for each of the two old pictures and 0 for the dragged one.
    for (const QString &path : old + QStringList{dragged})
        QCOMPARE(usesOf(path), int(onPage.contains(path)));
}

void tst_QuilletDesigner::refusedFitLeavesTheSideAlone()
{
    // A book without its book definition fits no layout.
    m_host.reset();
    m_window->view->setDelegate(nullptr);
    SpreadHost host(nullptr, m_window->view);
    // The choosers are fed by hand, as this host has no book to take layouts from. So the refusal
    // below does not come from a lack of candidates.
    host.choosers().feedFromResourceManager(*m_book->resourceManager());
    const BRDElementPtr side = leftSide();
    const QString xml = BRDXMLWriter::xmlTreeString(*side, true);
    const QString dragged = picture(0, {300, 200});
    DragSession drag(m_window->view, picturePasteboard({dragged}));
    drag.enter(pointOn(side));
    drag.move(pointOn(side));
    // The same pointer shows that the side was not replaced, and the equal XML that it was not
    // changed in place. Neither check covers the other.
    QCOMPARE(leftSide(), side);
    QCOMPARE(BRDXMLWriter::xmlTreeString(*leftSide(), true), xml);
    QCOMPARE(usesOf(dragged), 0);
    QCOMPARE(host.quilletControllerForPrintDef(side).appliedLayoutForTarget(side), 0);
    drag.leave();
    // The host is local and ends with this function, while the view lives on until cleanup. The
    // delegate is cleared first, so that the view does not call into a host that is gone.
    m_window->view->setDelegate(nullptr);
}

namespace {
// The parts of the view its paint events drew.
class PaintedRegion : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The regions of all paint events are joined, as one step may be drawn in several parts.
        // Passing the event on to QObject, which returns false, lets the view draw as usual.
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
    QRegion region;
};
} // namespace

void tst_QuilletDesigner::aStepRedrawsOnlyWhereTheSideChanged()
{
    // A spread of two sides.
    const BRDElementList sides = m_book->pages().at(2)->childrenWithType(BRDElement::PrintType, false);
    QCOMPARE(sides.size(), 2);
    m_window->view->setRootElement(m_book->pages().at(2));
    m_window->view->repaint();
    const BRDElementPtr right = sides.last();
    // A function and not a stored pointer, because the drop move and the step each put a new
    // element in the place of the left side.
    const auto left = [this] { return m_book->pages().at(2)->childrenWithType(BRDElement::PrintType, false).first(); };
    FakeKeyboard keyboard;
    const QStringList dragged{picture(0, {300, 200}), picture(1, {200, 300})};
    // Previews loaded beforehand, so that both drawings show the same.
    for (const QString &path : dragged) {
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
        image->synchron_loadMidImage();
        image->synchron_loadBigImage();
    }
    DragSession drag(m_window->view, picturePasteboard(dragged));
    drag.enter(pointOn(left()));
    drag.move(pointOn(left()));
    m_window->view->repaint();
    // Aligning rounds outwards, and taking a pixel off each edge then leaves only pixels wholly
    // inside the frame. A frame from 10.3 to 50.6 aligns to the pixels 10 to 50 and shrinks to 11
    // to 49, so half-covered edges do not count.
    const auto frameAreas = [&] {
        QList<QRect> areas;
        for (const BRDElementPtr &frame : left()->childrenWithType(BRDElement::PictureType, true)) {
            const QRectF rect = m_window->rectOf(frame);
            areas << QRectF(m_window->shown(rect.topLeft()), m_window->shown(rect.bottomRight()))
                         .toAlignedRect()
                         .adjusted(1, 1, -1, -1);
        }
        return areas;
    };
    // Taken while the first layout is still shown, since the step replaces these frames and their
    // places could not be worked out later.
    const QList<QRect> before = frameAreas();
    QCOMPARE(before.size(), 2);
    PaintedRegion painted;
    // Installed only after the full repaint above. Otherwise the region would already cover the
    // whole view and the last check could not hold.
    m_window->view->installEventFilter(&painted);
    keyboard.held = {Qt::Key_Space};
    drag.move(pointOn(left(), {0.5, 0.5}));
    keyboard.held.clear();
    QCOMPARE(choiceOf(left()), 1);
    // Has the pending update drawn at once, while the filter is still in place. Without this,
    // painting would wait for the event loop and the region would stay empty.
    QCoreApplication::sendPostedEvents(&m_window->window, QEvent::UpdateRequest);
    m_window->view->removeEventFilter(&painted);
    // What the step drew leaves the window as a whole drawing does.
    auto *shown = dynamic_cast<QImage *>(m_window->window.backingStore()->paintDevice());
    QVERIFY(shown);
    // A deep copy is needed, because the full repaint draws into the same image. Without it the
    // image would be compared with itself.
    const QImage afterStep = shown->copy();
    m_window->view->repaint();
    QCOMPARE(afterStep, shown->copy());
    // The old frames and the new ones are drawn again...
    for (const QRect &area : before + frameAreas())
        QVERIFY2(QRegion(area).subtracted(painted.region).isEmpty(),
                 qPrintable(QStringLiteral("%1,%2 %3x%4 not redrawn")
                                .arg(area.x())
                                .arg(area.y())
                                .arg(area.width())
                                .arg(area.height())));
    // ...but not the other side of the spread.
    const QRect other = m_window->rectOf(right).toAlignedRect().adjusted(10, 10, -10, -10);
    // An empty rectangle intersects nothing, so without this check the next one would pass without
    // testing anything.
    QVERIFY(!other.isEmpty());
    QVERIFY(!painted.region.intersects(other));
    drag.leave();
}

QTEST_MAIN(tst_QuilletDesigner)
#include "tst_QuilletDesigner.moc"
