/*
 * Sends keys to a design view that shows small hand-written spreads, and checks what becomes of
 * the selected frame, its photo, the selection, the focus and the information panel. Each test
 * builds its own harness, selects an element where one is needed, presses keys and then reads the
 * model, the slider, the delegate's log or the recording panel. Geometry is compared in
 * millimetres, and expected rectangles are derived from one common frame. Pictures come from the
 * shared image pool, which is emptied after each test.
 */
#include "DesignViewTestSupport.h"

#include "designer/BRDPhotoElement.h"
#include "images/BRImagePool.h"

#include <QScreen>
#include <QSlider>

using namespace designviewtest;
using namespace renderertest;

namespace {
// The frame nudged: 60 × 60 mm at (20, 20), with room on every side.
const QRectF kFrame(20, 20, 60, 60);

// Compares position and size with a tolerance of a millionth of a millimetre, enough to absorb the
// rounding of converting a centre and a size to a rectangle and back.
bool near(const QRectF &a, const QRectF &b)
{
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6 && qAbs(a.width() - b.width()) < 1e-6
        && qAbs(a.height() - b.height()) < 1e-6;
}

// Writes x, y, width and height, so that a failed comparison shows where the frame really went.
QString describe(const QRectF &rect)
{
    return QStringLiteral("%1 %2 %3 %4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// An inner spread: a left side with two frames and a label at different
// heights, a right side with two frames; the tab walk goes top to bottom
// on the left, then on the right.
BRDElementPtr innerSpread()
{
    // The order in the design differs from the order of height on purpose. The left side lists a
    // frame at y 60, the label at 5 and a frame at 25, so the walk has to be label, second frame,
    // first frame. The right side lists y 50 before y 5, so its second frame comes first. A walk
    // in design order would fail on both sides.
    const QByteArray xml = QStringLiteral(R"(<page_def client_h_center="100" client_v_center="50" client_h_size="200" client_v_size="100">
<print_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100" tag="1">%1%2%3</print_def>
<print_def client_h_center="150" client_v_center="50" client_h_size="100" client_v_size="100" tag="2">%4%5</print_def></page_def>)")
                               .arg(frameXml(QRectF(10, 60, 30, 30)), labelXml(QRectF(10, 5, 60, 10), QStringLiteral("Title")),
                                    frameXml(QRectF(50, 25, 30, 30)), frameXml(QRectF(10, 50, 30, 30)),
                                    frameXml(QRectF(50, 5, 30, 30)))
                               .toUtf8();
    return renderertest::design(xml);
}
} // namespace

class tst_BRDViewKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void cleanup();
    void arrows_data();
    void arrows();
    void growAndShrinkOnEverySide_data();
    void growAndShrinkOnEverySide();
    void ctrlPlusZoomsThePhoto();
    void returnAndSpaceAreDoubleClicks();
    void tabWalksTheCover();
    void tabWalksAnInnerSpreadSideBySide();
    void tabWithNothingSelectedLeavesTheView();
    void backtabWalksBack();
    void informationPanel();
    void panelPlacement();

private:
    std::unique_ptr<TemporaryHome> m_home;
    // One folder for the whole run; the tests that put pictures in it use different file names, so
    // they do not overwrite each other.
    QTemporaryDir m_pictures;
};

void tst_BRDViewKeyboard::initTestCase()
{
    // Made once and kept until the test object goes, so that it is in place for the whole run.
    m_home = std::make_unique<TemporaryHome>();
}

void tst_BRDViewKeyboard::cleanup()
{
    // Runs after each data row too, so that no test finds a picture that an earlier one has put
    // into the pool.
    BRImagePool::pool()->removeAllImagesForTests();
}

// Expected rectangles are written as changes to kFrame. adjusted() adds its four numbers to the
// left, top, right and bottom edge, so a row shows which edge moves and which ones must stay.
void tst_BRDViewKeyboard::arrows_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QRectF>("expected");
    const int alt = Qt::AltModifier;
    const int altShift = Qt::AltModifier | Qt::ShiftModifier;
    QTest::newRow("right: 1 mm") << int(Qt::Key_Right) << 0 << false << kFrame.translated(1, 0);
    QTest::newRow("right, repeating: 5 mm") << int(Qt::Key_Right) << 0 << true << kFrame.translated(5, 0);
    QTest::newRow("left") << int(Qt::Key_Left) << 0 << false << kFrame.translated(-1, 0);
    QTest::newRow("down") << int(Qt::Key_Down) << 0 << false << kFrame.translated(0, 1);
    QTest::newRow("up, repeating") << int(Qt::Key_Up) << 0 << true << kFrame.translated(0, -5);
    // Alt pushes the edge on the arrow's side outwards.
    QTest::newRow("Alt right") << int(Qt::Key_Right) << alt << false << kFrame.adjusted(0, 0, 1, 0);
    QTest::newRow("Alt left") << int(Qt::Key_Left) << alt << false << kFrame.adjusted(-1, 0, 0, 0);
    QTest::newRow("Alt down") << int(Qt::Key_Down) << alt << false << kFrame.adjusted(0, 0, 0, 1);
    QTest::newRow("Alt up, repeating") << int(Qt::Key_Up) << alt << true << kFrame.adjusted(0, -5, 0, 0);
    // Alt and Shift pull the opposite edge in.
    QTest::newRow("Alt Shift right") << int(Qt::Key_Right) << altShift << false << kFrame.adjusted(1, 0, 0, 0);
    QTest::newRow("Alt Shift left") << int(Qt::Key_Left) << altShift << false << kFrame.adjusted(0, 0, -1, 0);
    QTest::newRow("Alt Shift down") << int(Qt::Key_Down) << altShift << false << kFrame.adjusted(0, 1, 0, 0);
    QTest::newRow("Alt Shift up") << int(Qt::Key_Up) << altShift << false << kFrame.adjusted(0, 0, 0, -1);
}

void tst_BRDViewKeyboard::arrows()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, repeat);
    QFETCH(QRectF, expected);
    ViewHarness harness(coverSpread(frameXml(kFrame)));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    harness.view->selectElement(frame);
    // Cleared after selecting, so that the check below sees just what the key press itself
    // reports.
    harness.delegate.log.clear();
    harness.key(key, Qt::KeyboardModifiers(modifiers), repeat);
    QVERIFY2(near(mmRect(frame), expected), qPrintable(describe(mmRect(frame))));
    // No word to the delegate.
    QVERIFY(harness.delegate.log.isEmpty());
    // A fixed frame stays.
    frame->setAttribute(1, QStringLiteral("fixed"));
    harness.key(key, Qt::KeyboardModifiers(modifiers), repeat);
    QVERIFY(near(mmRect(frame), expected));
}

void tst_BRDViewKeyboard::growAndShrinkOnEverySide_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<QRectF>("expected");
    // One millimetre on each side: from 60 × 60 at (20, 20) to 62 × 62 at (19, 19). The centre
    // stays at (50, 50).
    QTest::newRow("Ctrl Alt +") << int(Qt::Key_Plus) << false << kFrame.adjusted(-1, -1, 1, 1);
    QTest::newRow("Ctrl Alt +, repeating") << int(Qt::Key_Plus) << true << kFrame.adjusted(-5, -5, 5, 5);
    QTest::newRow("Ctrl Alt -") << int(Qt::Key_Minus) << false << kFrame.adjusted(1, 1, -1, -1);
}

void tst_BRDViewKeyboard::growAndShrinkOnEverySide()
{
    QFETCH(int, key);
    QFETCH(bool, repeat);
    QFETCH(QRectF, expected);
    ViewHarness harness(coverSpread(frameXml(kFrame)));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    harness.view->selectElement(frame);
    harness.key(key, Qt::ControlModifier | Qt::AltModifier, repeat);
    QVERIFY2(near(mmRect(frame), expected), qPrintable(describe(mmRect(frame))));
    // With Shift, and from the keypad, the same.
    harness.key(key, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::KeypadModifier, repeat);
    // Adds the first step once more, edge by edge. For plus, the left edge is 19 + (19 - 20) = 18
    // and the right one 81 + (81 - 80) = 82, so the frame is 64 mm wide after two presses.
    const QRectF twice = expected.adjusted(expected.x() - kFrame.x(), expected.y() - kFrame.y(),
                                           expected.right() - kFrame.right(), expected.bottom() - kFrame.bottom());
    QVERIFY2(near(mmRect(frame), twice), qPrintable(describe(mmRect(frame))));
}

void tst_BRDViewKeyboard::ctrlPlusZoomsThePhoto()
{
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("zoom.png"), solidPicture({400, 400}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(QRectF(20, 20, 50, 50), path)));
    QSlider slider;
    // A range up to 400 leaves room above the values reached here; otherwise clamping could hide a
    // wrong step.
    slider.setRange(0, 400);
    harness.view->setZoomSlider(&slider);
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    harness.view->selectElement(frame);
    QCOMPARE(slider.value(), 0);
    harness.key(Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(slider.value(), 2);
    // The slider counts hundredths above the smallest size at which the photo is shown: 2 stands
    // for 1.02 times minimumSize(). Dividing by optimalSize() turns that into the zoom factor the
    // frame keeps.
    QCOMPARE(frame->photoZoom(), float(1.02 * photo->minimumSize().width() / photo->optimalSize().width()));
    harness.key(Qt::Key_Plus, Qt::ControlModifier, true);
    // A repeating key goes in steps of 4 instead of 2, so the slider gets from 2 to 6.
    QCOMPARE(slider.value(), 6);
    harness.key(Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier);
    // Shift makes no difference: a single press takes the slider back by 2, from 6 to 4.
    QCOMPARE(slider.value(), 4);
    QCOMPARE(frame->photoZoom(), float(1.04 * photo->minimumSize().width() / photo->optimalSize().width()));
    // The frame itself keeps its size.
    QVERIFY(near(mmRect(frame), QRectF(20, 20, 50, 50)));
}

void tst_BRDViewKeyboard::returnAndSpaceAreDoubleClicks()
{
    ViewHarness harness(coverSpread(frameXml(kFrame)));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    // The log names elements by this table, so the expected lines can speak of F.
    harness.delegate.names.insert(frame.get(), QStringLiteral("F"));
    harness.view->selectElement(frame);
    harness.delegate.log.clear();
    harness.key(Qt::Key_Return);
    harness.key(Qt::Key_Space, {}, false, QStringLiteral(" "));
    // An ordinary letter must add nothing to the log, which is why the comparison asks for exactly
    // two entries.
    harness.key(Qt::Key_A, {}, false, QStringLiteral("a"));
    QCOMPARE(harness.delegate.log, (QStringList{"doubleClickedElement F", "doubleClickedElement F"}));
}

void tst_BRDViewKeyboard::tabWalksTheCover()
{
    // Frames first, then labels, in the order of the design.
    ViewHarness harness(coverSpread(frameXml(QRectF(120, 10, 30, 30)) + labelXml(QRectF(10, 5, 60, 10), QStringLiteral("Title"))
                                    + frameXml(QRectF(10, 40, 30, 30))));
    const BRDElementPtr root = harness.view->rootElement();
    const BRDElementList frames = framesOf(root);
    const BRDElementPtr label = root->childrenWithType(BRDElement::LabelType, true).first();
    // The frame at x 120 comes before the one at x 10, and the label last although it lies
    // highest: on the cover the position on the page plays no part.
    QCOMPARE(harness.view->LM_sortedElementsOfRoot(), (BRDElementList{frames.at(0), frames.at(1), label}));
    harness.view->selectElement(frames.at(0));
    harness.key(Qt::Key_Tab);
    QCOMPARE(harness.view->selectedElement(), frames.at(1));
    harness.key(Qt::Key_Tab);
    QCOMPARE(harness.view->selectedElement(), label);
    QVERIFY(harness.view->hasFocus());
    // After the last one the focus leaves the view.
    harness.key(Qt::Key_Tab);
    QVERIFY(!harness.view->selectedElement());
    QVERIFY(harness.after.hasFocus());
}

void tst_BRDViewKeyboard::tabWalksAnInnerSpreadSideBySide()
{
    ViewHarness harness(innerSpread());
    const BRDElementPtr root = harness.view->rootElement();
    const BRDElementPtr left = root->childAtIndex(0);
    const BRDElementPtr right = root->childAtIndex(1);
    // childrenWithType() returns the frames in design order, hence index 1 before index 0 on both
    // sides.
    const BRDElementList expected{left->childrenWithType(BRDElement::LabelType, false).first(),
                                  left->childrenWithType(BRDElement::PictureType, false).at(1),
                                  left->childrenWithType(BRDElement::PictureType, false).at(0),
                                  right->childrenWithType(BRDElement::PictureType, false).at(1),
                                  right->childrenWithType(BRDElement::PictureType, false).at(0)};
    QCOMPARE(harness.view->LM_sortedElementsOfRoot(), expected);
    harness.view->selectElement(expected.first());
    for (int i = 1; i < expected.size(); ++i) {
        harness.key(Qt::Key_Tab);
        QCOMPARE(harness.view->selectedElement(), expected.at(i));
    }
}

void tst_BRDViewKeyboard::tabWithNothingSelectedLeavesTheView()
{
    // With no selection there is no place in the walk to go on from, so Tab acts as plain focus
    // movement and must not select the frame.
    ViewHarness harness(coverSpread(frameXml(kFrame)));
    QVERIFY(harness.view->hasFocus());
    harness.key(Qt::Key_Tab);
    QVERIFY(!harness.view->selectedElement());
    QVERIFY(harness.after.hasFocus());
}

void tst_BRDViewKeyboard::backtabWalksBack()
{
    ViewHarness harness(coverSpread(frameXml(QRectF(10, 10, 30, 30)) + frameXml(QRectF(60, 10, 30, 30))));
    const BRDElementList frames = framesOf(harness.view->rootElement());
    harness.view->selectElement(frames.at(1));
    // Qt reports Shift and Tab as Key_Backtab with the Shift modifier still set, so the test sends
    // both.
    harness.key(Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(harness.view->selectedElement(), frames.at(0));
    harness.key(Qt::Key_Backtab, Qt::ShiftModifier);
    // Going back from the first frame mirrors Tab on the last element: the selection is cleared
    // and the focus leaves the view.
    QVERIFY(!harness.view->selectedElement());
    QVERIFY(!harness.view->hasFocus());
}

void tst_BRDViewKeyboard::informationPanel()
{
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("info.png"), solidPicture({300, 300}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(kFrame, path) + frameXml(QRectF(120, 20, 40, 40))));
    const BRDElementList frames = framesOf(harness.view->rootElement());
    // The panel is not handed to the view. Constructing it is enough for the view's calls to reach
    // it, so it has to exist before showPhotoInfo().
    RecordingPanel panel;
    // Hidden: nothing is shown on a selection change.
    harness.view->selectElement(frames.at(0));
    QVERIFY(panel.shown.isEmpty());
    harness.view->showPhotoInfo();
    QCOMPARE(panel.shown, QList<QStringList>{{path}});
    QCOMPARE(panel.placedAt.size(), 1);
    // Visible: it follows the selection, without being placed again.
    harness.view->selectElement(frames.at(1));
    harness.view->selectElement(nullptr);
    // One entry for each time the panel was filled: the picture, then an empty list for the frame
    // without a picture, then another for no selection.
    QCOMPARE(panel.shown, (QList<QStringList>{{path}, {}, {}}));
    QCOMPARE(panel.placedAt.size(), 1);
    // Without a selection, or with an empty frame, there is no picture to show.
    QVERIFY(harness.view->selectedObjects().empty());
    harness.view->selectElement(frames.at(1));
    QVERIFY(harness.view->selectedObjects().empty());
    QVERIFY(harness.view->allObjects().empty());
    QVERIFY(!harness.view->infoObjectAtIndex(0));
    // The toggle closes it, and opens it again for a picture.
    harness.view->toggleInformation();
    QVERIFY(!panel.visible);
    // The empty frame is still selected, so there is nothing to show and the toggle leaves the
    // panel closed. Once the frame with the picture is selected, the same call opens it.
    harness.view->toggleInformation();
    QVERIFY(!panel.visible);
    harness.view->selectElement(frames.at(0));
    harness.view->toggleInformation();
    QVERIFY(panel.visible);
    QCOMPARE(panel.shown.last(), QStringList{path});
}

void tst_BRDViewKeyboard::panelPlacement()
{
    const QString path = pooledPicture(m_pictures.path(), QStringLiteral("placed.png"), solidPicture({300, 300}, Qt::red));
    ViewHarness harness(coverSpread(frameXml(kFrame, path)));
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    harness.view->selectElement(frame);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    RecordingPanel panel;
    // Room enough: 20 right of and 30 above the selection's top-right corner (160, 40).
    harness.window.move(available.topLeft() + QPoint(10, 100));
    harness.view->showPhotoInfo();
    // The corner (160, 40) is the frame's right and top edge, 80 and 20 mm, at two points to the
    // millimetre. The panel therefore goes to (180, 10), counted from the view.
    QCOMPARE(panel.placedAt.last(), harness.view->mapToGlobal(QPoint(160, 40)) + QPoint(20, -30));
    // Near the screen's right side and top: kept inside both.
    panel.visible = false;
    harness.window.move(available.right() - 200, available.top() - 20);
    harness.view->showPhotoInfo();
    // The panel would start 180 points into a window that has about 200 left on the screen, and 10
    // points above the top, so both coordinates are corrected. QRect::right() is one less than
    // left plus width, hence the + 1: on a screen from 0 to 1919 the panel starts at 1920 - 250 =
    // 1670.
    QCOMPARE(panel.placedAt.last(), QPoint(available.right() + 1 - 250, available.top()));
}

QTEST_MAIN(tst_BRDViewKeyboard)
#include "tst_BRDViewKeyboard.moc"
