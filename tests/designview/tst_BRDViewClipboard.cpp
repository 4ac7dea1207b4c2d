/*
 * Drives copy, cut, paste, delete, rotate and fit on a BRDView and checks the elements, alerts and
 * clipboard data that result. A test builds a spread, wraps it in a ViewHarness, selects an
 * element and then sends a key or calls the view; what is selected decides where pasted data goes.
 * Pasted picture files are checked by worker threads and come in later through the event loop, so
 * those tests must wait before they look. The harness, scripted alerts, clipboard and image pool
 * are cleared after each test, while the picture folder lasts for the whole run.
 */
#include "DropTestSupport.h"

#include "designer/BRDPictureElement.h"

#include "support/HeldPool.h"

#include <sys/stat.h>

using namespace designviewtest;
using namespace droptest;
using namespace renderertest;
using designpasteboard::ElementType;

class tst_BRDViewClipboard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void copyOfASideEmptiesTheClipboard();
    void pastedEmptyFrameLandsInTheSelectedSide_data();
    void pastedEmptyFrameLandsInTheSelectedSide();
    void filledFramePastedOnAFrameBringsOnlyItsPicture();
    void cutOfAFixedFrameClearsIt_data();
    void cutOfAFixedFrameClearsIt();
    void deleteAsksBeforeAFilledElementGoes();
    void labelsCopyAndPasteTheirStyledText();
    void stringPastedIntoALabel();
    void fileManagerCopyGoesToTheSelection_data();
    void fileManagerCopyGoesToTheSelection();
    void pastedPictureListsAreCheckedAndBounded_data();
    void pastedPictureListsAreCheckedAndBounded();
    void pastedPicturesAreCheckedOffTheMainThread();
    void aPastedPicturesFrameTakesTheSizeTheCheckRead_data();
    void aPastedPicturesFrameTakesTheSizeTheCheckRead();
    void badElementDataCreatesNothing_data();
    void badElementDataCreatesNothing();
    void rotateTurnsThePhoto();
    void fitFrameTakesTheMaximumSize();

private:
    std::unique_ptr<TemporaryHome> m_home;
    // Lives as long as the test object, so files made by one test, the named pipe among them, are
    // still there for the next.
    QTemporaryDir m_pictures;
    QString m_red, m_blue;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    std::unique_ptr<ViewHarness> m_harness;
};

void tst_BRDViewClipboard::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

// Runs before each test because cleanup() empties the pool. The two pictures differ in colour and
// in shape, 400 × 300 against 300 × 400. The use tracker is reset last, so that the counts a test
// reads start from nothing.
void tst_BRDViewClipboard::init()
{
    m_red = pooledPicture(m_pictures.path(), QStringLiteral("red.png"), solidPicture({400, 300}, Qt::red));
    m_blue = pooledPicture(m_pictures.path(), QStringLiteral("blue.png"), solidPicture({300, 400}, Qt::blue));
    QVERIFY(!m_red.isEmpty() && !m_blue.isEmpty());
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    LMImageUseTracker::resetForTests();
}

void tst_BRDViewClipboard::cleanup()
{
    // The view goes first, while the alert presenter and the pooled pictures it was working with
    // still exist.
    m_harness.reset();
    m_alerts.reset();
    QGuiApplication::clipboard()->clear();
    BRImagePool::pool()->removeAllImagesForTests();
}

// A side can't be copied as an element, yet the copy must not leave older data behind: the format
// is present with no bytes in it. Feeding that back has to fail with an alert and leave the spread
// as it was.
void tst_BRDViewClipboard::copyOfASideEmptiesTheClipboard()
{
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(QRectF(10, 10, 30, 20))));
    BRDView *view = m_harness->view;
    const BRDElementPtr side = view->rootElement()->childAtIndex(0);
    view->selectElement(side);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    QVERIFY(clipboard->hasFormat(ElementType));
    QVERIFY(clipboard->data(ElementType).isEmpty());
    // Called directly, since the return value is wanted as well as the alert.
    QVERIFY(!view->BR_addDataFromPasteboard(clipboard, side, {}, {}));
    QCOMPARE(m_alerts->alerts.size(), 1);
    QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Paste Error"));
    QCOMPARE(m_alerts->alerts.first().message, QStringLiteral("Sorry, but the paste operation failed"));
    QCOMPARE(framesOf(view->rootElement()).size(), 1);
}

// The expected centre moves 20 mm right and down for each frame the side already has. With none it
// would be (0, 0), where a 30 × 20 frame would stick out, so it is pushed in by half its size to
// (15, 10).
void tst_BRDViewClipboard::pastedEmptyFrameLandsInTheSelectedSide_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QPointF>("centre");
    // Two frames already there: 2 × 20 mm from the side's corner.
    QTest::newRow("side with two frames") << frameXml(QRectF(100, 10, 30, 20)) + frameXml(QRectF(150, 60, 20, 20))
                                          << QPointF(40, 40);
    // None: the corner, held inside the side.
    QTest::newRow("empty side") << QString() << QPointF(15, 10);
}

void tst_BRDViewClipboard::pastedEmptyFrameLandsInTheSelectedSide()
{
    QFETCH(QString, content);
    QFETCH(QPointF, centre);
    {
        // The source view is gone before the paste, so what lands in the second view must come
        // from the clipboard alone.
        ViewHarness source(coverSpread(frameXml(QRectF(10, 10, 30, 20))));
        source.view->selectElement(framesOf(source.view->rootElement()).at(0));
        QTest::keyClick(source.view, Qt::Key_C, Qt::ControlModifier);
    }
    m_harness = std::make_unique<ViewHarness>(coverSpread(content));
    BRDView *view = m_harness->view;
    const BRDElementPtr side = view->rootElement()->childAtIndex(0);
    const qsizetype before = framesOf(view->rootElement()).size();
    view->selectElement(side);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    const BRDElementList frames = framesOf(view->rootElement());
    QCOMPARE(frames.size(), before + 1);
    // The new frame is expected after the ones that were there, so last() finds it in both rows.
    const BRDElementPtr pasted = frames.last();
    QCOMPARE(pasted->parent(), side.get());
    QCOMPARE(pasted->center(), centre);
    QCOMPARE(pasted->size(), QSizeF(30, 20));
    QVERIFY(pasted->isEmpty());
    QCOMPARE(view->selectedElement(), pasted);
    QVERIFY(m_alerts->alerts.isEmpty());
}

// Pasting with a frame selected replaces that frame's picture and adds no element. The copied data
// does hold effects and zoom, which is checked first; otherwise their absence from B would prove
// nothing.
void tst_BRDViewClipboard::filledFramePastedOnAFrameBringsOnlyItsPicture()
{
    InventoryRegistration inventory;
    m_harness = std::make_unique<ViewHarness>(
        coverSpread(frameXml(QRectF(10, 10, 60, 60)) + frameXml(QRectF(100, 10, 60, 60))));
    BRDView *view = m_harness->view;
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr a = framesOf(view->rootElement()).at(0);
    const BRDElementPtr b = framesOf(view->rootElement()).at(1);
    fill(*view, a, m_red);
    fill(*view, b, m_blue);
    std::static_pointer_cast<BRDPictureElement>(a)->insertEffect(inventory.inventory->shadow, 0);
    std::static_pointer_cast<BRDPictureElement>(b)->insertEffect(inventory.inventory->tall, 0);
    // Neither 1.0, the zoom B must end with, nor a value that float rounds: 1.5 is exact, so it
    // can be compared as a double further down.
    a->setPhotoZoom(1.5f);
    view->selectElement(a);
    view->copy();
    const QVariantMap copied =
        designpasteboard::propertyListForType(QGuiApplication::clipboard()->mimeData(), ElementType).toMap();
    QCOMPARE(copied.value("effectNames").toStringList(), QStringList{"Shadow"});
    QCOMPARE(copied.value("zoom").toDouble(), 1.5);
    view->selectElement(b);
    view->paste();
    QCOMPARE(photoPath(b), m_red);
    // The new picture takes its own fit, not the copied zoom; B keeps its effects.
    QCOMPARE(b->photoZoom(), 1.0f);
    QCOMPARE(std::static_pointer_cast<BRDPictureElement>(b)->effects(), QList<BREffectPtr>{inventory.inventory->tall});
    // A and B both show the red picture now, and the blue one has lost its only user.
    QCOMPARE(useCount(*view, m_red), 2);
    QCOMPARE(useCount(*view, m_blue), 0);
    QCOMPARE(framesOf(view->rootElement()).size(), 2);
}

// An empty allowMask means the attribute is never set, and then the cut strips the one effect too;
// with "true" that effect stays on the emptied frame.
void tst_BRDViewClipboard::cutOfAFixedFrameClearsIt_data()
{
    QTest::addColumn<QString>("allowMask");
    QTest::addColumn<int>("effectsLeft");
    QTest::newRow("effects go") << QString() << 0;
    QTest::newRow("allow_mask_on_empty_photodef keeps them") << QStringLiteral("true") << 1;
}

// A frame that may not be removed is emptied by a cut instead: it keeps its place, loses its
// picture, goes back to zoom 1 and counts as edited.
void tst_BRDViewClipboard::cutOfAFixedFrameClearsIt()
{
    QFETCH(QString, allowMask);
    QFETCH(int, effectsLeft);
    InventoryRegistration inventory;
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    const auto frame = std::static_pointer_cast<BRDPictureElement>(framesOf(view->rootElement()).at(0));
    fill(*view, frame, m_red);
    frame->insertEffect(inventory.inventory->shadow, 0);
    frame->setPhotoZoom(2.0f);
    // setAttribute() takes the value first and the name second. This one makes allowsRemoving()
    // false, on which the whole test rests, so that is verified before the cut.
    frame->setAttribute(QStringLiteral("1"), QStringLiteral("fixed_pos"));
    if (!allowMask.isEmpty())
        frame->setAttribute(allowMask, QStringLiteral("allow_mask_on_empty_photodef"));
    QVERIFY(!frame->allowsRemoving());
    view->selectElement(frame);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    const QVariantMap copied =
        designpasteboard::propertyListForType(QGuiApplication::clipboard()->mimeData(), ElementType).toMap();
    // The path is on the clipboard though the frame has lost it: the data has to be written before
    // the frame is cleared.
    QCOMPARE(copied.value("imagePath").toString(), m_red);
    QCOMPARE(framesOf(view->rootElement()).size(), 1);
    QVERIFY(photoPath(frame).isEmpty());
    QCOMPARE(frame->photoZoom(), 1.0f);
    QCOMPARE(frame->countOfEffects(), effectsLeft);
    QVERIFY(frame->isEdited());
}

// Both removal keys are covered, Backspace for the cancelled attempt and Delete for the others.
// The number of alerts tells whether a question was asked: it grows with each try on the filled
// frame and stays at 2 for the empty one.
void tst_BRDViewClipboard::deleteAsksBeforeAFilledElementGoes()
{
    m_harness = std::make_unique<ViewHarness>(
        coverSpread(frameXml(QRectF(10, 10, 60, 60)) + frameXml(QRectF(100, 10, 60, 60))));
    BRDView *view = m_harness->view;
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr filled = framesOf(view->rootElement()).at(0);
    const BRDElementPtr empty = framesOf(view->rootElement()).at(1);
    fill(*view, filled, m_red);
    view->selectElement(filled);
    // Cancel keeps it.
    m_alerts->answers = {LMAlertButton::Alternate};
    m_harness->key(Qt::Key_Backspace);
    QCOMPARE(m_alerts->alerts.size(), 1);
    // A reference into the presenter's list, so it is read in full before the next key press can
    // add an alert and move the entries.
    const LMAlert &asked = m_alerts->alerts.first();
    QCOMPARE(asked.title, QStringLiteral("Confirm Removal"));
    QCOMPARE(asked.message, QStringLiteral("The Element you are about to remove is not empty.\n\nReally remove?."));
    QCOMPARE(asked.defaultButton, QStringLiteral("Delete"));
    QCOMPARE(asked.alternateButton, QStringLiteral("Cancel"));
    QCOMPARE(framesOf(view->rootElement()).size(), 2);
    // Delete removes it, and its picture's use with it.
    m_harness->key(Qt::Key_Delete);
    // No answer was scripted for this second question, and the removal goes ahead.
    QCOMPARE(m_alerts->alerts.size(), 2);
    QCOMPARE(framesOf(view->rootElement()), BRDElementList{empty});
    QVERIFY(!view->selectedElement());
    QCOMPARE(useCount(*view, m_red), 0);
    // An empty frame goes at once.
    view->selectElement(empty);
    m_harness->key(Qt::Key_Delete);
    QCOMPARE(m_alerts->alerts.size(), 2);
    QVERIFY(framesOf(view->rootElement()).isEmpty());
}

// The values set here have to survive the trip through the clipboard. Italic is left unset and
// checked as well, so a paste that turned on every style would fail.
void tst_BRDViewClipboard::labelsCopyAndPasteTheirStyledText()
{
    m_harness = std::make_unique<ViewHarness>(coverSpread(labelXml(QRectF(10, 10, 80, 20), "Summer")));
    BRDView *view = m_harness->view;
    const auto label = std::static_pointer_cast<BRDTextElement>(view->rootElement()->childAtIndex(0)->childAtIndex(0));
    label->setBold(true);
    label->setUnderline(true);
    label->setColor(QColor(200, 10, 20));
    label->setFontSize(30);
    view->selectElement(label);
    view->copy();
    // With the label still selected the paste would go into it; selecting the side makes a second
    // label instead.
    view->selectElement(view->rootElement()->childAtIndex(0));
    view->paste();
    const BRDElementList labels = view->rootElement()->childrenWithType(BRDElement::LabelType, true);
    QCOMPARE(labels.size(), 2);
    const auto pasted = std::static_pointer_cast<BRDTextElement>(labels.last());
    QCOMPARE(pasted->contents(), QStringLiteral("Summer"));
    QCOMPARE(pasted->fontName(), label->fontName());
    QCOMPARE(pasted->fontSize(), 30);
    QVERIFY(pasted->bold() && pasted->underline() && !pasted->italic());
    QCOMPARE(pasted->color(), std::optional<QColor>(QColor(200, 10, 20)));
    QCOMPARE(pasted->alignment(), label->alignment());
    QCOMPARE(pasted->size(), QSizeF(80, 20));
}

void tst_BRDViewClipboard::stringPastedIntoALabel()
{
    m_harness = std::make_unique<ViewHarness>(coverSpread(labelXml(QRectF(10, 10, 80, 20), "Old")));
    BRDView *view = m_harness->view;
    const auto label = std::static_pointer_cast<BRDTextElement>(view->rootElement()->childAtIndex(0)->childAtIndex(0));
    view->selectElement(label);
    // Emptied after the selection, so that the log holds what the paste alone reports; exactly one
    // entry is expected.
    m_harness->delegate.log.clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("New words"));
    view->paste();
    QCOMPARE(label->contents(), QStringLiteral("New words"));
    QCOMPARE(m_harness->delegate.log.filter("receivedPasteboard"), QStringList{"receivedPasteboard"});
}

// The same clipboard, holding both a file list and text, is pasted in each row. A label must
// prefer the text; a frame or a side must take the picture and leave the label at "Old".
void tst_BRDViewClipboard::fileManagerCopyGoesToTheSelection_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<QString>("labelText");
    QTest::addColumn<bool>("pictureUsed");
    QTest::newRow("a label takes the text") << "label" << "Holiday 2026" << false;
    QTest::newRow("a frame takes the picture") << "frame" << "Old" << true;
    QTest::newRow("the side takes the picture") << "side" << "Old" << true;
}

void tst_BRDViewClipboard::fileManagerCopyGoesToTheSelection()
{
    QFETCH(QString, selection);
    QFETCH(QString, labelText);
    QFETCH(bool, pictureUsed);
    m_harness = std::make_unique<ViewHarness>(
        coverSpread(frameXml(QRectF(10, 10, 60, 60)) + labelXml(QRectF(100, 10, 80, 20), "Old")));
    BRDView *view = m_harness->view;
    view->setUseQuillet(false);
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr side = view->rootElement()->childAtIndex(0);
    const BRDElementPtr frame = side->childAtIndex(0);
    const auto label = std::static_pointer_cast<BRDTextElement>(side->childAtIndex(1));
    // The label is converted by hand because both branches of the conditional need the same
    // pointer type.
    view->selectElement(selection == "label" ? BRDElementPtr(label) : selection == "frame" ? frame : side);
    // A file manager's copy: the file list, and the names as text beside it.
    QMimeData *copied = filePasteboard({m_red});
    copied->setText(QStringLiteral("Holiday 2026"));
    // The clipboard takes ownership of the mime data, so copied is not deleted here.
    QGuiApplication::clipboard()->setMimeData(copied);
    view->paste();
    QCOMPARE(label->contents(), labelText);
    // The text is there at once, but pictures come in later. The wait is made for the label row
    // too, or a picture arriving late would go unnoticed.
    waitForPastedPictures();
    const QList<BRDPhotoElementPtr> photos = view->rootElement()->allPhotoElements();
    const bool used = std::any_of(photos.cbegin(), photos.cend(),
                                  [this](const BRDPhotoElementPtr &photo) { return photo->imagePath() == m_red; });
    QCOMPARE(used, pictureUsed);
    QVERIFY(m_alerts->alerts.isEmpty());
}

void tst_BRDViewClipboard::pastedPictureListsAreCheckedAndBounded_data()
{
    QTest::addColumn<bool>("fileList");
    // Works as a switch, not a count: any value but 0 fills the list to one entry past the bound.
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("message");
    const QString tooMany = QStringLiteral("You can add at most %1 pictures at once.")
                                .arg(designpasteboard::MostPicturesAtOnce);
    QTest::newRow("picture list with a pipe") << false << 0 << true << QString();
    QTest::newRow("file list with a pipe") << true << 0 << true << QString();
    QTest::newRow("picture list past the bound") << false << 1 << false << tooMany;
    QTest::newRow("file list past the bound") << true << 1 << false << tooMany;
}

// An entry that is no regular file is left out without an alert, and the rest of the list still
// comes in. A list past the bound is refused as a whole, so not even the good picture in it makes
// a frame.
void tst_BRDViewClipboard::pastedPictureListsAreCheckedAndBounded()
{
    QFETCH(bool, fileList);
    QFETCH(int, extra);
    QFETCH(bool, filled);
    QFETCH(QString, message);
    m_harness = std::make_unique<ViewHarness>(innerSpread());
    BRDView *view = m_harness->view;
    view->setUseQuillet(false);
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr side = view->rootElement()->childAtIndex(1);
    // A named pipe first: its size read on this thread would wait for a writer for ever.
    const QString pipe = m_pictures.filePath(QStringLiteral("pipe.jpg"));
    // The folder outlasts the rows, and mkfifo() fails on a name that exists, so the pipe is made
    // only once. Its .jpg ending keeps the name from giving it away.
    QVERIFY(QFileInfo::exists(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Two entries to start with. The loop below adds names while the size is at most the bound, so
    // it stops at the bound plus one; no files are made for those names.
    QStringList paths{pipe, m_red};
    // Beyond the bound, each costing a frame of its own on a free side.
    for (int i = 0; extra && paths.size() <= designpasteboard::MostPicturesAtOnce; ++i)
        paths << m_pictures.filePath(QStringLiteral("many%1.png").arg(i));
    QGuiApplication::clipboard()->setMimeData(fileList ? filePasteboard(paths) : picturePasteboard(paths));
    view->selectElement(side);
    view->paste();
    waitForPastedPictures();
    const BRDElementList frames = side->childrenWithType(BRDElement::PictureType, false);
    // One frame for two paths: the red picture's, with nothing for the pipe.
    QCOMPARE(frames.size(), filled ? 1 : 0);
    if (filled)
        QCOMPARE(photoPath(frames.first()), m_red);
    QCOMPARE(m_alerts->alerts.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(m_alerts->alerts.first().title, QStringLiteral("Paste Error"));
        QCOMPARE(m_alerts->alerts.first().message, message);
    }
}

// With every worker busy the paste returns at once and the window goes on;
// the pictures come in once a worker has checked them, a pipe among them
// left out.
void tst_BRDViewClipboard::pastedPicturesAreCheckedOffTheMainThread()
{
    m_harness = std::make_unique<ViewHarness>(innerSpread());
    BRDView *view = m_harness->view;
    view->setUseQuillet(false);
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr side = view->rootElement()->childAtIndex(1);
    const QString pipe = m_pictures.filePath(QStringLiteral("pipe.jpg"));
    QVERIFY(QFileInfo::exists(pipe) || ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QGuiApplication::clipboard()->setMimeData(picturePasteboard({pipe, m_red}));
    view->selectElement(side);
    // The workers must be taken before the paste; otherwise one could finish the check early and
    // the count of 0 below would depend on timing.
    HeldPool held;
    view->paste();
    // Gives anything already queued its chance to run, so 0 frames means the paste is really
    // waiting for a worker.
    QCoreApplication::processEvents();
    QCOMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), 0);
    held.release();
    // Keeps the event loop turning until the frame appears, as the result has to travel from the
    // worker to this thread.
    QTRY_COMPARE(side->childrenWithType(BRDElement::PictureType, false).size(), 1);
    QCOMPARE(photoPath(side->childrenWithType(BRDElement::PictureType, false).first()), m_red);
    QVERIFY(m_alerts->alerts.isEmpty());
}

void tst_BRDViewClipboard::aPastedPicturesFrameTakesTheSizeTheCheckRead_data()
{
    QTest::addColumn<QSize>("pixels");
    QTest::newRow("wide") << QSize(600, 200);
    QTest::newRow("tall") << QSize(200, 600);
}

// The worker that checks a pasted picture reads its size too: the frame made
// for it takes the picture's shape without the main thread opening the
// file, which is gone by the time the picture comes in.
void tst_BRDViewClipboard::aPastedPicturesFrameTakesTheSizeTheCheckRead()
{
    QFETCH(QSize, pixels);
    m_harness = std::make_unique<ViewHarness>(innerSpread());
    BRDView *view = m_harness->view;
    view->setUseQuillet(false);
    m_harness->delegate.product = BRProduct::create();
    const BRDElementPtr side = view->rootElement()->childAtIndex(1);
    const QString path = m_pictures.filePath(QStringLiteral("shaped.png"));
    QVERIFY(solidPicture(pixels, Qt::green).save(path));
    QGuiApplication::clipboard()->setMimeData(picturePasteboard({path}));
    view->selectElement(side);
    view->paste();
    // The order of the next three steps is the test. Waiting here lets the worker read the file
    // without running this thread's events; the file is then removed, and only processEvents()
    // lets the picture in. Deleting earlier would make the check fail, and handling events earlier
    // would leave the file there to be opened again.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(QFile::remove(path));
    QCoreApplication::processEvents();
    const BRDElementList frames = side->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), 1);
    const QSizeF size = frames.first()->size();
    // Compares the shapes as whole percentages, so small rounding in the frame's size is forgiven:
    // 600 × 200 gives 300, and 200 × 600 gives 33.
    QCOMPARE(qRound(size.width() / size.height() * 100), qRound(100.0 * pixels.width() / pixels.height()));
}

// Each row spoils one thing: the class name, the size, the side or the container itself. Class
// names come from the clipboard, so even names of real classes, such as QProcess, must not lead to
// an object. Rows with an empty console text expect a refusal but no particular warning.
void tst_BRDViewClipboard::badElementDataCreatesNothing_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("fixedSide");
    QTest::addColumn<QString>("console");
    const QString size = QStringLiteral("{30, 20}");
    const auto entry = [](const QString &className, const QVariant &elementSize) {
        return QVariant(QVariantMap{{"elementClassName", className}, {"elementSize", elementSize}});
    };
    QTest::newRow("no class") << QVariant(QVariantMap{{"elementSize", size}}) << false
                              << "elementClassName not found in pasteboard data";
    QTest::newRow("no size") << QVariant(QVariantMap{{"elementClassName", "BRDPictureElement"}}) << false
                             << "elementSize not found in pasteboard data";
    QTest::newRow("a mask") << entry("BRDMaskElement", size) << false
                            << "elementClass could not be instanciated with name BRDMaskElement";
    QTest::newRow("any other class") << entry("QProcess", size) << false
                                     << "elementClass could not be instanciated with name QProcess";
    // The data is good here; the refusal comes from the side alone.
    QTest::newRow("side may not change") << entry("BRDPictureElement", size) << true << "print_def cant be changed";
    QTest::newRow("zero size") << entry("BRDPictureElement", "{0, 20}") << false << QString();
    QTest::newRow("negative size") << entry("BRDPictureElement", "{-30, 20}") << false << QString();
    // 1e999 is beyond the range of a double, so it can't become a finite width.
    QTest::newRow("size not finite") << entry("BRDPictureElement", "{1e999, 20}") << false << QString();
    QTest::newRow("size of words") << entry("BRDPictureElement", "{thirty, 20}") << false << QString();
    QTest::newRow("size a number") << entry("BRDPictureElement", 30) << false << QString();
    QTest::newRow("not a dictionary") << QVariant(QVariantList{"BRDPictureElement"}) << false << QString();
}

void tst_BRDViewClipboard::badElementDataCreatesNothing()
{
    QFETCH(QVariant, data);
    QFETCH(bool, fixedSide);
    QFETCH(QString, console);
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(QRectF(10, 10, 30, 20))));
    BRDView *view = m_harness->view;
    const BRDElementPtr side = view->rootElement()->childAtIndex(0);
    if (fixedSide)
        side->setAttribute(QStringLiteral("1"), QStringLiteral("fixed"));
    view->selectElement(side);
    // ignoreMessage() does more than silence the warning: the test fails if the text never
    // appears, so it also checks which reason was given.
    if (!console.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(console));
    QVERIFY(!view->createNewElementFromData(data, QPointF(50, 50), {}, false));
    // The frame the side began with is still its only child, so nothing was added before the data
    // was turned down.
    QCOMPARE(side->numberOfChildren(), 1);
}

// The turn is asked for with the frame selected but must show up on the photo inside it, which is
// where the angle is kept.
void tst_BRDViewClipboard::rotateTurnsThePhoto()
{
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(QRectF(10, 10, 60, 60))));
    BRDView *view = m_harness->view;
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    fill(*view, frame, m_red);
    view->selectElement(frame);
    view->rotate90Clockwise();
    QCOMPARE(std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement())->rotationDegreesCW(), 90);
}

// Fitting gives the frame its maximum size and sets the zoom to the photo's minimum width over its
// optimal width.
void tst_BRDViewClipboard::fitFrameTakesTheMaximumSize()
{
    m_harness = std::make_unique<ViewHarness>(coverSpread(frameXml(QRectF(10, 10, 60, 30))));
    BRDView *view = m_harness->view;
    const BRDElementPtr frame = framesOf(view->rootElement()).at(0);
    fill(*view, frame, m_red);
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    // Zoom and maximum size are both worked out before the fit, which changes the frame and with
    // it possibly what they are derived from.
    const double zoom = photo->minimumSize().width() / photo->optimalSize().width();
    const QSizeF maximum = frame->maximumSize();
    // An optimal width of 0 would make the quotient infinite or not a number, and the comparison
    // at the end would then mean nothing.
    QVERIFY(zoom > 0.0 && std::isfinite(zoom));
    view->selectElement(frame);
    view->fitFrameAroundImage();
    QCOMPARE(frame->size(), maximum);
    QCOMPARE(frame->photoZoom(), float(zoom));
}

QTEST_MAIN(tst_BRDViewClipboard)
#include "tst_BRDViewClipboard.moc"
