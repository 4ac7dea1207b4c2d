// A document a customer is handed (a cart, a cart package, a book and the
// files of an old book folder, an address card, an update archive, an
// edition's data) may hold a named pipe, a link to a device, a folder or a
// file larger than any of its kind where its file should be: every reader
// refuses it at once, without waiting on the pipe or reading the device,
// and names the file it refused.
#include "documents/DocumentsTestSupport.h"
#include "layouts/DecoInventoryController.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMCartPackage.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"
#include "platform/StringsFile.h"
#include "preferences/LMVCardReader.h"
#include "support/TestSupport.h"
#include "update/LMUpdateArchive.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using namespace documentstest;

namespace {

enum class Shape { Pipe, DeviceLink, Folder, TooLarge };

// One reader: where in a fresh folder the hostile file lies, the largest
// file it takes, and everything it says when it refuses, reading the
// document that holds the file (empty when it read it).
struct Reader
{
    QString name;
    QString hostile;
    qint64 bound = regularfile::kLargestDocument;
    std::function<QString(const QString &folder)> read;
    // Where a folder is a form of the document itself (a package), it is no hostile shape.
    bool folderIsAPackage = false;
};

QString said(const Error &error)
{
    return error.isNull() ? QString()
                          : QStringList{error.localizedDescription(), error.localizedRecoverySuggestion(),
                                        error.userInfo().value(Error::FilePathKey).toString()}
                                .join(u'\n');
}

QString loadCart(const QString &path)
{
    Error error;
    return cartpackage::loadCartAtPath(*BRShoppingCart::sharedShoppingCart(), path, &error) ? QString() : said(error);
}

QString loadBook(const QString &path)
{
    Error error;
    return BRBook::bookWithPath(path, &error) ? QString() : said(error);
}

// An old book folder "Old" of the demo product whose file name is hostile;
// the other parts it needs are there.
QString loadOldBook(const QString &folder)
{
    return loadBook(folder + QStringLiteral("/Old"));
}

QString readWithError(const std::function<bool(Error *)> &read)
{
    Error error;
    return read(&error) ? QString() : said(error);
}

const QList<Reader> &readers()
{
    static const QList<Reader> all{
        {QStringLiteral("cart file"), QStringLiteral("Cart.vkt"), regularfile::kLargestDocument,
         [](const QString &folder) { return loadCart(folder + QStringLiteral("/Cart.vkt")); }, true},
        {QStringLiteral("cart package"), QStringLiteral("Cart.vkt/Shopping Cart.vkt"), regularfile::kLargestDocument,
         [](const QString &folder) { return loadCart(folder + QStringLiteral("/Cart.vkt")); }},
        {QStringLiteral("book of a cart"), QStringLiteral("Book.pbf"), regularfile::kLargestDocument,
         [](const QString &folder) {
             const QString package = folder + QStringLiteral("/Cart.vkt");
             testsupport::writeFile(package + QStringLiteral("/Shopping Cart.vkt"),
                                    "<cart picture_foldername=\"Store\"><item productid=\"PhotoBooks.Softcover\" "
                                    "quantity=\"1\" filename=\""
                                        + QFile::encodeName(folder) + "/Book.pbf\"/></cart>");
             return loadCart(package);
         },
         true},
        {QStringLiteral("book file"), QStringLiteral("Book.pbf"), regularfile::kLargestDocument,
         [](const QString &folder) { return loadBook(folder + QStringLiteral("/Book.pbf")); }, true},
        {QStringLiteral("book package"), QStringLiteral("Book.pbf/Book.pbf"), regularfile::kLargestDocument,
         [](const QString &folder) { return loadBook(folder + QStringLiteral("/Book.pbf")); }, true},
        {QStringLiteral("old book's pages"), QStringLiteral("Old/UserData.dat"), regularfile::kLargestDocument,
         loadOldBook},
        {QStringLiteral("old book's product"), QStringLiteral("Old/Product.xml"), regularfile::kLargestDocument,
         loadOldBook},
        {QStringLiteral("old book's cover colours"), QStringLiteral("Old/CoverBkgnds.pbc"),
         regularfile::kLargestDocument, loadOldBook},
        {QStringLiteral("old book's definition"), QStringLiteral("Old/Default.pbd"), regularfile::kLargestDocument,
         loadOldBook},
        {QStringLiteral("old book's binding"), QStringLiteral("Old/BookBinding.png"), regularfile::kLargestDocument,
         loadOldBook},
        {QStringLiteral("decoration inventory"), QStringLiteral("decos.xml"), regularfile::kLargestFile,
         [](const QString &folder) {
             return readWithError([&](Error *error) {
                 return DecoInventoryController::sharedController()->loadDecoInventoryFromFile(
                     folder + QStringLiteral("/decos.xml"), error);
             });
         }},
        {QStringLiteral("address card"), QStringLiteral("anna.vcf"), LMVCardReader::MaximumFileSize,
         [](const QString &folder) {
             return readWithError([&](Error *error) {
                 return LMVCardReader::cardFromFile(folder + QStringLiteral("/anna.vcf"), error).has_value();
             });
         }},
        {QStringLiteral("update archive"), QStringLiteral("update.zip"), regularfile::kLargestFile,
         [](const QString &folder) {
             const QString archive = folder + QStringLiteral("/update.zip");
             QString why;
             const bool read = updatearchive::unpack(archive, folder + QStringLiteral("/unpacked"), &why)
                 || updatearchive::sha256OfFile(archive) || updatearchive::verifySignature(archive, "c2ln", "a2V5");
             return read ? QString() : why;
         }},
        {QStringLiteral("edition property list"), QStringLiteral("Info.plist"), regularfile::kLargestDocument,
         [](const QString &folder) {
             return readWithError([&](Error *error) {
                 return PropertyList::fromFile(folder + QStringLiteral("/Info.plist"), error).has_value();
             });
         }},
        {QStringLiteral("edition strings"), QStringLiteral("Localizable.strings"), regularfile::kLargestDocument,
         [](const QString &folder) {
             return readWithError([&](Error *error) {
                 return StringsFile::fromFile(folder + QStringLiteral("/Localizable.strings"), error).has_value();
             });
         }},
    };
    return all;
}

// Lets a reader that opened the pipe for reading go on: a writer comes and
// goes at once. Nothing happens when no reader waits on it.
void releasePipe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

Q_DECLARE_METATYPE(Shape)

class tst_HostileDocuments : public QObject
{
    Q_OBJECT

private slots:
    void readersRefuseAndNameTheFile_data();
    void readersRefuseAndNameTheFile();
};

void tst_HostileDocuments::readersRefuseAndNameTheFile_data()
{
    QTest::addColumn<int>("reader");
    QTest::addColumn<Shape>("shape");
    const QList<std::pair<const char *, Shape>> shapes{{"pipe", Shape::Pipe},
                                                       {"link to /dev/zero", Shape::DeviceLink},
                                                       {"folder", Shape::Folder},
                                                       {"larger than its bound", Shape::TooLarge}};
    for (int r = 0; r < readers().size(); ++r)
        for (const auto &[name, shape] : shapes)
            if (shape != Shape::Folder || !readers().at(r).folderIsAPackage)
                QTest::addRow("%s, %s", qPrintable(readers().at(r).name), name) << r << shape;
}

void tst_HostileDocuments::readersRefuseAndNameTheFile()
{
    QFETCH(int, reader);
    QFETCH(Shape, shape);
    const Reader &under = readers().at(reader);
    DemoEdition edition;
    ScriptedAlerts alerts;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString hostile = dir.filePath(under.hostile);
    QVERIFY(QDir().mkpath(QFileInfo(hostile).absolutePath()));
    // The old book folder's other parts, so that only the hostile one stops it.
    if (under.hostile.startsWith(QLatin1String("Old/")))
        for (const QString &part : {BRBookManager::PhotoBookProductFile, BRBookManager::PhotoBookUserPagesFile})
            QVERIFY(testsupport::writeFile(dir.filePath(QStringLiteral("Old/") + part), "<product_def/>"));
    QFile::remove(hostile);
    switch (shape) {
    case Shape::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(hostile).constData(), 0600), 0);
        break;
    case Shape::DeviceLink:
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), hostile));
        break;
    case Shape::Folder:
        QVERIFY(QDir().mkpath(hostile));
        break;
    case Shape::TooLarge:
        // Nothing stored: only its size, one byte past the bound, refuses it.
        QVERIFY(testsupport::writeFile(hostile, "<"));
        QVERIFY(QFile::resize(hostile, under.bound + 1));
        break;
    }

    // Read on this thread, as the program reads a document handed to it; a
    // watchdog lets a reader that waits on the pipe go on after a long while,
    // so that the test fails instead of holding for ever.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!done.wait_for(lock, std::chrono::minutes(2), [&] { return finished; })) {
            released = true;
            releasePipe(hostile);
        }
    });
    const QString text = under.read(dir.path());
    {
        std::lock_guard lock(mutex);
        finished = true;
    }
    done.notify_one();
    watchdog.join();
    QVERIFY2(!released, "the reader waited on the pipe");
    QVERIFY2(!text.isEmpty(), "the hostile file was taken");
    QVERIFY2(text.contains(QFileInfo(hostile).fileName()), qPrintable(text));
    QVERIFY2(alerts.shown.isEmpty(), qPrintable(alerts.shown.value(0).message));
}

QTEST_MAIN(tst_HostileDocuments)
#include "tst_HostileDocuments.moc"
