// The cart screen on the demo edition in each of its languages, grabbed into
// the build folder's "screenshots" folder for a look: the empty cart; prints
// of two formats, a calendar and a photo book under three headings with
// quality badges; an edition that hides the prices; the cart-full alert;
// and the preview page of a saved package.
#include <QtTest>

#include <QProcess>
#include <QStandardPaths>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/CartDisplayAdapter.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "order/LMCartView.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "GrabbingPresenter.h"
#include "QuietServices.h"
#include "model/cart/CartTestSupport.h"

// Each language row runs two passes of the program one after the other, both through start(),
// fillCart() and save(). The first pass uses the edition as it stands, grabs the cart before and
// after it is filled, then raises the alert and draws the preview. cleanup() ends that pass in the
// middle of the test, and the second starts on a copy of the bundle with one more settings file.
// Both passes fill the one shared cart, so the empty picture has to come first. Row and heading
// counts are checked, but what the pictures look like is left to whoever opens them.
class tst_CartScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cartScreens_data();
    void cartScreens();

private:
    void start(const QString &bundle, const QString &language);
    void fillCart();
    ShoppingCartDisplay *display() const
    {
        // The cast is unchecked: it needs a started controller whose cart display is a
        // CartDisplayAdapter.
        return static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get())->display();
    }
    void save(QWidget *widget, const QString &name);

    // Made once and kept for all rows, while the controller is replaced at each start().
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    // Holds the pictures, the PDF and the bundle copies, and is deleted with the test object; the
    // screenshots go to m_folder, which stays.
    QTemporaryDir m_dir;
    QString m_folder;
};

void tst_CartScreenshots::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    // The folder lies beside the bundle: for /build/Demo.app it is /build/screenshots.
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

// Runs after each row and is also called by cartScreens() between its two passes, so it must bear
// being called twice. The controller goes first, while the shared state it was started with still
// exists.
void tst_CartScreenshots::cleanup()
{
    m_controller.reset();
    demoapplication::forgetSharedState();
    LMProtocolController::setProtocolFactory(nullptr);
}

void tst_CartScreenshots::start(const QString &bundle, const QString &language)
{
    m_controller = demoapplication::start(bundle, language, std::make_unique<QuietServices>());
    QVERIFY(m_controller);
}

void tst_CartScreenshots::fillCart()
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    const QString pictures = m_dir.path() + QStringLiteral("/pictures/");
    // A picture big enough for 10 x 15 and one far too small for 13 x 18.
    const QString big = carttest::writePicture(pictures + QStringLiteral("big.jpg"), QSize(1900, 1280), QColor(80, 140, 200));
    // Pixels along the long side tell the two apart: 1900 over 15 is about 127 per unit, 420 over
    // 18 only about 23. The 13x18 item below gets both pictures, so one row mixes a good and a
    // poor one.
    const QString small = carttest::writePicture(pictures + QStringLiteral("small.jpg"), QSize(420, 280), QColor(200, 120, 60));
    carttest::orderPrints(cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.10x15"))), {big}, 3);
    carttest::orderPrints(cart->printsItemForFormat(root->childForProductIDPath(QStringLiteral("Prints.13x18"))), {small, big}, 1);
    const BRProductPtr calendar = root->childForProductIDPath(QStringLiteral("Calendars.WallCalendar.A3January"));
    const BRProductPtr book = root->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover.A4Landscape24"));
    QVERIFY(calendar && book);
    cart->addItem(carttest::designedItem(calendar, 2, {small}));
    cart->addItem(carttest::designedItem(book, 1, {big}));
    // A DODI lab prices the group of one key account at a time, and these
    // could not be ordered together; for the look, each group is priced in
    // turn and keeps its prices.
    cart->setGroup(QStringLiteral("Prints"));
    // In the second pass nothing has shown the cart yet, so this is also what brings its screen
    // up.
    m_controller->changeProductCategory(QStringLiteral("Cart"));
    display()->reloadData();
    cart->setGroup(QStringLiteral("Calendars"));
    display()->reloadData();
}

void tst_CartScreenshots::save(QWidget *widget, const QString &name)
{
    // Handles what is already queued, then gives later events 200 ms to arrive, so that the grab
    // shows the settled layout.
    QCoreApplication::processEvents();
    QTest::qWait(200);
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/cart-") + name + QStringLiteral(".png")));
}

void tst_CartScreenshots::cartScreens_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    // The value, not the row's name, goes into the file names: this row writes cart-de-empty.png.
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_CartScreenshots::cartScreens()
{
    QFETCH(QString, language);
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    start(bundle, language);
    m_controller->changeProductCategory(QStringLiteral("Cart"));
    save(m_controller->mainWindow(), language + QStringLiteral("-empty"));

    fillCart();
    LMCartView *list = display()->listView();
    // Two print formats, a calendar and a book make four rows; the formats share a heading, which
    // leaves three.
    QCOMPARE(list->numberOfRows(), 4);
    QCOMPARE(list->numberOfHeadings(), 3);
    save(m_controller->mainWindow(), language + QStringLiteral("-filled"));

    {
        GrabbingPresenter alerts(m_folder);
        // This picture does not pass through save(), so the name carries the "cart-" prefix
        // itself.
        alerts.name = QStringLiteral("cart-") + language + QStringLiteral("-full-alert");
        cartfullalert::run(-1);
        QCOMPARE(alerts.alerts.size(), 1);
    }

    const QString pdf = m_dir.path() + QStringLiteral("/preview-") + language + QStringLiteral(".pdf");
    QVERIFY(testsupport::writeFile(pdf, display()->previewPDF()));
    // The tool is optional: without it the row goes on and only the preview picture is missing.
    // With -singlefile just the first page is drawn and no page number is added to the name; at 72
    // dpi one PDF point becomes one pixel.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                                                       QStringLiteral("-singlefile"), pdf,
                                                       m_folder + QStringLiteral("/cart-") + language + QStringLiteral("-preview")});
    cleanup();

    // The same edition with the prices hidden in the cart.
    const QString hidden = m_dir.path() + QStringLiteral("/hidden-") + language;
    // QFile::copy neither creates folders nor overwrites a file, hence the folder first and a
    // separate copy for each language.
    QVERIFY(QDir().mkpath(hidden + QStringLiteral("/Contents")));
    QVERIFY(QFile::copy(bundle + QStringLiteral("/Contents/Info.plist"), hidden + QStringLiteral("/Contents/Info.plist")));
    QVERIFY(testsupport::copyFolder(bundle + QStringLiteral("/Contents/Resources"), hidden + QStringLiteral("/Contents/Resources")));
    // Written into the copy, before start() runs on it, so the original bundle keeps showing its
    // prices.
    QVERIFY(testsupport::writeFile(hidden + QStringLiteral("/Contents/Resources/NoPrices.plist"),
                                   PropertyList::toXml(QVariantMap{{QStringLiteral("noPricesShoppingCart"), true}})));
    start(hidden, language);
    fillCart();
    save(m_controller->mainWindow(), language + QStringLiteral("-prices-hidden"));
}

QTEST_MAIN(tst_CartScreenshots)
#include "tst_CartScreenshots.moc"
