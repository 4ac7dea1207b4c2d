/*
 * Drives the book editor's display through its commands and checks what a user would then find:
 * the shown spread, the selection, labels, alerts, hints and calls to the side panel. A new
 * Fixture is built before a test and torn down after it, and most tests then open a twelve-spread
 * book that is built and saved once per picture count and afterwards only loaded. Commands go in
 * through the display or the shared NotificationCenter, and results are read back through view(),
 * the window's widgets, the fixture's recorded alerts and m_panel. Layout, picture loading and
 * pane movement may finish later, so those results are polled with the QTRY macros.
 */
#include "BookDisplayTestSupport.h"

#include <QAction>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QMimeData>

#include "chrome/BRBackgroundView.h"
#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designview/BRDPasteboard.h"
#include "designview/DesignViewTestSupport.h"
#include "editors/BRBookPreview.h"
#include "editors/BRDBookView.h"
#include "editors/LMBookPageLabel.h"
#include "editors/LMBookPageLimit.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "layouts/QuilletController.h"
#include "model/printing/LMQualityLevel.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"
#include "renderer/BRRenderer.h"
#include "renderer/LMQualityIndicator.h"

using namespace bookdisplaytest;

namespace {
// The placeholder takes the page count, so 24 gives PhotoBooks.Softcover.A4Landscape24.
const QString kVariantPath = QStringLiteral("PhotoBooks.Softcover.A4Landscape%1");

BRProductPtr variant(int pages)
{
    return documentstest::softcoverVariant(pages);
}

// Whether a photo of the element shows the picture.
bool showsPicture(const BRDElementPtr &element, const QString &picture)
{
    // The paths must match exactly, and an element without photos gives false because any_of finds
    // nothing in an empty list.
    const QList<BRDPhotoElementPtr> photos = element->allPhotoElements();
    return std::any_of(photos.cbegin(), photos.cend(),
                       [&](const BRDPhotoElementPtr &photo) { return photo->imagePath() == picture; });
}

// The book configures itself for a colour of the variant.
bool isVariant(const BRProductPtr &product, int pages)
{
    // The dot added to both strings makes the prefix end at a whole path component. A4Landscape24
    // followed by a colour matches 24, as does the bare variant, while a name such as
    // A4Landscape240 does not. A null product gives false.
    return product && (product->productIDPath() + u'.').startsWith(kVariantPath.arg(pages) + u'.');
}

// Sides are copied as they move: a side is told by the picture in its first frame.
QString markOf(const BRDPrintElementPtr &side)
{
    // A null side counts as one without photos. Both give an empty mark, and so does a first frame
    // without a picture, so an empty mark means that no picture was found there.
    const QList<BRDPhotoElementPtr> photos = side ? side->allPhotoElements() : QList<BRDPhotoElementPtr>();
    return photos.isEmpty() ? QString() : photos.first()->imagePath();
}

// A side panel whose strips list a few entries.
class StripPanel : public RecordingSidePanel
{
public:
    // Three entries make 0 to 2 the valid indexes. The stripDrops rows depend on this number:
    // index 2 is applied and index 3 is refused.
    int numberOfItemsInStrip(const QString &) const override { return 3; }
    void layoutsViewApplySelectionOf(const QString &kind, int index, int mode) override
    {
        // The call is kept as one string, so entry 2 of the backgrounds with mode 0 becomes
        // "backgrounds 2 0", the form in which stripDrops_data lists its expectations.
        calls << QStringLiteral("%1 %2 %3").arg(kind).arg(index).arg(mode);
    }
};
} // namespace

// The book editor's commands on an open book: labels and paging, the
// preview's end, page moves, the variant switch with its question, and the
// spread editor's questions about elements, pictures and strip drops.
class tst_BookDisplayCommands : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around each test function, and again around each row of a
    // data table, so the rows of one table do not share a fixture.
    void init();
    void cleanup();
    void pagingAtBothEnds();
    void previewEndReturnsToASpread_data();
    void previewEndReturnsToASpread();
    void previewEndWithoutABookIsIgnored();
    void pageMoves();
    void fewerPagesAskBeforeContentGoes_data();
    void fewerPagesAskBeforeContentGoes();
    void manipulationRefused_data();
    void manipulationRefused();
    void whereDroppedPicturesGo();
    void qualityClickStepsTheZoomDown_data();
    void qualityClickStepsTheZoomDown();
    void stripDrops_data();
    void stripDrops();
    void browserPicturesTargets();
    void cutAreasAndTheirHint();
    void automaticLayoutHint();
    void sidePanelEntriesAndBackground_data();
    void sidePanelEntriesAndBackground();

private:
    // Opens a saved book of twelve spreads with pictures on the first pictures frames.
    void openTwelveSpreads(int pictures = 0);
    // Valid only between init() and cleanup(), since it reaches through m_fixture.
    BRDBookView &view() const { return *m_fixture->w().mDesignView; }

    // Shared by the whole run: it holds the saved books as well as the pictures the tests write,
    // so a new test needs its own file names there.
    QTemporaryDir m_dir;
    // Saved once per picture count; each test opens its own copy.
    QHash<int, QString> m_saved;
    // Made in init() and released in cleanup(), so the display and its window last for one test or
    // one data row.
    std::unique_ptr<Fixture> m_fixture;
    // Lent to the display by address and kept across tests. Members are destroyed in reverse
    // order, the panel before m_fixture, so it matters that cleanup() has already released the
    // fixture by then.
    StripPanel m_panel;
};

// The panel outlives the fixtures, so its recorded calls are emptied here before the new display
// is given it.
void tst_BookDisplayCommands::init()
{
    m_fixture = std::make_unique<Fixture>();
    m_panel.calls.clear();
    m_fixture->display->setSidePanel(&m_panel);
}

// The quality levels are set through a static function and would carry over into later tests.
// Passing nullopt takes the override away, also when a test returned early.
void tst_BookDisplayCommands::cleanup()
{
    m_fixture.reset();
    LMQualityIndicator::setLevelsForTests(std::nullopt);
}

// Builds the book on the first call for a picture count and loads the saved file on later ones. It
// finishes only once the display holds a book of twelve spreads, so callers can use indexes 0 to
// 11 directly.
void tst_BookDisplayCommands::openTwelveSpreads(int pictures)
{
    if (!m_saved.contains(pictures)) {
        const BRBookPtr book = documentstest::demoBook(m_dir.filePath(QStringLiteral("pictures")), pictures);
        QVERIFY(book);
        // The new page goes in at the index of the last page, so the last page stays at the end.
        // With ten pages the copy is inserted at index 9. Copying is needed because the default
        // inner page itself must not end up in the book several times.
        while (book->pages().size() < 12)
            book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                             int(book->pages().size()) - 1);
        // Takes the page before the last one, which keeps both ends of the book. With fourteen
        // pages index 12 goes, then with thirteen index 11.
        while (book->pages().size() > 12)
            book->removePageAtIndex(int(book->pages().size()) - 2);
        const QString path = m_dir.filePath(QStringLiteral("Twelve%1.tms_pb").arg(pictures));
        Error error;
        QVERIFY2(book->saveAtPath(path, true, &error), qPrintable(error.localizedDescription()));
        // Remembered only after the save succeeded, so a failed build is tried again by the next
        // test instead of loading a file that is not there.
        m_saved.insert(pictures, path);
    }
    // The tests edit the open book and never save it.
    QSignalSpy loaded(m_fixture->display.get(), &BookDisplay::bookLoaded);
    // The spy is already connected at this point, so bookLoaded is recorded even if it is emitted
    // before the wait begins.
    m_fixture->display->loadBookAtPath(m_saved.value(pictures));
    QVERIFY(m_fixture->waitForLoad(loaded));
    QCOMPARE(m_fixture->display->book()->pages().size(), 12);
}

void tst_BookDisplayCommands::pagingAtBothEnds()
{
    openTwelveSpreads();
    // A failing QVERIFY or QCOMPARE inside the helper returns from the helper only. Without this
    // check the test would carry on without the book it expects.
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    const BRBookPtr book = display.book();
    const auto numbering = LMBookPageLabel::numberingOfBook(*book);
    QCOMPARE(m_fixture->w().mPageNumberDisplay->text(), QStringLiteral("Front Cover"));
    // The cover is index 0, so stepping back from it leaves both the index and the shown element
    // as they are.
    display.showPreviousPage();
    QCOMPARE(display.indexOfPage(), 0);
    QCOMPARE(view().rootElement(), BRDElementPtr(book->pageAtIndex(0)));
    display.showNextPage();
    QCOMPARE(display.indexOfPage(), 1);
    // Paging forward selects the left side of the new spread, while paging back, checked further
    // down on spread 10, selects the right one. The selection thus enters a spread at the side
    // nearest to where it came from.
    QCOMPARE(view().selectedPrintDef(), BRDElementPtr(book->pageAtIndex(1)->leftPrintElement()));
    QCOMPARE(m_fixture->w().mPageNumberDisplay->text(), LMBookPageLabel::labelForIndex(numbering, 1));
    display.setIndexOfPage(11);
    // Index 11 is the last of twelve spreads, so the step forward must change neither the index
    // nor the label.
    display.showNextPage();
    QCOMPARE(display.indexOfPage(), 11);
    QCOMPARE(view().rootElement(), BRDElementPtr(book->pageAtIndex(11)));
    QCOMPARE(m_fixture->w().mPageNumberDisplay->text(), LMBookPageLabel::labelForIndex(numbering, 11));
    display.showPreviousPage();
    QCOMPARE(display.indexOfPage(), 10);
    QCOMPARE(view().selectedPrintDef(), BRDElementPtr(book->pageAtIndex(10)->rightPrintElement()));
    // The automatic layout is off on the cover only.
    QVERIFY(display.quilletAvailable());
    display.setIndexOfPage(0);
    QVERIFY(!display.quilletAvailable());
    // Not being available must also show in useQuillet(), which reports false on the cover.
    QVERIFY(!display.useQuillet());
}

void tst_BookDisplayCommands::previewEndReturnsToASpread_data()
{
    // The column ended is the page index the preview reports, and shown is the spread the editor
    // must then display.
    QTest::addColumn<int>("ended");
    QTest::addColumn<int>("shown");
    QTest::newRow("a spread") << 4 << 4;
    // The value 12 equals the page count and is treated apart from larger ones: it leads to spread
    // 1, whereas 40 is brought down to the last index, 11.
    QTest::newRow("past the last page returns to spread 1") << 12 << 1;
    QTest::newRow("a negative index shows the cover") << -1 << 0;
    QTest::newRow("far past the end shows the last spread") << 40 << 11;
}

void tst_BookDisplayCommands::previewEndReturnsToASpread()
{
    QFETCH(int, ended);
    QFETCH(int, shown);
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    // The result is compared straight after the post, so the display has to react within the call
    // and not later from the event loop.
    NotificationCenter::defaultCenter()->post(BRBookPreview::DidEndNotification, nullptr,
                                              {{BRBookPreview::PageIndexKey, ended}});
    QCOMPARE(m_fixture->display->indexOfPage(), shown);
    QCOMPARE(view().rootElement(), BRDElementPtr(m_fixture->display->book()->pageAtIndex(shown)));
}

void tst_BookDisplayCommands::previewEndWithoutABookIsIgnored()
{
    // No book has been loaded in this fixture yet, so the reported index 3 must leave the display
    // at 0.
    NotificationCenter::defaultCenter()->post(BRBookPreview::DidEndNotification, nullptr,
                                              {{BRBookPreview::PageIndexKey, 3}});
    QCOMPARE(m_fixture->display->indexOfPage(), 0);
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    m_fixture->display->setIndexOfPage(5);
    // After deactivation the display is back at index 0 with no root element. The second post must
    // not bring spread 3, or the earlier spread 5, back.
    m_fixture->display->deactivate();
    NotificationCenter::defaultCenter()->post(BRBookPreview::DidEndNotification, nullptr,
                                              {{BRBookPreview::PageIndexKey, 3}});
    QCOMPARE(m_fixture->display->indexOfPage(), 0);
    QVERIFY(!view().rootElement());
}

void tst_BookDisplayCommands::pageMoves()
{
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    display.setUseQuillet(false);
    const BRBookPtr book = display.book();
    const QString left = documentstest::writePicture(m_dir.filePath(QStringLiteral("left.jpg")), Qt::red);
    const QString right = documentstest::writePicture(m_dir.filePath(QStringLiteral("right.jpg")), Qt::blue);
    // The two sides get different pictures, so markOf can tell them apart after a move, whichever
    // objects then stand in the spread.
    book->pageAtIndex(3)->leftPrintElement()->allPhotoElements().first()->setImagePath(left, true);
    book->pageAtIndex(3)->rightPrintElement()->allPhotoElements().first()->setImagePath(right, true);
    // Clears the modified flag after the setup, so that the checks below see only what the moves
    // themselves change.
    book->setIsModified(false);
    // Onto its own place: done, nothing changed.
    QVERIFY(display.bookListViewMovePageAt(3, 3, false));
    QVERIFY(!book->isModified());
    // A side the page does not have.
    QVERIFY(!display.bookListViewMovePrintDefOfPage(3, 4, 5, false));
    QVERIFY(!book->isModified());
    QCOMPARE(markOf(book->pageAtIndex(3)->leftPrintElement()), left);
    // Page 3 below page 5: both sides land together on spread 5, shown and selected.
    QVERIFY(display.bookListViewMovePageAt(3, 5, false));
    QVERIFY(book->isModified());
    QCOMPARE(markOf(book->pageAtIndex(5)->leftPrintElement()), left);
    QCOMPARE(markOf(book->pageAtIndex(5)->rightPrintElement()), right);
    // The side now standing on spread 3 has no picture in its first frame, which shows that the
    // marked side was moved away and not duplicated.
    QCOMPARE(markOf(book->pageAtIndex(3)->leftPrintElement()), QString());
    QCOMPARE(display.indexOfPage(), 5);
    // The page list has to follow the move as well, so that its selection and the shown spread
    // agree.
    QCOMPARE(m_fixture->w().mBookListView->indexOfSelectedPage(), 5);
    QCOMPARE(view().rootElement(), BRDElementPtr(book->pageAtIndex(5)));
    // And back.
    QVERIFY(display.bookListViewMovePageAt(5, 3, false));
    QCOMPARE(markOf(book->pageAtIndex(3)->leftPrintElement()), left);
    QCOMPARE(markOf(book->pageAtIndex(3)->rightPrintElement()), right);
    // One side to the right of the same spread.
    QVERIFY(display.bookListViewMovePrintDefOfPage(3, 1, 3, true));
    // Placing the left side behind the right one of the same spread makes the two change places,
    // so the marks appear swapped.
    QCOMPARE(markOf(book->pageAtIndex(3)->rightPrintElement()), left);
    QCOMPARE(markOf(book->pageAtIndex(3)->leftPrintElement()), right);
}

void tst_BookDisplayCommands::fewerPagesAskBeforeContentGoes_data()
{
    // An empty placed leaves the last printed side as it is, "text" adds a label, "picture" writes
    // a real image file, and other values are used as the picture path themselves. The column
    // limited tells whether the 24-page variant keeps its page limit.
    QTest::addColumn<QString>("placed");
    QTest::addColumn<LMAlertButton>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("limited");
    QTest::newRow("nothing placed: no question") << QString() << LMAlertButton::Default << false << true << true;
    QTest::newRow("a template picture: no question") << QStringLiteral("{Data}/x.jpg") << LMAlertButton::Default << false
                                                     << true << true;
    QTest::newRow("a picture, Delete Pages") << QStringLiteral("picture") << LMAlertButton::Default << true << true << true;
    QTest::newRow("a picture, Cancel") << QStringLiteral("picture") << LMAlertButton::Alternate << true << false << true;
    QTest::newRow("a text, Cancel") << QStringLiteral("text") << LMAlertButton::Alternate << true << false << true;
    // The queued answer is Cancel, yet the switch must go through: without a limit no page is
    // dropped, so no question may come up to use that answer.
    QTest::newRow("no page count: nothing dropped, no question") << QStringLiteral("picture") << LMAlertButton::Alternate
                                                                 << false << true << false;
}

void tst_BookDisplayCommands::fewerPagesAskBeforeContentGoes()
{
    QFETCH(QString, placed);
    QFETCH(LMAlertButton, answer);
    QFETCH(bool, asked);
    QFETCH(bool, switched);
    QFETCH(bool, limited);
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    // Has to come before the switches below, because the page limits are what decides whether
    // sides must go.
    documentstest::giveSoftcoverVariantsTheirPageLimits();
    BookDisplay &display = *m_fixture->display;
    const BRBookPtr book = display.book();
    QVERIFY(variant(48) && variant(24));
    // 48 pages: more than the book has, no question.
    QVERIFY(!display.optionsViewShouldChangeToProduct(*m_fixture->w().mBookOptionsView, variant(48)));
    // The command returned false although the product did change: the display carries out the
    // switch itself. The return value is false for a cancelled switch too, so the outcome is read
    // from currentProduct().
    QVERIFY(isVariant(display.currentProduct(), 48));
    QVERIFY(m_fixture->alerts.alerts.isEmpty());
    display.setUseQuillet(false);
    const int printed = book->printPagesCount();
    // With 24 printed sides or fewer the later switch would drop nothing, and the question could
    // not be tested.
    QVERIFY2(printed > 24, qPrintable(QString::number(printed)));
    // The last printed side lies beyond the limit of 24, so whatever is placed on it is lost if
    // the pages go.
    const BRDPrintElementPtr dropped = book->printPageAtIndex(printed - 1);
    if (placed == QLatin1String("text")) {
        const auto label = BRDTextElement::create();
        dropped->addChild(label);
        label->setContents(QStringLiteral("Ende"));
    } else if (!placed.isEmpty()) {
        // Guards the call to first() below, which requires a list that is not empty.
        QVERIFY(!dropped->allPhotoElements().isEmpty());
        const QString path = placed == QLatin1String("picture")
                                 ? documentstest::writePicture(m_dir.filePath(QStringLiteral("late.jpg")), Qt::blue)
                                 : placed;
        dropped->allPhotoElements().first()->setImagePath(path, true);
    }
    const int pagesBefore = int(book->pages().size());
    if (!limited)
        variant(24)->protocolData()->setParameters({});
    // Queued before the command, because the alert is answered while the command runs. In rows
    // without a question the answer stays unused and goes away with the fixture.
    m_fixture->alerts.answers << answer;
    QVERIFY(!display.optionsViewShouldChangeToProduct(*m_fixture->w().mBookOptionsView, variant(24)));
    // Checked in both directions: exactly one alert when content would be lost, and none
    // otherwise.
    QCOMPARE(m_fixture->alerts.alerts.size(), asked ? 1 : 0);
    if (asked) {
        QCOMPARE(m_fixture->alerts.alerts.first().title, LMBookPageLimit::DeletePagesKey);
        QCOMPARE(m_fixture->alerts.alerts.first().message, LMBookPageLimit::DeletePagesMessageKey);
    }
    QVERIFY(isVariant(display.currentProduct(), switched ? 24 : 48));
    // The book shrinks only when the switch happened and a limit applies. After Cancel, and after
    // a switch without a limit, the number of spreads must be the same as before.
    if (switched && limited)
        QVERIFY(book->printPagesCount() <= 24);
    else
        QCOMPARE(int(book->pages().size()), pagesBefore);
}

void tst_BookDisplayCommands::manipulationRefused_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("page") << int(BRDElement::PageType) << false;
    QTest::newRow("print definition") << int(BRDElement::PrintType) << false;
    QTest::newRow("decoration") << int(BRDElement::DecoType) << false;
    QTest::newRow("picture frame") << int(BRDElement::PictureType) << true;
    QTest::newRow("text") << int(BRDElement::LabelType) << true;
}

void tst_BookDisplayCommands::manipulationRefused()
{
    QFETCH(int, type);
    QFETCH(bool, allowed);
    // A loose element with nothing but its type set is enough here, so no book is opened.
    const BRDElementPtr element = BRDElement::create();
    element->setType(type);
    QCOMPARE(m_fixture->display->shouldManipulateElement(view(), element, BRDElement::NoKnob), allowed);
}

void tst_BookDisplayCommands::whereDroppedPicturesGo()
{
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    const BRBookPtr book = display.book();
    display.setUseQuillet(false);
    display.setIndexOfPage(2);
    const QStringList pictures{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                               QStringLiteral("d.jpg")};
    // Unset means that no frames were handed over, which is different from an empty list.
    std::optional<QList<BRDPhotoElementPtr>> handed;
    {
        designviewtest::LogCapture log;
        // Raised to Trace so that the message about the refused drop reaches the capture, whatever
        // level was set before.
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        // The drop target is the spread itself, not a side or a frame. The call has to refuse,
        // leave handed unset and log the refusal.
        QVERIFY(!display.shouldAddImages(view(), pictures, QPointF(), book->pageAtIndex(2), handed));
        QVERIFY(!handed);
        QVERIFY(!log.linesWith(QStringLiteral("Dont manipulate")).isEmpty());
    }
    // A locked frame refuses too.
    const BRDElementPtr frame = book->pageAtIndex(2)->leftPrintElement()->childrenWithType(BRDElement::PictureType, true).first();
    frame->photoElement()->makeFixed(1);
    QVERIFY(!display.shouldAddImages(view(), pictures, QPointF(), frame, handed));
    frame->photoElement()->makeFixed(-1);
    // Without automatic layout the frames of the following spreads are collected, the shown one left out.
    BRPreferences::preferences()->setValue(false, BookDisplay::DesignerViewUsesQuilletKey);
    QVERIFY(display.shouldAddImages(view(), pictures, QPointF(), book->pageAtIndex(2)->leftPrintElement(), handed));
    QVERIFY(handed);
    // The list is not cut to the number of pictures: four pictures are dropped, and more than four
    // frames come back.
    QVERIFY(handed->size() > pictures.size());
    for (const BRDPhotoElementPtr &photo : std::as_const(*handed))
        QVERIFY(!book->pageAtIndex(2)->allPhotoElements().contains(photo));
    // The order matters too. Spread 2 is shown, so the list starts with the first frame on the
    // left side of spread 3.
    QCOMPARE(handed->first(), book->pageAtIndex(3)->leftPrintElement()->allPhotoElements().first());
    // With it, the designer lays the side out with the pictures.
    display.setUseQuillet(true);
    QVERIFY(view().useQuillet());
    const QString picture = documentstest::writePicture(m_dir.filePath(QStringLiteral("drop.jpg")), Qt::green);
    const BRDPrintElementPtr side = book->pageAtIndex(2)->rightPrintElement();
    QVERIFY(view().addImages({picture}, side));
    // The side is fetched from the spread again at each poll instead of using the earlier pointer,
    // because laying it out may put another object in its place. The same holds for the checks
    // after the next layout.
    QTRY_VERIFY(showsPicture(book->pageAtIndex(2)->rightPrintElement(), picture));
    // The next layout: the designer lays the side out again (a choice past the last wraps to the best), the picture kept.
    const BRDPrintElementPtr laidOut = book->pageAtIndex(2)->rightPrintElement();
    view().selectPrintDef(laidOut);
    display.applyNextLayoutToSelectedPrintDef();
    QTRY_VERIFY(showsPicture(book->pageAtIndex(2)->rightPrintElement(), picture));
    // Without automatic layout the step is not taken.
    display.setUseQuillet(false);
    view().selectPrintDef(book->pageAtIndex(2)->rightPrintElement());
    QuilletController &chooser = display.quilletControllerForPrintDef(view().selectedPrintDef());
    // Remembered before the step, so the test does not depend on which layout the designer had
    // chosen.
    const int choice = chooser.appliedLayoutForTarget(view().selectedPrintDef());
    display.applyPreviousLayoutToSelectedPrintDef();
    QCOMPARE(chooser.appliedLayoutForTarget(view().selectedPrintDef()), choice);
}

void tst_BookDisplayCommands::qualityClickStepsTheZoomDown_data()
{
    QTest::addColumn<bool>("low");
    QTest::addColumn<float>("zoom");
    // The zoom starts at 1.3. Stepping down to 1.0 does not help here, so the zoom stays at 1.0
    // and the alert tells the user.
    QTest::newRow("still low at full size: down to 1.0 and the alert") << true << 1.0f;
    QTest::newRow("good: the zoom stays") << false << 1.3f;
}

void tst_BookDisplayCommands::qualityClickStepsTheZoomDown()
{
    QFETCH(bool, low);
    QFETCH(float, zoom);
    openTwelveSpreads(1);
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    // The list holds the photos inside the frames, while the zoom and the click concern the frame
    // around one, so the test goes up to the parent and takes a shared pointer to it.
    const BRDElementPtr frame = display.book()->photoBookElement()->allPhotoElements().first()->parent()->shared_from_this();
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    QVERIFY(photo && !photo->imagePath().isEmpty());
    // A single level from 0 replaces the usual ones, so the result does not depend on the
    // picture's real resolution. The low row gives it a red colour, the good row an invalid one.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, low ? QColor(Qt::red) : QColor(), "level")});
    // The picture's size is read as it loads.
    QTRY_VERIFY(LMQualityIndicator::qualityOfPhotoElement(*photo, 10).has_value());
    // Set only after the quality can be determined, since a click before that would have no rating
    // to act on.
    frame->setPhotoZoom(1.3f);
    display.clickedIndicatorForElement(view(), frame);
    QVERIFY2(qFuzzyCompare(frame->photoZoom(), zoom), qPrintable(QString::number(frame->photoZoom())));
    QCOMPARE(m_fixture->alerts.alerts.size(), low ? 1 : 0);
    if (low)
        QCOMPARE(m_fixture->alerts.alerts.first().title, LMLocalizedString(QStringLiteral("QualityStillLow")));
    // Only picture frames have a badge.
    display.clickedIndicatorForElement(view(), frame->parent()->shared_from_this());
    // The frame's parent is no picture frame, so clicking it must leave the number of alerts where
    // the first click put it.
    QCOMPARE(m_fixture->alerts.alerts.size(), low ? 1 : 0);
}

void tst_BookDisplayCommands::stripDrops_data()
{
    // An empty applied stands for a refused drop: receivedPasteboard must return false and the
    // panel must record no call.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("index");
    QTest::addColumn<int>("spread");
    QTest::addColumn<QString>("applied");
    using namespace designpasteboard;
    QTest::newRow("background on the cover") << BackgroundType << QVariant(2) << 0 << "backgrounds 2 0";
    QTest::newRow("background on a spread") << BackgroundType << QVariant(0) << 3 << "backgrounds 0 0";
    QTest::newRow("layout on a spread") << LayoutType << QVariant(1) << 3 << "layouts 1 0";
    QTest::newRow("layout on the cover") << LayoutType << QVariant(1) << 0 << "";
    // Cover layouts reach the panel under the same kind as the inner ones, "layouts". The
    // pasteboard type only decides on which spreads the drop is accepted.
    QTest::newRow("cover layout on the cover") << CoverLayoutType << QVariant(0) << 0 << "layouts 0 0";
    QTest::newRow("cover layout on a spread") << CoverLayoutType << QVariant(0) << 3 << "";
    // The strip reports three entries, so 3 is the first index past its end.
    QTest::newRow("index past the strip") << BackgroundType << QVariant(3) << 3 << "";
    QTest::newRow("negative index") << LayoutType << QVariant(-1) << 3 << "";
    QTest::newRow("index not a number") << LayoutType << QVariant(QStringLiteral("x")) << 3 << "";
    QTest::newRow("no index") << LayoutType << QVariant() << 3 << "";
    // A picture is a pasteboard type of its own but does not belong to a strip, so even the valid
    // index 0 does not help.
    QTest::newRow("unknown type") << PictureType << QVariant(0) << 3 << "";
}

void tst_BookDisplayCommands::stripDrops()
{
    QFETCH(QString, type);
    QFETCH(QVariant, index);
    QFETCH(int, spread);
    QFETCH(QString, applied);
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    m_fixture->display->setIndexOfPage(spread);
    QMimeData data;
    QVariantMap payload;
    // For the row without an index the key is left out altogether, which differs from sending a
    // value that is not a number.
    if (index.isValid())
        payload.insert(QStringLiteral("selectedIndex"), index);
    designpasteboard::setPropertyList(data, type, payload);
    // Opening the book and changing the spread may already have called the panel, and only the
    // drop is to be compared.
    m_panel.calls.clear();
    QCOMPARE(m_fixture->display->receivedPasteboard(view(), &data), !applied.isEmpty());
    QCOMPARE(m_panel.calls, applied.isEmpty() ? QStringList() : QStringList{applied});
}

void tst_BookDisplayCommands::browserPicturesTargets()
{
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    const BRBookPtr book = display.book();
    BRPreferences::preferences()->setValue(false, BookDisplay::DesignerViewUsesQuilletKey);
    display.setIndexOfPage(2);
    display.setUseQuillet(false);
    const QString first = documentstest::writePicture(m_dir.filePath(QStringLiteral("one.jpg")), Qt::red);
    const QString second = documentstest::writePicture(m_dir.filePath(QStringLiteral("two.jpg")), Qt::yellow);
    // A selected frame takes the picture of an image record.
    const BRDElementPtr frame = book->pageAtIndex(2)->rightPrintElement()->childrenWithType(BRDElement::PictureType, true).last();
    // The last frame of the right side is chosen, so a picture that simply went to the first free
    // frame of the spread would fail the check.
    view().selectElement(frame);
    display.addImagesWithAttributesToBook({QVariantMap{{QStringLiteral("ImagePath"), first}}});
    QCOMPARE(std::static_pointer_cast<BRDPhotoElement>(frame->photoElement())->imagePath(), first);
    // Nothing selected: the spread's first side is selected and takes it.
    view().selectElement(nullptr);
    view().selectPrintDef(nullptr);
    // The entry is a plain path this time, while the call above passed a map with the key
    // ImagePath. Both forms have to be accepted.
    display.addImagesWithAttributesToBook({second});
    QVERIFY(view().selectedPrintDef());
    QVERIFY(showsPicture(book->pageAtIndex(2), second));
    // A spread without sides: logged, left to the spread editor.
    designviewtest::LogCapture log;
    // A newly created page has no sides, so there is nothing that could be selected for the
    // picture.
    view().setRootElement(BRDPageElement::create());
    display.addImagesWithAttributesToBook({second});
    QVERIFY(!log.linesWith(QStringLiteral("Failed to get selected print def")).isEmpty());
}

void tst_BookDisplayCommands::cutAreasAndTheirHint()
{
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    QLabel *hint = m_fixture->w().mCutAreaInfoLabel;
    QCOMPARE(hint->text(), QStringLiteral("<<< %1 >>>").arg(LMLocalizedString(QStringLiteral("Red lines show where cut will occur"))));
    // The starting state is taken as found and the checks are relative to it. If the areas are
    // shown at first, the toggle hides them and the menu item offers to show them again.
    const bool shown = display.hasVisibleCutAreas();
    QCOMPARE(hint->isVisible(), shown);
    QAction item(QStringLiteral("before"));
    display.toggleBookCutAreas(&item);
    QCOMPARE(display.hasVisibleCutAreas(), !shown);
    QCOMPARE(view().renderer()->drawsCutAreas(), !shown);
    QCOMPARE(item.text(), LMLocalizedString(shown ? QStringLiteral("showCutAreasMenuItem") : QStringLiteral("hideCutAreasMenuItem")));
    QCOMPARE(hint->isVisible(), !shown);
    // The second toggle brings back the starting state.
    display.toggleBookCutAreas(&item);
    QCOMPARE(display.hasVisibleCutAreas(), shown);
}

void tst_BookDisplayCommands::automaticLayoutHint()
{
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    BookDisplayWindow &w = m_fixture->w();
    const BRDElementPtr page = view().rootElement();
    QVERIFY(w.mPageBackgroundView->isVisible());
    display.didEnterPhotobookPageDuringQuillDrag(view(), page);
    QVERIFY(w.mZarnpageView->isVisible());
    QVERIFY(!w.mPageBackgroundView->isVisible());
    // Entering again changes nothing.
    display.didEnterPhotobookPageDuringQuillDrag(view(), page);
    QVERIFY(w.mZarnpageView->isVisible());
    display.didLeavePhotobookPageDuringQuillDrag(view(), page);
    QVERIFY(w.mPageBackgroundView->isVisible());
    QVERIFY(!w.mZarnpageView->isVisible());
    QVariantMap posted;
    // The observer writes into the local variable posted by reference, so it has to be removed
    // before the test function ends.
    const int token = NotificationCenter::defaultCenter()->addObserver(
        this, BRDView::PageNeedsDisplayNotification, [&](const Notification &note) { posted = note.userInfo; });
    // The hint was taken down above and is put up again, so that the performed drag has something
    // to remove.
    display.didEnterPhotobookPageDuringQuillDrag(view(), page);
    display.didPerformQuillDragOnPage(view(), page);
    NotificationCenter::defaultCenter()->removeObserver(token);
    QVERIFY(w.mPageBackgroundView->isVisible());
    QCOMPARE(posted.value(QStringLiteral("ForceDisplay")), QVariant(true));
    // The effects entry goes where the edition has no effects.
    QMenu menu;
    menu.addAction(QStringLiteral("Layouts"))->setData(0);
    // The number stored with the entry is the same index that openStylesDrawerAtIndex takes for
    // the effects tab.
    menu.addAction(QStringLiteral("Effects"))->setData(1);
    display.menuNeedsUpdate(&menu);
    // The expected count follows the bundle's own setting, so the test holds for editions with and
    // without effects.
    QCOMPARE(menu.actions().size(), BRPreferences::preferences()->bundleBoolValue(QStringLiteral("BRBundleContainsEffects")) ? 2 : 1);
}

void tst_BookDisplayCommands::sidePanelEntriesAndBackground_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("tab");
    QTest::newRow("backgrounds") << 0 << "backgrounds tab";
    QTest::newRow("effects") << 1 << "effects tab";
    // Index 7 belongs to no tab: the pane must still open, but the panel records no call.
    QTest::newRow("another index only opens the pane") << 7 << "";
}

void tst_BookDisplayCommands::sidePanelEntriesAndBackground()
{
    QFETCH(int, index);
    QFETCH(QString, tab);
    openTwelveSpreads();
    if (QTest::currentTestFailed())
        return;
    BookDisplay &display = *m_fixture->display;
    BookDisplayWindow &w = m_fixture->w();
    // A closed pane opens to its height first.
    w.mSplitter->resizeForTop(QSize(w.mTopView->width(), 0), false);
    // The pane has to be closed completely first, otherwise the later height check could pass
    // without the command doing anything.
    QTRY_COMPARE(w.mTopView->height(), 0);
    // Calls recorded while the book opened are dropped, so only the tab change remains to be
    // compared.
    m_panel.calls.clear();
    display.openStylesDrawerAtIndex(index);
    QTRY_COMPARE(w.mTopView->height(), BookDisplay::SidePanelMaximumHeight);
    QCOMPARE(m_panel.calls, tab.isEmpty() ? QStringList() : QStringList{tab});
    // The application's background shade reaches the spread editor.
    NotificationCenter::defaultCenter()->post(QStringLiteral("BRBackgroundColorChangedNotification"), nullptr,
                                              {{QStringLiteral("white"), 0.5}});
    // One white value of 0.5 becomes equal red, green and blue parts, a medium grey.
    QCOMPARE(view().backgroundColor(), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
}

// Supplies main() with an application object, which the widgets need. The moc output is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_BookDisplayCommands)
#include "tst_BookDisplayCommands.moc"
