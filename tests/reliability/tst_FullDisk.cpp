// Full disk: a child process saves a photo book, a cart, the DODI and KORB
// order images, the DODI list caches and the KORB shop model cache while its
// writes fail as on a full disk: under RLIMIT_FSIZE (with SIGXFSZ ignored, so
// a write past the limit is cut short and the next fails), and on a small
// tmpfs filled to the last byte where the machine lets a user mount one. Each
// save gives a clear error naming the file, leaves the previous file as it
// was and nothing beside it, and the program goes on: once there is room
// again the child saves the book and the cart and exits cleanly.
#include "ReliabilitySupport.h"
#include "SaveFaultSupport.h"

#include "documents/DocumentsTestSupport.h"
#include "model/cart/CartTestSupport.h"
#include "model/protocol/ProtocolTestSupport.h"
#include "protocols/dodi/DODIProtocolTestSupport.h"
#include "protocols/korb/KORBTestSupport.h"

#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/cart/LMCartPackage.h"
#include "platform/PropertyList.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/korb/KORBProtocol.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <random>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The variable that turns the test binary into the saving child: "rlimit" or "tmpfs".
const char kChildVariable[] = "LUMARO_FULL_DISK_CHILD";
// The parent finds these marks in a stream that also carries the child's log, so each has to start
// a line of its own. A case line is the mark plus the name and nothing else, because the parent
// looks it up as a whole line.
const QString kCase = QStringLiteral("@@case ");
const QString kResult = QStringLiteral("@@result ");
const QString kAfterwards = QStringLiteral("@@afterwards ");
const QString kLeaked = QStringLiteral("@@leaked ");
// A new case needs its name here, a runCase() call with the same name in runChild(), and an entry
// in the map of expected file names in savesOnAFullDisk(). A name listed here that the child never
// announces fails the test.
const QStringList kCases{QStringLiteral("book"), QStringLiteral("book file"), QStringLiteral("cart"),
                         QStringLiteral("DODI order images"), QStringLiteral("KORB order images"),
                         QStringLiteral("DODI list caches"),  QStringLiteral("KORB shop model cache")};
// Becomes the size= option of the child's mount, 24576k. It has to hold everything the child
// writes while there is room; engage() then uses up whatever is left.
constexpr int kTmpfsKilobytes = 24 * 1024;

// Every file below folder (or the file itself) with its bytes.
QMap<QString, QByteArray> snapshot(const QString &path)
{
    // A path that does not exist gives an empty map, so a file that appears there later counts as
    // left behind.
    QMap<QString, QByteArray> files;
    if (QFileInfo(path).isFile()) {
        files.insert(path, testsupport::readFile(path));
        return files;
    }
    // Hidden entries are included because a temporary file may begin with a dot. Folders get a
    // fixed text in place of bytes, so even an empty folder left by a refused save shows up in
    // differences().
    QDirIterator it(path, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        files.insert(file, it.fileInfo().isDir() ? QByteArray("<folder>") : testsupport::readFile(file));
    }
    return files;
}

QString differences(const QMap<QString, QByteArray> &before, const QMap<QString, QByteArray> &after)
{
    // An empty result means both snapshots are equal. The findings are joined with "; " and not
    // with tabs, because runCase() puts them into one field of a tab-separated line.
    QStringList found;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!after.contains(it.key()))
            found << QStringLiteral("gone: ") + it.key();
        else if (after.value(it.key()) != it.value())
            found << QStringLiteral("changed: ") + it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!before.contains(it.key()))
            found << QStringLiteral("left: ") + it.key();
    return found.join(QStringLiteral("; "));
}

// No error gives an empty text, which still takes up its field in the result line, so the parent
// counts four fields either way.
QString textOf(const Error &error)
{
    return error.isNull() ? QString()
                          : QStringList{error.localizedDescription(), error.localizedRecoverySuggestion()}.join(u' ');
}

// A picture of seeded noise, which no encoder shrinks below a few kilobytes per thousand pixels.
QString noisePicture(const QString &path, QSize size, quint64 salt)
{
    // The same seed and salt give the same picture again, and another salt gives another one. The
    // callers use this to write new pictures under old paths.
    std::mt19937_64 rng(reliability::seed() ^ salt);
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, QRgb(0xff000000 | (rng() & 0xffffff)));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Aborts the child, which the parent sees as an abnormal exit; no case could be judged without
    // its pictures.
    if (!image.save(path, "PNG"))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// The fault: writes fail as on a full disk while it is in force.
class FullDisk
{
public:
    // Under RLIMIT_FSIZE, or on the tmpfs mounted at folder.
    explicit FullDisk(QString tmpfs) : m_tmpfs(std::move(tmpfs)) {}

    // Under RLIMIT_FSIZE a write stops at limit bytes of a file: a short write, then failures.
    void engage(qint64 limit)
    {
        // The limit is kept at one byte or more, since half the size of a missing or one-byte file
        // is 0. Only the soft limit goes down; the hard limit stays unlimited so that release()
        // can raise the soft one again. The limit applies to files and not to pipes, so the child
        // can still report to the parent while it is in force.
        if (m_tmpfs.isEmpty()) {
            const rlimit fileSize{rlim_t(std::max<qint64>(limit, 1)), RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &fileSize);
            return;
        }
        // Up to the last byte.
        const int fd = ::open(QFile::encodeName(m_tmpfs + QStringLiteral("/filler")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // On the tmpfs the limit argument plays no part. Blocks of 64 KiB are written until one no
        // longer fits whole, then blocks of 32 KiB, and so on down to single bytes; the loop ends
        // when not even one byte can be written. Stopping at the first failed block could leave up
        // to 64 KiB free, enough for a small file to be saved after all.
        const QByteArray block(64 * 1024, 'f');
        for (qsizetype size = block.size(); fd >= 0 && size > 0; size /= 2)
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        // Closing the filler keeps its space in use; only its removal in release() gives the room
        // back.
        if (fd >= 0)
            ::close(fd);
    }
    void release()
    {
        // Has to undo exactly what engage() did in the same mode, as one FullDisk serves all the
        // cases in turn.
        if (m_tmpfs.isEmpty()) {
            const rlimit none{RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_FSIZE, &none);
            return;
        }
        QFile::remove(m_tmpfs + QStringLiteral("/filler"));
    }

private:
    QString m_tmpfs;
};

// One save under the fault: reports whether it was refused, whether what
// was there before is all still there unchanged (and nothing beside it),
// and the error it gave.
void runCase(FullDisk &disk, const QString &name, const QString &watched, qint64 limit,
             const std::function<bool(Error *)> &save)
{
    // Announced before anything else happens, so that whatever is logged up to the result line
    // belongs to this case. The parent cuts out that stretch and searches it for file names.
    savefaults::say(kCase + name);
    // The order matters: the first snapshot is taken before the fault and the second after its
    // release, so the filler file is in neither and cannot count as something left behind.
    const QMap<QString, QByteArray> before = snapshot(watched);
    disk.engage(limit);
    Error error;
    const bool saved = save(&error);
    disk.release();
    const QString changed = differences(before, snapshot(watched));
    // Four fields separated by tabs: name, "saved" or "refused", "intact" or the list of
    // differences, and the error text. A good line for the cart reads "cart", "refused", "intact"
    // and a text with Cart.vkt in it.
    savefaults::say(kResult + QStringList{name, saved ? QStringLiteral("saved") : QStringLiteral("refused"),
                              changed.isEmpty() ? QStringLiteral("intact") : changed, textOf(error)}
                      .join(u'\t'));
}

// The price is the only thing that varies between two calls, so a list with price 21 differs from
// one with 19 in every article. The number n fills both %1 places: article 5 has format_id F5 and
// art_id 5.
QString articleList(int price)
{
    QString text = QStringLiteral("<content>");
    for (int n = 0; n < 400; ++n)
        text += QStringLiteral("<article format_id=\"F%1\"><prices><price delivery_type=\"0\" input_source=\"0\" "
                               "discount_level=\"0\" art_id=\"%1\" price=\"%2\"/></prices></article>")
                    .arg(n)
                    .arg(price);
    return text + QStringLiteral("</content>");
}

QString transferList(int price)
{
    QString text = QStringLiteral("<content>");
    for (int n = 0; n < 100; ++n)
        text += QStringLiteral("<transfer art_id=\"T%1\" price=\"%2\"/>").arg(n).arg(price);
    return text + QStringLiteral("</content>");
}

// Returns 0 once all cases have run, even if a save was wrongly accepted; the parent judges that
// from the result lines. The codes 3 to 8 mean that a preparation without any fault failed: 3 the
// book, 4 the cart, 5 and 6 the DODI and KORB order images, 7 the DODI lists, 8 the KORB shop
// model.
int runChild(const QString &tmpfs)
{
    ::signal(SIGXFSZ, SIG_IGN);
    FullDisk disk(tmpfs);
    // The most detailed level, because the parent looks for the cache file names in the log and
    // searches the whole output for secrets.
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    QStringList written;
    // Gathers the saves made with room again. After the first failure the later ones are skipped
    // by the &&, and the child reports "failed" at the end.
    bool afterwards = true;

    {
        // A book of 40 pictures, its next generation waiting to be saved.
        documentstest::DemoEdition edition;
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        const QString folder = QDir::homePath() + QStringLiteral("/books");
        written << folder;
        const QString path = folder + QStringLiteral("/Book.pbf");
        const BRBookPtr book = documentstest::demoBook(folder + QStringLiteral("/sources"), 40);
        // This save, made with room, is the previous file that the refused saves must leave alone,
        // and its size sets the limits below.
        if (!book || !book->saveAtPath(path, false, nullptr))
            return 3;
        // The text marks the new generation and is read back after the last save. The new picture
        // gives that generation a file which the saved book does not have yet.
        documentstest::labelsOf(*book).first()->setContents(QStringLiteral("Generation 1"));
        book->photoBookElement()->allPhotoElements().first()->setImagePath(
            noisePicture(folder + QStringLiteral("/sources/new.png"), QSize(24, 16), 1), true);
        const auto save = [&](Error *error) { return book->saveAtPath(path, false, error); };
        // Half the old book file: the pictures fail first; then room for
        // every picture but not for the book file.
        runCase(disk, QStringLiteral("book"), folder, QFileInfo(path).size() / 2, save);
        // The limit is the midpoint between the largest picture and the book file. With a largest
        // picture of 2000 bytes and a book file of 10000 it is 6000: every picture fits and the
        // book file is cut short. This works only while the book file is larger than each picture.
        qint64 largestPicture = 0;
        for (const QFileInfo &picture : QDir(folder + QStringLiteral("/Book-Data")).entryInfoList(QDir::Files))
            largestPicture = std::max(largestPicture, picture.size());
        // The new picture is measured at its source, because the refused save before this left no
        // copy of it in Book-Data.
        largestPicture = std::max(largestPicture, QFileInfo(book->photoBookElement()->allPhotoElements().first()->imagePath()).size());
        runCase(disk, QStringLiteral("book file"), folder, (largestPicture + QFileInfo(path).size()) / 2, save);
        // Room again: the save goes through.
        afterwards = afterwards && book->saveAtPath(path, false, nullptr)
            && BRBook::bookWithPath(path, nullptr) != nullptr
            && documentstest::labelsOf(*BRBook::bookWithPath(path, nullptr)).first()->contents()
                == QStringLiteral("Generation 1");
        written << QDir::homePath();
        // The child searches its own files because the parent cannot: a tmpfs mounted in the
        // child's namespace is not visible outside it. The output is left empty here, since the
        // parent has all of it and searches it at the end.
        const QStringList leaked = savefaults::leakedSecrets(QString(), written);
        for (const QString &line : leaked)
            savefaults::say(kLeaked + line);
        written.clear();
    }
    {
        carttest::CartEdition edition;
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        const QString home = edition.folder();
        written << home;
        // A cart of 30 prints.
        QStringList pictures;
        // The widths run from 60 to 89 and the salts from 100 to 129, so no two pictures are
        // alike.
        for (int n = 0; n < 30; ++n)
            pictures << noisePicture(home + QStringLiteral("/sources/p%1.png").arg(n), QSize(60 + n, 40), 100 + n);
        const BRPrintsCartItemPtr prints = edition.printsOf(edition.catalogue.print9x13);
        carttest::orderPrints(prints, pictures, 1);
        const QString carts = home + QStringLiteral("/carts");
        QDir().mkpath(carts);
        const QString cartPath = carts + QStringLiteral("/Cart.vkt");
        if (!cartpackage::saveCartAtPath(*edition.cart, cartPath, nullptr))
            return 4;
        // Raising each count from 1 to 2 gives the next save a cart that differs from the one on
        // disk.
        for (const LMPrintEntry &entry : prints->images())
            prints->setCountForImageAtPath(entry.path, 2);
        // The saved cart is a folder, so the limit is taken from the cart file inside it. The
        // folder above is watched, which also catches anything left beside the cart.
        runCase(disk, QStringLiteral("cart"), carts,
                QFileInfo(cartPath + u'/' + cartpackage::CartFileName).size() / 2,
                [&](Error *error) { return cartpackage::saveCartAtPath(*edition.cart, cartPath, error); });

        // The order images of that cart, made once; then the pictures change and they are made again.
        DODIProtocol dodi;
        savefaults::plantPaymentData(dodi);
        const QString dodiOrder = home + QStringLiteral("/.lumaro/dodi-order");
        Error first;
        dodi.createOrderImagesForCart(edition.cart, dodiOrder, &first);
        if (!first.isNull())
            return 5;
        KORBProtocol korb;
        korb.attributes()->insert(KORBOperatorKey, QVariantMap{{QStringLiteral("id"), QStringLiteral("7")},
                                                               {QStringLiteral("locale"), QStringLiteral("de_AT")}});
        savefaults::plantPaymentData(korb);
        const QString korbOrder = home + QStringLiteral("/.lumaro/korb-order");
        QDir().mkpath(korbOrder);
        // One image per picture is expected. The same error object served the DODI call, which is
        // why it had to be null before this point.
        const int made = korb.createImagesForPrintsInCart(edition.cart, korbOrder, 1, &first);
        if (made != 30 || !first.isNull()) {
            savefaults::say(QStringLiteral("KORB order images: %1 made, %2").arg(made).arg(textOf(first)));
            return 6;
        }
        // The new pictures go under the old paths, which the cart still refers to. Salts 200 to
        // 229 do not overlap the first round, so the order images made from them would differ from
        // those on disk.
        for (int n = 0; n < 30; ++n)
            noisePicture(pictures.at(n), QSize(60 + n, 40), 200 + n);
        // Has to follow the rewriting: the paths are unchanged, so pictures kept in the pool from
        // the first round could stand in for the new files.
        BRImagePool::pool()->removeAllImagesForTests();
        // Without any file in the folder, value(0) gives an empty file info of size 0, and
        // engage() raises the resulting limit to one byte.
        const qint64 imageBytes = QFileInfo(QDir(dodiOrder).entryInfoList(QDir::Files).value(0)).size();
        // Success is read from the error alone, which works because runCase() always passes one.
        runCase(disk, QStringLiteral("DODI order images"), dodiOrder, imageBytes / 2, [&](Error *error) {
            dodi.createOrderImagesForCart(edition.cart, dodiOrder, error);
            return error->isNull();
        });
        // Fewer than 30 images count as refused, even without an error.
        runCase(disk, QStringLiteral("KORB order images"), korbOrder,
                QFileInfo(korbOrder + QStringLiteral("/File_001.jpg")).size() / 2, [&](Error *error) {
                    return korb.createImagesForPrintsInCart(edition.cart, korbOrder, 1, error) == 30
                        && error->isNull();
                });
        // Room again: the cart saves.
        afterwards = afterwards && cartpackage::saveCartAtPath(*edition.cart, cartPath, nullptr);
        const QStringList leaked = savefaults::leakedSecrets(QString(), written);
        for (const QString &line : leaked)
            savefaults::say(kLeaked + line);
        written.clear();
    }
    {
        // The DODI lists of one key account, answered without a lab.
        dodiprotocoltest::LabEdition lab(QStringLiteral("unused"));
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        lab.writeConfiguration({{QStringLiteral("Prints"), QStringLiteral("K1")}}, {});
        DODIProtocol protocol;
        protocol.loadProtocolConfiguration(nullptr);
        savefaults::plantPaymentData(protocol);
        // The poster below holds this variable by reference, so changing it changes the answers to
        // later requests.
        int price = 19;
        // Takes the place of the network: the request is recognised by the element name in its
        // text, and any request but the three named here gets an empty content.
        protocol.core().setPoster([&](const QUrl &, const QString &document) {
            QString content = QStringLiteral("<content/>");
            if (document.contains(QLatin1String("<session_request")))
                content = QStringLiteral("<content><ocsid>S1</ocsid></content>");
            else if (document.contains(QLatin1String("<articlelist_request")))
                content = articleList(price);
            else if (document.contains(QLatin1String("<transferlist_request")))
                content = transferList(price);
            return XMLTree::treeWithData((QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"r.dtd\">\n<r><head/>")
                                          + content + QStringLiteral("</r>"))
                                             .toUtf8());
        });
        protocol.performUpdate(nullptr);
        const QString articles = lab.cacheFile(DODIProtocol::articleListFileName(QStringLiteral("K1")));
        if (!QFileInfo::exists(articles))
            return 7;
        // Without a new price the lists would equal the cached ones, and "intact" would prove
        // nothing.
        price = 21;
        // Half the transfer list is the limit, the shorter of the two answers with 100 entries
        // against 400. The whole cache folder is watched, so both lists must survive.
        runCase(disk, QStringLiteral("DODI list caches"), QFileInfo(articles).absolutePath(),
                QFileInfo(lab.cacheFile(DODIProtocol::transferListFileName(QStringLiteral("K1")))).size() / 2,
                [&](Error *error) { return protocol.performUpdate(error) != 0; });
        // Room again: the lists are cached.
        afterwards = afterwards && protocol.performUpdate(nullptr) != 0;
        written << QDir::homePath();
        const QStringList leaked = savefaults::leakedSecrets(QString(), written);
        for (const QString &line : leaked)
            savefaults::say(kLeaked + line);
        written.clear();
    }
    {
        // The KORB shop model, fetched from the fake lab.
        TemporaryEdition edition({{"protocol", "korb"}});
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        const QString name = FakeLab::uniqueName(QStringLiteral("fulldisk"));
        KORBProtocol protocol;
        korbtest::configure(protocol, name);
        savefaults::plantPaymentData(protocol);
        Error error;
        if (!protocol.loadShopModel(&error, true, std::nullopt) || !error.isNull())
            return 8;
        const QString cache = protocol.cacheFilePath();
        // With another price the fetched model differs from the cached one, so the comparison
        // below can tell whether the cache was written.
        FakeLab::shared().setSwitches(name, {{QStringLiteral("korb_price"), 25}});
        // Loading succeeds even on a full disk, so the cache is read back and compared with the
        // model in memory. If the old model is still there the case reports "refused", perhaps
        // with no error text, which is why the parent looks for this file name in the log.
        runCase(disk, QStringLiteral("KORB shop model cache"), QFileInfo(cache).absolutePath(),
                QFileInfo(cache).size() / 2, [&](Error *error) {
                    // The fetched model is used; only its cache is not written.
                    return protocol.loadShopModel(error, true, std::nullopt).has_value() && error->isNull()
                        && PropertyList::fromFile(cache).value_or(QVariant()).toMap() == protocol.shopModel();
                });
        afterwards = afterwards && protocol.loadShopModel(nullptr, true, std::nullopt).has_value();
        written << QDir::homePath();
        const QStringList leaked = savefaults::leakedSecrets(QString(), written);
        for (const QString &line : leaked)
            savefaults::say(kLeaked + line);
    }
    // The last line of a complete run; the parent fails if it is absent or says "failed".
    savefaults::say(kAfterwards + (afterwards ? QStringLiteral("ok") : QStringLiteral("failed")));
    return 0;
}

} // namespace

class tst_FullDisk : public QObject
{
    Q_OBJECT

private slots:
    void savesOnAFullDisk_data();
    void savesOnAFullDisk();

private:
    QString m_output;
};

void tst_FullDisk::savesOnAFullDisk_data()
{
    QTest::addColumn<bool>("tmpfs");
    QTest::newRow("RLIMIT_FSIZE") << false;
    QTest::newRow("small tmpfs") << true;
}

void tst_FullDisk::savesOnAFullDisk()
{
    QFETCH(bool, tmpfs);
    QTemporaryDir dir;
    const QString mount = dir.path() + QStringLiteral("/tmpfs");
    QDir().mkpath(mount);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kChildVariable), tmpfs ? QStringLiteral("tmpfs") : QStringLiteral("rlimit"));
    if (tmpfs) {
        // A mount of its own needs a user and mount namespace.
        QProcess probe;
        // Tries a tiny mount first, so that a machine which forbids it skips this row instead of
        // failing it. The mount belongs to the probe's own namespace and goes away with that
        // process, so nothing has to be unmounted.
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("--"), QStringLiteral("mount"),
                                                QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mount});
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("this machine lets no user mount a tmpfs (unshare -rm: %1)")
                                 .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
        // Sends the child's temporary files to the mount, where the filler can take away their
        // room.
        environment.insert(QStringLiteral("TMPDIR"), mount);
        child.setProgram(QStringLiteral("unshare"));
        // In sh -c the first argument after the script is $0, here the test binary, and the next
        // is $1, the mount point. The binary gets the mount point as its own argument, which
        // main() reads. If the mount fails, && keeps the binary from running on an ordinary disk;
        // exec lets its exit code reach the parent.
        child.setArguments({QStringLiteral("-rm"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                            QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" && exec \"$0\" \"$1\"").arg(kTmpfsKilobytes),
                            QCoreApplication::applicationFilePath(), mount});
    } else {
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        child.setProgram(QCoreApplication::applicationFilePath());
    }
    child.setProcessEnvironment(environment);
    // One stream keeps log lines and marks in the order they were written; the parent assigns log
    // lines to a case by their position alone.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    QVERIFY(child.waitForStarted(60000));
    QVERIFY(child.waitForFinished(240000));
    const QString output = QString::fromUtf8(child.readAll());
    // Every failure message carries the seed, so that the same noise pictures can be made again.
    const QString context = QStringLiteral("seed %1, %2").arg(reliability::seed()).arg(tmpfs ? "tmpfs" : "RLIMIT_FSIZE");
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(QStringLiteral("%1: the child ended with %2\n%3").arg(context).arg(child.exitCode()).arg(output.right(4000))));

    reliability::Tally tally(QStringLiteral("full disk"));
    reliability::Tally secretsTally(QStringLiteral("secrets under faults"));
    const QStringList lines = output.split(u'\n');
    for (const QString &name : kCases) {
        tally.injected();
        secretsTally.injected();
        // The whole line must match, so "book" does not find the line of "book file". In the
        // search for the result the tab after the name does the same job.
        const qsizetype start = lines.indexOf(kCase + name);
        QVERIFY2(start >= 0, qPrintable(context + QStringLiteral(": no case ") + name + u'\n' + output.right(4000)));
        qsizetype end = start + 1;
        while (end < lines.size() && !lines.at(end).startsWith(kResult + name + u'\t'))
            ++end;
        QVERIFY2(end < lines.size(), qPrintable(context + QStringLiteral(": no result for ") + name));
        const QStringList result = lines.at(end).mid(kResult.size()).split(u'\t');
        const QString log = lines.mid(start + 1, end - start - 1).join(u'\n');
        const QString at = QStringLiteral("%1, %2: %3\n%4").arg(context, name, lines.at(end), log.right(3000));
        // Checked before the fields are read by index below.
        QCOMPARE(result.size(), 4);
        QVERIFY2(result.at(1) == QLatin1String("refused"), qPrintable(at));
        QVERIFY2(result.at(2) == QLatin1String("intact"), qPrintable(at));
        // The error names the file: the user's documents in the error
        // itself, the caches (written in the background) in the log.
        static const QMap<QString, QString> files{{QStringLiteral("book"), QStringLiteral("/books/Book")},
                                                  {QStringLiteral("book file"), QStringLiteral("/books/Book.pbf")},
                                                  {QStringLiteral("cart"), QStringLiteral("Cart.vkt")},
                                                  {QStringLiteral("DODI order images"), QStringLiteral(".jpg")},
                                                  {QStringLiteral("KORB order images"), QStringLiteral("File_001.jpg")},
                                                  {QStringLiteral("DODI list caches"), DODIProtocol::articleListFileName(QStringLiteral("K1"))},
                                                  {QStringLiteral("KORB shop model cache"), QStringLiteral("korb_cache.plist")}};
        // True for the two caches only. Their error may be missing from the result line, so the
        // log of the case is searched instead.
        const bool background = name.contains(QLatin1String("cache"));
        // A full tmpfs stops the book at its first file, whatever room the limit left for the pictures.
        const QString file = tmpfs && name == QLatin1String("book file") ? files.value(QStringLiteral("book")) : files.value(name);
        QVERIFY2((background ? log : result.at(3)).contains(file), qPrintable(at));
        tally.survived();
        secretsTally.survived();
    }
    QVERIFY2(lines.contains(kAfterwards + QStringLiteral("ok")), qPrintable(context + u'\n' + output.right(4000)));
    QStringList leaked = lines.filter(kLeaked);
    // The child's own findings are joined by a search through its whole output, log lines
    // included, and through the temporary folder.
    leaked += savefaults::leakedSecrets(output, {dir.path()});
    QVERIFY2(leaked.isEmpty(), qPrintable(context + u'\n' + leaked.join(u'\n')));
}

int main(int argc, char **argv)
{
    // The same binary plays both parts: the parent sets this variable only in the child's
    // environment, so a normal start runs the tests.
    const QByteArray child = qgetenv(kChildVariable);
    QApplication app(argc, argv);
    if (child == "rlimit")
        return runChild(QString());
    // The mount point comes as the first argument, from the shell line in savesOnAFullDisk().
    if (child == "tmpfs")
        return runChild(app.arguments().value(1));
    tst_FullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_FullDisk.moc"
