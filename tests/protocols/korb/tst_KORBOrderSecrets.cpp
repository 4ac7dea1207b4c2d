// Secrets planted in whole KORB orders, logged at the most verbose level:
// none reaches the console, the log file, the caches or the order folder.
#include "KORBOrderTestSupport.h"

#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/ZuvantKORBProtocol.h"

#include "core/BRBundleKeys.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"

#include <QDirIterator>
#include <QtTest/QtTest>

using namespace carttest;

namespace {

// The planted values are unusual enough for a plain text search: a hit means the secret itself was
// written, not some ordinary word.
const QString CustomerPassword = QStringLiteral("cust-planted-5521");
// This one cannot be chosen freely: it has to match the account the fake lab knows, or the log-in
// fails.
const QString LabPassword = QStringLiteral("lab-secret-lena"); // the fake lab's account "lena"
const QString DerivedPassword = QStringLiteral("derived-planted-9914");
const QString CardNumber = QStringLiteral("4111222233334444");
const QString CardCode = QStringLiteral("cvv-planted-71");
// Longer than the customer's last name, which may rightly appear in an order, so that name alone
// is no hit.
const QString CardHolder = QStringLiteral("Holder-planted-Quist");

// The meta files of the order folder as the lab reads them: descrambled where scrambled.
QStringList metaFileTexts(const QString &folder)
{
    QStringList texts;
    // Subdirectories are searched as well, so a meta file placed deeper in the order folder is not
    // missed.
    QDirIterator it(folder, {QStringLiteral("*.pbf"), QStringLiteral("*.pcf"), QStringLiteral("*.xml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QByteArray stored = testsupport::readFile(it.next());
        texts.append(QString::fromUtf8(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
            stored, BRPreferences::preferences()->BR_encryptionKey())));
    }
    return texts;
}

} // namespace

// Runs two whole orders against the fake lab with logging at its most verbose, collects every
// secret used on the way, and then searches the console text, the files around the caches and both
// order folders for them. Session ids exist only at run time and join the list as soon as they are
// known. Several checks make sure that something was logged, sent and searched, since an empty log
// would pass too.
class tst_KORBOrderSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void secretsOfWholeOrders();

private:
    // Orders prints (and a photo book when asked) and uploads them until the lab's number.
    void orderAndUpload(KORBProtocol &protocol, const QString &folder, bool book);

    // Name of this run at the fake lab. It goes into the lab's addresses and picks out its
    // records, so it has to be set before orderAndUpload() is called.
    QString m_lab;
    // Runs on over both orders, so the pictures are p1 and p2 for the first and p3 and p4 for the
    // second.
    int m_pictures = 0;
};

// When this check fails, Qt Test runs none of the test functions.
void tst_KORBOrderSecrets::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
}

// The steps depend on each other: images first, then the order, then the upload. A failed QVERIFY
// leaves only this function, so each caller has to ask QTest::currentTestFailed() before it goes
// on.
void tst_KORBOrderSecrets::orderAndUpload(KORBProtocol &protocol, const QString &folder, bool book)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    // The cart is shared by the whole process; without the reset the second order would still hold
    // the first one's items.
    cart->resetCart();
    const BRProductPtr format = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Prints.10x15"));
    format->protocolData()->setParameters({{QStringLiteral("productID"), QStringLiteral("102")}});
    QStringList pictures;
    // The folder name is extended by "-pictures", so the source pictures lie beside the order
    // folder and are not part of the search through it.
    for (int i = 0; i < 2; ++i)
        pictures.append(writePicture(folder + QStringLiteral("-pictures/p%1.jpg").arg(++m_pictures)));
    orderPrints(cart->printsCartItemForProduct(format), pictures, 1);
    if (book) {
        const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.A4"));
        product->setCategoryName(QStringLiteral("PhotoBooks"));
        product->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 29.0f, QVariantMap{{"productID", "301"}}));
        cart->addItem(korbtest::photoBook(product, pictures));
    }
    protocol.attributes()->insert(KORBUploadURLKey,
                                  FakeLab::prefixed(FakeLab::shared().http(), m_lab) + QStringLiteral("/korb/upload"));
    QVERIFY(QDir().mkpath(folder));
    Error error;
    protocol.createOrderImagesForCart(cart, folder, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QVERIFY(protocol.createOrderForCart(cart, &error) > 0);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    // The delegate lives on the stack and has to outlast the upload. The wait below keeps the
    // event loop running until it reports the end, for two minutes at most.
    korbtest::UploadDelegate delegate;
    QVERIFY(protocol.startUpload(&delegate, &error).isValid());
    QTRY_VERIFY_WITH_TIMEOUT(delegate.finished, 120000);
    QVERIFY2(delegate.succeeded, qPrintable(QString::number(delegate.code)));
}

// A customer with a KORB account pays by card, online and on disc; a customer
// of a lab with its own log-in orders through a derived account.
void tst_KORBOrderSecrets::secretsOfWholeOrders()
{
    m_lab = FakeLab::uniqueName(QStringLiteral("korbsecrets"));
    CartEdition edition({{BRBundleExternalLoginURL, FakeLab::prefixed(FakeLab::shared().http(), m_lab) + QStringLiteral("/zuvant/login")},
                         {LMBundleZuvantAccountPassword, DerivedPassword},
                         {LMBundleZuvantEmailSuffix, QStringLiteral("@derived.lab.invalid")}});
    // Level and log file are set before the first session is opened, and the console is captured
    // from then on, so the log-ins are covered as well.
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    QStringList secrets{CustomerPassword, LabPassword, DerivedPassword, CardNumber, CardCode, CardHolder};

    // The KORB account: registered, logged in, paying by card.
    const QString online = edition.folder() + QStringLiteral("/order-online");
    KORBProtocol korb;
    QVERIFY(korbtest::openSession(korb, m_lab));
    // The session id is handed out by the lab, so it can be added only after openSession().
    secrets.append(korb.session()->value(QStringLiteral("sessionID")).toString());
    Error error;
    const QVariantMap customer{{TMSUsername, QStringLiteral("quist")}, {TMSUserEmail, QStringLiteral("quist@example.org")},
                               {TMSUserPassword, CustomerPassword}, {QStringLiteral("firstname"), QStringLiteral("Rut")},
                               {QStringLiteral("lastname"), QStringLiteral("Quist")}, {QStringLiteral("street"), QStringLiteral("Am Hang 2")},
                               {QStringLiteral("zip"), QStringLiteral("1010")}, {QStringLiteral("city"), QStringLiteral("Wien")},
                               {QStringLiteral("iso_country"), QStringLiteral("AT")}};
    korb.registerUser(customer, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    korb.loginUser({{TMSUserEmail, QStringLiteral("quist@example.org")}, {TMSUserPassword, CustomerPassword}}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    korb.setShippingMethod(TMSShippingMail);
    korbtest::payByCard(korb, CardNumber, CardCode, CardHolder);
    orderAndUpload(korb, online, true);
    if (QTest::currentTestFailed())
        return;
    // The card went to the lab with the order, and only there.
    QString startOrder;
    // The last matching request wins. Only the first order has been sent by now, so it is the one
    // paid by card.
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        if (record.toMap().value(QStringLiteral("body")).toString().contains(QLatin1String(":startOrder>")))
            startOrder = record.toMap().value(QStringLiteral("body")).toString();
    // Shows that the card number was really in use; otherwise its absence from the log would prove
    // nothing.
    QVERIFY(startOrder.contains(CardNumber));
    // The same cart as a disc order, paid by card.
    korb.setCDOrder(true);
    // Uses the cart as orderAndUpload() left it, so this has to come before the second order,
    // which empties it.
    korb.createOrderXMLForCDOrderWithCart(BRShoppingCart::sharedShoppingCart(), online, QStringLiteral("4711"), &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    QVERIFY(testsupport::readFile(online + QStringLiteral("/order.xml")).contains("<creditcard"));

    // The lab's own log-in, its derived account and its session.
    const QString labOrder = edition.folder() + QStringLiteral("/order-lab");
    ZuvantKORBProtocol lab;
    QVERIFY(korbtest::openSession(lab, m_lab));
    secrets.append(lab.session()->value(QStringLiteral("sessionID")).toString());
    lab.loginUser({{TMSUsername, QStringLiteral("lena")}, {TMSUserPassword, LabPassword}}, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    // Read again after the log-in, in case the session has changed. If it has not, the list merely
    // holds the same id twice.
    secrets.append(lab.session()->value(QStringLiteral("sessionID")).toString());
    secrets.append(lab.zuvantSessionID());
    lab.setShippingMethod(TMSShippingMail);
    orderAndUpload(lab, labOrder, false);
    if (QTest::currentTestFailed())
        return;
    // Both sessions are closed before the console text is taken, so whatever closing them logs is
    // searched too.
    korb.closeSession(nullptr);
    lab.closeSession(nullptr);

    const QString log = console.text();
    LMLog::releaseSharedLogger();
    QVERIFY2(log.contains(QLatin1String("Made Order")), "the orders were logged");
    for (const QString &secret : std::as_const(secrets)) {
        // An empty entry would mean that a session id was never picked up, and searching for it
        // would tell nothing.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!log.contains(secret), qPrintable(secret));
    }
    // The log file, the caches and both order folders.
    int files = 0;
    // absolutePath() gives the directory above the caches directory, so the search also covers
    // what lies next to the caches.
    QStringList found =
        testsupport::secretsInFiles(QFileInfo(LMFileFormats::cachesDirectory()).absolutePath(), secrets, &files);
    QVERIFY2(files > 0 && QFileInfo::exists(LMLog::logFilePath()), "the log file was searched");
    for (const QString &folder : {online, labOrder})
        found += testsupport::secretsInFiles(folder, secrets, &files);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
    // No card data in "order.xml" and the meta files, descrambled as the lab reads them.
    const QStringList texts = metaFileTexts(online);
    QVERIFY(texts.size() >= 2); // order.xml and photobook1.pbf
    for (const QString &text : texts)
        for (const QString &card : {CardNumber, CardCode, CardHolder})
            QVERIFY2(!text.contains(card), qPrintable(card));
}

// As the class with Q_OBJECT is defined in this .cpp file, the moc output has to follow it here.
QTEST_MAIN(tst_KORBOrderSecrets)
#include "tst_KORBOrderSecrets.moc"
