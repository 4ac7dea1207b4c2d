/*
 * Puts a grid that draws quality badges into a real window and checks how it works with its
 * surroundings: the delegate, context menus, the information panel, the wheel, the zoom slider and
 * the preferences. A fresh window over 40 pictures is built before each test and torn down after
 * it, together with the registered panel and the pooled images. A badge depends on two things
 * coming together, the delegate's print size and the picture's pixel size from the image reader,
 * so badge tests set the first and wait for the second. Reader, panel registration, preferences
 * and quality levels are shared by the tests, hence the resets.
 */
#include <QtTest/QtTest>

#include <QAction>
#include <QLineEdit>
#include <QToolTip>
#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDelegate.h"
#include "browser/BRZoomSlider.h"
#include "images/LMInfoPanel.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "renderer/LMQualityIndicator.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "BrowserTestSupport.h"

namespace {

// Rates every picture for a print of the given size at 10 dots per mm; the
// pictures are 4000 × 3000 pixels.
struct PrintDelegate : BRImageViewDelegate
{
    void imageViewChangedSelection(BRImageView *) override { ++changes; }
    // Keeps the indexes in click order, so a test sees that the click arrived, for which picture,
    // and that it came once.
    void imageViewClickedQualityIndicator(BRImageView *, int index) override { badgeClicks << index; }
    std::optional<QSizeF> printSizeInMillimeterForImage(const BRImage &, BRImageView *) override { return printSize; }
    std::optional<float> printResolutionForImage(const BRImage &, BRImageView *) override
    {
        // Size and resolution come and go together, so a test turns rating on or off by setting
        // printSize alone.
        return printSize ? std::optional<float>(10) : std::nullopt;
    }
    // The menu has no parent, so whoever asks for it owns it; contextMenu() deletes the one it
    // gets. The index in the title shows that the right cell was asked about.
    QMenu *imageViewNeedsContextMenuForCellAtIndex(BRImageView *, int index) override
    {
        auto *menu = new QMenu;
        menu->addAction(QStringLiteral("Picture %1").arg(index));
        return menu;
    }

    // Unset means neither a size nor a resolution. Each test starts unset, because init() assigns
    // a fresh delegate.
    std::optional<QSizeF> printSize;
    QList<int> badgeClicks;
    int changes = 0;
};

// A grid that shows badges, as the prints grid does.
class BadgeView : public BRImageView
{
public:
    bool showsQualityIndicator() const override { return true; }

protected:
    // The badge is painted after the base class has drawn the picture; the other way round the
    // picture would cover it.
    void imageDrawnAtIndex(QPainter &painter, int index, const QRectF &frame) override
    {
        BRImageView::imageDrawnAtIndex(painter, index, frame);
        // The rectangle is worked out from the frame, as no image is passed for it. The smart
        // pointer from imageAtIndex() lives until the end of the statement, so the raw pointer
        // holds for the whole call.
        drawQualityIndicatorForImage(painter, imageAtIndex(index).get(), qualityIndicatorRectForImage(nullptr, frame));
    }
};

// Records what the grid asks of its panel without opening a window. Visibility is a plain flag,
// which a test may also set by hand.
struct FakePanel : LMInfoPanel
{
    bool isVisible() const override { return visible; }
    QSize windowSize() const override { return {250, 260}; }
    void moveWindowTo(const QPoint &topLeft) override { moves << topLeft; }
    // Logs the call, then keeps the facts of the first selected object as they are at this moment.
    // A later selection change shows up in shownInfo only if the grid calls again, which is what
    // the panel test counts. A null sender or an empty selection leaves shownInfo unset.
    void showWindowForSender(LMInfoDataSource *sender) override
    {
        visible = true;
        shownFor << sender;
        const auto selected = sender ? sender->selectedObjects() : std::vector<LMInfo *>();
        shownInfo = selected.empty() ? std::nullopt : selected.front()->userInfoForObject();
    }
    void orderOut() override { visible = false; }

    bool visible = false;
    QList<QPoint> moves;
    QList<LMInfoDataSource *> shownFor;
    std::optional<QVariantMap> shownInfo;
};

} // namespace

// The grid's commands beyond clicks and arrows: badges, context menus, the
// information panel, Tab, the wheel and the zoom slider.
class tst_BRImageViewCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void qualityBadge_data();
    void qualityBadge();
    void badgeClickGoesToTheDelegate();
    void aPictureOfUnknownSizeHasNoBadgeToClick();
    void contextMenu_data();
    void contextMenu();
    void infoPanelFollowsTheSelection();
    void infoActionTitles();
    void tabLeavesTheGrid();
    void controlWheelDoesNotScroll();
    void sliderDrivesTheZoom();
    void onlyTheZoomedGridKeepsItsZoom();
    void dragPathsAndCopyPaths();
    void screenshot();

private:
    // Each count is the size of one group. init() uses the default; a test that needs other groups
    // calls this again and gets a new window.
    void makeView(std::vector<unsigned> counts = {40});
    QPoint viewportPoint(const QPointF &content) const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
    FakeGridSource m_source;
    PrintDelegate m_delegate;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window: adding the grid to the layout makes it a child widget. The pointer is
    // good only while that window lives, and makeView() sets it anew.
    BadgeView *m_view = nullptr;
};

void tst_BRImageViewCommands::initTestCase()
{
    // cleanupTestCase() undoes these steps in reverse, so the preferences are reset while the
    // temporary home still exists.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
    // Two levels, starting at 0 and at 100. The low one carries a colour, the good one an invalid
    // QColor; qualityBadge() expects a badge for the first and none for the second.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, Qt::red, QStringLiteral("Low quality")),
                                                               LMQualityLevel(100, QColor(), QStringLiteral("Good"))});
}

void tst_BRImageViewCommands::cleanupTestCase()
{
    LMQualityIndicator::setLevelsForTests(std::nullopt);
    m_converter.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_BRImageViewCommands::init()
{
    // Assigned in place, so the address that makeView() hands to the view stays the same while the
    // print size and the recorded clicks of the last test go.
    m_delegate = PrintDelegate();
    makeView();
}

void tst_BRImageViewCommands::cleanup()
{
    // A failed check leaves its test at once and skips the release further down in it, so the
    // reader is let go here for the next test.
    BRImageDataReader::sharedReader()->setHeldForTests(false);
    // The fake panels are locals of their tests and are gone by now. Unregistering comes before
    // the window goes, so the view cannot find a dead panel while it is torn down.
    LMInfoPanel::registerPanel(nullptr);
    m_window.reset();
    // After the window, when the grid no longer shows these images.
    BRImagePool::pool()->removeAllImagesForTests();
}

// Builds the window, replaces an earlier one, and returns with the pictures drawn and nothing
// selected. The assignment to m_window destroys the old window and its grid, so cells and
// rectangles taken from the old view must not be used afterwards.
void tst_BRImageViewCommands::makeView(std::vector<unsigned> counts)
{
    m_source.setCounts(std::move(counts));
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_view = new BadgeView;
    layout->addWidget(m_view);
    // Gives Tab somewhere to go; tabLeavesTheGrid() expects the focus to land here.
    layout->addWidget(new QLineEdit);
    m_window->resize(800, 640);
    // Source and delegate are set before the window shows, so the first painting already has both.
    m_view->setDataSource(&m_source);
    m_view->setDelegate(&m_delegate);
    m_window->show();
    m_view->reloadData();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Clicks land on pictures only once they are drawn.
    const int last = std::min(int(m_view->imageCount()), 40) - 1;
    // The index is capped at 39. Groups of 6 and 9 wait for picture 14, a group of 400 still waits
    // for 39, as pictures far below the visible part need not be drawn.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->objectAtIndex(last) && !m_view->objectAtIndex(last)->imageFrame().isEmpty(), 10000);
    // Taking the focus selected the first picture.
    m_view->unselectAllCells();
}

// Content coordinates run down the whole grid, while mouse events count from the top of the
// visible part. Scrolled down by 300, a picture at content y 500 is clicked at y 200. Only y is
// shifted, and the result is rounded to whole pixels.
QPoint tst_BRImageViewCommands::viewportPoint(const QPointF &content) const
{
    return (content - QPointF(0, m_view->visibleRect().y())).toPoint();
}

void tst_BRImageViewCommands::qualityBadge_data()
{
    QTest::addColumn<std::optional<QSizeF>>("printSize");
    QTest::addColumn<bool>("suppressed");
    QTest::addColumn<bool>("badge");
    QTest::newRow("no print size: no badge") << std::optional<QSizeF>() << false << false;
    // 4000 pixels over 1000 mm give 4 dots per mm, short of the 10 the delegate asks for. The
    // small print below has 4000 over 100 mm, which is 40.
    QTest::newRow("poster size: warning") << std::optional<QSizeF>(QSizeF(1000, 750)) << false << true;
    QTest::newRow("small print: good, no badge") << std::optional<QSizeF>(QSizeF(100, 75)) << false << false;
    QTest::newRow("warning suppressed") << std::optional<QSizeF>(QSizeF(1000, 750)) << true << false;
}

// Checks one decision in three places that must agree: the grid's own answer, the painted pixels
// and the tooltip. The rectangle is compared in every row, also where no badge is drawn, since it
// tells where a badge would be.
void tst_BRImageViewCommands::qualityBadge()
{
    QFETCH(std::optional<QSizeF>, printSize);
    QFETCH(bool, suppressed);
    QFETCH(bool, badge);
    m_delegate.printSize = printSize;
    const auto image = m_view->imageAtIndex(0);
    // The badge waits for the picture's size.
    BRImageDataReader::sharedReader()->requestImageData(image);
    QTRY_VERIFY(image->knownImageData());
    if (suppressed)
        image->setAttribute(true, QStringLiteral("kBRImageViewSuppressQualityWarning"));
    QCOMPARE(m_view->willDrawQualityIndicatorForImage(image.get()), badge);
    // grab() paints at once, so the shot shows the state just set up without waiting for a
    // repaint.
    const QImage shot = m_view->grab().toImage();
    const QRectF rect = m_view->qualityIndicatorRectAtIndex(0);
    QCOMPARE(rect.size(), QSizeF(15, 15));
    // The badge sits 2 points in from the picture's upper left corner, so it moves with the
    // picture and not with the cell.
    QCOMPARE(rect.topLeft(), m_view->objectAtIndex(0)->imageFrame().topLeft() + QPointF(2, 2));
    // The warning badge is yellow and dark; the picture under it is a light hue.
    const QColor under = shot.pixelColor(viewportPoint(rect.center()));
    // The badge's centre is 2 + 7.5 = 9.5 points in from the picture's corner. This point is 34.5
    // across and 24.5 down, clear of the badge, so the two colours differ only when a badge is
    // drawn.
    const QColor elsewhere = shot.pixelColor(viewportPoint(rect.center() + QPointF(25, 15)));
    QCOMPARE(under != elsewhere, badge);
    // Its tooltip answers for the badge only.
    QHelpEvent help(QEvent::ToolTip, viewportPoint(rect.center()), m_view->viewport()->mapToGlobal(viewportPoint(rect.center())));
    // Sent straight to the viewport, so the test depends neither on where the mouse rests nor on
    // the tooltip delay.
    QCoreApplication::sendEvent(m_view->viewport(), &help);
    QCOMPARE(QToolTip::isVisible(), badge);
    // Tooltips belong to the application and not to the view; one left up would count against the
    // next row.
    QToolTip::hideText();
}

// The badge lies on the picture, so a click there could mean either. The delegate must get it and
// the selection must stay empty, while a click further into the same picture selects as usual.
void tst_BRImageViewCommands::badgeClickGoesToTheDelegate()
{
    m_delegate.printSize = QSizeF(1000, 750);
    BRImageDataReader::sharedReader()->requestImageData(m_view->imageAtIndex(3));
    // Without the size the grid has no badge, and the click below would select the picture
    // instead.
    QTRY_VERIFY(m_view->imageAtIndex(3)->knownImageData());
    const QRectF rect = m_view->qualityIndicatorRectAtIndex(3);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, viewportPoint(rect.center()));
    QCOMPARE(m_delegate.badgeClicks, QList<int>{3});
    QVERIFY(m_view->selectedIndexes().empty());
    // Beside the badge the click selects.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, viewportPoint(rect.center() + QPointF(20, 15)));
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{3});
}

// Neither drawing the grid nor a click where the badge would be reads the
// picture's size on the main thread: without it there is no badge, and the
// click selects the picture.
void tst_BRImageViewCommands::aPictureOfUnknownSizeHasNoBadgeToClick()
{
    BRImageDataReader::sharedReader()->setHeldForTests(true);
    m_delegate.printSize = QSizeF(1000, 750);
    // Draws with a print size set while the reader is held, the case in which painting might be
    // tempted to fetch the size itself.
    m_view->grab();
    const QRectF rect = m_view->qualityIndicatorRectAtIndex(3);
    USER_CLICK_AT(m_view->viewport(), viewportPoint(rect.center()));
    QVERIFY(m_delegate.badgeClicks.isEmpty());
    QCOMPARE(m_view->selectedIndexes(), std::vector<int>{3});
    // Comes after both the drawing and the click, so it answers for the two together.
    QVERIFY(!m_view->imageAtIndex(3)->knownImageData());
    // Once the reader has the size, the badge shows and takes the click.
    BRImageDataReader::sharedReader()->setHeldForTests(false);
    // The test makes no request of its own here, so the size must come from a request of the
    // grid's.
    QTRY_VERIFY(m_view->imageAtIndex(3)->knownImageData());
    USER_CLICK_AT(m_view->viewport(), viewportPoint(rect.center()));
    // Picture 3 is still selected from the first click; the badge takes the click on a selected
    // picture as well.
    QCOMPARE(m_delegate.badgeClicks, QList<int>{3});
}

void tst_BRImageViewCommands::contextMenu_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::addColumn<bool>("onPicture");
    QTest::addColumn<QString>("title");
    QTest::newRow("the delegate's menu") << false << true << QStringLiteral("Picture 5");
    // The delegate has a menu for every cell, so this row also shows that the fixed menu wins over
    // it.
    QTest::newRow("the fixed menu") << true << true << QStringLiteral("Fixed");
    QTest::newRow("beside a picture: none") << false << false << QString();
}

void tst_BRImageViewCommands::contextMenu()
{
    QFETCH(bool, fixed);
    QFETCH(bool, onPicture);
    QFETCH(QString, title);
    QMenu fixedMenu;
    fixedMenu.addAction(QStringLiteral("Fixed"));
    if (fixed)
        m_view->setContextMenu(&fixedMenu);
    const QRectF frame = m_view->objectAtIndex(5)->imageFrame();
    // Pictures are narrower than their cells, so 5 points to the left of one is in the gap between
    // pictures.
    const QPointF point = onPicture ? frame.center() : QPointF(frame.left() - 5, frame.top());
    QTest::mouseClick(m_view->viewport(), Qt::RightButton, {}, viewportPoint(point));
    // This takes content coordinates, whereas the click above needed viewport ones.
    QMenu *menu = m_view->menuForPoint(point);
    QCOMPARE(menu != nullptr, onPicture);
    if (menu) {
        QCOMPARE(menu->actions().first()->text(), title);
        // A right click selects like a left click.
        QCOMPARE(m_view->selectedIndexes(), std::vector<int>{5});
    }
    // The delegate's menu was made for this call and belongs to the test. The fixed one lives on
    // the stack and must not be deleted.
    if (menu && !fixed)
        delete menu;
}

// Follows the panel through its states in order: none registered, registered but hidden, shown,
// following, hidden again. The length of shownFor is the measure, since each show or update adds
// one entry.
void tst_BRImageViewCommands::infoPanelFollowsTheSelection()
{
    // Without a panel nothing happens.
    m_view->selectCellAtIndex(2);
    m_view->toggleInformation();
    FakePanel panel;
    LMInfoPanel::registerPanel(&panel);
    // A hidden panel does not follow a click.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                      viewportPoint(m_view->objectAtIndex(4)->imageFrame().center()));
    QVERIFY(panel.shownFor.isEmpty());
    // Shown beside the one selected picture, with its facts.
    m_view->toggleInformation();
    QCOMPARE(panel.shownFor.size(), 1);
    QCOMPARE(panel.shownInfo->value(LMInfoCaptionKey).toString(), QStringLiteral("Picture 4"));
    QCOMPARE(panel.moves.size(), 1);
    const QRectF cell = m_view->objectAtIndex(4) ? m_view->cellRectForCellAtIndex(4) : QRectF();
    // The panel's upper left corner goes to the upper right corner of the cell, not of the
    // picture, in screen coordinates.
    QCOMPARE(panel.moves.first(), m_view->viewport()->mapToGlobal(viewportPoint(cell.topRight())));
    // Visible, it follows every selection change.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {},
                      viewportPoint(m_view->objectAtIndex(6)->imageFrame().center()));
    QCOMPARE(panel.shownFor.size(), 2);
    QCOMPARE(panel.shownInfo->value(LMInfoCaptionKey).toString(), QStringLiteral("Picture 6"));
    QTest::keyClick(m_view, Qt::Key_Right);
    // One call for the toggle, one for the click, one for the arrow key. A higher number would
    // mean that one change was reported twice.
    QCOMPARE(panel.shownFor.size(), 3);
    // Picture 7 has no caption; its rating is 7 mod 6.
    QVERIFY(!panel.shownInfo->contains(LMInfoCaptionKey));
    QCOMPARE(panel.shownInfo->value(LMInfoRatingKey).toInt(), 1);
    // The panel is visible now, so the same command that opened it closes it.
    m_view->toggleInformation();
    QVERIFY(!panel.visible);
}

// The return value tells whether the command is enabled, and the title is set even when it is not:
// with nothing selected the action is refused but still named.
void tst_BRImageViewCommands::infoActionTitles()
{
    FakePanel panel;
    LMInfoPanel::registerPanel(&panel);
    QAction action;
    QVERIFY(!m_view->validateInfoAction(&action));
    QCOMPARE(action.text(), QStringLiteral("Show Photo Info"));
    m_view->selectCellAtIndex(1);
    // Set by hand instead of through toggleInformation(), so that only the validation is being
    // tested.
    panel.visible = true;
    QVERIFY(m_view->validateInfoAction(&action));
    QCOMPARE(action.text(), QStringLiteral("Hide Photo Info"));
    // Selecting adds to the selection, so two pictures are selected now, and the command wants
    // exactly one.
    m_view->selectCellAtIndex(2);
    QVERIFY(!m_view->validateInfoAction(&action));
}

void tst_BRImageViewCommands::tabLeavesTheGrid()
{
    m_window->activateWindow();
    m_view->setFocus();
    // Activation comes from the window system and may take a moment, so the focus is waited for. A
    // Tab sent earlier would prove nothing.
    QTRY_VERIFY(m_view->hasFocus());
    QTest::keyClick(m_view, Qt::Key_Tab);
    QVERIFY(!m_view->hasFocus());
    QVERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
}

void tst_BRImageViewCommands::controlWheelDoesNotScroll()
{
    // Enough pictures to overflow the window; without a scroll range the plain wheel at the end
    // could not move the grid either.
    makeView({400});
    QWidget *viewport = m_view->viewport();
    const QPointF at(100, 100);
    // Qt counts 120 for a wheel notch, so this is two notches down, with Control held.
    QWheelEvent control(at, viewport->mapToGlobal(at), {}, QPoint(0, -240), Qt::NoButton, Qt::ControlModifier,
                        Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &control);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    // Control with the wheel must not zoom either: the value stays at 15.
    QCOMPARE(m_view->zoomValue(), 15.f);
    // The same two notches without Control. That they scroll shows that the first event was held
    // back and did not just find nothing to scroll.
    QWheelEvent plain(at, viewport->mapToGlobal(at), {}, QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &plain);
    QVERIFY(m_view->verticalScrollBar()->value() > 0);
}

// Checks both directions: what the slider sets reaches the grid, and what the grid snaps or steps
// goes back to the slider. The values build on each other, so the order of the steps matters.
void tst_BRImageViewCommands::sliderDrivesTheZoom()
{
    BRZoomSlider slider;
    slider.setDoubleValue(70);
    // A new slider starts at the zoom the user left.
    BRPreferences::preferences()->setValue(30.0, QStringLiteral("BRPrefsImageViewImageSize"));
    // Connecting overwrites the slider's 70 with the stored 30 and gives it the range from 15 to
    // 100.
    m_view->setSlider(&slider);
    QCOMPARE(slider.doubleValue(), 30.0);
    QCOMPARE(slider.minimumDouble(), 15.0);
    QCOMPARE(slider.maximumDouble(), 100.0);
    QCOMPARE(m_view->zoomValue(), 30.f);
    slider.setDoubleValue(96.2);
    // The slider keeps fractions; rounding to whole steps would give 96.
    QCOMPARE(slider.doubleValue(), 96.2);
    QCOMPARE(m_view->imageSize(), 301.f);
    slider.setDoubleValue(98);
    // The grid snaps 98 to 100 and must tell the slider, or its knob would stand beside the real
    // zoom.
    QCOMPARE(slider.doubleValue(), 100.0);
    QVERIFY(m_view->isMaxSize());
    // One short of the maximum is the maximum again.
    m_view->zoomOut();
    // 100 − 1 is 99, which snaps up just as 98 did, so zooming out by single steps does not leave
    // the maximum.
    QCOMPARE(slider.doubleValue(), 100.0);
    slider.setDoubleValue(50);
    m_view->zoomIn();
    QCOMPARE(slider.doubleValue(), 51.0);
    QCOMPARE(BRPreferences::preferences()->keyValue(QStringLiteral("BRPrefsImageViewImageSize")).toDouble(), 51.0);
    // A drag on the slider moves the zoom too.
    slider.resize(120, 20);
    // This is the slider's whole-number value, the one a drag changes, and not setDoubleValue().
    // Its minimum has to come out as zoom 15.
    slider.setValue(slider.minimum());
    QCOMPARE(m_view->zoomValue(), 15.f);
}

// A grid with a slider writes its zoom to the preferences when it is destroyed, and a grid without
// one leaves them alone. Otherwise closing some other grid would overwrite the zoom the user
// chose.
void tst_BRImageViewCommands::onlyTheZoomedGridKeepsItsZoom()
{
    const QString key = QStringLiteral("BRPrefsImageViewImageSize");
    auto loose = std::make_unique<BRImageView>();
    loose->resize(800, 600);
    loose->setZoomValue(20);
    // Written after the zoom was set, so a 20 found below could only come from the destruction.
    BRPreferences::preferences()->setValue(60.0, key);
    loose.reset();
    QCOMPARE(BRPreferences::preferences()->keyValue(key).toDouble(), 60.0);

    BRZoomSlider slider;
    m_view->setSlider(&slider);
    slider.setDoubleValue(40);
    // Replaces whatever the slider's 40 stored. Finding 40 again afterwards shows that the grid
    // saved it on its way out.
    BRPreferences::preferences()->setValue(60.0, key);
    // Destroys the grid while the slider still lives. The reset in cleanup() then finds nothing
    // left to do.
    m_window.reset();
    QCOMPARE(BRPreferences::preferences()->keyValue(key).toDouble(), 40.0);
}

void tst_BRImageViewCommands::dragPathsAndCopyPaths()
{
    m_view->selectCellAtIndex(2);
    m_view->selectCellAtIndex(0);
    QCOMPARE(m_view->selectedImages().size(), std::size_t(2));
    // Picture 2 was selected first and comes first: the list keeps the order of selection, not of
    // index.
    QCOMPARE(m_view->selectedImages().front()->path(), m_source.pathAt(2));
    QCOMPARE(m_view->images().size(), std::size_t(40));
    QVERIFY(m_view->imageCellForImage(m_view->imageAtIndex(7).get()) == m_view->objectAtIndex(7));
    QCOMPARE(m_view->allObjects().size(), std::size_t(40));
    QCOMPARE(m_view->selectedObjects().size(), std::size_t(2));
}

// Writes pictures for a person to look at; its checks cover little more than that the files could
// be saved. It is skipped unless the variable names a folder.
void tst_BRImageViewCommands::screenshot()
{
    const QString folder = qEnvironmentVariable("LUMARO_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("Set LUMARO_SCREENSHOTS to a folder to write the grid's pictures.");
    // Indexes 0 to 5 and 6 to 14, so the wait further down for picture 14 is for the last one.
    makeView({6, 9});
    m_delegate.printSize = QSizeF(1000, 750);
    m_view->setDisplayUseCount(true);
    m_view->setDisplaysImageCaptions(true);
    m_view->setDisplaysImageDates(true);
    // One picture with a use count in each group, with one digit and with two.
    LMImageUseTracker::sharedTracker()->setUseCount(2, m_source.pathAt(1));
    LMImageUseTracker::sharedTracker()->setUseCount(12, m_source.pathAt(8));
    m_view->setZoomValue(30);
    // The first painting sets the new size and captions to work; the shot that is kept is taken
    // after the last picture has its preview.
    m_view->grab();
    QTRY_VERIFY_WITH_TIMEOUT(m_view->objectAtIndex(14) && !m_view->objectAtIndex(14)->representation().isNull(), 10000);
    m_view->selectCellAtIndex(8);
    QVERIFY(m_view->grab().save(folder + QStringLiteral("/grid-badges.png")));
    // The second argument is the number for the drag badge. It need not match the selection, which
    // holds one picture here.
    QVERIFY(m_view->dragImage(8, 12).scaled(280, 210).save(folder + QStringLiteral("/drag-image.png")));
    // The tracker is shared and would carry these counts into whatever runs next.
    LMImageUseTracker::sharedTracker()->setUseCount(0, m_source.pathAt(1));
    LMImageUseTracker::sharedTracker()->setUseCount(0, m_source.pathAt(8));
    BRZoomSlider slider;
    slider.resize(140, 22);
    // No grid is attached to this slider, so it has to be given the range that setSlider() would
    // bring.
    slider.setDoubleRange(15, 100);
    slider.setDoubleValue(40);
    QVERIFY(slider.grab().save(folder + QStringLiteral("/zoom-slider.png")));
}

// Supplies the main function with the application object that widgets need. The moc include has to
// follow because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_BRImageViewCommands)
#include "tst_BRImageViewCommands.moc"
