#include <QtTest>

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QToolButton>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "helpers/LMAlertPresenter.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "app/AppController.h"
#include "app/AppUpdateServices.h"
#include "app/LMInstanceChannel.h"
#include "app/LMDocumentPanel.h"
#include "app/LMMainWindow.h"
#include "browser/BRImageView.h"
#include "browser/BRZoomSlider.h"
#include "core/BRValueTransformer.h"
#include "chrome/LMHTMLPanel.h"
#include "app/CartDisplayAdapter.h"
#include "StandinScreens.h"
#include "helpers/LMError.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMSplitView.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"
#include "layouts/BookBindingTestSupport.h"

namespace {
// Answers alerts from a script and remembers their titles.
class ScriptedAlerts : public LMAlertPresenter
{
public:
    // Notes the alert before answering it, so a question the test did not expect still shows up in
    // titles. Answers are used up from the front. Once none are left the reply is Default, which
    // for the save question means saving.
    LMAlertButton run(const LMAlert &alert) override
    {
        titles << alert.title;
        messages << alert.message;
        return answers.isEmpty() ? LMAlertButton::Default : answers.takeFirst();
    }
    // One entry per expected alert, in the order the alerts will come. Entries left over would
    // answer later questions, which is why init() clears the list.
    QList<LMAlertButton> answers;
    QStringList titles;
    QStringList messages;
};

// The book editor as the main window sees it: counts its saves, loads and
// leavings, and shows a plain pane.
class StandinBook : public BookDisplayInterface
{
public:
    ~StandinBook() override
    {
        if (m_view && !m_view->parent())
            delete m_view;
        if (m_side && !m_side->parent())
            delete m_side;
    }
    // Made when first asked for and kept, so repeated calls give the same widget. Should a parent
    // have deleted the pane meanwhile, the QPointer is null and a new one is made.
    QWidget *view() override { return m_view ? m_view.data() : (m_view = new QWidget).data(); }
    QWidget *sidePanelView() override { return m_side ? m_side.data() : (m_side = new QWidget).data(); }
    void activateForProduct(const BRProductPtr &) override { active = true; }
    void activateForProductWithImages(const BRProductPtr &, const QVariantList &) override { active = true; }
    bool isActive() const { return active; }
    bool bookIsModified() const override { return modified; }
    QString bookPath() const override { return path; }
    int bookPageCount() const override { return 4; }
    QWidget *bookView() override { return view(); }
    void showDetailViewForCartItem(const QVariant &) override {}
    void addImagesWithAttributesToBook(const QVariantList &) override {}
    // The path and the flag are ignored and the call ends in the same counter, so saves covers
    // saving in place and saving under a given path alike.
    bool saveBookAtPath(const QString &, bool, Error *error) override { return saveBookWithError(error); }
    // Clears nothing but the active flag. The modified flag and the path stay as the test set
    // them, so they can be compared after the editor was left.
    void deactivate() override
    {
        ++deactivations;
        active = false;
    }
    // Counts attempts, so a failed save also raises saves. Success clears modified, after which
    // the book no longer prompts a question. Failure leaves it set and fills in the error whose
    // text, "Disk full", unsavedBookAsksBeforeLeaving() expects as the title of the second alert.
    bool saveBookWithError(Error *error) override
    {
        ++saves;
        if (saveSucceeds)
            modified = false;
        else
            setError(error, Error::withTexts(QStringLiteral("Lumaro"), 5001, QStringLiteral("Disk full")));
        return saveSucceeds;
    }
    // Notes the path and marks the editor active without reading the file. Neither path nor
    // modified changes, so a loaded book still reports whatever the test has set there.
    void loadBookAtPath(const QString &bookPath) override
    {
        loads << bookPath;
        active = true;
    }

    bool modified = false;
    bool saveSucceeds = true;
    bool active = false;
    QString path;
    int saves = 0;
    int deactivations = 0;
    QStringList loads;

private:
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_side;
};

// The product list and editor with a switch for one-page calendars, which are edited as designed
// products and not in the calendar editor.
class StandinProducts : public StandinListDisplay
{
public:
    // With onePageCalendar set, mode 3 (the calendar editor) becomes 2 (the product editor). Other
    // modes pass through: 1 stays 1, and 3 stays 3 while the flag is off.
    int editModeForDesignerMode(int mode) const override { return mode == 3 && onePageCalendar ? 2 : mode; }
    // Ignores the product and uses the same mapping, so a cart item may carry a null product, as
    // in editingCartItemOfOnePageCalendar().
    int editModeForProduct(const BRProductPtr &, int mode) const override { return editModeForDesignerMode(mode); }
    void saveProduct() override { ++saves; }
    bool onePageCalendar = false;
    int saves = 0;
};

// The real cart adapter with two answers replaced: whether the cart is changed, and the loading of
// a cart file. Its view and everything else come from CartDisplayAdapter.
class StandinCart : public CartDisplayAdapter
{
public:
    bool cartIsModified() const override { return modified; }
    // Reports success without opening the file, so the content that document() writes for a cart
    // does not matter.
    bool loadCartAtPath(const QString &path, Error *) override
    {
        loads << path;
        return true;
    }
    bool modified = false;
    QStringList loads;
};

// A blank grid that counts its reloads. Two of them are in use, one for pictures and one for the
// events overview, so a test can tell which grid the controller chose.
class CountingGrid : public StandinImageGrid
{
public:
    void reloadData() override { ++reloads; }
    void setDisplaysImageCaptions(bool displays) override { captions = displays; }
    // A grid of its own, so that the zoom slider has one to drive.
    BRImageView *imageView() override { return &zoomed; }
    int reloads = 0;
    bool captions = false;
    // A separate image view beside the blank pane that view() returns. Tests ask it which slider
    // it is tied to and what zoom it was given.
    BRImageView zoomed;
};

// The picture sources with settable counts, an optional bar for event details and an optional pane
// beside the editors. By default it stays passive, so tests that need more switch it on.
class StandinSources : public StandinImageDisplay
{
public:
    // Our sources report their nodes while they start, which restores the
    // saved selection and asks for a delayed reload at once.
    void awakeFromNib(LMImageDisplayHost *host) override
    {
        // Off unless a test asks for it, because the reload this causes at start-up would already
        // stand in the counters that other tests expect to begin at 0.
        if (restoresSelection)
            host->reloadImageViewForNodes({std::make_shared<LMImageNode>()}, true);
    }
    bool restoresSelection = false;
    bool selectedEvents() const override { return eventsSelected; }
    // Makes a new bar on each call, and bar remembers the latest. The caller takes the widget
    // over. The fixed height gives it a definite place above the grid, which
    // openEventsShowTheBarAboveTheGrid() measures.
    QWidget *eventDetailsView() override
    {
        bar = new QWidget;
        bar->setFixedHeight(40);
        return bar;
    }
    QPointer<QWidget> bar;
    int numberOfCellsInImageView(ImageGridInterface *) const override { return cells; }
    int numberOfGroupsInImageView(ImageGridInterface *) const override { return groups; }
    bool eventsSelected = false;
    int cells = 0;
    int groups = 0;

    // A pane of its own beside the editors, as the source browser has.
    void displayOutlineViewInView(QWidget *container) override
    {
        // A null container is recorded as well. The base class does nothing with it, but
        // sourcePaneBesideTheEditors() reads the null as the sign that the list was placed nowhere
        // while an editor is shown.
        placements << container;
        StandinImageDisplay::displayOutlineViewInView(container);
    }
    // Builds the pane on the first call, with the grid pane as its child. designerGridPane()
    // therefore has something to return only after this has been called, and deleting the outer
    // pane deletes the inner one too.
    QWidget *designerSourceView() override
    {
        if (!withDesignerPane)
            return nullptr;
        if (!designerPane) {
            designerPane = new QWidget;
            gridPane = new QWidget(designerPane);
            new QVBoxLayout(gridPane);
        }
        return designerPane;
    }
    QWidget *designerGridPane() override { return withDesignerPane ? gridPane.data() : nullptr; }
    bool withDesignerPane = false;
    QPointer<QWidget> designerPane;
    QPointer<QWidget> gridPane;
    QList<QWidget *> placements;
};

// The program's services without network, browser or dialogs. Calls are counted or noted, and the
// flags let a test decide how the agreement, a critical update or the price list page answers.
class StandinServices : public AppServices
{
public:
    // Takes a copy of the books loaded up to this moment. If the check began before the
    // handed-over document was opened, the copy would lack it and differ from the final list.
    void performAutoCheck() override
    {
        ++autoChecks;
        loadsAtAutoCheck = loadsSoFar ? loadsSoFar() : QStringList();
    }
    bool hasCriticalUpdateRunning() const override { return criticalUpdate; }
    void flushBindingImageCache() override { ++flushes; }
    void setUseCountFilters(const QStringList &) override {}
    void clearPreviewQueue() override {}
    // An edition without a price list page, unless a test gives it one.
    bool canWritePriceList() const override { return priceListPage; }
    void openUrl(const QUrl &url) override { urls << url; }
    // Reads the text while the panel still exists, as the test looks at it after the panel may be
    // gone. The cast relies on the agreement window being an LMHTMLPanel. The returned flag
    // decides whether awakeFromNib() goes on.
    bool runAgreement(QDialog *window) override
    {
        agreementHtml = static_cast<LMHTMLPanel *>(window)->browser()->toPlainText();
        ++agreementsShown;
        return acceptAgreement;
    }

    bool criticalUpdate = false;
    bool priceListPage = false;
    bool acceptAgreement = true;
    int agreementsShown = 0;
    int autoChecks = 0;
    int flushes = 0;
    QString agreementHtml;
    QList<QUrl> urls;
    std::function<QStringList()> loadsSoFar;
    QStringList loadsAtAutoCheck;
};
} // namespace

// The main window's controller with stand-ins for the later screens: start-up,
// display modes, documents, menus and the quit rules.
class tst_AppController : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these three by name: initTestCase() runs once, init() and cleanup() run around
    // each test and, in tests with data, around each row. A row thus never sees the home folder or
    // controller of the row before.
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test runs the private slots as tests, and a slot with the ending _data supplies the rows
    // for the test of the same name. A new test needs its declaration here or it will not run.
    void startUpBuildsTheBarAndSelectsTheFirstCategory();
    void startUpShowsTheRestoredSourceSelection();
    void secondStartUpChangesNothing();
    void startUpRunsTheCutterHookAfterTheCatalogue();
    void agreementIsAskedUntilAccepted();
    void windowSize_data();
    void windowSize();
    void shrinkingKeepsCategoriesAndMenusReachable();
    void startupInformationAndAboutText();
    void panelsAndProgramIcon();
    void showTitlesSwitchesTheCaptions();
    void aboutLogo_data();
    void aboutLogo();
    void makerWebsiteOnlyFromTheEdition_data();
    void makerWebsiteOnlyFromTheEdition();
    void transformersAreRegistered();
    void helpMenuIsPruned_data();
    void helpMenuIsPruned();

    void enteringEditors_data();
    void enteringEditors();
    void leavingEditorsForAnotherCategory_data();
    void leavingEditorsForAnotherCategory();
    void cartAndBack();
    void unsavedBookAsksBeforeLeaving_data();
    void unsavedBookAsksBeforeLeaving();
    void editingCartItemOfOnePageCalendar();

    void viewMenuKeyEquivalents_data();
    void viewMenuKeyEquivalents();
    void menuEnablingInTheCart();
    void keyEquivalentsFollowTheState();
    void centreAndRightPanesCollapse();
    void draggedDividersKeepTheirLimits();
    void sourcePaneBesideTheEditors();

    void delayedReloadsRunOnce();
    void eventsCollectionShowsTheEventsGrid();
    void zoomSliderZoomsTheShownGrid();
    void openEventsShowTheBarAboveTheGrid();
    void aBurstOfSelectionChangesReloadsOnce();
    void counts_data();
    void counts();
    void spinnerTurnsWhilePreviewsArrive();
    void priceUpdate();
    void checkForUpdatesOnlyWithAnUpdateService();
    void settingsThatCannotBeWrittenAreTold();
    void unwritableSettingsFolderOpensTheWindow();

    void savingFollowsTheDisplayMode();
    void documentsHandedOverEarlyOpenOnlyTheLast();
    void openingABookFromTheEditorDeactivatesItFirst();
    void documentsThatCannotBeOpened_data();
    void documentsThatCannotBeOpened();
    void editionWithoutBooksSaysSo();
    void startupProblemsAreTold();
    void openCommandPicksAPackage();

    void quitRules_data();
    void quitRules();
    void cancelledCloseKeepsWorkingNormally();
    void closingTheWindowEndsTheRun();
    void quittingEmptiesTheBindingImageCache();

    void termsFileName_data();
    void termsFileName();

private:
    // Extra keys go into an additional property list inside the copied edition, so one test can
    // change the edition's settings without touching the fixture.
    void useEdition(const QVariantMap &extraKeys = {});
    // freshEdition false: the edition prepared by useEdition() is kept.
    void start(const QVariantMap &extraKeys = {}, bool freshEdition = true);
    QString document(const QString &name);
    // Takes an int and not the enum, because the modes arrive as int columns from the data tables.
    void enterMode(int mode);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QTemporaryDir> m_editionDir;
    ScriptedAlerts m_alerts;
    std::unique_ptr<AppController> m_controller;
    StandinBook *m_book = nullptr;
    StandinProducts *m_products = nullptr;
    StandinCart *m_cart = nullptr;
    StandinServices *m_services = nullptr;
    CountingGrid *m_grid = nullptr;
    CountingGrid *m_eventsGrid = nullptr;
    StandinSources *m_sources = nullptr;
    bool m_restoreSelectionAtStart = false;
    bool m_designerPaneAtStart = false;
};

// Both replacements last for the whole run. The presenter is passed by address, so m_alerts has to
// live as long as alerts can come, which it does as a member of the test object.
void tst_AppController::initTestCase()
{
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    LMAlertPresenter::setShared(&m_alerts);
}

// The new home comes before anything else in a test, so settings read or written from here on lie
// in an empty temporary folder. Alerts and unused answers of the previous test are dropped.
void tst_AppController::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_alerts.answers.clear();
    m_alerts.titles.clear();
    m_alerts.messages.clear();
}

// The order matters: the controller goes while the shared model, protocol controller and
// preferences it worked with still exist, and the home folder goes last because the settings file
// lies in it.
void tst_AppController::cleanup()
{
    m_controller.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRPreferences::resetForTests();
    m_home.reset();
}

// Tests write an extra property list or rewrite products.xml, so they work on a copy, and the
// fixture stays the same for the next test.
void tst_AppController::useEdition(const QVariantMap &extraKeys)
{
    m_editionDir = std::make_unique<QTemporaryDir>();
    const QString edition = m_editionDir->path() + QStringLiteral("/Edition");
    QVERIFY(testsupport::copyFolder(testsupport::fixturePath(QStringLiteral("app/Edition")), edition));
    if (!extraKeys.isEmpty())
        QVERIFY(PropertyList::writeXmlFile(extraKeys, edition + QStringLiteral("/Contents/Resources/Extra.plist")));
    // The bundle path is set before the resets, so that the shared objects, when made again, read
    // this edition and not the previous one. The locale is fixed to English because the tests
    // compare alert titles and count texts word for word.
    Bundle::setMainBundlePath(edition);
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    cryptography::resetChecksumsForTests();
}

// With freshEdition false the extra keys are not used, since only useEdition() writes them. That
// form also skips the resets, so preferences set after useEdition() are still there when the
// controller starts.
void tst_AppController::start(const QVariantMap &extraKeys, bool freshEdition)
{
    if (freshEdition)
        useEdition(extraKeys);
    AppScreens screens;
    auto book = std::make_unique<StandinBook>();
    auto products = std::make_unique<StandinProducts>();
    auto cart = std::make_unique<StandinCart>();
    auto services = std::make_unique<StandinServices>();
    auto grid = std::make_unique<CountingGrid>();
    auto eventsGrid = std::make_unique<CountingGrid>();
    auto sources = std::make_unique<StandinSources>();
    m_grid = grid.get();
    m_eventsGrid = eventsGrid.get();
    m_sources = sources.get();
    sources->restoresSelection = m_restoreSelectionAtStart;
    sources->withDesignerPane = m_designerPaneAtStart;
    screens.bigImageView = std::move(grid);
    screens.bigEventsView = std::move(eventsGrid);
    screens.imageDisplay = std::move(sources);
    m_book = book.get();
    m_products = products.get();
    m_cart = cart.get();
    m_services = services.get();
    screens.bookDisplay = std::move(book);
    screens.productDisplay = std::move(products);
    screens.cartDisplay = std::move(cart);
    screens.services = std::move(services);
    // Screens that were not supplied, such as printsDisplay and smallImageView, are read by the
    // tests through m_controller->screens().
    m_controller = std::make_unique<AppController>(std::move(screens));
    // Captures the book's address and not this, so it keeps pointing to the book of this very
    // start. It has to be in place before the update check, which comes with
    // applicationDidFinishLaunching().
    m_services->loadsSoFar = [book = m_book] { return book->loads; };
    // False would mean that start-up was broken off, as it is when the agreement is declined.
    QVERIFY(m_controller->awakeFromNib());
}

// Goes the customer's way: the category is chosen first, then its designer is opened. The selected
// category therefore fits the editor, which the tests rely on when an editor refuses to be left
// and the bar returns to it.
void tst_AppController::enterMode(int mode)
{
    switch (mode) {
    case AppController::BookEditor:
        m_controller->changeProductCategory(QStringLiteral("PhotoBooks"));
        m_controller->showPhotoBookDesigner();
        break;
    case AppController::ProductEditor:
        m_controller->changeProductCategory(QStringLiteral("PhotoCards"));
        m_controller->showProductDesigner();
        break;
    case AppController::CalendarEditor:
        m_controller->changeProductCategory(QStringLiteral("Calendars"));
        m_controller->showCalendarDesigner();
        break;
    // The cart is a mode of its own, so choosing its category is enough and no designer has to be
    // opened.
    case AppController::ShoppingCart:
        m_controller->changeProductCategory(QStringLiteral("Cart"));
        break;
    // Browsing, and any value without a case above, ends at the prints.
    default:
        m_controller->changeProductCategory(QStringLiteral("Prints"));
        break;
    }
}

// --- Start-up ---

void tst_AppController::startUpBuildsTheBarAndSelectsTheFirstCategory()
{
    start();
    const QVariantList records = m_controller->buttonsArray();
    QStringList names;
    for (const QVariant &record : records)
        names << record.toMap().value(QStringLiteral("name")).toString();
    // The cart stands first in the records, yet Prints is selected: the start takes the first
    // category that is not the cart. The View menu arranges the same records with the cart last,
    // see viewMenuKeyEquivalents().
    QCOMPARE(names, (QStringList{QStringLiteral("Cart"), QStringLiteral("Prints"), QStringLiteral("Calendars"),
                                 QStringLiteral("PhotoBooks"), QStringLiteral("PhotoCards")}));
    QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("Prints"));
    QCOMPARE(m_controller->selectedButtonInfo()->value(QStringLiteral("name")).toString(), QStringLiteral("Prints"));
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    QCOMPARE(m_controller->mainWindow()->windowTitle(), QStringLiteral("Lumaro"));
    QVERIFY(m_controller->screens().bookDisplay);
    QVERIFY(m_controller->screens().printsDisplay->view()->isVisibleTo(m_controller->mainRightView()));
    // The listed font file is missing: the font is left out.
    QVERIFY(m_controller->photobookFonts().availableFonts().isEmpty());
}

void tst_AppController::startUpRunsTheCutterHookAfterTheCatalogue()
{
    // The user asked for the most detailed log.
    QDir().mkpath(QFileInfo(UserDefaults::standard()->filePath()).absolutePath());
    // The level has to be in the settings file before the shared defaults are made again, as the
    // new object reads the file. The folder is created first because the home is still empty.
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{BRPrefsLogLevel, 5}}, UserDefaults::standard()->filePath()));
    UserDefaults::resetStandardForTests();
    // The logger is shared by the whole run, so its level is put back. That happens before the
    // checks, since a failing check returns at once and would leave later tests with the detailed
    // log.
    const int level = LMLog::sharedLogger()->logLevel();
    ConsoleCapture console;
    start();
    const QString log = console.text();
    LMLog::sharedLogger()->setLogLevel(level);
    const qsizetype catalogue = log.indexOf(QLatin1String("Start-up step 13: catalogue"));
    const qsizetype hook = log.indexOf(QLatin1String("Start-up step 13: print cutter test hook"));
    const qsizetype views = log.indexOf(QLatin1String("Start-up step 14: standard views"));
    // Compares positions in the captured text. A missing hook gives -1, which cannot be greater
    // than a catalogue position of 0 or more, so the chain of comparisons also fails when a line
    // is absent.
    QVERIFY2(catalogue >= 0 && catalogue < hook && hook < views, qPrintable(log.left(2000)));
}

void tst_AppController::secondStartUpChangesNothing()
{
    start();
    // A category other than the one selected at first start. If the second awakeFromNib() ran the
    // start-up again, the selection would fall back to Prints.
    m_controller->changeProductCategory(QStringLiteral("PhotoCards"));
    QVERIFY(m_controller->awakeFromNib());
    QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("PhotoCards"));
}

// Three starts on the same home folder: one that declines, one that accepts and one that must not
// ask. Declining has to leave no trace in the preferences, or the second start would not ask.
void tst_AppController::agreementIsAskedUntilAccepted()
{
    const QVariantMap forced{{QStringLiteral("LMBundleForceEULAAgree"), true}};
    useEdition(forced);
    {
        AppScreens screens;
        auto services = std::make_unique<StandinServices>();
        StandinServices *declining = services.get();
        declining->acceptAgreement = false;
        screens.services = std::move(services);
        // Given nothing but the services, as start-up ends before the screens matter. The block
        // destroys this controller before start() makes the next one.
        AppController controller(std::move(screens));
        QVERIFY(!controller.awakeFromNib());
        QCOMPARE(declining->agreementsShown, 1);
        QVERIFY(declining->agreementHtml.contains(QStringLiteral("End-User License Agreement")));
        QVERIFY(controller.buttonsArray().isEmpty());
        QVERIFY(!BRPreferences::preferences()->keyValue(BRPrefsForcedEULAAgreed).toBool());
    }
    start(forced);
    QCOMPARE(m_services->agreementsShown, 1);
    QVERIFY(BRPreferences::preferences()->keyValue(BRPrefsForcedEULAAgreed).toBool());
    QVERIFY(!m_controller->buttonsArray().isEmpty());

    // Accepted once: not asked again.
    m_controller.reset();
    // Built by hand and not by start(), which would make a new edition and reset the preferences.
    // Here both stay, so the stored acceptance is what keeps the question away.
    AppScreens screens;
    auto services = std::make_unique<StandinServices>();
    StandinServices *later = services.get();
    screens.services = std::move(services);
    AppController again(std::move(screens));
    QVERIFY(again.awakeFromNib());
    QCOMPARE(later->agreementsShown, 0);
}

void tst_AppController::windowSize_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("minimumWidth");
    // A width counts only together with a height, so 900 alone leaves the window at 1200 by 780. A
    // 0 in the last column means that the row asks for no minimum.
    QTest::newRow("width without height: unchanged") << QVariantMap{{QStringLiteral("mainWindowWidth"), 900}}
                                                     << QSize(1200, 780) << 0;
    QTest::newRow("both: custom size")
        << QVariantMap{{QStringLiteral("mainWindowWidth"), 900}, {QStringLiteral("mainWindowHeight"), 640}} << QSize(900, 640) << 0;
    QTest::newRow("smaller minimum: only the minimum") << QVariantMap{{QStringLiteral("mainWindowMinWidth"), 1000}}
                                                       << QSize(1200, 780) << 1000;
    // The standard width is 1200. A minimum of 1000 fits below it and changes nothing but the
    // minimum, while 1300 does not fit and pulls the width up to 1300; the height stays 780.
    QTest::newRow("larger minimum widens the window") << QVariantMap{{QStringLiteral("mainWindowMinWidth"), 1300}}
                                                      << QSize(1300, 780) << 1300;
}

void tst_AppController::windowSize()
{
    QFETCH(QVariantMap, keys);
    start(keys);
    QFETCH(int, minimumWidth);
    QTEST(m_controller->mainWindow()->size(), "size");
    // Never below what keeps the category buttons and menus reachable.
    QVERIFY(m_controller->mainWindow()->minimumWidth() >= minimumWidth);
    // The window's own minimum may lie above a small one from the edition, so for 1000 the test
    // accepts anything from 1000 up. A value beyond the standard width of 1200, such as 1300, must
    // be taken exactly.
    if (minimumWidth > 1200)
        QCOMPARE(m_controller->mainWindow()->minimumWidth(), minimumWidth);
}

void tst_AppController::shrinkingKeepsCategoriesAndMenusReachable()
{
    start();
    LMMainWindow *window = m_controller->mainWindow();
    // Qt limits the size to the window's minimum, so this gives the smallest window a user can
    // reach. The events are processed so that the layout has settled before positions are read.
    window->resize(1, 1);
    QCoreApplication::processEvents();
    QVERIFY(window->width() >= window->minimumWidth());
    QVERIFY(m_controller->menuBar()->sizeHint().width() <= window->width());
    // Without this the loop below would pass on an empty bar and prove nothing.
    QVERIFY(!m_controller->buttonsView()->buttonsViews().isEmpty());
    for (const LMButton *button : m_controller->buttonsView()->buttonsViews()) {
        // The button's rectangle is brought into window coordinates, because its own position
        // counts from its parent. It must lie wholly inside, so a button cut off at the edge fails
        // too.
        const QRect shown(button->mapTo(window, QPoint(0, 0)), button->size());
        QVERIFY(window->rect().contains(shown));
    }
    // Both side panes come back when the window grows again.
    window->resize(1280, 800);
    // The panes get their width from layout events that arrive after the resize, hence the
    // repeated tries.
    QTRY_VERIFY(m_controller->mainLeftView()->width() > 0);
    QTRY_VERIFY(m_controller->mainRightView()->width() > 0);
}

void tst_AppController::startupInformationAndAboutText()
{
    start({{QStringLiteral("LMBundleEnableStartupInfoWindow"), true},
           {QStringLiteral("secondaryText"), QStringLiteral("<b>Our shop</b>")},
           {QStringLiteral("secondaryLinkText"), QStringLiteral("https://shop.example.org/?a=1&b=2")}});
    QVERIFY(m_controller->menuItem(QStringLiteral("showStartupInfoWindow")));
    // The fixture has no additional customer information, so both its menu item and its window at
    // index 0 are absent, while the start-up window at index 2 exists.
    QVERIFY(!m_controller->menuItem(QStringLiteral("showAdditionalCustomerInfoWindow")));
    QVERIFY(!m_controller->informationWindow(0));
    LMHTMLPanel *welcome = m_controller->informationWindow(2);
    QVERIFY(welcome);
    QVERIFY(welcome->browser()->toPlainText().contains(QStringLiteral("Welcome to the test edition")));
    // Shown at start, as the registered default asks.
    QTRY_VERIFY(welcome->isVisible());

    // The edition's link text is shown as text, its address kept whole.
    const QString about = m_controller->aboutPanel()->browser()->toPlainText();
    // The tags being readable in the plain text shows that they were escaped and not taken as
    // formatting. In the HTML the address has its ampersand escaped once, so the link still leads
    // to the whole query.
    QVERIFY(about.contains(QStringLiteral("<b>Our shop</b>")));
    QVERIFY(m_controller->aboutPanel()->html().contains(QStringLiteral("https://shop.example.org/?a=1&amp;b=2")));
}

void tst_AppController::panelsAndProgramIcon()
{
    start({{QStringLiteral("CFBundleIconFile"), QStringLiteral("Logo.png")}});
    QVERIFY(!m_controller->programIcon().isNull());
    // QIcon has no comparison of its own, so both icons are drawn at the same size and the
    // pictures are compared.
    QCOMPARE(m_controller->mainWindow()->windowIcon().pixmap(32).toImage(),
             m_controller->programIcon().pixmap(32).toImage());

    // Escape closes the About panel and the HTML panels.
    m_controller->showAboutPanel();
    LMHTMLPanel *about = m_controller->aboutPanel();
    QTRY_VERIFY(about->isVisible());
    // The key goes to the text browser inside the panel, where the focus would be, so the test
    // also covers its way up from the child to the panel.
    QTest::keyClick(about->browser(), Qt::Key_Escape);
    QTRY_VERIFY(!about->isVisible());

    // Quit answers from any window of the program, a panel included.
    QCOMPARE(m_controller->menuItem(QStringLiteral("terminate"))->shortcutContext(), Qt::ApplicationShortcut);

    // The order wizard puts the terms away before showing them as its sheet.
    LMHTMLPanel *terms = m_controller->termsPanel();
    terms->open();
    QTRY_VERIFY(terms->isVisible());
    m_controller->orderOutTermsPanel();
    QVERIFY(!terms->isVisible());
    QCOMPARE(terms->result(), int(QDialog::Rejected));
    m_controller->orderOutPricesPanel(); // never shown: nothing to do
}

void tst_AppController::showTitlesSwitchesTheCaptions()
{
    start();
    QAction *item = m_controller->menuItem(QStringLiteral("toggleDisplayTitles"));
    QVERIFY(item && item->isCheckable());
    QVERIFY(!item->isChecked());
    // As the menu does it: the item flips its own state, then the command runs.
    item->trigger();
    QVERIFY(item->isChecked());
    // Both grids have to follow although just one is shown at a time; otherwise the captions would
    // be out of step after switching between pictures and events. The preference keeps the choice
    // for the next start.
    QVERIFY(m_grid->captions);
    QVERIFY(m_eventsGrid->captions);
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsImageViewDisplaysCaptions).toBool(), true);
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(!m_grid->captions);
    QVERIFY(!m_eventsGrid->captions);
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsImageViewDisplaysCaptions).toBool(), false);
}

void tst_AppController::aboutLogo_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<int>("opened");
    QTest::newRow("shown, not clickable") << QVariantMap{} << true << 0;
    QTest::newRow("clickable opens the support page")
        << QVariantMap{{"LogoIsClickable", true}, {"supportURL", "https://support.example.org/"}} << true << 1;
    // The button still exists when hidden, and click() works on it from code, so the row also
    // shows that a hidden logo opens nothing.
    QTest::newRow("hidden by the edition") << QVariantMap{{"notesmorlogo", true}} << false << 0;
}

void tst_AppController::aboutLogo()
{
    QFETCH(QVariantMap, keys);
    QFETCH(bool, visible);
    QFETCH(int, opened);
    start(keys);
    auto *logo = m_controller->aboutPanel()->findChild<QToolButton *>(QStringLiteral("aboutLogo"));
    QVERIFY(logo);
    // isHidden() and not isVisible(), because the About panel itself is not shown here and a child
    // of a closed panel is not visible in any case.
    QCOMPARE(!logo->isHidden(), visible);
    // Counted from here, so addresses opened during start-up do not disturb the result.
    const qsizetype before = m_services->urls.size();
    logo->click();
    QCOMPARE(m_services->urls.size() - before, qsizetype(opened));
}

void tst_AppController::makerWebsiteOnlyFromTheEdition_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::newRow("no edition key, no link") << QVariantMap{} << QList<QUrl>{};
    QTest::newRow("the edition's address")
        << QVariantMap{{"LMBundleMakerWebsiteURL", "https://maker.example.org/"}}
        << QList<QUrl>{QUrl("https://maker.example.org/")};
}

void tst_AppController::makerWebsiteOnlyFromTheEdition()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QList<QUrl>, opened);
    start(keys);
    const qsizetype before = m_services->urls.size();
    m_controller->openTesmorWebsite();
    // mid() gives the addresses added since the count was taken. Without the edition's key that is
    // an empty list, so the command must do nothing and not fall back to a fixed address.
    QCOMPARE(m_services->urls.mid(before), opened);
}

void tst_AppController::transformersAreRegistered()
{
    start();
    auto strings = BRValueTransformer::valueTransformerForName(QStringLiteral("StringNotEmptyTransformer"));
    auto arrays = BRValueTransformer::valueTransformerForName(QStringLiteral("ArrayNotEmptyTransformer"));
    QVERIFY(strings && arrays);
    QCOMPARE(strings->transformedValue(QStringLiteral("x")), QVariant(true));
    QCOMPARE(arrays->transformedValue(QVariantList()), QVariant(false));
}

void tst_AppController::helpMenuIsPruned_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");
    // The divider belongs to the two support items: it goes when both are gone and stays as soon
    // as one is left.
    QTest::newRow("no support links: both and the divider go")
        << QVariantMap{} << QStringList{QStringLiteral("showTermsAndConditions"), QStringLiteral("showPrices")}
        << QStringList{QStringLiteral("openSupportWebsite"), QStringLiteral("openSupportMail"), QStringLiteral("supportDivider")};
    QTest::newRow("one support link keeps the divider")
        << QVariantMap{{QStringLiteral("supportURL"), QStringLiteral("https://support.example.org/")}}
        << QStringList{QStringLiteral("openSupportWebsite"), QStringLiteral("supportDivider")}
        << QStringList{QStringLiteral("openSupportMail")};
    // The disabled cart wins: the terms are explicitly enabled in this row and still disappear,
    // because they and the prices belong to ordering.
    QTest::newRow("cart disabled drops terms and prices")
        << QVariantMap{{QStringLiteral("disableShoppingCart"), true}, {QStringLiteral("enableTermsAndConditions"), true}}
        << QStringList{} << QStringList{QStringLiteral("showTermsAndConditions"), QStringLiteral("showPrices")};
    QTest::newRow("terms switched off, price list disabled")
        << QVariantMap{{QStringLiteral("enableTermsAndConditions"), false}, {QStringLiteral("disablePriceList"), true}}
        << QStringList{} << QStringList{QStringLiteral("showTermsAndConditions"), QStringLiteral("showPrices")};
    QTest::newRow("no context menu drops photo information")
        << QVariantMap{{QStringLiteral("BRPrefsImageViewHasContextMenu"), false}} << QStringList{}
        << QStringList{QStringLiteral("showImageInfo")};
}

void tst_AppController::helpMenuIsPruned()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    start(keys);
    // menuItem() gives null for an item that was removed. An item that is merely disabled would
    // still be found and fail the absent list.
    for (const QString &name : present)
        QVERIFY2(m_controller->menuItem(name), qPrintable(name));
    for (const QString &name : absent)
        QVERIFY2(!m_controller->menuItem(name), qPrintable(name));
}

// --- Display modes ---

void tst_AppController::enteringEditors_data()
{
    // scenario is what enterMode() is asked for, mode what the controller ends in. They differ for
    // the one-page calendar, where 3 is asked for and 2 results, with the centre pane hidden as
    // for other designed products.
    QTest::addColumn<int>("scenario");
    QTest::addColumn<bool>("onePageCalendar");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("centreHidden");
    QTest::newRow("photo book") << int(AppController::BookEditor) << false << 1 << false;
    QTest::newRow("designed product") << int(AppController::ProductEditor) << false << 2 << true;
    QTest::newRow("calendar") << int(AppController::CalendarEditor) << false << 3 << false;
    QTest::newRow("one-page calendar") << int(AppController::CalendarEditor) << true << 2 << true;
    QTest::newRow("cart") << int(AppController::ShoppingCart) << false << 4 << false;
}

void tst_AppController::enteringEditors()
{
    QFETCH(int, scenario);
    QFETCH(bool, onePageCalendar);
    start();
    // Set after the start and before the editor is entered, because the controller asks the
    // product display for the mode while entering.
    m_products->onePageCalendar = onePageCalendar;
    enterMode(scenario);
    QTEST(m_controller->displayMode(), "mode");
    // The cart row expects the centre not to be hidden within the split view: there the whole
    // split view is taken out of sight, as cartAndBack() checks.
    QTEST(m_controller->splitView()->isHiddenView(m_controller->mainCenterView()), "centreHidden");
    if (scenario == AppController::BookEditor)
        QVERIFY(m_book->isActive());
    if (scenario == AppController::ShoppingCart) {
        QVERIFY(m_cart->cartView()->isVisibleTo(m_controller->mainWindow()));
        QCOMPARE(m_controller->selectedButtonInfo()->value(QStringLiteral("name")).toString(), QStringLiteral("Cart"));
    } else {
        // The editors show the pictures in the small grid. The big one returns on browsing, see
        // leavingEditorsForAnotherCategory().
        QCOMPARE(m_controller->imageView(), m_controller->screens().smallImageView.get());
    }
}

void tst_AppController::leavingEditorsForAnotherCategory_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("photo book editor, unchanged book") << int(AppController::BookEditor);
    QTest::newRow("product editor") << int(AppController::ProductEditor);
    QTest::newRow("calendar editor") << int(AppController::CalendarEditor);
}

void tst_AppController::leavingEditorsForAnotherCategory()
{
    QFETCH(int, mode);
    start();
    enterMode(mode);
    m_controller->changeProductCategory(QStringLiteral("Prints"));
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("Prints"));
    QCOMPARE(m_controller->selectedButtonInfo()->value(QStringLiteral("name")).toString(), QStringLiteral("Prints"));
    QVERIFY(!m_controller->splitView()->isHiddenView(m_controller->mainCenterView()));
    QCOMPARE(m_controller->imageView(), m_controller->screens().bigImageView.get());
    // Only the book editor is told to deactivate, and exactly once. The other two editors must not
    // touch the book.
    QCOMPARE(m_book->deactivations, mode == AppController::BookEditor ? 1 : 0);
    QVERIFY(m_alerts.titles.isEmpty());

    // An editor left for the cart ends in the cart.
    enterMode(mode);
    // The bar's record is named Cart, but ShoppingCart must lead to the same place.
    m_controller->changeProductCategory(QStringLiteral("ShoppingCart"));
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
}

void tst_AppController::cartAndBack()
{
    start();
    enterMode(AppController::ShoppingCart);
    // Selecting the cart again does nothing.
    m_controller->changeProductCategory(QStringLiteral("Cart"));
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    QVERIFY(!m_controller->splitView()->isVisibleTo(m_controller->mainWindow()));

    m_controller->changeProductCategory(QStringLiteral("PhotoCards"));
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    QVERIFY(m_controller->splitView()->isVisibleTo(m_controller->mainWindow()));
    QVERIFY(!m_cart->cartView()->isVisibleTo(m_controller->mainWindow()));
    QCOMPARE(m_products->categoryIdentifiers(), QStringList{QStringLiteral("PhotoCards")});
}

void tst_AppController::unsavedBookAsksBeforeLeaving_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("saveSucceeds");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("saves");
    QTest::addColumn<QStringList>("alerts");
    const QString title = QStringLiteral("Save Photobook");
    // In the save question Other cancels, Alternate leaves without saving and Default saves. Mode
    // 1 means the book editor is still shown, 0 that the controller went on to browsing.
    QTest::newRow("cancel stays") << int(LMAlertButton::Other) << QString() << true << 1 << 0 << QStringList{title};
    QTest::newRow("don't save leaves") << int(LMAlertButton::Alternate) << QString() << true << 0 << 0 << QStringList{title};
    QTest::newRow("save in place leaves") << int(LMAlertButton::Default) << QStringLiteral("/books/a.pbf") << true << 0 << 1
                                          << QStringList{title};
    // A failed save must not lose the book: the editor stays, one attempt is counted, and the
    // error follows as a second alert after the question.
    QTest::newRow("failed save stays and shows the error")
        << int(LMAlertButton::Default) << QStringLiteral("/books/a.pbf") << false << 1 << 1
        << QStringList{title, QStringLiteral("Disk full")};
}

void tst_AppController::unsavedBookAsksBeforeLeaving()
{
    QFETCH(int, answer);
    QFETCH(QString, path);
    QFETCH(bool, saveSucceeds);
    start();
    enterMode(AppController::BookEditor);
    m_book->modified = true;
    m_book->path = path;
    m_book->saveSucceeds = saveSucceeds;
    // One answer is enough even for the failing row. The error alert finds the list empty and gets
    // Default, which changes nothing because the editor stays either way.
    m_alerts.answers = {LMAlertButton(answer)};
    m_controller->changeProductCategory(QStringLiteral("Prints"));
    QTEST(m_controller->displayMode(), "mode");
    QTEST(m_book->saves, "saves");
    QTEST(m_alerts.titles, "alerts");
    if (m_controller->displayMode() == AppController::BookEditor) {
        // The bar returns to the editor's category.
        QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("PhotoBooks"));
        QCOMPARE(m_controller->selectedButtonInfo()->value(QStringLiteral("name")).toString(), QStringLiteral("PhotoBooks"));
        QCOMPARE(m_book->deactivations, 0);
    } else {
        QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("Prints"));
    }
}

void tst_AppController::editingCartItemOfOnePageCalendar()
{
    start();
    m_products->onePageCalendar = true;
    enterMode(AppController::ShoppingCart);
    AppCartItem item{QVariant(7), QStringLiteral("Calendars"), QStringLiteral("Calendars"), nullptr};
    m_controller->cartViewEditItem(item);
    QCOMPARE(m_controller->displayMode(), int(AppController::ProductEditor));

    // The first edit left the cart, so the test returns there before it edits the same item again
    // with the flag off.
    m_controller->changeProductCategory(QStringLiteral("Cart"));
    m_products->onePageCalendar = false;
    m_controller->cartViewEditItem(item);
    QCOMPARE(m_controller->displayMode(), int(AppController::CalendarEditor));
}

// --- Menus ---

void tst_AppController::viewMenuKeyEquivalents_data()
{
    QTest::addColumn<bool>("cartDisabled");
    QTest::newRow("cart enabled: the last is 0") << false;
    QTest::newRow("cart disabled: counted from 1") << true;
}

void tst_AppController::viewMenuKeyEquivalents()
{
    QFETCH(bool, cartDisabled);
    start(cartDisabled ? QVariantMap{{QStringLiteral("disableShoppingCart"), true}} : QVariantMap{});
    QMenu *menu = m_controller->viewMenu();
    m_controller->menuNeedsUpdate(menu);

    const QVariantList arranged = m_controller->buttonsController()->arrangedObjects();
    QVERIFY(arranged.size() >= 3);
    QList<QAction *> items;
    // The menu holds other entries as well, so the category items are picked out by their object
    // name before they are compared one by one with the arranged records.
    for (QAction *item : menu->actions()) {
        if (item->objectName() == QLatin1String("viewMenuButtonClicked"))
            items << item;
    }
    QCOMPARE(items.size(), arranged.size());
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items.at(i)->text(), arranged.at(i).toMap().value(QStringLiteral("title")).toString());
        // With five categories and the cart enabled the keys run 1, 2, 3, 4, 0, the cart having
        // the 0. Without the cart each item has its position counted from 1 and no 0 is given out.
        const QString key = !cartDisabled && i == items.size() - 1 ? QStringLiteral("0") : QString::number(i + 1);
        QCOMPARE(items.at(i)->shortcut(), QKeySequence(QStringLiteral("Ctrl+") + key));
    }
    if (!cartDisabled)
        QCOMPARE(arranged.last().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Cart"));

    // Without effects in the edition the effects item goes; the menu is built once.
    QVERIFY(std::none_of(menu->actions().cbegin(), menu->actions().cend(),
                         [](QAction *item) { return item->objectName() == QLatin1String("openStylesDrawerAtIndex") && item->data() == QVariant(1); }));
    // Choosing an item selects its category.
    items.at(1)->trigger();
    QCOMPARE(m_controller->selectedCategoryName(), arranged.at(1).toMap().value(QStringLiteral("name")).toString());

    // The records are emptied and the menu is asked to update again. The old number of items has
    // to remain, which shows that they are not built a second time. arranged is a copy, so its
    // size is still the old one.
    m_controller->setButtonsArray({});
    m_controller->menuNeedsUpdate(menu);
    int count = 0;
    for (QAction *item : menu->actions())
        count += item->objectName() == QLatin1String("viewMenuButtonClicked");
    QCOMPARE(count, int(arranged.size()));
}

void tst_AppController::menuEnablingInTheCart()
{
    start();
    QAction *left = m_controller->menuItem(QStringLiteral("toggleLeftView"));
    QAction *save = m_controller->menuItem(QStringLiteral("saveDocument"));
    // Validation returns whether the item is enabled and also brings its text up to date, so the
    // text can be checked only after this call.
    QVERIFY(m_controller->validateMenuItem(left));
    QVERIFY(left->text().startsWith(QStringLiteral("Hide")));
    QVERIFY(!m_controller->validateMenuItem(save));

    enterMode(AppController::ShoppingCart);
    QVERIFY(!m_controller->validateMenuItem(left));
    QVERIFY(!m_controller->validateMenuItem(m_controller->menuItem(QStringLiteral("toggleRightView"))));
    QVERIFY(!m_controller->validateMenuItem(save));
    m_cart->modified = true;
    QVERIFY(m_controller->validateMenuItem(save));
    QVERIFY(m_controller->validateMenuItem(m_controller->menuItem(QStringLiteral("saveDocumentAs"))));

    m_controller->changeProductCategory(QStringLiteral("PhotoBooks"));
    m_controller->showPhotoBookDesigner();
    // The cart is still marked as changed here. Save being off shows that in the book editor the
    // book's state counts and not the cart's.
    QVERIFY(!m_controller->validateMenuItem(save));
    m_book->modified = true;
    QVERIFY(m_controller->validateMenuItem(save));
    QVERIFY(m_controller->validateMenuItem(m_controller->menuItem(QStringLiteral("showNextBookPage"))));
    QVERIFY(!m_controller->validateMenuItem(m_controller->menuItem(QStringLiteral("showPreviousBookPage"))));
}

void tst_AppController::keyEquivalentsFollowTheState()
{
    start();
    QWidget *window = m_controller->mainWindow();
    window->show();
    window->activateWindow();
    // Shortcuts answer in the active window, so a key sent before activation would be lost.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QAction *save = m_controller->menuItem(QStringLiteral("saveDocument"));
    // Leaves the Save item disabled. The change to the book below comes without any notice to the
    // menu, so the shortcut works only if the state is worked out again when the key arrives.
    QVERIFY(!m_controller->validateMenuItem(save));

    // The File menu was last worked out in browsing; Ctrl+S still saves the changed book.
    enterMode(AppController::BookEditor);
    m_book->modified = true;
    m_book->path = QStringLiteral("/books/a.pbf");
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_book->saves, 1);
}

void tst_AppController::centreAndRightPanesCollapse()
{
    start();
    QVERIFY(m_controller->canCollapseSubview(m_controller->mainLeftView()));
    QVERIFY(!m_controller->canCollapseSubview(m_controller->mainCenterView()));
    QVERIFY(m_controller->canCollapseSubview(m_controller->mainRightView()));
    enterMode(AppController::ProductEditor);
    // The product editor already hides the centre pane, so the right one has to stay or nothing
    // would be left beside the left pane.
    QVERIFY(!m_controller->canCollapseSubview(m_controller->mainRightView()));
    QCOMPARE(m_controller->constrainMinCoordinate(0), 220);
}

void tst_AppController::draggedDividersKeepTheirLimits()
{
    start();
    QWidget *window = m_controller->mainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    LMSplitView *split = m_controller->splitView();
    // Presses on the divider, moves and releases at the same height. The positions are those of
    // the split view, and the divider is looked up on each call because an earlier drag has moved
    // it.
    auto drag = [split](int divider, int to) {
        const QPoint from(split->dividerRect(divider).x(), split->height() / 2);
        const QPoint target(to, from.y());
        QTest::mousePress(split, Qt::LeftButton, {}, from);
        // Built by hand so that the move reports the left button as held, which is what makes it a
        // drag. A move itself is caused by no button, hence NoButton in the other place.
        QMouseEvent move(QEvent::MouseMove, QPointF(target), split->mapToGlobal(QPointF(target)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(split, &move);
        QTest::mouseRelease(split, Qt::LeftButton, {}, target);
    };
    // 30 lies left of the smallest allowed position and the next target lies beyond the largest,
    // so both drags have to end at the controller's limit and not where the mouse was released.
    drag(0, 30);
    QCOMPARE(m_controller->mainLeftView()->width(), m_controller->constrainMinCoordinate(0));
    drag(0, split->width() - 10);
    QCOMPARE(m_controller->mainLeftView()->width(), m_controller->constrainMaxCoordinate(0));
    drag(1, split->width() - 10);
    QCOMPARE(split->dividerRect(1).x(), m_controller->constrainMaxCoordinate(1));
}

void tst_AppController::sourcePaneBesideTheEditors()
{
    m_designerPaneAtStart = true;
    start();
    m_designerPaneAtStart = false;
    QWidget *pane = m_sources->designerPane;
    QVERIFY(pane);
    // The source browser's pane takes the editors' grids and their count.
    QVERIFY(m_controller->mainLeftView()->isAncestorOf(pane));
    QVERIFY(m_sources->gridPane->isAncestorOf(m_controller->screens().smallImageView->view()));
    enterMode(AppController::BookEditor);
    // Entering the editor places the source list nowhere, as the editor's own pane takes over.
    // Going back to the prints has to hand it a container in the left pane again.
    QCOMPARE(m_sources->placements.last(), nullptr);
    QVERIFY(pane->isVisibleTo(m_controller->mainWindow()));
    m_controller->changeProductCategory(QStringLiteral("Prints"));
    QVERIFY(m_sources->placements.last() != nullptr);
    QVERIFY(m_controller->mainLeftView()->isAncestorOf(m_sources->placements.last()));
    QVERIFY(!pane->isVisibleTo(m_controller->mainWindow()));
}

// --- Image browser glue ---

void tst_AppController::startUpShowsTheRestoredSourceSelection()
{
    m_restoreSelectionAtStart = true;
    start();
    m_restoreSelectionAtStart = false;
    // Reloaded once, at start-up, and the pending delayed reload is gone.
    QCOMPARE(m_grid->reloads, 1);
    // Longer than the delay of a reload, so one that was still pending would have run by now and
    // raised the count to 2.
    QTest::qWait(350);
    QCOMPARE(m_grid->reloads, 1);
}

void tst_AppController::delayedReloadsRunOnce()
{
    start();
    auto first = std::make_shared<LMImageNode>();
    auto last = std::make_shared<LMImageNode>();
    m_sources->cells = 5;
    // Three requests in a row, the first two for the same node. Each replaces the one before, so
    // neither a repeated nor a changed selection may lead to a second reload.
    for (const auto &node : {first, first, last})
        m_controller->reloadImageViewForNodes({node}, true);
    // Nothing runs at once: the count stays 0 until the delay is over, then rises to 1 and stays
    // there.
    QCOMPARE(m_grid->reloads, 0);
    QTRY_COMPARE(m_grid->reloads, 1);
    QTest::qWait(350);
    QCOMPARE(m_grid->reloads, 1);
    QCOMPARE(m_controller->displayedImageNumberText(), QStringLiteral("5 pictures"));

    // A reload without delay cancels the pending one.
    m_controller->reloadImageViewForNodes({first}, true);
    m_controller->reloadImageViewForNodes({last}, false);
    // One reload from the first part and the immediate one just now. The delayed request before it
    // has to be gone, or the count would reach 3 during the wait.
    QCOMPARE(m_grid->reloads, 2);
    QTest::qWait(350);
    QCOMPARE(m_grid->reloads, 2);
}

void tst_AppController::eventsCollectionShowsTheEventsGrid()
{
    start();
    auto library = std::make_shared<LMImageNode>();
    auto events = std::make_shared<LMImageNode>();
    events->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    // The parent makes the difference. Here the marked node sits under a plain one and counts as
    // the events overview; further down a node with the same mark sits under a marked parent and
    // is shown as a list of pictures.
    library->addChild(events);
    m_sources->groups = 12;
    m_controller->reloadImageViewForNodes({events}, false);
    QVERIFY(m_controller->showingEvents());
    QCOMPARE(m_eventsGrid->reloads, 1);
    QCOMPARE(m_controller->displayedImageNumberText(), QStringLiteral("12 events"));
    QCOMPARE(m_controller->displayedImageNumberBookViewText(), QStringLiteral("12 events"));

    // An event inside the events collection is a plain picture list.
    auto event = std::make_shared<LMImageNode>();
    event->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    events->addChild(event);
    m_controller->reloadImageViewForNodes({event}, false);
    QVERIFY(!m_controller->showingEvents());
    // The picture grid's first reload: the one before went to the events grid, which is why each
    // counter stands at 1.
    QCOMPARE(m_grid->reloads, 1);
}

void tst_AppController::zoomSliderZoomsTheShownGrid()
{
    useEdition();
    // Written after useEdition(), which resets the preferences, and kept by starting without a
    // fresh edition. With a plain start() the value would be lost before the slider reads it.
    BRPreferences::preferences()->setValue(42.0, QStringLiteral("BRPrefsImageViewImageSize"));
    start({}, false);
    auto *slider = m_controller->mainWindow()->findChild<BRZoomSlider *>(QStringLiteral("zoomSlider"));
    QVERIFY(slider);
    // It starts at the zoom the user left.
    QCOMPARE(slider->doubleValue(), 42.0);
    // Just one grid is tied to the slider at a time, the one that is shown. Otherwise zooming one
    // would change the other too.
    QCOMPARE(m_grid->zoomed.slider(), slider);
    QVERIFY(!m_eventsGrid->zoomed.slider());
    slider->setDoubleValue(40);
    QCOMPARE(m_grid->zoomed.zoomValue(), 40.f);

    auto library = std::make_shared<LMImageNode>();
    auto events = std::make_shared<LMImageNode>();
    events->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    library->addChild(events);
    m_controller->reloadImageViewForNodes({events}, false);
    QVERIFY(m_controller->showingEvents());
    QCOMPARE(m_eventsGrid->zoomed.slider(), slider);
    QVERIFY(!m_grid->zoomed.slider());
    slider->setDoubleValue(20);
    QCOMPARE(m_eventsGrid->zoomed.zoomValue(), 20.f);
    // The hidden picture grid keeps its 40 while the events grid goes to 20. It takes over the
    // slider's 20 once it is shown again.
    QCOMPARE(m_grid->zoomed.zoomValue(), 40.f);

    // Back to the pictures: the slider holds the zoom last chosen.
    auto album = std::make_shared<LMImageNode>();
    library->addChild(album);
    m_controller->reloadImageViewForNodes({album}, false);
    QVERIFY(!m_controller->showingEvents());
    QCOMPARE(m_grid->zoomed.slider(), slider);
    QCOMPARE(m_grid->zoomed.zoomValue(), 20.f);
}

void tst_AppController::openEventsShowTheBarAboveTheGrid()
{
    start();
    m_controller->mainWindow()->resize(1100, 700);
    m_controller->mainWindow()->show();
    // The controller asks for the bar during start-up, before any event is open, so it exists here
    // and is merely not shown yet.
    QVERIFY(m_sources->bar);
    auto events = std::make_shared<LMImageNode>();
    events->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    auto event = std::make_shared<LMImageNode>();
    event->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    events->addChild(event);
    m_sources->eventsSelected = true;
    m_controller->reloadImageViewForNodes({event}, false);
    QVERIFY(m_controller->showingEventDetails());
    QWidget *grid = m_grid->view();
    QTRY_VERIFY(m_sources->bar->isVisible());
    // The grid sits one container deeper than the bar. Their positions have different parents for
    // that reason and are both mapped to the window before they are compared.
    QCOMPARE(m_sources->bar->parentWidget(), grid->parentWidget()->parentWidget());
    const QPoint barBottom = m_sources->bar->mapTo(m_controller->mainWindow(), QPoint(0, m_sources->bar->height()));
    const QPoint gridTop = grid->mapTo(m_controller->mainWindow(), QPoint(0, 0));
    QVERIFY(barBottom.y() <= gridTop.y());
    QCOMPARE(barBottom.x(), gridTop.x());

    // The overview has no bar, and neither has an editor.
    m_sources->eventsSelected = false;
    m_controller->reloadImageViewForNodes({events}, false);
    QVERIFY(m_sources->bar->isHidden());
    m_sources->eventsSelected = true;
    m_controller->reloadImageViewForNodes({event}, false);
    QVERIFY(m_sources->bar->isVisible());
    // The event is still open at this point, so it is the editor and not the selection that puts
    // the bar away.
    enterMode(AppController::BookEditor);
    QVERIFY(!m_sources->bar->isVisible());
}

void tst_AppController::aBurstOfSelectionChangesReloadsOnce()
{
    start();
    auto events = std::make_shared<LMImageNode>();
    events->setAttribute(true, QStringLiteral("isIPhotoEvent"));
    // Started before the first request. The time read later is therefore at least the time since
    // the last one, and slow requests can only lengthen it.
    QElapsedTimer clock;
    clock.start();
    // Pictures, pictures, ..., and the events overview last: only the last reload runs.
    for (int i = 0; i < 5; ++i)
        m_controller->reloadImageViewForNodes({std::make_shared<LMImageNode>()}, true);
    m_controller->reloadImageViewForNodes({events}, true);
    // Added up over both grids, so a reload that ran too early is caught wherever it landed.
    QCOMPARE(m_grid->reloads + m_eventsGrid->reloads, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_eventsGrid->reloads, 1, 10000);
    // Not before the delay has passed since the last change (timers may fire a little early).
    QVERIFY(clock.elapsed() >= 230);
    QCOMPARE(m_grid->reloads, 0);
    QVERIFY(m_controller->showingEvents());
}

void tst_AppController::counts_data()
{
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("groups");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("bookText");
    // The groups are named only from two up: 7 pictures in one group read "7 pictures", in three
    // groups "7 pictures in 3 groups". The text for the editors leaves the groups out in either
    // case.
    QTest::newRow("one group") << 7 << 1 << 0 << "7 pictures" << "7 pictures";
    QTest::newRow("one picture") << 1 << 1 << 0 << "1 picture" << "1 picture";
    QTest::newRow("three groups") << 7 << 3 << 0 << "7 pictures in 3 groups" << "7 pictures";
    // A selection replaces the totals in both texts, however many pictures and groups there are.
    QTest::newRow("selection") << 7 << 3 << 2 << "2 selected" << "2 selected";
}

void tst_AppController::counts()
{
    QFETCH(int, cells);
    QFETCH(int, groups);
    QFETCH(int, selected);
    start();
    m_sources->cells = cells;
    m_sources->groups = groups;
    // Passing 0 gives the totals, so the same call serves the rows with and without a selection.
    // The counts must be set first, as the text is made from them here.
    m_controller->showNumberOfSelectedImages(selected);
    QTEST(m_controller->displayedImageNumberText(), "text");
    QTEST(m_controller->displayedImageNumberBookViewText(), "bookText");
}

void tst_AppController::spinnerTurnsWhilePreviewsArrive()
{
    start();
    QVERIFY(!m_controller->isSpinnerShown());
    m_controller->newImageLoaded();
    QVERIFY(m_controller->isSpinnerShown());
    // Each preview moves the end of the turning: it stops no sooner than its
    // delay after the last one, however slow the machine is (a timer never
    // fires early by more than its coarseness).
    QTest::qWait(100);
    m_controller->newImageLoaded();
    QElapsedTimer sinceLast;
    sinceLast.start();
    QVERIFY(m_controller->isSpinnerShown());
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSpinnerShown(), 10000);
    // Measured from just after the second preview. A spinner that kept to the end time set by the
    // first preview would have stopped about 100 ms sooner and fallen below the bound.
    QVERIFY2(sinceLast.elapsed() >= 180, qPrintable(QString::number(sinceLast.elapsed())));
}

void tst_AppController::priceUpdate()
{
    start({{QStringLiteral("LMBundleKORBUpdateOnStartup"), true}});
    // At launch: no window, alert or price list of its own.
    m_controller->applicationDidFinishLaunching();
    QVERIFY(m_controller->isPriceUpdateRunning());
    // The lab is asked on a worker: a start from the menu meanwhile does nothing.
    m_controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 30000);
    QVERIFY(m_alerts.titles.isEmpty());
    // The update at launch runs unasked, so it has to stay silent. The second start() of the
    // update at launch time from the menu must not turn it into one that reports.
    QVERIFY(!m_controller->pricesPanel());

    // From the menu: the user hears that nothing changed; no empty price
    // list opens, as long as there is no price list page to show.
    m_controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 30000);
    QCOMPARE(m_alerts.titles, QStringList{QStringLiteral("Update result")});
    QVERIFY(!m_controller->pricesPanel());
    QAction *prices = m_controller->menuItem(QStringLiteral("showPrices"));
    QVERIFY(prices);
    m_controller->validateMenuItem(prices);
    QVERIFY(!prices->isEnabled());
    m_controller->showPrices();
    QVERIFY(!m_controller->pricesPanel());
}

void tst_AppController::checkForUpdatesOnlyWithAnUpdateService()
{
    start();
    QVERIFY(!m_controller->menuItem(QStringLiteral("checkForUpdates")));
    // A second start() in the same test makes a new edition with the key in it and a new
    // controller, whose menu is built afresh.
    start({{QStringLiteral("LMBundleUpdateServer"), QStringLiteral("https://updates.example.org/update")}});
    QVERIFY(m_controller->menuItem(QStringLiteral("checkForUpdates")));
}

// A setting that cannot be written (a full disk, a folder that cannot be
// written) is told once, with the reason and what is not kept.
void tst_AppController::settingsThatCannotBeWrittenAreTold()
{
    start();
    QVERIFY(m_alerts.titles.isEmpty());
    // The settings file's place taken by a folder: no write gets through.
    const QString settings = UserDefaults::standard()->filePath();
    QFile::remove(settings);
    // The folder gets a folder inside, so it can neither be written to as a file nor removed as an
    // empty one.
    QVERIFY(QDir().mkpath(settings + QStringLiteral("/taken")));
    // Two failing writes, one after the other, for a single alert. The short wait at the end
    // leaves time for a second alert that would break the rule.
    BRPreferences::preferences()->setValue(true, BRPrefsRememberUser);
    BRPreferences::preferences()->setValue(false, BRPrefsRememberUser);
    QTRY_COMPARE(m_alerts.titles, QStringList{QStringLiteral("Your settings cannot be saved")});
    QVERIFY(m_alerts.messages.value(0).contains(QStringLiteral("kept only until Lumaro quits")));
    QTest::qWait(50);
    QCOMPARE(m_alerts.titles.size(), 1);
}

// Settings in a folder that cannot be made: the window opens all the same and says so.
void tst_AppController::unwritableSettingsFolderOpensTheWindow()
{
    const QString blocked = m_home->path() + QStringLiteral("/config-is-a-file");
    QVERIFY(testsupport::writeFile(blocked, "not a folder"));
    // The configuration folder is now a plain file, so nothing can be created below it. The resets
    // that follow make the shared objects look up the path again.
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    UserDefaults::resetStandardForTests();
    BRPreferences::resetForTests();
    LMInstanceChannel instance(UserDefaults::pathForDomain(UserDefaults::applicationDomain()));
    // Not "already running": no lock can be had there, and no one else answers.
    QCOMPARE(instance.start({}), LMInstanceChannel::Role::First);
    start();
    // Put back before the checks, because a failing check returns at once and the variable belongs
    // to the whole process.
    qputenv("XDG_CONFIG_HOME", m_home->configPath().toUtf8());
    QCOMPARE(m_alerts.titles.value(0), QStringLiteral("Your settings cannot be saved"));
    QVERIFY(m_controller->mainWindow()->isVisible());
}

// --- Documents ---

void tst_AppController::savingFollowsTheDisplayMode()
{
    start();
    // While browsing there is no document to save, so both commands leave the counters at 0.
    m_controller->saveDocument();
    m_controller->saveDocumentAs();
    QCOMPARE(m_book->saves + m_products->saves, 0);

    enterMode(AppController::ProductEditor);
    // A designed product has no save under another name, so only the plain save reaches the
    // product display.
    m_controller->saveDocumentAs();
    QCOMPARE(m_products->saves, 0);
    m_controller->saveDocument();
    QCOMPARE(m_products->saves, 1);

    m_controller->changeProductCategory(QStringLiteral("PhotoBooks"));
    m_controller->showPhotoBookDesigner();
    m_book->path = QStringLiteral("/books/saved.pbf");
    m_controller->saveDocument();
    // An unchanged book is not written again. The same command saves once as soon as modified is
    // set, and the path set above lets it save in place.
    QCOMPARE(m_book->saves, 0);
    m_book->modified = true;
    m_controller->saveDocument();
    QCOMPARE(m_book->saves, 1);
}

QString tst_AppController::document(const QString &name)
{
    // Packages are folders holding the document's files.
    const QString path = m_home->path() + QStringLiteral("/docs/") + name;
    const QString suffix = QFileInfo(name).suffix().toLower();
    // The suffix was turned to lower case first. second.tms_pb thus becomes a folder with a
    // content.xml in it, while third.pbf and order.VKT become plain files.
    if (suffix == QLatin1String("tms_pb") || suffix == QLatin1String("vktp"))
        testsupport::writeFile(path + QStringLiteral("/content.xml"), "<book/>");
    else
        testsupport::writeFile(path, "<photobook_def/>");
    return path;
}

void tst_AppController::documentsHandedOverEarlyOpenOnlyTheLast()
{
    start();
    QVERIFY(m_controller->applicationOpenFile(document(QStringLiteral("first.pbf"))));
    const QString second = document(QStringLiteral("second.tms_pb"));
    const QString third = document(QStringLiteral("third.pbf"));
    m_controller->applicationOpenFiles({second, third});
    // Before launching has finished a document is only remembered, not loaded.
    QVERIFY(m_book->loads.isEmpty());
    m_controller->applicationDidFinishLaunching();
    // The later hand-over replaces first.pbf, and of its two files the first one is loaded. One
    // book is all the editor can show, so third.pbf is named in the alert.
    QCOMPARE(m_book->loads, QStringList{second});
    // The one handed over beside it is named, not dropped.
    QCOMPARE(m_alerts.titles, QStringList{QStringLiteral("Only one document was opened")});
    QVERIFY(m_alerts.messages.value(0).contains(third));
    // Opened before the update check started.
    QCOMPARE(m_services->autoChecks, 1);
    QCOMPARE(m_services->loadsAtAutoCheck, m_book->loads);
    QCOMPARE(m_controller->displayMode(), int(AppController::BookEditor));
    QVERIFY(m_controller->pendingFile().isEmpty());

    // After launch a cart opens at once, in the cart screen.
    const QString cart = document(QStringLiteral("order.VKT"));
    QVERIFY(m_controller->applicationOpenFile(cart));
    QCOMPARE(m_cart->loads, QStringList{cart});
    QCOMPARE(m_controller->displayMode(), int(AppController::ShoppingCart));
    // An empty path is refused at once, unlike a path to an unusable file, which is accepted early
    // and reported later.
    QVERIFY(!m_controller->applicationOpenFile(QString()));
}

void tst_AppController::openingABookFromTheEditorDeactivatesItFirst()
{
    start();
    m_controller->applicationDidFinishLaunching();
    enterMode(AppController::BookEditor);
    const QString other = document(QStringLiteral("other.tms_pb"));
    m_controller->applicationOpenFile(other);
    // One deactivation and the editor still on screen afterwards: the open book was put away and
    // the editor entered again for the new one. The old book is unchanged, so nothing is asked.
    QCOMPARE(m_book->deactivations, 1);
    QCOMPARE(m_book->loads, QStringList{other});
    QCOMPARE(m_controller->displayMode(), int(AppController::BookEditor));
}

void tst_AppController::documentsThatCannotBeOpened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    // An empty kind creates nothing at the path. The other kinds decide whether a file or an empty
    // folder stands there, so a name that looks right is paired with content that does not fit.
    QTest::newRow("missing") << QStringLiteral("gone.pbf") << QString();
    QTest::newRow("a JPEG") << QStringLiteral("photo.jpg") << QStringLiteral("file");
    QTest::newRow("a folder without a book") << QStringLiteral("Holiday") << QStringLiteral("folder");
    QTest::newRow("an empty package") << QStringLiteral("Empty.tms_pb") << QStringLiteral("folder");
    // This suffix belongs to a package, which has to be a folder, so a file of that name is
    // refused. The row above has the folder but nothing in it.
    QTest::newRow("a file named like a package") << QStringLiteral("flat.vktp") << QStringLiteral("file");
    QTest::newRow("a text file named like a photo book") << QStringLiteral("notes.pbf") << QStringLiteral("text");
}

void tst_AppController::documentsThatCannotBeOpened()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    start();
    const QString path = m_home->path() + QStringLiteral("/docs/") + name;
    if (kind == QLatin1String("file"))
        QVERIFY(testsupport::writeFile(path, "\xff\xd8\xff\xe0"));
    else if (kind == QLatin1String("text"))
        QVERIFY(testsupport::writeFile(path, "Shopping list: milk, bread.\n"));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    // As handed over on the command line: kept until launching finishes.
    QVERIFY(m_controller->applicationOpenFile(path));
    // The true above says just that the path was kept. The file is looked at here, which is why
    // the alert, and no loading, is expected after this call.
    m_controller->applicationDidFinishLaunching();
    QVERIFY(m_book->loads.isEmpty());
    QVERIFY(m_cart->loads.isEmpty());
    QCOMPARE(m_alerts.titles, QStringList{QStringLiteral("The document could not be opened")});
    QVERIFY(m_alerts.messages.value(0).contains(name));
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
}

// A book handed to an edition that offers none is refused with the reason.
void tst_AppController::editionWithoutBooksSaysSo()
{
    useEdition();
    const QString catalogue = Bundle::main().resourcePath() + QStringLiteral("/products.xml");
    QString text = QString::fromUtf8(testsupport::readFile(catalogue));
    const qsizetype from = text.indexOf(QStringLiteral("<group id=\"PhotoBooks\">"));
    // Reaches to the end of the closing tag: with the tag found at 500 and its 8 characters, to is
    // 508. The search starts at from, so the tag found is the first one after the group opens.
    const qsizetype to = text.indexOf(QStringLiteral("</group>"), from) + int(strlen("</group>"));
    QVERIFY(from > 0 && to > from);
    text.remove(from, to - from);
    QVERIFY(testsupport::writeFile(catalogue, text.toUtf8()));
    start({}, false);
    // The stand-in book editor went with the catalogue's books.
    m_book = nullptr;
    // The function set by start() still points to the book that is gone, and the update check in
    // the next call would use it.
    m_services->loadsSoFar = [] { return QStringList(); };
    m_controller->applicationDidFinishLaunching();
    const QString book = document(QStringLiteral("Holiday.tms_pb"));
    m_controller->applicationOpenFile(book);
    // The refusal leaves the window where it was, and the message gives the edition as the reason,
    // so the user does not look for a fault in the book.
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    QCOMPARE(m_alerts.titles, QStringList{QStringLiteral("The document could not be opened")});
    QVERIFY(m_alerts.messages.value(0).contains(QStringLiteral("this edition offers no photo books")));
    QVERIFY(m_alerts.messages.value(0).contains(QStringLiteral("Holiday.tms_pb")));
}

void tst_AppController::startupProblemsAreTold()
{
    // A damaged settings file and a catalogue scrambled with another key.
    useEdition();
    const QString settings = UserDefaults::pathForDomain(UserDefaults::applicationDomain());
    // The dictionary is never closed, so the property list cannot be parsed.
    QVERIFY(testsupport::writeFile(settings, "<?xml version=\"1.0\"?><plist><dict><key>a</key>"));
    QVERIFY(testsupport::writeFile(Bundle::main().resourcePath() + QStringLiteral("/products.xml"),
                                   QByteArray("TMCr") + QByteArray(64, '\x5a')));
    // Dropped so that the next use reads the damaged file. start() then runs without a fresh
    // edition, as a new copy would bring back an intact catalogue.
    UserDefaults::resetStandardForTests();
    BRPreferences::resetForTests();
    start(QVariantMap(), false);
    // The settings are read before the catalogue, and both problems are told, each in an alert of
    // its own.
    QCOMPARE(m_alerts.titles, (QStringList{QStringLiteral("The settings were reset"),
                                           QStringLiteral("Could not load the catalogue")}));
    // The damaged file is moved aside and not deleted, and the message says where it is, so the
    // user can still get at the old settings.
    const QString aside = UserDefaults::standard()->damagedFilePath();
    QVERIFY(QFileInfo::exists(aside));
    QVERIFY(m_alerts.messages.value(0).contains(aside));
    QVERIFY(m_alerts.messages.value(1).contains(QStringLiteral("products.xml")));
    // The window stays usable: the cart and the menus are there.
    QVERIFY(m_controller->menuItem(QStringLiteral("showPreferences")));
    QVERIFY(!m_controller->buttonsArray().isEmpty());
}

// The customer double-clicks a book package in the real open panel: it is
// opened as one document, not entered.
void tst_AppController::openCommandPicksAPackage()
{
    start();
    m_controller->applicationDidFinishLaunching();
    QTemporaryDir folder;
    const QString package = folder.path() + QStringLiteral("/Trip.pbf");
    QDir().mkpath(package + QStringLiteral("/Trip-Data"));
    // The outer folder and the file within share the name Trip.pbf. Comparing the loaded path with
    // the folder later shows that the package was opened and not the file inside it.
    QVERIFY(testsupport::writeFile(package + QStringLiteral("/Trip.pbf"), "TMCr"));
    bool clicked = false;
    // openDocument() returns only when the panel is closed, so the clicks have to come from a
    // timer that runs in the panel's own event loop.
    QTimer driver;
    connect(&driver, &QTimer::timeout, this, [&] {
        auto *panel = qobject_cast<LMDocumentPanel *>(QApplication::activeModalWidget());
        if (!panel || clicked)
            return;
        if (panel->directory().absolutePath() != folder.path())
            panel->setDirectory(folder.path());
        for (QAbstractItemView *view : panel->findChildren<QAbstractItemView *>()) {
            // The panel has several item views. Only the visible one with the file system behind
            // it shows the folder's content; the others are skipped.
            if (!view->isVisible() || !qobject_cast<QFileSystemModel *>(view->model()))
                continue;
            // The file system model fills in its rows in the background. If the package is not
            // listed yet, this round ends without a click and the timer tries again 20 ms later.
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
                if (index.data().toString() != QLatin1String("Trip.pbf"))
                    continue;
                const QPoint centre = view->visualRect(index).center();
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centre);
                panel->grab().save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath()))
                                       .filePath(QStringLiteral("open-command-package.png")));
                // Set before the double click, because that opens the package and closes the
                // panel. A later timer round then does nothing.
                clicked = true;
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, centre);
                return;
            }
        }
    });
    driver.start(20);
    m_controller->openDocument();
    // Tells a panel that was never served apart from one that gave a wrong result.
    QVERIFY(clicked);
    QCOMPARE(m_book->loads, QStringList{package});
    QCOMPARE(m_controller->displayMode(), int(AppController::BookEditor));
}

// --- Quitting ---

void tst_AppController::quitRules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("modified");
    QTest::addColumn<bool>("critical");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("terminates");
    QTest::addColumn<int>("alerts");
    // Stands in rows that expect no question. It equals what the presenter gives with an empty
    // list, so it has no influence there.
    const int none = int(LMAlertButton::Default);
    QTest::newRow("browsing quits") << 0 << false << false << none << true << 0;
    QTest::newRow("unchanged book quits") << 1 << false << false << none << true << 0;
    QTest::newRow("changed book, cancel keeps running") << 1 << true << false << int(LMAlertButton::Other) << false << 1;
    QTest::newRow("changed book, don't save quits") << 1 << true << false << int(LMAlertButton::Alternate) << true << 1;
    // The book is marked as changed in this row, yet nothing is asked, because the book's state
    // counts only while its editor is shown.
    QTest::newRow("product editor quits without asking") << 2 << true << false << none << true << 0;
    QTest::newRow("calendar editor quits without asking") << 3 << true << false << none << true << 0;
    // The cart holds the customer's selection in memory only: quitting asks.
    QTest::newRow("unchanged cart quits") << 4 << false << false << none << true << 0;
    QTest::newRow("changed cart, cancel keeps running") << 4 << true << false << int(LMAlertButton::Other) << false << 1;
    QTest::newRow("changed cart, don't save quits") << 4 << true << false << int(LMAlertButton::Alternate) << true << 1;
    // Everything is marked as changed and still no alert is expected: the running update refuses
    // first, so the user is not asked to save for a quit that will not happen.
    for (int mode = 0; mode <= 4; ++mode)
        QTest::addRow("critical update refuses in mode %d", mode) << mode << true << true << none << false << 0;
}

void tst_AppController::quitRules()
{
    QFETCH(int, mode);
    QFETCH(bool, modified);
    QFETCH(bool, critical);
    QFETCH(int, answer);
    QFETCH(bool, terminates);
    start();
    enterMode(mode);
    // Set after the mode was entered, so that entering raises no question and the one queued
    // answer is left for quitting.
    m_book->modified = modified;
    // The cart's own question belongs to the cart's rows.
    m_cart->modified = modified && mode == AppController::ShoppingCart;
    m_services->criticalUpdate = critical;
    m_alerts.answers = {LMAlertButton(answer)};
    QCOMPARE(m_controller->applicationShouldTerminate(), terminates);
    QTEST(int(m_alerts.titles.size()), "alerts");
    // Just one answer was queued, and this second call still has to come to the same result as the
    // first. The alerts were counted before it for that reason.
    QCOMPARE(m_controller->mainWindowShouldClose(), terminates);
    // Depends on the critical update alone, not on what is open or changed.
    QCOMPARE(m_controller->applicationShouldTerminateAfterLastWindowClosed(), !critical);
    // Only the photo book editor is left before quitting; the others stay as they are.
    QCOMPARE(m_controller->displayMode(), terminates && mode == AppController::BookEditor ? 0 : mode);
}

void tst_AppController::cancelledCloseKeepsWorkingNormally()
{
    start();
    enterMode(AppController::BookEditor);
    m_book->modified = true;
    m_alerts.answers = {LMAlertButton::Other};
    QVERIFY(!m_controller->windowShouldClose());
    // Still refused after the cancelled close, with the editor kept open.
    QVERIFY(!m_controller->mainWindowShouldClose());
    QCOMPARE(m_controller->displayMode(), int(AppController::BookEditor));

    // A later category change leaves the editor and selects the category.
    m_alerts.answers = {LMAlertButton::Alternate};
    m_controller->changeProductCategory(QStringLiteral("PhotoCards"));
    // Shows that the cancelled close is over and done with: the change of category is carried out
    // in full, including the new selection.
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("PhotoCards"));

    // While closing, leaving an editor selects no category.
    enterMode(AppController::BookEditor);
    m_book->modified = false;
    QVERIFY(m_controller->windowShouldClose());
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    // Browsing again, but with the category of the editor that was left. In the part before,
    // leaving for PhotoCards did move the selection.
    QCOMPARE(m_controller->selectedCategoryName(), QStringLiteral("PhotoBooks"));
}

void tst_AppController::closingTheWindowEndsTheRun()
{
    start();
    m_controller->mainWindow()->show();
    m_services->criticalUpdate = true;
    // During a critical update the window may close but the run goes on.
    QVERIFY(m_controller->mainWindow()->close());
    QTest::qWait(50);
    QCOMPARE(m_services->flushes, 0);

    m_services->criticalUpdate = false;
    m_controller->mainWindow()->show();
    QVERIFY(m_controller->mainWindow()->close());
    QTRY_COMPARE(m_services->flushes, 1);
}

// What quitting asks of the program's own services (above): the shared
// cache of composed binding images is emptied.
void tst_AppController::quittingEmptiesTheBindingImageCache()
{
    // Needs real binding images, so it uses the bundle named by the environment and not the
    // fixture edition. No controller is started here, and the next useEdition() sets its own path.
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    bindingtest::DemoBindings demo;
    QVERIFY(demo.ready());
    Error error;
    QVERIFY(demo.controller->loadBookBindingImagesFromBookPackagesWithError(&error));
    bindingtest::FakeBindingView view(demo.book.get());
    const BRDPageElementPtr page = demo.book->pages()[2];
    QImage image(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Draws the last child of the third page once, so that a composed image gets into the cache.
    QVERIFY(demo.controller->drawBookBindingImageForElement(painter, page->childAtIndex(page->numberOfChildren() - 1).get(),
                                                            view, QRectF(16, 16, 300, 200), QRectF(),
                                                            QPainter::CompositionMode_SourceOver, 1.0));
    painter.end();
    // Without an entry at this point the empty cache at the end would prove nothing.
    QCOMPARE(demo.controller->cachedImageCount(), 1);
    AppUpdateServices services;
    services.flushBindingImageCache();
    QCOMPARE(demo.controller->cachedImageCount(), 0);
    QCOMPARE(demo.controller->cachedImageBytes(), qint64(0));
}

// --- Terms ---

void tst_AppController::termsFileName_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("name");
    // Two or three ASCII letters are appended to the name as they are, without changing their
    // case. Anything else gives the plain AGB, so DEUT does not become its first letters.
    QTest::newRow("two letters") << "DE" << "AGB_DE";
    QTest::newRow("lower case") << "at" << "AGB_at";
    QTest::newRow("three letters") << "CHE" << "AGB_CHE";
    QTest::newRow("one letter") << "D" << "AGB";
    QTest::newRow("four letters") << "DEUT" << "AGB";
    // The code ends up in a file name, so separators and dots must not get through, or the name
    // could lead out of the folder.
    QTest::newRow("path") << "../../etc/x" << "AGB";
    QTest::newRow("digits") << "D1" << "AGB";
    // Two characters, the first a letter outside ASCII, so a test for letters in general would
    // accept it.
    QTest::newRow("not ASCII") << QStringLiteral("\u00c4T") << "AGB";
    // In a regular expression a closing dollar sign also matches before a final line break, so a
    // pattern written that way would let this one pass.
    QTest::newRow("trailing newline") << "DE\n" << "AGB";
    QTest::newRow("empty") << "" << "AGB";
}

void tst_AppController::termsFileName()
{
    QFETCH(QString, country);
    QTEST(AppController::termsFileNameForCountry(country), "name");
}

// Supplies main() with the application object that the widgets need and runs the tests. The class
// with Q_OBJECT is declared in a source file and not in a header, so its generated moc code has to
// be included after it.
QTEST_MAIN(tst_AppController)
#include "tst_AppController.moc"
