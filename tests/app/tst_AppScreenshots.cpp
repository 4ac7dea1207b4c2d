/*
 * Drives one real application controller through its display modes and panels, writes a PNG at
 * each stop, then checks that three places give the build's version number. initTestCase prepares
 * a temporary home, the bundle named by LUMARO_BUNDLE and the controller. The tests run in
 * declaration order on that one controller, so each starts in the state the last one left.
 * Pictures go through save, which lets the window settle first; their content is not compared with
 * anything.
 */
#include <QtTest>

#include <QDir>
#include <QMenuBar>
#include <QTextBrowser>

#include <memory>

#include "helpers/LMAlertPresenter.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "app/AppController.h"
#include "app/BookDisplayAdapter.h"
#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "editors/BookDisplay.h"
#include "chrome/LMHTMLPanel.h"
#include "chrome/LMRTFConverter.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "layouts/BookBindingImagesController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"

#include "BuildSettings.h"

#include "QuietServices.h"


// Grabs the main window on the demo edition in each display mode, and its
// panels, into the build folder's "screenshots" folder for a look.
class tst_AppScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void displayModes();
    void panels();
    void oneVersionNumber();

private:
    void save(QWidget *widget, const QString &name);

    // Declared before the controller, so it is destroyed after it: members go in reverse order.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    QString m_folder;
};

void tst_AppScreenshots::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    // The folder lies beside the bundle, not in it: a bundle at /b/Demo gives /b/screenshots.
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
    // The photo book editor reads its books as the application does.
    BRBookFileService::setShared(BRBookManager::defaultManager());
}

void tst_AppScreenshots::cleanupTestCase()
{
    // The controller goes first, while the book service, models and preferences it was running
    // with are still in place; the resets below would otherwise pull them away under it.
    m_controller.reset();
    BRBookFileService::setShared(nullptr);
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRPreferences::resetForTests();
}

void tst_AppScreenshots::save(QWidget *widget, const QString &name)
{
    // Order matters: the first pass and the wait let pending layout and animations run, then the
    // binding images are waited for, and the second pass lets the redraws they cause happen before
    // the grab.
    QCoreApplication::processEvents();
    QTest::qWait(400); // the split view's and the bar's animations
    // A book's binding images arrive from a worker and redraw their views.
    BookBindingImagesController::sharedController()->waitForCompositions();
    QCoreApplication::processEvents();
    const QString path = m_folder + QStringLiteral("/appcontroller-") + name + QStringLiteral(".png");
    // A failed QVERIFY leaves only this helper. The test is marked as failed, but its caller goes
    // on to the next picture.
    QVERIFY(widget->grab().save(path));
}

void tst_AppScreenshots::displayModes()
{
    QVERIFY(!m_controller->buttonsArray().isEmpty());
    // No category is chosen before this grab; the file name relies on the controller starting with
    // the prints.
    save(m_controller->mainWindow(), QStringLiteral("0-browsing-prints"));
    m_controller->changeProductCategory(QStringLiteral("PhotoBooks"));
    save(m_controller->mainWindow(), QStringLiteral("0-browsing-photobooks"));
    auto *books = dynamic_cast<BookDisplayAdapter *>(m_controller->screens().bookDisplay.get());
    QVERIFY(books);
    // The spy is connected before the editor is shown, so a book that loads during the call itself
    // is counted too.
    QSignalSpy loaded(books->display(), &BookDisplay::bookLoaded);
    m_controller->showPhotoBookDesigner();
    QCOMPARE(m_controller->displayMode(), 1);
    QVERIFY(QTest::qWaitFor([&] { return loaded.count() == 1; }, 30000));
    // The signal's arrival is not enough: its first argument must be true as well.
    QVERIFY(loaded.first().first().toBool());
    save(m_controller->mainWindow(), QStringLiteral("1-book-editor"));
    m_controller->changeProductCategory(QStringLiteral("PhotoCards"));
    m_controller->showProductDesigner();
    QCOMPARE(m_controller->displayMode(), 2);
    save(m_controller->mainWindow(), QStringLiteral("2-product-editor"));
    m_controller->changeProductCategory(QStringLiteral("Calendars"));
    m_controller->showCalendarDesigner();
    QCOMPARE(m_controller->displayMode(), 3);
    save(m_controller->mainWindow(), QStringLiteral("3-calendar-editor"));
    // Unlike the editors, the cart needs no show call; changing the category alone must bring mode
    // 4.
    m_controller->changeProductCategory(QStringLiteral("Cart"));
    QCOMPARE(m_controller->displayMode(), 4);
    save(m_controller->mainWindow(), QStringLiteral("4-cart"));
    // The navigation stays toggled after this test. The later tests grab panels only, so their
    // pictures don't show it.
    m_controller->changeProductCategory(QStringLiteral("Prints"));
    m_controller->toggleNavigation();
    save(m_controller->mainWindow(), QStringLiteral("0-navigation-hidden"));
}

void tst_AppScreenshots::panels()
{
    LMHTMLPanel agreement(QStringLiteral("License Agreement"));
    agreement.setHtml(LMRTFConverter::htmlFromRTFFile(m_controller->EULAPath()));
    agreement.useAgreementButtons(QStringLiteral("Agree"), QStringLiteral("Disagree"));
    agreement.show();
    save(&agreement, QStringLiteral("agreement"));
    LMHTMLPanel *terms = m_controller->termsPanel();
    terms->show();
    save(terms, QStringLiteral("terms"));
    m_controller->showAboutPanel();
    save(m_controller->aboutPanel(), QStringLiteral("about"));
}

void tst_AppScreenshots::oneVersionNumber()
{
    // The project's version is what Info.plist, About and --version show.
    const QString version = QString::fromLatin1(buildsettings::version);
    QCOMPARE(Bundle::main().infoDictionary().value(QStringLiteral("CFBundleVersion")).toString(), version);
    QCOMPARE(m_controller->versionNumber(), version);
    m_controller->showAboutPanel();
    // The plain text is searched, so markup in the panel can't split the match. The English word
    // relies on the language set in initTestCase.
    QVERIFY(m_controller->aboutPanel()->browser()->toPlainText().contains(QStringLiteral("Version ") + version));
}

QTEST_MAIN(tst_AppScreenshots)
#include "tst_AppScreenshots.moc"
