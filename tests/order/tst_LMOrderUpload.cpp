// The end of the order: the progress figures, the finished page's texts by
// kind of order, the order folder, the disc burner over a stand-in program
// and the real one writing an image file, and the upload page driven by
// clicks over a scripted lab (preparing, transferring, aborting, finished,
// aborted, the refused card, trying again).
#include "OrderWizardSupport.h"

#include <QPrinter>
#include <QDBusConnection>
#include <QDirIterator>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QSemaphore>
#include <QSignalSpy>

#include <sys/stat.h>

#include "core/LMLocale.h"
#include "helpers/LMError.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "order/LMAbortedPage.h"
#include "order/LMBurnSetupDialog.h"
#include "order/LMDiscBurner.h"
#include "order/LMDockProgress.h"
#include "order/LMFinishedPage.h"
#include "order/LMFinishedTexts.h"
#include "order/LMOrderFolder.h"
#include "order/LMOrderTypes.h"
#include "order/LMOrderUpload.h"
#include "order/LMUploadFigures.h"
#include "model/protocol/TMSProtocolError.h"
#include "order/LMUploadPage.h"
#include "support/PlantedCustomer.h"
#include "support/TestSupport.h"

using namespace wizardtest;

namespace {

QString uploadFixture(const QString &name)
{
    return QString::fromLocal8Bit(qgetenv("LUMARO_TEST_SOURCE_DIR")) + "/fixtures/order/" + name;
}

// The scripted lab with an order to prepare and an upload the test drives.
class UploadingProtocol : public ScriptedOrderProtocol
{
public:
    void createOrderImagesForCart(BRShoppingCart *, const QString &folder, Error *error) override
    {
        labCallRecorded("createOrderImagesForCart");
        if (holdImages)
            held.acquire();
        testsupport::writeFile(folder + "/00001.jpg", QByteArray("picture"));
        if (!imagesError.isNull())
            setError(error, imagesError);
    }
    int createOrderForCart(BRShoppingCart *, Error *error) override
    {
        labCallRecorded("createOrderForCart");
        if (!orderErrors.isEmpty())
            setError(error, orderErrors.takeFirst());
        return 0;
    }
    void createOrderXMLForCDOrderWithCart(BRShoppingCart *, const QString &folder, const QVariant &order,
                                          Error *) override
    {
        labCallRecorded("createOrderXMLForCDOrderWithCart:" + order.toString());
        testsupport::writeFile(folder + "/order.xml", QByteArray("<order/>"));
    }
    QVariant startUpload(TMSProtocolDelegate *d, Error *) override
    {
        labCallRecorded("startUpload");
        delegate = d;
        return QStringLiteral("marker");
    }
    void stopUpload(const QVariant &marker, Error *) override
    {
        labCallRecorded("stopUpload:" + marker.toString());
        // The upload thread ends and says so, later.
        if (delegate)
            QMetaObject::invokeMethod(qApp, [d = delegate] {
                const Error stopped(TMSErrorDomain, 1);
                d->protocolUploadFinishedSuccessfully(false, &stopped, QVariant());
            }, Qt::QueuedConnection);
        delegate = nullptr;
    }
    std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *) override { return methods; }
    bool formBasedPaymentMadeForOrder(Error *error) override
    {
        labCallRecorded("formBasedPaymentMadeForOrder");
        // A lab that refuses a given number of times, then has the payment.
        if (refusalsBeforePaid > 0 && --refusalsBeforePaid == 0)
            paid = true;
        if (!paid)
            setError(error, Error::withTexts(TMSErrorDomain, 22, "not paid", "The payment was declined."));
        return paid;
    }
    std::atomic<bool> paid = true;
    std::atomic<int> refusalsBeforePaid = 0;

    void labCallRecorded(const QString &call) { setCouponCode("#" + call); }
    QStringList labCalls() const
    {
        QStringList out;
        for (const QString &call : calls())
            if (call.startsWith("setCouponCode:#"))
                out << call.mid(15);
        return out;
    }

    bool holdImages = false;
    QSemaphore held;
    Error imagesError;
    QList<Error> orderErrors;
    QVariantList methods{1};
    TMSProtocolDelegate *delegate = nullptr;
};

// The demo edition's confirmation templates, into the test's edition.
void copyConfirmationTemplates()
{
    const QString templates = QString::fromLocal8Bit(qgetenv("LUMARO_TEST_SOURCE_DIR")) + "/../resources/Resources/html/pricelist/";
    for (const QString &name : QDir(templates).entryList({"template_order*.html"}))
        testsupport::writeFile(Bundle::main().resourcePath() + "/html/pricelist/" + name, testsupport::readFile(templates + name));
}

struct UploadFixture
{
    explicit UploadFixture(bool disc = false, int shipping = TMSShippingMail, const QVariantMap &infoKeys = {})
        : f(infoKeys)
    {
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
            return std::make_unique<UploadingProtocol>();
        });
        lab = static_cast<UploadingProtocol *>(LMProtocolController::sharedController()->networkProtocol());
        f.lab = lab;
        lab->disc = disc;
        lab->shipping = shipping;
        upload = std::make_unique<LMOrderUpload>(f.wizard.get());
        upload->setOverview(&f.finishing);
        f.wizard->setFinishing(upload.get());
    }
    ~UploadFixture()
    {
        if (f.wizard->window())
            f.wizard->window()->close();
        f.idle();
        upload.reset();
    }
    // Opens the wizard and starts the upload step as the step machine does.
    bool send()
    {
        if (!f.start())
            return false;
        // The summary is shown first, as the step before the upload.
        f.wizard->displayView(upload->configureOverview());
        f.wizard->returnToStep(lab->disc ? (f.wizard->flags().offlineCDOrder ? LMOrderControl::Step::BurnOfflineCDOrder
                                                                             : LMOrderControl::Step::UploadAndBurnCDOrder)
                                         : f.wizard->flags().onlineOrderWithExternalProcessing
                                             ? LMOrderControl::Step::ContinueExternally
                                             : LMOrderControl::Step::UploadOrder);
        upload->uploadAndOrder();
        return true;
    }
    bool reaches(LMOrderUpload::State state)
    {
        return QTest::qWaitFor([&] { return upload->state() == state; }, 10000);
    }
    WizardFixture f;
    UploadingProtocol *lab = nullptr;
    std::unique_ptr<LMOrderUpload> upload;
};

} // namespace

class tst_LMOrderUpload : public QObject
{
    Q_OBJECT
private slots:
    void init() { LMLog::sharedLogger()->setLogLevel(5); }

    void rateAndTimeLeft_data();
    void rateAndTimeLeft();
    void finishedPageByOrderType_data();
    void finishedPageByOrderType();
    void labResult_data();
    void labResult();

    void orderFolderIsPrivateAndNeverFollowsLinks();
    void orderFolderThatCannotBeMadeSaysWhereAndWhy();


    void uploadPageStatesByClicks();
    void abortWhilePreparedDeclaresNothing();
    void refusedCardGoesBackToPayment();
    void cutTransferIsTriedAgain();
    void offlineDiscOrderBurnsAndFinishes();
    void cancelledBurnSetupAndAbortedBurn();
    void confirmationPrintsTheOrderNumber();
    void formPayment();
    void secretsStayOutOfTheOrderFiles();

    void launcherUpdatesAtMostTenASecond();
    void barsKeepPaceWithoutDrawingEveryReport();

    void pagesInEachLanguage_data();
    void pagesInEachLanguage();
    void productTheLabCannotTakeIsNotSent_data();
    void productTheLabCannotTakeIsNotSent();
    // Last: they read the demo edition's words.
    void labErrorsShownInWords_data();
    void labErrorsShownInWords();
};

// ---- Figures

void tst_LMOrderUpload::rateAndTimeLeft_data()
{
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("some");
    QTest::addColumn<double>("remaining");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QString>("timeLeft");
    QTest::newRow("half after a second")
        << 1.0 << qint64(1048576) << 50.0 << true << 1.0 << qint64(1048576) << ": 1 second";
    QTest::newRow("a quarter after 10 s")
        << 10.0 << qint64(1000) << 25.0 << true << 30.0 << qint64(100) << ": 30 seconds";
    // Less than a second left is not "0 second".
    QTest::newRow("nearly done")
        << 10.0 << qint64(1000) << 99.0 << true << 10.0 / 99.0 * 100.0 - 10.0 << qint64(100)
        << ": 1 second";
    QTest::newRow("done") << 10.0 << qint64(1000) << 100.0 << true << 0.0 << qint64(100) << ": 1 second";
    QTest::newRow("0 % says nothing") << 1.0 << qint64(10) << 0.0 << false << 0.0 << qint64(0) << "";
    QTest::newRow("no time says nothing") << 0.0 << qint64(10) << 10.0 << false << 0.0 << qint64(0) << "";
}

void tst_LMOrderUpload::rateAndTimeLeft()
{
    QFETCH(double, elapsed);
    QFETCH(qint64, bytes);
    QFETCH(double, percent);
    QFETCH(bool, some);
    const std::optional<LMUploadFigures> figures = LMUploadFigures::figures(1000.0, 1000.0 + elapsed, bytes, percent);
    QCOMPARE(figures.has_value(), some);
    if (!some)
        return;
    QFETCH(double, remaining);
    QFETCH(qint64, rate);
    QCOMPARE(figures->elapsed, elapsed);
    QCOMPARE(figures->remaining, remaining);
    QCOMPARE(figures->rate, rate);
    QVERIFY(figures->text().contains(extensions::byteDescription(double(rate)) + "/s – "));
    QFETCH(QString, timeLeft);
    QVERIFY2(figures->text().endsWith(timeLeft), qPrintable(figures->text()));
}

// ---- The finished page

void tst_LMOrderUpload::finishedPageByOrderType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("pickup");
    QTest::addColumn<bool>("pickupOffered");
    QTest::addColumn<QString>("staticAddress");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("billing");
    QTest::addColumn<QString>("orderID");
    QTest::addColumn<bool>("confirmation");
    const QString sent = "Your order will be sent to the following address:";
    const QString uploaded = "Your images have been successfully uploaded to our servers.";
    QTest::newRow("0 pickup, no address") << 0 << true << true << "noaddr"
                                          << "CD burned, please bring it to a shop near you to place the order." << ""
                                          << false << "" << true;
    QTest::newRow("0 pickup, static address")
        << 0 << true << true << "Lab, Hafenstr. 1"
        << "CD burned. Please post your CD to the following address or bring it into one of our stores."
        << "Lab, Hafenstr. 1" << false << "" << true;
    QTest::newRow("0 by post") << 0 << false << false << "noaddr" << "orderFinishedSendCDTo"
                               << "orderFinishedCDDestinationAddress" << false << "" << false;
    QTest::newRow("1 delivered") << 1 << false << false << "noaddr"
                                 << "Online order completed. Please post your CD.\n" + sent << "Anna Bond" << true << ""
                                 << true;
    QTest::newRow("2 delivered") << 2 << false << false << "noaddr" << uploaded + "\n" + sent << "Anna Bond" << true
                                 << "4711" << true;
    QTest::newRow("3 pickup") << 3 << true << true << "noaddr" << sent << "Anna Bond" << false << "4711" << true;
    QTest::newRow("4 pickup") << 4 << true << true << "noaddr" << sent << "Anna Bond" << false << "4711" << true;
    QTest::newRow("5 external") << 5 << false << false << "noaddr" << "orderFinishedExternalProcessing" << "" << false
                                << "" << false;
    QTest::newRow("6 web") << 6 << false << false << "noaddr"
                           << "Your images have been successfully uploaded to our servers and your online order is completed.\n" + sent
                           << "Anna Bond" << true << "4711" << true;
    QTest::newRow("7 invoice") << 7 << false << false << "noaddr" << "orderFinishedSendCDTo"
                               << "orderFinishedCDDestinationAddress" << false << "4711" << false;
}

void tst_LMOrderUpload::finishedPageByOrderType()
{
    QFETCH(int, type);
    QFETCH(bool, pickup);
    QFETCH(bool, pickupOffered);
    QFETCH(QString, staticAddress);
    QFETCH(QString, title);
    QFETCH(QString, address);
    QFETCH(bool, billing);
    QFETCH(QString, orderID);
    QFETCH(bool, confirmation);
    LMFinishedTexts::Inputs in;
    in.type = type;
    in.pickup = pickup;
    in.storePickupOffered = pickupOffered;
    in.staticAddress = staticAddress;
    in.address = "Anna Bond";
    in.billingAddress = "Bond GmbH";
    in.billingLabelHidden = false;
    in.orderID = "4711";
    const LMFinishedTexts::Page page = LMFinishedTexts::page(in);
    QCOMPARE(page.title, title);
    QCOMPARE(page.addressShown, !address.isEmpty());
    QCOMPARE(page.address, address);
    QCOMPARE(page.billingShown, billing);
    QCOMPARE(page.billingLabelShown, billing);
    QCOMPARE(page.orderIDShown, !orderID.isEmpty());
    QCOMPARE(page.orderID, orderID);
    QCOMPARE(page.confirmationShown, confirmation);
}

void tst_LMOrderUpload::labResult_data()
{
    QTest::addColumn<QVariant>("info");
    QTest::addColumn<QString>("orderID");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("incomplete");
    QTest::newRow("number") << QVariant("4711") << "4711" << "" << false;
    QTest::newRow("log-in variant") << QVariant(QVariantMap{{"openURL", "https://lab.example/cart?o=4711"}, {"orderID", "4711"}})
                                    << "4711" << "https://lab.example/cart?o=4711" << false;
    QTest::newRow("no web address") << QVariant(QVariantMap{{"openURL", "file:///etc/passwd"}, {"orderID", "4711"}})
                                    << "4711" << "" << false;
    QTest::newRow("no host") << QVariant(QVariantMap{{"openURL", "https:///cart"}, {"orderID", "9"}}) << "9" << ""
                             << false;
    QTest::newRow("without number") << QVariant(QVariantMap{{"openURL", "http://lab.example/"}}) << ""
                                    << "http://lab.example/" << true;
}

void tst_LMOrderUpload::labResult()
{
    QFETCH(QVariant, info);
    QFETCH(QString, orderID);
    QFETCH(QString, opened);
    QFETCH(bool, incomplete);
    const LMFinishedTexts::Result result = LMFinishedTexts::unpack(info);
    QCOMPARE(result.orderID, orderID);
    QCOMPARE(result.openURL.toString(), opened);
    QCOMPARE(result.incomplete, incomplete);
    // A burn's "CD" is never shown as a number.
    LMFinishedTexts::Inputs in;
    in.orderID = "CD";
    QVERIFY(!LMFinishedTexts::page(in).orderIDShown);
}

// ---- The order folder

void tst_LMOrderUpload::orderFolderIsPrivateAndNeverFollowsLinks()
{
    TemporaryHome home;
    const QString folder = LMOrderFolder::path();
    QCOMPARE(folder, home.path() + "/.lumaro");
    QVERIFY(LMOrderFolder::prepare(false, nullptr));
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // Emptying removes what is inside, never what a link points to.
    QTemporaryDir outside;
    testsupport::writeFile(outside.path() + "/keep.txt", "mine");
    testsupport::writeFile(folder + "/sub/00001.jpg", "x");
    QVERIFY(QFile::link(outside.path(), folder + "/sub/link"));
    QVERIFY(QFile::link(outside.path() + "/keep.txt", folder + "/file-link"));
    QVERIFY(LMOrderFolder::prepare(true, nullptr));
    QVERIFY(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
    QVERIFY(QFile::exists(outside.path() + "/keep.txt"));

    // A link in the folder's place is refused, and what it points to untouched.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile::link(outside.path(), folder));
    Error error;
    QVERIFY(!LMOrderFolder::prepare(true, &error));
    QVERIFY(error.localizedRecoverySuggestion().contains(folder));
    QVERIFY(QFile::exists(outside.path() + "/keep.txt"));
}

void tst_LMOrderUpload::orderFolderThatCannotBeMadeSaysWhereAndWhy()
{
    // A home below a file: no user, not even root, can make the folder there.
    QTemporaryDir dir;
    testsupport::writeFile(dir.path() + "/file", "x");
    const QString folder = LMOrderFolder::pathIn(dir.path() + "/file");
    Error error;
    QVERIFY(!LMOrderFolder::prepareAt(folder, false, &error));
    QCOMPARE(error.domain(), QString("OSErrorDomain"));
    QCOMPARE(error.code(), 6001);
    QVERIFY(error.localizedRecoverySuggestion().contains(folder));
    QVERIFY(error.localizedRecoverySuggestion().contains(QString::fromLocal8Bit(std::strerror(ENOTDIR))));
    // And a file in its place.
    testsupport::writeFile(dir.path() + "/.lumaro", "x");
    QVERIFY(!LMOrderFolder::prepareAt(LMOrderFolder::pathIn(dir.path()), false, &error));
    QVERIFY(error.localizedRecoverySuggestion().contains(LMOrderFolder::pathIn(dir.path())));
}













// ---- The upload page over a scripted lab

void tst_LMOrderUpload::uploadPageStatesByClicks()
{
    UploadFixture u;
    double now = 100;
    u.upload->setClockForTests([&now] { return now; });
    u.lab->holdImages = true;
    QVERIFY(u.send());
    LMUploadPage *page = u.upload->uploadPage();
    // Preparing: indeterminate, the order's files written on the worker.
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Preparing);
    QCOMPARE(u.f.page(), page);
    QCOMPARE(page->progress()->maximum(), 0);
    QCOMPARE(page->info()->text(), QString("Preparing upload..."));
    QVERIFY(u.lab->mainThreadLabCalls.isEmpty());
    u.lab->held.release();
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    QCOMPARE(u.lab->labCalls(), QStringList({"createOrderImagesForCart", "createOrderForCart", "startUpload"}));
    QCOMPARE(page->progress()->maximum(), 100);

    // Transferring: the picture, then the rate and time left after a second report.
    u.lab->delegate->protocolUploadStartedForImage({{"path", uploadFixture("../images/small.jpg")}});
    u.lab->delegate->protocolUploadReachedKiloBytes(0, 0);
    now += 1;
    u.lab->delegate->protocolUploadReachedKiloBytes(1048576, 50);
    QCOMPARE(page->progress()->value(), 50);
    QCOMPARE(u.upload->dockProgress()->fraction(), 0.5);
    QVERIFY2(page->figures()->text().startsWith(extensions::byteDescription(1048576) + "/s"), qPrintable(page->figures()->text()));

    // Nothing moves: the figures give way to a waiting text, and come back with the next report.
    now += 2;
    QTest::qWait(1200);
    QVERIFY(page->figures()->text().contains("/s"));
    now += 2;
    QTRY_COMPARE_WITH_TIMEOUT(page->figures()->text(), QString("Waiting for the lab to respond..."), 10000);
    now += 1;
    u.lab->delegate->protocolUploadReachedKiloBytes(2 * 1048576, 60);
    QVERIFY2(page->figures()->text().contains("/s"), qPrintable(page->figures()->text()));

    // Aborting, then aborted: the order can go on where it stopped.
    WizardFixture::click(page->abortButton());
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Aborting);
    QCOMPARE(page->info()->text(), QString("Aborting upload..."));
    QVERIFY(!page->abortButton()->isEnabled());
    QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
    QVERIFY(u.lab->labCalls().contains("stopUpload:marker"));
    QCOMPARE(u.f.page(), u.upload->abortedPage());
    QCOMPARE(u.upload->abortedPage()->message()->text(),
             QString("User aborted upload Try again to send the rest of the order, or close the window to cancel it."));
    QVERIFY(!u.upload->dockProgress()->isVisible());
    QVERIFY(!u.upload->abortedPage()->tryAgainButton()->isHidden());
    WizardFixture::click(u.upload->abortedPage()->tryAgainButton());
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Transferring);
    QCOMPARE(u.lab->labCalls(), QStringList({"createOrderImagesForCart", "createOrderForCart", "startUpload", "stopUpload:marker",
                                             "startUpload"}));
}

void tst_LMOrderUpload::abortWhilePreparedDeclaresNothing()
{
    UploadFixture u;
    u.lab->holdImages = true;
    QVERIFY(u.send());
    WizardFixture::click(u.upload->uploadPage()->abortButton());
    u.lab->held.release();
    QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
    QCOMPARE(u.lab->labCalls(), QStringList({"createOrderImagesForCart"}));
    QVERIFY(u.upload->abortedPage()->message()->text().startsWith("User aborted upload "));
    // Nothing reached the lab: trying again makes the whole order.
    u.lab->holdImages = false;
    WizardFixture::click(u.upload->abortedPage()->tryAgainButton());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    QCOMPARE(u.lab->labCalls(),
             QStringList({"createOrderImagesForCart", "createOrderImagesForCart", "createOrderForCart", "startUpload"}));
}

void tst_LMOrderUpload::labErrorsShownInWords_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<Error>("error");
    QTest::addColumn<QString>("message");
    const QString description = Error::LocalizedDescriptionKey;
    QTest::newRow("the lab's own words")
        << "en" << Error(TMSErrorDomain, 92, {{description, "The lab answered: “upload refused” (code 92)."}})
        << "The lab answered: “upload refused” (code 92).";
    QTest::newRow("a code without words")
        << "en" << Error(TMSErrorDomain, 50) << "An error occurred: The lab reported an error (code 50).";
    QTest::newRow("a code without words, German")
        << "de" << Error(TMSErrorDomain, 50) << "Ein Fehler ist aufgetreten: Das Labor hat einen Fehler gemeldet (Code 50).";
    QTest::newRow("a reply that answers but is unusable")
        << "en"
        << Error(TMSErrorDomain, 1000,
                 {{description, "The reply of the lab 127.0.0.1 could not be used: the reply has no document type."}})
        << "The reply of the lab 127.0.0.1 could not be used: the reply has no document type. The order has not been "
           "placed yet: click Try Again to send the rest of it, or Close to cancel it.";
    QTest::newRow("no answer at all")
        << "en" << Error(TMSErrorDomain, 1000)
        << "An error occurred: The lab could not be reached. Please check your internet connection and try again. The "
           "order has not been placed yet: click Try Again to send the rest of it, or Close to cancel it.";
    // The lab may have completed the order: it is named, and so is the way to know.
    QTest::newRow("no answer to the order's completion, German")
        << "de" << TMSProtocolErrors::withUnconfirmedOrder(Error(TMSErrorDomain, 1000), "4711")
        << "Das Labor hat nicht geantwortet, als die Bestellung 4711 abgeschlossen werden sollte. Daher kann Lumaro nicht "
           "erkennen, ob das Labor sie angenommen hat. Die Bestätigungsmail des Labors gibt Auskunft: Sobald sie eintrifft, "
           "ist die Bestellung aufgegeben. Trifft keine ein, fragen Sie bitte beim Labor nach dieser Bestellung. Bitte "
           "bestellen Sie diese Bilder nicht noch einmal, solange Sie es nicht wissen. Mit „Erneut versuchen“ wird das "
           "Labor noch einmal gebeten, genau diese Bestellung abzuschließen.";
}

// The aborted page says what the lab said, or what happened: never a text key.
void tst_LMOrderUpload::labErrorsShownInWords()
{
    QFETCH(QString, language);
    QFETCH(Error, error);
    QFETCH(QString, message);
    UploadFixture u;
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    LMLocale::resetForTests({language});
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    u.lab->delegate->protocolUploadFinishedSuccessfully(false, &error, QVariant());
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Aborted);
    QCOMPARE(u.upload->abortedPage()->message()->text(), message);
}

void tst_LMOrderUpload::refusedCardGoesBackToPayment()
{
    UploadFixture u;
    u.lab->orderErrors << Error(TMSErrorDomain, 613);
    QVERIFY(u.send());
    QVERIFY(QTest::qWaitFor([&] { return u.f.page() == u.f.wizard->paymentPage(); }, 10000));
    QCOMPARE(u.f.wizard->paymentPage()->paymentError()->text(), QString("Invalid Credit Card Data"));
    QCOMPARE(u.f.wizard->orderSteps().at(u.f.wizard->currentStepPosition()), QString("LMOrderSelectPaymentMethod"));
    QVERIFY(u.upload->state() != LMOrderUpload::State::Aborted);
}

void tst_LMOrderUpload::cutTransferIsTriedAgain()
{
    UploadFixture u;
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    const Error cut(TMSErrorDomain, 1000);
    u.lab->delegate->protocolUploadFinishedSuccessfully(false, &cut, QVariant());
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Aborted);
    LMAbortedPage *aborted = u.upload->abortedPage();
    QCOMPARE(aborted->heading()->text(), QString("Upload Failed"));
    QVERIFY(!aborted->tryAgainButton()->isHidden());
    WizardFixture::click(aborted->tryAgainButton());
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Transferring);
    // The same order: created once, its upload started again.
    QCOMPARE(u.lab->labCalls(), QStringList({"createOrderImagesForCart", "createOrderForCart", "startUpload", "startUpload"}));
    u.lab->delegate->protocolUploadFinishedSuccessfully(true, nullptr, QString("4711"));
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Finished);
    QCOMPARE(u.f.page(), u.upload->finishedPage());
    QCOMPARE(u.upload->finishedPage()->orderID()->text(), QString("4711"));
    QVERIFY(QFile::exists(u.upload->htmlFile()));
    // Emptied after the confirmed upload.
    QVERIFY(QTest::qWaitFor([] { return !QFile::exists(LMOrderFolder::path() + "/00001.jpg"); }));
}

void tst_LMOrderUpload::offlineDiscOrderBurnsAndFinishes()
{
    UploadFixture u(true, TMSShippingMail);
    BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
    QVERIFY(u.send());
    QVERIFY(u.f.wizard->flags().offlineCDOrder);
    QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->burnButton()->isEnabled(); }, 10000));
    QCOMPARE(u.upload->uploadPage()->info()->text(), QString("Burning CD..."));
    QVERIFY(u.lab->labCalls().contains("createOrderXMLForCDOrderWithCart:"));
    WizardFixture::click(u.upload->burnSetup()->burnButton());
    QVERIFY(u.reaches(LMOrderUpload::State::Finished));
    QCOMPARE(u.upload->finishedPage()->finishedTitle()->text(), QString("orderFinishedSendCDTo"));
    QVERIFY(u.upload->finishedPage()->orderID()->isHidden());
}

void tst_LMOrderUpload::cancelledBurnSetupAndAbortedBurn()
{
    {
        UploadFixture u(true, TMSShippingMail);
        BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
        QVERIFY(u.send());
        QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->burnButton()->isEnabled(); }, 10000));
        WizardFixture::click(u.upload->burnSetup()->cancelButton());
        QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
        QCOMPARE(u.upload->abortedPage()->heading()->text(), QString("CD Creation Failed"));
        QCOMPARE(u.upload->abortedPage()->message()->text(), QString("User aborted CD Burning"));
    }
    {
        UploadFixture u(true, TMSShippingMail);
        BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
        BRPreferences::preferences()->setValue(300, "LMBurnAbortGrace");
        qputenv("LUMARO_BURN_STUB", "hang");
        QVERIFY(u.send());
        QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->burnButton()->isEnabled(); }, 10000));
        WizardFixture::click(u.upload->burnSetup()->burnButton());
        QVERIFY(QTest::qWaitFor([&] { return u.upload->uploadPage()->progress()->value() == 100; }, 10000));
        WizardFixture::click(u.upload->uploadPage()->abortButton());
        QCOMPARE(u.upload->uploadPage()->info()->text(), QString("Aborting burn..."));
        QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
        qunsetenv("LUMARO_BURN_STUB");
        QCOMPARE(u.upload->abortedPage()->heading()->text(), QString("CD Creation Failed"));
        QCOMPARE(u.upload->abortedPage()->message()->text(), QString("User aborted CD Burning"));
    }
    {
        UploadFixture u(true, TMSShippingMail);
        BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
        qputenv("LUMARO_BURN_STUB", "nodrive");
        QVERIFY(u.send());
        QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->foundNoDrive(); }, 10000));
        qunsetenv("LUMARO_BURN_STUB");
        // No drive: the image file is what Burn would write.
        QVERIFY(u.upload->burnSetup()->imageFileChosen());
        WizardFixture::click(u.upload->burnSetup()->cancelButton());
        QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
        QCOMPARE(u.upload->abortedPage()->heading()->text(), QString("CD Creation Failed"));
        // Cancel is the customer's choice, burner or none.
        QCOMPARE(u.upload->abortedPage()->message()->text(), QString("User aborted CD Burning"));
    }
}

void tst_LMOrderUpload::confirmationPrintsTheOrderNumber()
{
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        QSKIP("pdftotext is not installed");
    UploadFixture u;
    copyConfirmationTemplates();
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    u.lab->delegate->protocolUploadFinishedSuccessfully(true, nullptr, QString("ORD-4711"));
    QVERIFY(u.reaches(LMOrderUpload::State::Finished));
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.path() + "/confirmation.pdf");
    QVERIFY(u.upload->printConfirmation(&printer));
    QProcess text;
    text.start("pdftotext", {dir.path() + "/confirmation.pdf", "-"});
    QVERIFY(text.waitForFinished(30000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(printed.contains("ORD-4711"), qPrintable(printed + testsupport::readFile(u.upload->htmlFile())));
}

// The payment form: paid after a retry, the upload goes on; given up, the
// upload is stopped before the answer and the summary stays.
void tst_LMOrderUpload::formPayment()
{
    UploadFixture u;
    u.lab->formURL = QUrl("https://lab.example/pay");
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    QWidget *summary = u.f.finishing.page;
    QVERIFY(summary);
    u.lab->payment = 5;
    u.lab->paid = false;
    u.f.alerts.answers = {LMAlertButton::Default, LMAlertButton::Default, LMAlertButton::Default};
    // Refused once, then paid.
    u.lab->refusalsBeforePaid = 2;
    u.upload->protocolNeedsFormPayment();
    QCOMPARE(u.lab->labCalls().count("formBasedPaymentMadeForOrder"), 2);
    QVERIFY(u.lab->mainThreadLabCalls.isEmpty());
    QCOMPARE(u.f.alerts.alerts.size(), 3);
    QCOMPARE(u.f.alerts.alerts.at(1).message, QString("msgFormBasedPaymentFailMessage The payment was declined."));
    QVERIFY(!u.lab->labCalls().join(",").contains("stopUpload"));
    QCOMPARE(u.upload->state(), LMOrderUpload::State::Transferring);

    // Given up: stopped first, the summary again, and the stop's report keeps it.
    u.lab->paid = false;
    u.f.alerts.alerts.clear();
    u.f.alerts.answers = {LMAlertButton::Default, LMAlertButton::Alternate};
    u.upload->protocolNeedsFormPayment();
    QVERIFY(u.lab->labCalls().contains("stopUpload:marker"));
    QCOMPARE(u.f.page(), summary);
    QVERIFY(QTest::qWaitFor([&] { return u.upload->state() == LMOrderUpload::State::Idle; }));
    QTest::qWait(50);
    QCOMPARE(u.f.page(), summary);
    QCOMPARE(u.f.wizard->orderSteps().at(u.f.wizard->currentStepPosition()), QString("LMOrderShowSummary"));
}

// The password and the card typed into the wizard reach neither the order
// folder, the confirmation nor the console.
void tst_LMOrderUpload::secretsStayOutOfTheOrderFiles()
{
    const QString password = plantedcustomer::Password;
    const QString card = QStringLiteral("4111222233334444");
    ConsoleCapture console;
    {
        UploadFixture u;
        copyConfirmationTemplates();
        BRPreferences::preferences()->setValue(true, LMOrderFolder::KeepFilesKey);
        QVERIFY(u.send());
        u.f.wizard->loginPage()->passwordField()->setText(password);
        u.f.wizard->paymentPage()->ccNumber()->setText(card);
        u.f.wizard->paymentPage()->ccCVVNumber()->setText("737");
        QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
        u.lab->delegate->protocolUploadStartedForImage({{"path", LMOrderFolder::path() + "/00001.jpg"}});
        u.lab->delegate->protocolUploadFinishedSuccessfully(true, nullptr, QString("4711"));
        QVERIFY(u.reaches(LMOrderUpload::State::Finished));
        QByteArray written = testsupport::readFile(u.upload->htmlFile());
        QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext())
            written += testsupport::readFile(files.next());
        QVERIFY(!written.isEmpty());
        for (const QString &secret : {password, card})
            QVERIFY2(!written.contains(secret.toUtf8()), qPrintable(secret));
    }
    const QString logged = console.text();
    for (const QString &secret : {password, card})
        QVERIFY2(!logged.contains(secret), qPrintable(secret));
}

// ---- The launcher icon's progress

namespace {

class LauncherListener : public QObject
{
    Q_OBJECT
public slots:
    void update(const QString &uri, const QVariantMap &properties)
    {
        uris << uri;
        updates << properties;
    }

public:
    QStringList uris;
    QList<QVariantMap> updates;
};

} // namespace

void tst_LMOrderUpload::launcherUpdatesAtMostTenASecond()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus (run under dbus-run-session)");
    LauncherListener listener;
    QVERIFY(bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &listener,
                        SLOT(update(QString, QVariantMap))));
    QWidget window;
    window.setWindowTitle("Order");
    {
        LMDockProgress dock;
        dock.setWindow(&window);
        dock.setRange(0, 100);
        dock.setVisible(true);
        QElapsedTimer clock;
        clock.start();
        for (int percent = 0; percent <= 100; ++percent) {
            dock.setValue(percent);
            QTest::qWait(5);
        }
        QCOMPARE(window.windowTitle(), QString("Order – 100 %"));
        QTest::qWait(150);
        const double seconds = clock.elapsed() / 1000.0;
        QVERIFY2(dock.signalsSent() <= int(seconds * 10) + 1, qPrintable(QString::number(dock.signalsSent())));
        dock.setVisible(false);
        QTest::qWait(150);
        QCOMPARE(window.windowTitle(), QString("Order"));
    }
    QVERIFY(QTest::qWaitFor([&] { return !listener.updates.isEmpty() && !listener.updates.last().value("progress-visible").toBool(); }));
    QCOMPARE(listener.uris.first(), QString("application://lumaro.desktop"));
    bool sawFull = false;
    for (const QVariantMap &update : std::as_const(listener.updates))
        sawFull = sawFull || update.value("progress").toDouble() == 1.0;
    QVERIFY(sawFull);
}

void tst_LMOrderUpload::barsKeepPaceWithoutDrawingEveryReport()
{
    UploadFixture u;
    double now = 100;
    u.upload->setClockForTests([&now] { return now; });
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
    QProgressBar *bar = u.upload->uploadPage()->progress();
    QSignalSpy moves(bar, &QProgressBar::valueChanged);
    TMSProtocolDelegate *lab = u.lab->delegate;

    // A fast line reports every few kilobytes: the bars move at most once an
    // interval, and the newest value follows even when no report comes after it.
    lab->protocolUploadReachedKiloBytes(0, 0);
    for (int percent = 1; percent <= 40; ++percent) {
        now += 0.001;
        lab->protocolUploadReachedKiloBytes(percent * 1024, percent);
    }
    QCOMPARE(bar->value(), 0);
    QTRY_COMPARE(bar->value(), 40);
    QCOMPARE(u.upload->dockProgress()->fraction(), 0.4);
    QCOMPARE(moves.size(), 1);
    // A report after the interval moves them at once; so does the end.
    now += 1;
    lab->protocolUploadReachedKiloBytes(50 * 1024, 50);
    QCOMPARE(bar->value(), 50);
    now += 0.001;
    lab->protocolUploadReachedKiloBytes(100 * 1024, 100);
    QCOMPARE(bar->value(), 100);
    QCOMPARE(u.upload->dockProgress()->fraction(), 1.0);
}

// ---- The pages on the demo edition, grabbed for a look

void tst_LMOrderUpload::pagesInEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
}

void tst_LMOrderUpload::pagesInEachLanguage()
{
    QFETCH(QString, language);
    const QString folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + "/screenshots";
    QDir().mkpath(folder);
    const auto save = [&](QWidget *widget, const QString &name) {
        QCoreApplication::processEvents();
        QTest::qWait(100);
        QVERIFY(widget->grab().save(folder + "/upload-" + name + "-" + language + ".png"));
    };
    const auto demo = [&] {
        Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
        LMLocale::resetForTests({language});
    };
    QTemporaryDir dir;
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(80, 140, 200));
    QPainter(&picture).fillRect(0, 250, 600, 150, QColor(60, 160, 90));
    QVERIFY(picture.save(dir.path() + "/beach.jpg"));
    {
        UploadFixture u;
        demo();
        double now = 100;
        u.upload->setClockForTests([&now] { return now; });
        u.lab->holdImages = true;
        QVERIFY(u.send());
        QWidget *window = u.f.wizard->window();
        window->resize(640, 460);
        save(window, "preparing");
        u.lab->held.release();
        QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
        u.lab->delegate->protocolUploadStartedForImage({{"path", dir.path() + "/beach.jpg"}});
        u.lab->delegate->protocolUploadReachedKiloBytes(0, 0);
        now += 12;
        u.lab->delegate->protocolUploadReachedKiloBytes(3 * 1048576, 40);
        QTest::qWait(300);
        // The rate and the time left apart, the time with its label.
        const QString figures = u.upload->uploadPage()->figures()->text();
        QVERIFY2(figures.contains(QStringLiteral("/s – ") + LMLocalizedString(QStringLiteral("remainingTime")) + u':'),
                 qPrintable(figures));
        save(window, "transferring");
        now += 4;
        QTest::qWait(1200);
        save(window, "waiting");
        WizardFixture::click(u.upload->uploadPage()->abortButton());
        // Grabbed before the stopped upload's report turns the page.
        QCOMPARE(u.upload->state(), LMOrderUpload::State::Aborting);
        QVERIFY(window->grab().save(folder + "/upload-aborting-" + language + ".png"));
        QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
        save(window, "aborted-upload");
        u.upload->tryAgain();
        const Error cut(TMSErrorDomain, 1000);
        u.lab->delegate = nullptr;
        u.upload->protocolUploadFinishedSuccessfully(false, &cut, QVariant());
        save(window, "aborted-cut");
        u.upload->tryAgain();
        const Error unconfirmed = TMSProtocolErrors::withUnconfirmedOrder(cut, QStringLiteral("4711"));
        u.upload->protocolUploadFinishedSuccessfully(false, &unconfirmed, QVariant());
        save(window, "aborted-unconfirmed");
        u.upload->tryAgain();
        u.upload->protocolUploadFinishedSuccessfully(true, nullptr, QString("4711"));
        QVERIFY(u.reaches(LMOrderUpload::State::Finished));
        save(window, "finished-type2");
    }
    {
        UploadFixture u(true, TMSShippingStorePickup);
        demo();
        u.lab->methods = {0, 1};
        BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
        QVERIFY(u.send());
        QWidget *window = u.f.wizard->window();
        window->resize(640, 460);
        QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->burnButton()->isEnabled(); }, 10000));
        save(u.upload->burnSetup(), "burn-setup");
        WizardFixture::click(u.upload->burnSetup()->burnButton());
        QVERIFY(u.reaches(LMOrderUpload::State::Finished));
        save(window, QStringLiteral("finished-type%1").arg(u.f.wizard->orderType()));
    }
    {
        // An order finished on the lab's website: the edition uploads right
        // after the log-in. Its words are the demo's, copied into the edition.
        UploadFixture u(false, TMSShippingMail, {{"uploadDirectlyAfterOrderLogin", true}});
        for (const QString &lproj : {QStringLiteral("English.lproj"), QStringLiteral("de.lproj")})
            QVERIFY(testsupport::writeFile(Bundle::main().resourcePath() + u'/' + lproj + "/Localizable.strings",
                                           testsupport::readFile(QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absoluteFilePath()
                                                                 + "/Contents/Resources/" + lproj + "/Localizable.strings")));
        LMLocale::resetForTests({language});
        QVERIFY(u.send());
        QCOMPARE(u.f.wizard->orderType(), 5);
        QWidget *window = u.f.wizard->window();
        window->resize(640, 460);
        QVERIFY(u.reaches(LMOrderUpload::State::Transferring));
        u.lab->delegate->protocolUploadFinishedSuccessfully(true, nullptr, QString("4711"));
        QVERIFY(u.reaches(LMOrderUpload::State::Finished));
        QCOMPARE(u.upload->finishedPage()->finishedTitle()->text(),
                 LMLocalizedString(QStringLiteral("orderFinishedExternalProcessing")));
        QVERIFY(u.upload->finishedPage()->finishedTitle()->text() != QStringLiteral("orderFinishedExternalProcessing"));
        save(window, "finished-type5");
    }
    {
        UploadFixture u(true, TMSShippingMail);
        demo();
        BRPreferences::preferences()->setValue(uploadFixture("burner-stub.sh"), "LMBurnProgram");
        qputenv("LUMARO_BURN_STUB", "nodrive");
        QVERIFY(u.send());
        QWidget *window = u.f.wizard->window();
        window->resize(640, 460);
        QVERIFY(QTest::qWaitFor([&] { return u.upload->burnSetup() && u.upload->burnSetup()->foundNoDrive(); }, 10000));
        qunsetenv("LUMARO_BURN_STUB");
        save(u.upload->burnSetup(), "burn-setup-nodrive");
        WizardFixture::click(u.upload->burnSetup()->cancelButton());
        QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
        QCOMPARE(u.upload->abortedPage()->message()->text(), LMLocalizedString(QStringLiteral("User aborted CD Burning")));
        save(window, "aborted-cd");
    }
}

void tst_LMOrderUpload::productTheLabCannotTakeIsNotSent_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << "en" << "Could not send the order. The lab cannot take this product. The order was not sent.";
    QTest::newRow("German") << "de"
                            << "Die Bestellung konnte nicht gesendet werden. Das Labor kann dieses Produkt nicht annehmen. "
                               "Die Bestellung wurde nicht gesendet.";
}

// The lab refuses to declare a cart it has no positions for: the customer
// reads why on the failure page, and nothing is uploaded or reported as sent.
void tst_LMOrderUpload::productTheLabCannotTakeIsNotSent()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    UploadFixture u;
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    LMLocale::resetForTests({language});
    u.lab->orderErrors << LMError::error(LMErrorOrderProductNotDeclarable,
                                         QStringLiteral("The lab cannot take this product. The order was not sent."));
    QVERIFY(u.send());
    QVERIFY(u.reaches(LMOrderUpload::State::Aborted));
    QCOMPARE(u.lab->labCalls(), QStringList({"createOrderImagesForCart", "createOrderForCart"}));
    QCOMPARE(u.f.page(), u.upload->abortedPage());
    QCOMPARE(u.upload->abortedPage()->message()->text(), message);
    QVERIFY(u.upload->abortedPage()->tryAgainButton()->isHidden());
    const QString folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + "/screenshots";
    QDir().mkpath(folder);
    QWidget *window = u.f.wizard->window();
    window->resize(640, 460);
    QCoreApplication::processEvents();
    QVERIFY(window->grab().save(folder + "/upload-aborted-not-declarable-" + language + ".png"));
}

QTEST_MAIN(tst_LMOrderUpload)
#include "tst_LMOrderUpload.moc"
