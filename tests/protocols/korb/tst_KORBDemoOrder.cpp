// Whole orders in the KORB demo edition, against the fake lab over TLS: the
// edition's own exchange file and shipped shop model, its catalogue, the
// order files written into the order folder, the upload and the lab's number.
#include "KORBOrderTestSupport.h"

#include "protocols/korb/FileManagerCRC.h"
#include "protocols/korb/KORBProtocol.h"

#include "protocols/http/LMHTTPExchange.h"

#include "core/LMLocale.h"
#include "helpers/LMLog.h"
#include "model/protocol/LMProtocolController.h"
#include "support/FakeLab.h"
#include "KORBTestSupport.h"

#include <QXmlStreamReader>
#include <QtTest/QtTest>

using namespace carttest;

namespace {

// The same path serves as the id of the added exchange entry and as the key for looking the book
// up in the catalogue, so both uses have to stay in step.
const QString BookPath = QStringLiteral("PhotoBooks.Softcover.A4Landscape24");

// Copies the files of from over those of to (the edition overlay, as the build assembles it).
bool overlay(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + u'/' + entry.fileName();
        // Folders are merged by recursion, not replaced, so files that exist only in the target
        // folder stay in place.
        if (entry.isDir()) {
            if (!overlay(entry.filePath(), target))
                return false;
            continue;
        }
        // QFile::copy refuses to overwrite, so a file already laid down by the base copy has to go
        // first. The result of remove is ignored because the file is often not there yet.
        QFile::remove(target);
        if (!QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

// The names of the files an order declared: those of its positions' pictures and meta files.
QStringList declaredFiles(const QString &startOrder)
{
    QStringList names;
    QStringList open;
    // Names are compared without their namespace prefix. A malformed document ends the loop early
    // and returns what was collected so far; an empty string returns an empty list, which
    // orderAndCheck() treats as a failure.
    QXmlStreamReader reader(startOrder);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // The parent is read before the element itself is pushed, so for a name inside
            // pictures the top of the stack is still "pictures".
            const QString parent = open.isEmpty() ? QString() : open.last();
            open.append(reader.name().toString());
            if (reader.name() == QLatin1String("name") && (parent == QLatin1String("pictures") || parent == QLatin1String("metaInfFile")))
                names.append(reader.readElementText());
        }
        // readElementText() leaves the reader on the closing tag of the name element, so this test
        // must follow in the same pass to pop it. Made an else branch, it would leave "name" on
        // the stack and the next sibling would see the wrong parent.
        if (reader.isEndElement())
            open.removeLast();
    }
    return names;
}


} // namespace

// The edition, the protocol and the lab are set up once for the whole class, while the cart, the
// session and the order folder are renewed for each test. Each test only fills the cart and calls
// orderAndCheck(), which follows the order from the written files to the lab's copies, and then
// looks for files special to its product.
class tst_KORBDemoOrder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void printsOrder();
    void photoBookOrder();

private:
    // The demo edition's protocol, loaded as the application starts it.
    KORBProtocol *protocol() const;
    void addPhotoBook();
    // Writes the order files, creates the order, uploads it and checks what the lab holds.
    void orderAndCheck();

    std::unique_ptr<TemporaryHome> m_home;
    // Holds the assembled bundle, the source pictures and one order folder per test; the folder is
    // deleted together with the test object.
    QTemporaryDir m_dir;
    // Names this test's share of the fake lab: it is part of the service addresses and the key for
    // reading back requests and uploads.
    QString m_lab;
    QString m_order;
    // Runs on across tests so that picture names do not repeat: with printsOrder first, it writes
    // p1 to p3 and the book gets b4 to b6.
    int m_pictures = 0;
};

void tst_KORBDemoOrder::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_home = std::make_unique<TemporaryHome>();
    // The edition as the build assembles it: the demo's resources, the KORB overlay on top.
    const QString resources = testsupport::sourceDir() + QStringLiteral("/../resources");
    const QString bundle = m_dir.path() + QStringLiteral("/LumaroKORB");
    const QString edition = bundle + QStringLiteral("/Contents/Resources");
    QVERIFY(testsupport::copyFolder(resources + QStringLiteral("/Resources"), edition));
    QVERIFY(overlay(resources + QStringLiteral("/korb/Resources"), edition));
    QByteArray info = testsupport::readFile(resources + QStringLiteral("/korb/Info.plist.in"));
    // The property list is a template, so the version placeholder is filled in here before the
    // bundle is used.
    QVERIFY(testsupport::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info.replace("@PROJECT_VERSION@", "7.1")));

    // Its lab moved to this test's part of the fake lab, over TLS. The demo lab
    // sells no photo book: this copy adds the catalogue's softcover book to
    // the exchange file and to the shipped shop model.
    m_lab = FakeLab::uniqueName(QStringLiteral("korbdemoorder"));
    const QString xchg = edition + QStringLiteral("/korb_xchg.xml");
    QByteArray configuration = testsupport::readFile(xchg);
    // The demo edition talks to its lab over TLS, as the DODI demo does.
    QVERIFY(configuration.contains("https://localhost:47180"));
    configuration.replace("https://localhost:47180", FakeLab::prefixed(FakeLab::shared().https(), m_lab).toUtf8());
    configuration.replace("</product_group_xchg>", "<group id=\"PhotoBooks\" product_class_id=\"3\"/></product_group_xchg>");
    // Product 301 and class 3 must match productID and productClassID in the shop model entry
    // added below, since these numbers are what the two files have in common.
    configuration.replace("</xchgdef>", "<xchg type=\"korb\" product_id=\"301\" id=\"" + BookPath.toUtf8() + "\"/></xchgdef>");
    QFile::remove(xchg);
    QVERIFY(testsupport::writeFile(xchg, configuration));
    const QString shipped = edition + QStringLiteral("/korb_cache.plist");
    // An unreadable model becomes an empty map here and is then caught by the check on the
    // assortment.
    QVariantMap model = PropertyList::fromFile(shipped).value_or(QVariant()).toMap();
    QVariantList assortment = model.value(QStringLiteral("assortment")).toList();
    QVERIFY(!assortment.isEmpty());
    assortment.append(QVariantMap{{"abstractName", "Photo book A4"}, {"inputSourceID", 0}, {"priceModelID", "default"},
                                  {"productClassID", 3}, {"productID", 301},
                                  {"prices", QVariantList{QVariantMap{{"price", 2990}, {"price_type", "default"}, {"quantity", 0}}}}});
    model.insert(QStringLiteral("assortment"), assortment);
    QFile::remove(shipped);
    QVERIFY(PropertyList::writeXmlFile(model, shipped));

    // The bundle path, the locale and the protocol factory are set before the first use of the
    // shared cart and product model, so that start-up runs against the assembled edition.
    Bundle::setMainBundlePath(bundle);
    CartEdition::reset();
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind kind) -> std::unique_ptr<TMSProtocol> {
        if (kind == LMProtocolController::ProtocolKind::KORB)
            return std::make_unique<KORBProtocol>();
        return nullptr;
    });
    // The lab is reached over https, so the exchange needs the certificate authority file that
    // vouches for the fake lab.
    BRPreferences::preferences()->setValue(FakeLab::shared().caFile(), LMHTTPExchange::CAFileSettingKey);
    // Start-up: the cart first, then the catalogue with its protocol.
    BRShoppingCart::sharedShoppingCart();
    QVERIFY(LMProductModel::sharedModel()->loadProtocol() == protocol());
    // The comparison above would also hold if both sides were null, so the protocol is checked on
    // its own before it is dereferenced.
    QVERIFY(protocol());
    QCOMPARE(protocol()->attributes()->value(KORBServiceURLKey).toString(),
             FakeLab::prefixed(FakeLab::shared().https(), m_lab) + QStringLiteral("/korb/service"));
    QCOMPARE(protocol()->attributes()->value(KORBUploadURLKey).toString(),
             FakeLab::prefixed(FakeLab::shared().https(), m_lab) + QStringLiteral("/korb/upload"));
    // Shows that both added entries reached the catalogue; addPhotoBook() relies on this and does
    // not check the product again.
    QVERIFY(LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(BookPath));
}

void tst_KORBDemoOrder::cleanupTestCase()
{
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    CartEdition::reset();
    m_home.reset();
}

void tst_KORBDemoOrder::init()
{
    // The cart is shared by the whole process, so items of the previous test would otherwise be
    // ordered again.
    BRShoppingCart::sharedShoppingCart()->resetCart();
    m_order = m_dir.path() + QStringLiteral("/order-") + QString::fromUtf8(QTest::currentTestFunction());
    QVERIFY(QDir().mkpath(m_order));
    Error error;
    // orderAndCheck() later uses this session's id to find its uploads in the lab's state, which
    // keeps the tests apart.
    protocol()->createSession(&error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    protocol()->setShippingMethod(TMSShippingMail);
}

void tst_KORBDemoOrder::cleanup()
{
    protocol()->closeSession(nullptr);
    LMLog::releaseSharedLogger();
}

KORBProtocol *tst_KORBDemoOrder::protocol() const
{
    // Yields null both when no protocol is loaded and when it is of another kind.
    return dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
}

void tst_KORBDemoOrder::addPhotoBook()
{
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(BookPath);
    QStringList pictures;
    for (int i = 0; i < 3; ++i)
        pictures.append(writePicture(m_dir.path() + QStringLiteral("/pictures/b%1.jpg").arg(++m_pictures), QSize(300, 200)));
    BRShoppingCart::sharedShoppingCart()->addItem(korbtest::photoBook(product, pictures));
}

void tst_KORBDemoOrder::orderAndCheck()
{
    KORBProtocol *korb = protocol();
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    Error error;
    // The files have to be in the order folder before the order is created and uploaded, because
    // the checks compare the lab's copies with them.
    korb->createOrderImagesForCart(cart, m_order, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedRecoverySuggestion()));
    const int order = korb->createOrderForCart(cart, &error);
    QVERIFY2(error.isNull() && order > 0, qPrintable(error.localizedRecoverySuggestion()));
    QString startOrder;
    // The lab's records also hold requests of earlier tests, so the last matching one is kept.
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        if (record.toMap().value(QStringLiteral("body")).toString().contains(QLatin1String(":startOrder>")))
            startOrder = record.toMap().value(QStringLiteral("body")).toString();
    const QStringList declared = declaredFiles(startOrder);
    QVERIFY2(!declared.isEmpty(), qPrintable(startOrder));

    const auto uploadRequests = [this] {
        // Each comparison adds 0 or 1, which counts the requests sent to the upload address.
        int count = 0;
        for (const QVariant &record : FakeLab::shared().records(m_lab))
            count += record.toMap().value(QStringLiteral("path")).toString().endsWith(QLatin1String("/korb/upload"));
        return count;
    };
    // Taken before the upload because the records accumulate over the tests; only the difference
    // belongs to this order.
    const int uploadsBefore = uploadRequests();
    korbtest::UploadDelegate delegate;
    QCOMPARE(korb->startUpload(&delegate, &error), QVariant(QStringLiteral("only_upload_korb")));
    // Keeps the event loop running while it waits, so the upload can report back; it gives up
    // after two minutes.
    QTRY_VERIFY_WITH_TIMEOUT(delegate.finished, 120000);
    QVERIFY(delegate.onMainThread);
    QVERIFY2(delegate.succeeded, qPrintable(QString::number(delegate.code)));
    QCOMPARE(delegate.info.toInt(), order);

    // Every declared file arrived whole, and each was sent once.
    const QString session = korb->session()->value(QStringLiteral("sessionID")).toString();
    const QVariantMap received =
        FakeLab::shared().controlState(m_lab, QStringLiteral("korb_uploads")).toMap().value(session).toMap();
    // QVariantMap returns its keys sorted and without repeats, so the declared names are sorted
    // for the comparison, and a name declared twice would fail it.
    QStringList sorted = declared;
    sorted.sort();
    QCOMPARE(received.keys(), sorted);
    QCOMPARE(uploadRequests() - uploadsBefore, declared.size());
    QCOMPARE(delegate.paths.size(), declared.size());
    for (const QString &name : declared) {
        const QString local = m_order + u'/' + name;
        const QVariantMap file = received.value(name).toMap();
        // Without this check, a missing local file would count as size 0 and could match an empty
        // entry on the lab's side.
        QVERIFY2(QFileInfo(local).size() > 0, qPrintable(name));
        QCOMPARE(file.value(QStringLiteral("size")).toLongLong(), QFileInfo(local).size());
        // The checksum is eight upper-case hexadecimal digits padded with zeros, so 0x1A2B is
        // expected as 00001A2B.
        QCOMPARE(file.value(QStringLiteral("crc")).toString(),
                 QStringLiteral("%1").arg(CRC::CRC32OfFileAtPath(local).value_or(0), 8, 16, QLatin1Char('0')).toUpper());
        QVERIFY2(testsupport::readFile(file.value(QStringLiteral("path")).toString()) == testsupport::readFile(local),
                 qPrintable(name));
        QCOMPARE(delegate.paths.count(local), 1);
    }
}

void tst_KORBDemoOrder::printsOrder()
{
    const BRProductPtr format = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("Prints.9x13"));
    QVERIFY(format);
    const BRPrintsCartItemPtr prints = BRShoppingCart::sharedShoppingCart()->printsCartItemForProduct(format);
    QVERIFY(prints);
    QStringList pictures;
    for (int i = 0; i < 3; ++i)
        pictures.append(writePicture(m_dir.path() + QStringLiteral("/pictures/p%1.jpg").arg(++m_pictures), QSize(600, 400)));
    orderPrints(prints, pictures, 2);
    orderAndCheck();
    // A failed QVERIFY in orderAndCheck() returns only from that helper, so the caller has to ask
    // whether the test has already failed.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(QFileInfo::exists(m_order + QStringLiteral("/File_003.jpg")));
}

void tst_KORBDemoOrder::photoBookOrder()
{
    addPhotoBook();
    orderAndCheck();
    if (QTest::currentTestFailed())
        return;
    // Checks the book's meta file, the cover preview and a numbered picture by fixed names, since
    // orderAndCheck() only follows the names that the order itself declared.
    for (const QString &file : {QStringLiteral("photobook1.pbf"), QStringLiteral("photobook1-Files/CoverPreview.jpg"),
                                QStringLiteral("photobook1-Files/File_003.jpg")})
        QVERIFY2(QFileInfo::exists(m_order + u'/' + file), qPrintable(file));
}

// Supplies main() with an application object; the moc file is included afterwards because the
// class with Q_OBJECT is defined in this source file.
QTEST_MAIN(tst_KORBDemoOrder)
#include "tst_KORBDemoOrder.moc"
