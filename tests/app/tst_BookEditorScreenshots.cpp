/*
 * Runs one long scenario through a real AppController and its book display, once for each language
 * row, checking widget state along the way and grabbing windows to PNG files. The steps build on
 * one another: the book loaded at the start is the one later given a frame, a new variant and a
 * picture, so their order matters. The load is held on its own thread by a gate until the loading
 * view has been grabbed. Bundle, locale, preferences and shared services are process-wide, so they
 * are set before the controller is built, and cleanup() resets several of them between rows.
 */
#include <QtTest>

#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMResizableTitleView.h"
#include "chrome/LMSplitView.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "documents/DocumentsTestSupport.h"
#include "documents/BRBookManager.h"
#include "renderer/BRRenderer.h"
#include "editors/BRDBookView.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BRLayoutSelectorTabButton.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayWindow.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "layouts/BookBindingImagesController.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "GrabbingPresenter.h"
#include "QuietServices.h"

// The photo book editor in the main window on the demo edition, in English
// and German: opened from the photo book list, its loading view, the editor
// with the side panel open and collapsed, the page list collapsed, a frame
// whose picture is gone with its tooltip, the cut areas with their hint, the
// automatic layout hint and the question before pages with pictures are dropped.
// Grabs each into the build folder's "screenshots" folder for a look.
class tst_BookEditorScreenshots : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void editorFromTheList_data();
    void editorFromTheList();

private:
    void save(QWidget *widget, const QString &name);
    void commands(AppController &controller, BookDisplay &display, const QString &language);
    // Set at the start of each row, before the first save(); commands() also puts its generated
    // picture below it.
    QString m_folder;
};

// Qt Test calls this after each data row, also after a failed one. The load gate has to go because
// its lambda refers to local variables of the finished test function.
void tst_BookEditorScreenshots::cleanup()
{
    BookDisplay::setLoadGateForTests(nullptr);
    BRBookFileService::setShared(nullptr);
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRPreferences::resetForTests();
}

// Lets pending events, a short delay and the binding image compositions pass before grabbing, then
// handles events once more so that what the compositions posted can still reach the widgets. The
// folder must already exist, as saving an image creates none. A failed QVERIFY here leaves only
// this helper: the row is marked failed, but the caller goes on.
void tst_BookEditorScreenshots::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QTest::qWait(300);
    BookBindingImagesController::sharedController()->waitForCompositions();
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/bookeditor-") + name + QStringLiteral(".png")));
}

// The column's value, not the row's name, selects the locale and goes into the file names: the
// German row writes bookeditor-de-loading.png.
void tst_BookEditorScreenshots::editorFromTheList_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_BookEditorScreenshots::editorFromTheList()
{
    QFETCH(QString, language);
    // Declared before the controller, so it is destroyed after it and the temporary home outlasts
    // everything the controller does.
    TemporaryHome home;
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    // An unset variable gives an empty path, which does not exist, so the row stops here.
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    // The folder lies beside the bundle, not inside it.
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    // As the application registers them at start.
    BRBookFileService::setShared(BRBookManager::defaultManager());
    BRRenderer::registerDesignServices();
    ScriptedAlertPresenter alerts;
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    AppController controller(std::move(screens));
    controller.mainWindow()->resize(1280, 800);
    QVERIFY(controller.awakeFromNib());
    controller.mainWindow()->show();
    auto *adapter = dynamic_cast<BookDisplayAdapter *>(controller.screens().bookDisplay.get());
    QVERIFY(adapter);
    BookDisplay *display = adapter->display();
    BookDisplayWindow &w = display->views();

    // Held on its thread, the load shows its loading view.
    std::mutex mutex;
    // The mutex guards both flags: the loading thread sets waiting, the test sets open. Waiting on
    // flags rather than on bare notifications means that neither an early notification nor a
    // spurious wakeup can upset the handshake.
    std::condition_variable changed;
    bool waiting = false;
    bool open = false;
    BookDisplay::setLoadGateForTests([&] {
        std::unique_lock lock(mutex);
        waiting = true;
        changed.notify_all();
        changed.wait(lock, [&] { return open; });
    });
    // Connected before the load is started, so that its signal cannot be missed.
    QSignalSpy loaded(display, &BookDisplay::bookLoaded);
    controller.changeProductCategory(QStringLiteral("PhotoBooks"));
    controller.showPhotoBookDesigner();
    {
        // This blocks the test's thread without running events, so the gate has to be reached on
        // another thread. If the load is already there, the wait returns at once. The block's end
        // frees the mutex before the window is grabbed.
        std::unique_lock lock(mutex);
        QVERIFY(changed.wait_for(lock, std::chrono::seconds(20), [&] { return waiting; }));
    }
    QVERIFY(display->centerLoadingView() && display->centerLoadingView()->isVisible());
    // Compared with the localized string, so the same check serves both languages.
    QCOMPARE(display->centerLoadingView()->findChild<QLabel *>(QStringLiteral("bookLoadingLabel"))->text(),
             LMLocalizedString(QStringLiteral("Loading Photobook...")));
    save(controller.mainWindow(), language + QStringLiteral("-loading"));
    {
        // The flag stays true, so a later load passes the gate without stopping.
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // Runs the event loop while waiting; the signal's first argument is then checked as the load's
    // result.
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 30000));
    QVERIFY(loaded.first().first().toBool());
    QVERIFY(w.mMainView->isVisible());
    QCOMPARE(controller.displayMode(), 1);
    QVERIFY(w.mDesignerTitleView->isVisible());
    save(controller.mainWindow(), language + QStringLiteral("-side-panel-open"));

    // Each tab of the side panel opened by a click on it, on an inner spread.
    display->setIndexOfPage(2);
    auto *panel = dynamic_cast<BRDesignDisplay *>(&display->sidePanel());
    QVERIFY(panel);
    const std::pair<BRLayoutSelectorTabButton *, const char *> tabs[] = {
        {panel->effectsButton(), "effects"}, {panel->layoutsButton(), "layouts"},
        {panel->backgroundsButton(), "backgrounds"}, {panel->newElementsButton(), "elements"}};
    for (const auto &[button, name] : tabs) {
        // A hidden tab is passed over and leaves no picture, so a row may write fewer than four
        // tab images.
        if (!button->isVisible())
            continue;
        USER_CLICK(button);
        QVERIFY(button->isChecked());
        save(controller.mainWindow(), language + QStringLiteral("-tab-") + QLatin1String(name));
    }

    // The side panel collapsed by a click on its divider, the spread on page 1.
    display->setIndexOfPage(1);
    QTest::mouseClick(w.mSplitter, Qt::LeftButton, {}, w.mSplitter->dividerRect(0).center());
    QTRY_COMPARE(w.mTopView->height(), 0);
    save(controller.mainWindow(), language + QStringLiteral("-side-panel-collapsed"));

    // The page list pane collapsed: the order and back buttons under the spread.
    controller.splitView()->toggleView(controller.mainRightView(), false);
    QTRY_COMPARE(w.mOrderButton->parentWidget(), static_cast<QWidget *>(w.mPageBackgroundView.data()));
    save(controller.mainWindow(), language + QStringLiteral("-page-list-collapsed"));
    controller.splitView()->toggleView(controller.mainRightView(), false);
    QTRY_COMPARE(w.mOrderButton->parentWidget(), static_cast<QWidget *>(w.mOrderBackgroundView.data()));
    QVERIFY(alerts.alerts.isEmpty());

    // A frame whose picture is gone: marked, with the file in its tooltip.
    const BRDPageElementPtr spread = display->book()->pageAtIndex(1);
    // The frame must go onto the spread now on show, page 1. Without a right print element, the
    // spread's last child takes it.
    const BRDElementPtr side = spread->rightPrintElement() ? BRDElementPtr(spread->rightPrintElement())
                                                           : spread->childAtIndex(spread->numberOfChildren() - 1);
    const BRDPictureElementPtr frame = BRDPictureElement::create();
    // Size and centre are relative to the side: on one of 200 by 100 the frame is 120 by 60,
    // centred at (100, 50).
    frame->setSize(side->size() * 0.6);
    frame->setCenter(QPointF(side->size().width() / 2, side->size().height() / 2));
    side->addChild(frame);
    const BRDPhotoElementPtr gone = BRDPhotoElement::create();
    frame->addChild(gone);
    const QString missing = QDir::homePath() + QStringLiteral("/Pictures/Beach at noon.jpg");
    gone->setImagePath(missing, true);
    // repaint() draws at once, where update() would wait for the event loop.
    w.mDesignView->repaint();
    const QPoint centre = gone->parent()->drawingRect().center().toPoint();
    QCOMPARE(w.mDesignView->toolTipAtPoint(centre), LMLocalizedString(QStringLiteral("Picture not found: %@"), missing));
    // Sent directly, so the tooltip needs no resting mouse pointer; the event carries the same
    // point in view and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, centre, w.mDesignView->mapToGlobal(centre));
    QApplication::sendEvent(w.mDesignView, &help);
    save(controller.mainWindow(), language + QStringLiteral("-missing-picture"));
    // A tooltip is a window of its own and does not appear in a grab of the main window. The saved
    // picture is therefore read back, the tip painted in at its place and the file overwritten.
    // With the window's origin at (100, 50) on the screen, a tip at (500, 400) lands at (400,
    // 350).
    QImage withTip(m_folder + QStringLiteral("/bookeditor-") + language + QStringLiteral("-missing-picture.png"));
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->inherits("QTipLabel")) {
            QPainter painter(&withTip);
            painter.drawPixmap(controller.mainWindow()->mapFromGlobal(top->pos()), top->grab());
        }
    QVERIFY(withTip.save(m_folder + QStringLiteral("/bookeditor-") + language + QStringLiteral("-missing-picture.png")));
    commands(controller, *display, language);
}

// Needs a loaded book and comes last in the scenario, because it changes the book's product
// variant.
void tst_BookEditorScreenshots::commands(AppController &controller, BookDisplay &display, const QString &language)
{
    BookDisplayWindow &w = display.views();
    // The cut areas with the hint line that explains them.
    if (!display.hasVisibleCutAreas())
        display.toggleBookCutAreas();
    QVERIFY(w.mCutAreaInfoLabel->isVisible());
    save(controller.mainWindow(), language + QStringLiteral("-cut-areas"));
    // The automatic layout hint in the bar's place, as during a drag over a page.
    display.Zarn_showZarnpageGUI(true);
    QVERIFY(w.mZarnpageView->isVisible());
    save(controller.mainWindow(), language + QStringLiteral("-automatic-layout-hint"));
    display.Zarn_showZarnpageGUI(false);
    // The question before a smaller variant drops a page with a picture.
    documentstest::giveSoftcoverVariantsTheirPageLimits();
    const auto variant = documentstest::softcoverVariant;
    display.setUseQuillet(false);
    display.optionsViewShouldChangeToProduct(*w.mBookOptionsView, variant(48));
    const BRBookPtr book = display.book();
    // More than 24 pages are needed for the change to variant 24 below to have pages to drop.
    QVERIFY(book->printPagesCount() > 24);
    // The last page is among the first to go when the book shrinks; with 48 print pages its index
    // is 47. It must hold a photo element, which then gets a picture that really exists on disk.
    const BRDPrintElementPtr late = book->printPageAtIndex(book->printPagesCount() - 1);
    QVERIFY(late && !late->allPhotoElements().isEmpty());
    const QString picture = m_folder + QStringLiteral("/pictures/late.jpg");
    QVERIFY(testsupport::writeScenePicture(picture, 200));
    late->allPhotoElements().first()->setImagePath(picture, true);
    // Name and answer must be set before the variant change, which raises the alert while it runs.
    GrabbingPresenter grabbing(m_folder);
    grabbing.name = QStringLiteral("bookeditor-") + language + QStringLiteral("-delete-pages");
    grabbing.answer = [](const LMAlert &) { return LMAlertButton::Alternate; };
    // The Alternate answer turns the change down: the call returns false after exactly one
    // question, and the book keeps its more than 24 pages.
    QVERIFY(!display.optionsViewShouldChangeToProduct(*w.mBookOptionsView, variant(24)));
    QCOMPARE(grabbing.alerts.size(), 1);
    QVERIFY(book->printPagesCount() > 24);
}

// The class with Q_OBJECT is declared in a source file, so its generated moc code has to be
// included below or linking fails.
QTEST_MAIN(tst_BookEditorScreenshots)
#include "tst_BookEditorScreenshots.moc"
