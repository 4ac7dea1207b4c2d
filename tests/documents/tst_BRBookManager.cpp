/*
 * Saves photo books and opens them again through BRBook and BRBookManager, then checks what lies
 * on the disk, what the reopened book knows and which error is reported. Most tests make a demo
 * book in a fresh temporary folder, save it as a plain file with a picture folder beside it or as
 * a package folder, disturb something, and compare. Hooks let a test watch the steps of a save or
 * refuse hard links, and a replaced fsync records what is flushed. These hooks and the recorded
 * list are shared by the whole program, so a test has to switch them off again before the locals
 * they refer to are gone.
 */
#include "DocumentsTestSupport.h"

#include "designer/PhotobookExtensions.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "layouts/LMResourceManager.h"
#include "model/product/BRProductReader.h"
#include "platform/UserDefaults.h"
#include "renderer/LMCoverPreview.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QScopeGuard>

#include <condition_variable>
#include <mutex>

using namespace documentstest;

namespace {

// The paths flushed to the disk, recorded by the fsync below while a test asks for it.
std::mutex g_syncedMutex;
// Kept in the order of the flushes, so the length at one moment separates what was flushed before
// it from what came after. The list and the flag below are both used under g_syncedMutex, because
// a save may flush from another thread than the test's.
QStringList g_synced;
bool g_recordingSyncs = false;

// Returns a copy made under the lock, so the caller can search it while further flushes are still
// being added.
QStringList syncedSoFar()
{
    std::lock_guard lock(g_syncedMutex);
    return g_synced;
}

} // namespace

// Stands in for the C library's fsync in this test program: records what is
// flushed, then flushes it.
extern "C" int fsync(int fd)
{
    using Real = int (*)(int);
    // RTLD_NEXT finds the next fsync after this one in the search order, which is the C library's;
    // calling fsync by name here would call this function again without end. The lookup is done
    // once, on the first call.
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "fsync"));
    {
        // The block ends before the real flush, so the lock is not held while the disk works and
        // other threads can record theirs meanwhile.
        std::lock_guard lock(g_syncedMutex);
        // A descriptor carries no name, but Linux shows each open one as a link under
        // /proc/self/fd that leads to its path. It is read at the time of the flush, so a file
        // renamed later stays recorded under its staged name.
        if (g_recordingSyncs)
            g_synced.append(QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget());
    }
    return real(fd);
}

namespace {

// The catalogue product the book is made for.
QString productIDOf(const BRBook &book)
{
    // A book without a product, or a product without a root, gives an empty string, which then
    // fails the comparison in the test instead of crashing it.
    const BRBookProductPtr root = book.product() ? book.product()->productRoot() : nullptr;
    return root ? root->productIDPath() : QString();
}

// The colour is a hex text with a dollar sign in front, such as "$0000ff" for blue.
QString colourOf(const BRBook &book)
{
    return book.selectedCoverBackgroundColor().value(BRBook::CoverBackgroundColorHexColorAttributeName).toString();
}

// The paths come in the order of allPhotoElements(), and tests rely on it: with n chosen pictures,
// entries 0 to n-1 are those pictures. The demo book has at least one more photo element after
// them.
QStringList picturePathsOf(const BRBook &book)
{
    QStringList paths;
    for (const BRDPhotoElementPtr &photo : book.photoBookElement()->allPhotoElements())
        paths << photo->imagePath();
    return paths;
}

// For /x/Holiday.pbf the plain form is that file itself, while the package is a folder of that
// name holding the book file as /x/Holiday.pbf/Holiday.pbf.
QString bookFileOf(const QString &path, bool asPackage)
{
    return asPackage ? path + u'/' + QFileInfo(path).fileName() : path;
}

// For /x/Holiday.pbf this gives /x/Holiday-Data in the plain form, beside the book file, and
// /x/Holiday.pbf/Holiday-Data in a package.
QString pictureFolderOf(const QString &path, bool asPackage)
{
    const QString name = QFileInfo(path).completeBaseName() + QStringLiteral("-Data");
    return asPackage ? path + u'/' + name : QFileInfo(path).absolutePath() + u'/' + name;
}

// A book file of the demo product with the given root attributes and pages.
QByteArray bookFileText(const QString &attributes, const QString &productID = QStringLiteral("PhotoBooks.Softcover"),
                        int pages = 1)
{
    // The centre is half the size in both directions, 215 of 430 and 148.5 of 297, so the page
    // element covers its page exactly.
    const QString page = QStringLiteral("<page_def client_h_center=\"215\" client_h_size=\"430\" "
                                        "client_v_center=\"148.5\" client_v_size=\"297\" >\n</page_def>\n");
    // The markers are filled by number, not by place: attributes goes to %1 although %2 stands
    // before it. All three are filled in one pass, so a percent sign inside the attributes is left
    // as it is.
    const QString xml = QStringLiteral("<photobook_def product_id=\"%2\" %1>\n%3</photobook_def>\n")
                            .arg(attributes, productID, page.repeated(pages));
    // Encrypted with the manager's current key, since a file under another key is refused as
    // damaged (see bookKeyFromTheEdition). The key comes from the edition, so this must be called
    // while the edition is in place.
    return LMFileCrypter::defaultEncrypter()->encryptedDataFromData(xml.toUtf8(),
                                                                    BRBookManager::defaultManager()->encryptionKey());
}

} // namespace

// Qt Test runs each private slot as a test, once for each row its _data partner adds, with init()
// and cleanup() around every row. A row therefore starts with an empty folder and a new edition,
// and rows can reuse the same file names.
class tst_BRBookManager : public QObject
{
    Q_OBJECT

private slots:
    // The edition is made first and, in cleanup(), taken down last, so it is there for as long as
    // the book files are.
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
        m_root = m_dir->path();
    }
    // Runs even when a check has ended the test early, since a failed QVERIFY or QCOMPARE just
    // returns from the test function.
    void cleanup()
    {
        // The hook set in savingAgainLinksThePictures holds a reference to a local counter, so it
        // must be gone before another test saves a book.
        photobookextensions::setHardLinkForTests(nullptr);
        m_dir.reset();
        m_edition.reset();
    }

    // Opening a product's resource package, instead of a saved book, is how a new book comes
    // about.
    void newBookFromTheResourcePackage()
    {
        Error error;
        const BRBookPtr book = BRBook::bookWithPath(demoPackagePath(), &error);
        QVERIFY2(book, qPrintable(error.localizedRecoverySuggestion()));
        QCOMPARE(book->pages().size(), 4);
        QVERIFY(book->coverPageElement()->isCover());
        QVERIFY(book->resourceManager());
        // Compares the pointers: the book has to share the manager cached for its package path,
        // not hold a second one of its own.
        QCOMPARE(book->resourceManager(), LMResourceManager::cachedManagerForPath(demoPackagePath()));
        QCOMPARE(book->photoBookElement()->attributeForKey(QStringLiteral("spine_width")).toString(),
                 QStringLiteral("10"));
        const QVariantList colours = book->availableCoverBackgroundColors();
        QCOMPARE(colours.size(), 2);
        QCOMPARE(colours.at(0).toMap().value(BRBook::CoverBackgroundColorALCOLORAttributeName).toString(),
                 QStringLiteral("3"));
        QCOMPARE(colours.at(1).toMap().value(BRBook::CoverBackgroundColorTransferIdColorAttributeName).toString(),
                 QStringLiteral("7002"));
        // Nothing has been chosen yet, so this is the colour a new book starts with. It is the
        // first of the list, the one coverShowsItsColour picks as index 0 and expects to be blue.
        QCOMPARE(colourOf(*book), QStringLiteral("$0000ff"));
    }

    // The selected cover colour is the cover's background picture, found in
    // the edition although its stored path has backslashes and "{Data}".
    void coverShowsItsColour_data()
    {
        QTest::addColumn<int>("colour");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("blue") << 0 << QColor(Qt::blue);
        QTest::newRow("red") << 1 << QColor(Qt::red);
    }
    void coverShowsItsColour()
    {
        QFETCH(int, colour);
        QFETCH(QColor, expected);
        Error error;
        const BRBookPtr book = BRBook::bookWithPath(demoPackagePath(), &error);
        QVERIFY2(book, qPrintable(error.localizedRecoverySuggestion()));
        // Captures the console from before the colour is selected until the picture has been
        // drawn, because a background path that was not resolved would show up as a
        // "non-stat-able" message there.
        ConsoleCapture console;
        book->setSelectedCoverBackgroundColor(book->availableCoverBackgroundColors().at(colour).toMap());
        const BRDPhotoElementPtr background = book->coverPageElement()->backgroundPhotoElement();
        // Also guards the calls below, which would otherwise go through a null pointer if the
        // cover had no background.
        QVERIFY(background && background->isBindingImage());
        const QImage picture = background->imageWithUserInfo({{QStringLiteral("synchron"), true}});
        const QString log = console.text();
        QVERIFY2(!log.contains(QStringLiteral("non-stat-able")), qPrintable(log));
        QVERIFY2(!picture.isNull() && !picture.size().isEmpty(), qPrintable(background->imagePath()));
        // One pixel in the middle stands for the whole picture. Each channel may be off by up to
        // 59, so for red anything from 196 up passes with green and blue at 59 or less; the exact
        // shade may shift when the picture is stored or scaled, but blue cannot pass for red.
        const QColor centre = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        QVERIFY2(qAbs(centre.red() - expected.red()) < 60 && qAbs(centre.green() - expected.green()) < 60
                     && qAbs(centre.blue() - expected.blue()) < 60,
                 qPrintable(centre.name()));
        // Saved and ordered under the edition's own name for it.
        QCOMPARE(background->imagePathForStorage(),
                 book->availableCoverBackgroundColors()
                     .at(colour)
                     .toMap()
                     .value(BRBook::CoverBackgroundColorFileNameAttributeName)
                     .toString());
    }

    void savedBookOpensAgain_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::newRow("plain") << false;
        QTest::newRow("package") << true;
    }
    void savedBookOpensAgain()
    {
        QFETCH(bool, asPackage);
        // Five pictures are needed because three stay untouched, one is edited and one is deleted
        // further down.
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 5);
        QVERIFY(book);
        const int pages = book->pages().size();
        const QStringList originals = picturePathsOf(*book);
        const QString path = m_root + QStringLiteral("/Holiday.pbf");
        Error error;
        QVERIFY2(book->saveAtPath(path, asPackage, &error), qPrintable(error.localizedRecoverySuggestion()));
        // The plain form counts as the old format. The flag must be right after the save and,
        // further down, after loading too, where it can come just from what is found on the disk.
        QCOMPARE(book->savedInOldFormat(), !asPackage);

        // The book file is scrambled with the book key.
        const QByteArray stored = testsupport::readFile(bookFileOf(path, asPackage));
        // Encrypted data begins with these four characters, so their presence shows the file was
        // not written as readable XML; decrypting it must then bring the root element back.
        QVERIFY(stored.startsWith("TMCr"));
        QVERIFY(LMFileCrypter::defaultDecrypter()
                    ->decryptedDataFromData(stored, BRBookManager::defaultManager()->encryptionKey())
                    .startsWith("<photobook_def "));
        QCOMPARE(QFileInfo(path).isDir(), asPackage);
        // The save builds its result under a ".saving" name first; once it has succeeded, nothing
        // by that name may remain.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".saving")));

        // Meanwhile the customer edits one chosen picture and deletes another.
        QList<QByteArray> chosenBytes;
        // Reads the pictures before they are changed, so the copies in the book can later be
        // compared with what was chosen at the time of the save.
        for (const QString &original : originals)
            chosenBytes << testsupport::readFile(original);
        // Pictures 0 to 2 stay as they were, picture 3 grows by six bytes and picture 4 goes. That
        // is why the loops below expect a source path for i < 3 and an empty one for 3 and 4.
        QVERIFY(testsupport::writeFile(originals.at(3), chosenBytes.at(3) + QByteArray("edited")));
        QVERIFY(QFile::remove(originals.at(4)));

        // Without this the reopened book could be served with pictures the first one left in
        // memory, and the test would not show that the copies on the disk can be read.
        BRImagePool::pool()->removeAllImagesForTests();
        const BRBookPtr reopened = BRBook::bookWithPath(path, &error);
        QVERIFY2(reopened, qPrintable(error.localizedRecoverySuggestion()));
        QCOMPARE(reopened->pages().size(), pages);
        QCOMPARE(productIDOf(*book), DemoProductPath);
        QCOMPARE(productIDOf(*reopened), DemoProductPath);
        QCOMPARE(colourOf(*reopened), QStringLiteral("$ff0000"));
        QCOMPARE(labelsOf(*reopened).first()->contents(), QStringLiteral("Our summer"));
        // The book shows its copies; it knows the pictures chosen that are
        // still as they were (the picture browser knows them by those), not
        // the edited or deleted ones.
        const QStringList paths = picturePathsOf(*reopened);
        const QString folder = pictureFolderOf(path, asPackage);
        const QList<BRDPhotoElementPtr> photos = reopened->photoBookElement()->allPhotoElements();
        for (int i = 0; i < 5; ++i) {
            // Copies are named by the position of the picture in the book, File0.jpg to File4.jpg,
            // whatever the chosen files were called.
            QCOMPARE(paths.at(i), folder + QStringLiteral("/File%1.jpg").arg(i));
            // Holds for the edited and the deleted picture as well: the book keeps the bytes it
            // was saved with.
            QCOMPARE(testsupport::readFile(paths.at(i)), chosenBytes.at(i));
            QCOMPARE(photos.at(i)->sourceImagePath(), i < 3 ? originals.at(i) : QString());
        }
        QCOMPARE(reopened->savedInOldFormat(), !asPackage);

        // Saved again and reopened: the chosen pictures are still known, the copies kept.
        reopened->setIsModified(true);
        // This save reads its pictures from the very folder it replaces. The paths must come out
        // the same, so the new folder has to take over the old one's name and numbering.
        QVERIFY2(reopened->saveAtPath(path, asPackage, &error), qPrintable(error.localizedRecoverySuggestion()));
        BRImagePool::pool()->removeAllImagesForTests();
        const BRBookPtr again = BRBook::bookWithPath(path, &error);
        QVERIFY2(again, qPrintable(error.localizedRecoverySuggestion()));
        QCOMPARE(picturePathsOf(*again), paths);
        const QList<BRDPhotoElementPtr> photosAgain = again->photoBookElement()->allPhotoElements();
        // By now the image paths lead to the copies, so the chosen pictures can be known only if
        // the source paths were carried through the second save and load.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(photosAgain.at(i)->sourceImagePath(), i < 3 ? originals.at(i) : QString());
    }

    // Saving again: every picture is linked from the book being replaced; with
    // links refused, the first refusal makes the rest copies.
    void savingAgainLinksThePictures_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<bool>("linksRefused");
        QTest::newRow("plain") << false << false;
        QTest::newRow("package") << true << false;
        QTest::newRow("plain, links refused") << false << true;
        QTest::newRow("package, links refused") << true << true;
    }
    void savingAgainLinksThePictures()
    {
        QFETCH(bool, asPackage);
        QFETCH(bool, linksRefused);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 3);
        const QString path = m_root + QStringLiteral("/Twice.pbf");
        QVERIFY(book->saveAtPath(path, asPackage, nullptr));
        const QString first = pictureFolderOf(path, asPackage) + QStringLiteral("/File0.jpg");
        // A hard link shares the inode of the file it was made from, while a copy made beside the
        // existing file gets a new one. Comparing inodes before and after the second save thus
        // tells the two apart, though the bytes are equal.
        const ino_t before = inode(first);
        int refusals = 0;
        // The hook takes the place of the real link call, and returning false reports a refusal.
        // It is set after the first save so that just the second one is counted.
        if (linksRefused)
            photobookextensions::setHardLinkForTests([&refusals](const QString &, const QString &) {
                ++refusals;
                return false;
            });
        book->setIsModified(true);
        QVERIFY(book->saveAtPath(path, asPackage, nullptr));
        QCOMPARE(inode(first) == before, !linksRefused);
        // There are three pictures to save, yet one refusal: after it the save must not try to
        // link the other two.
        QCOMPARE(refusals, linksRefused ? 1 : 0);
        // Filters by "File*" because the folder also holds CoverPreview.jpg. Three means none was
        // lost and none from the earlier save was left over under another number.
        QCOMPARE(QDir(pictureFolderOf(path, asPackage)).entryList({QStringLiteral("File*")}, QDir::Files).size(), 3);
        // For both forms this is the folder Twice-Data_ beside the book, which must not be there
        // once the save is over.
        const QString kept = pictureFolderOf(path, false) + u'_';
        QVERIFY(!QFileInfo::exists(kept));
    }

    // A picture that cannot be copied, or a cover preview that cannot be
    // written (found once the pictures are copied), ends the second save.
    void failedSaveLeavesTheEarlierBook_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::addColumn<bool>("coverFails");
        // Each form fails at two moments: while the pictures are copied, and after all of them are
        // done. The later one is harder to undo, as a complete picture folder is already staged.
        for (const bool asPackage : {false, true}) {
            const char *form = asPackage ? "package" : "plain";
            QTest::addRow("%s, picture not copied", form) << asPackage << false;
            QTest::addRow("%s, cover preview not written", form) << asPackage << true;
        }
    }
    void failedSaveLeavesTheEarlierBook()
    {
        QFETCH(bool, asPackage);
        QFETCH(bool, coverFails);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 3);
        const QString path = m_root + QStringLiteral("/Earlier.pbf");
        QVERIFY(book->saveAtPath(path, asPackage, nullptr));
        // The state to come back to, read from the disk after the first save and compared byte for
        // byte after the failed one.
        const QByteArray earlierFile = testsupport::readFile(bookFileOf(path, asPackage));
        const QByteArray earlierCover = testsupport::readFile(pictureFolderOf(path, asPackage) + QStringLiteral("/CoverPreview.jpg"));
        const QStringList saved = picturePathsOf(*book);
        // A package is staged as a whole, so its pictures lie in Earlier.pbf.saving/Earlier-Data.
        // In the plain form the picture folder is staged by itself as Earlier-Data.saving.
        const QString staged = asPackage ? path + QStringLiteral(".saving/Earlier-Data")
                                         : m_root + QStringLiteral("/Earlier-Data.saving");
        QStringList steps;
        std::mutex stepsMutex;
        BRBookManager::setSaveStepHookForTests([&](const QString &step) {
            // Steps can be reported from more than one thread, as the cover preview is drawn
            // beside the copies, so the list needs a lock.
            std::lock_guard lock(stepsMutex);
            steps << step;
            // A folder where the preview goes: it cannot be written.
            if (coverFails && step == QLatin1String("folders made"))
                QDir().mkpath(staged + QStringLiteral("/CoverPreview.jpg"));
        });
        // The hook refers to steps and stepsMutex. The guard is declared after them and so runs
        // before they are destroyed, also when a check returns early.
        const auto unhook = qScopeGuard([] { BRBookManager::setSaveStepHookForTests(nullptr); });
        if (!coverFails) {
            // A folder by the name of a picture exists, so the save does not stop to ask about a
            // missing picture, but it cannot be copied as a file.
            QDir().mkpath(m_root + QStringLiteral("/odd.jpg"));
            // Index 3 is the photo element after the three chosen pictures. Its path is changed by
            // the test itself, which is why only the first three paths are compared in this case,
            // and all of them when the cover fails.
            book->photoBookElement()->allPhotoElements().at(3)->setImagePath(m_root + QStringLiteral("/odd.jpg"), false);
        }
        Error error;
        QVERIFY(!book->saveAtPath(path, asPackage, &error));
        QCOMPARE(error.code(), coverFails ? 8202 : 8201);
        if (coverFails) {
            // Shows that the failure came late: all three copies were finished, so the save had to
            // throw away completed work and not merely stop.
            QCOMPARE(steps.count(QStringLiteral("picture written")), 3);
            QVERIFY(!steps.contains(QStringLiteral("cover preview written")));
        }
        QCOMPARE(testsupport::readFile(bookFileOf(path, asPackage)), earlierFile);
        QCOMPARE(QDir(pictureFolderOf(path, asPackage)).entryList({QStringLiteral("File*")}, QDir::Files).size(), 3);
        QCOMPARE(testsupport::readFile(pictureFolderOf(path, asPackage) + QStringLiteral("/CoverPreview.jpg")), earlierCover);
        // In the plain form the staged book file and the staged picture folder have separate
        // names, so both are looked for. In a package the second lies inside the first.
        QVERIFY(!QFileInfo::exists(path + QStringLiteral(".saving")));
        QVERIFY(!QFileInfo::exists(staged));
        // The book still points at the pictures it had.
        QCOMPARE(picturePathsOf(*book).mid(0, 3), saved.mid(0, 3));
        if (coverFails)
            QCOMPARE(picturePathsOf(*book), saved);
        // Equal bytes are not enough: the earlier book must also still open, with its pictures
        // where its file says they are.
        QVERIFY(BRBook::bookWithPath(path, nullptr));
    }

    // The cover preview is drawn while the pictures are copied (or, for the
    // lab, cut to their visible parts, which draws them too): held as it
    // starts, the copies go on, and it is reported written once they are
    // done. It is the cover as it was before the save.
    void coverPreviewIsDrawnBesideThePictureCopies_data()
    {
        QTest::addColumn<bool>("forLab");
        QTest::addColumn<bool>("held");
        QTest::newRow("copies, the cover held") << false << true;
        QTest::newRow("the lab's visible parts") << true << false;
    }
    void coverPreviewIsDrawnBesideThePictureCopies()
    {
        QFETCH(bool, forLab);
        QFETCH(bool, held);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 3);
        const QString path = m_root + QStringLiteral("/Beside.pbf");
        Error error;
        QVERIFY(QDir().mkpath(m_root + QStringLiteral("/drawn")));
        // Draws the expected preview with the same function before the save changes anything. The
        // last check compares the saved preview with it byte for byte.
        QVERIFY(!photobookextensions::saveImageOfCover(*book->coverPageElement(), *book, m_root + QStringLiteral("/drawn"),
                                                       false, &error).isNull());
        // This setting makes the save cut the pictures to their visible parts. It lasts beyond the
        // book, so the guard below removes it again.
        if (forLab)
            UserDefaults::standard()->setValue(QStringLiteral("pbfKORBOutput"), true);
        std::mutex mutex;
        std::condition_variable changed;
        QStringList steps;
        bool copiedWhileHeld = false;
        BRBookManager::setSaveStepHookForTests([&](const QString &step) {
            // A unique_lock, because the wait below has to release the mutex while it sleeps. With
            // the mutex held, the threads that copy pictures would be stuck in this hook and the
            // count could not rise.
            std::unique_lock lock(mutex);
            steps << step;
            // Each reported step wakes the held cover thread, which then counts the written
            // pictures again.
            changed.notify_all();
            // A save that copied only after the cover would be held here for the whole wait.
            if (held && step == QLatin1String("cover preview started"))
                copiedWhileHeld = changed.wait_for(lock, std::chrono::seconds(30), [&] {
                    // Runs with the mutex held again, so reading steps here does not clash with
                    // another thread adding to it.
                    return steps.count(QStringLiteral("picture written")) == 3;
                });
        });
        const auto unhook = qScopeGuard([] {
            BRBookManager::setSaveStepHookForTests(nullptr);
            UserDefaults::standard()->remove(QStringLiteral("pbfKORBOutput"));
        });
        QVERIFY2(book->saveAtPath(path, true, &error), qPrintable(error.localizedRecoverySuggestion()));
        // When nothing is held, the flag keeps its first value, false, so one comparison serves
        // both rows.
        QCOMPARE(copiedWhileHeld, held);
        const qsizetype written = steps.indexOf(QStringLiteral("cover preview written"));
        // A preview that was not reported gives -1, which is not greater than any index or than
        // another -1, so a missing step fails here too.
        QVERIFY2(written > steps.lastIndexOf(QStringLiteral("picture written")), qPrintable(steps.join(u',')));
        QCOMPARE(steps.at(written + 1), QStringLiteral("pictures written"));
        QCOMPARE(testsupport::readFile(pictureFolderOf(path, true) + QStringLiteral("/CoverPreview.jpg")),
                 testsupport::readFile(m_root + QStringLiteral("/drawn/CoverPreview.jpg")));
    }

    void bookFileReachesTheDiskBeforeItIsSwitchedIn_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::newRow("plain") << false;
        QTest::newRow("package") << true;
    }
    void bookFileReachesTheDiskBeforeItIsSwitchedIn()
    {
        QFETCH(bool, asPackage);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 1);
        // The link under /proc leads to the resolved path. If the temporary folder were reached
        // through a symbolic link, the recorded paths would not match ones built from m_root.
        const QString root = QFileInfo(m_root).canonicalFilePath();
        const QString path = root + QStringLiteral("/Durable.pbf");
        QVERIFY(book->saveAtPath(path, asPackage, nullptr));
        // The second save replaces the first: its staged book file and that
        // file's folder are on the disk before the switch.
        const QString staged = asPackage ? path + QStringLiteral(".saving/Durable.pbf") : path + QStringLiteral(".saving");
        // What had been flushed when the switch was reported. Its length also marks where the
        // later flushes begin: in the plain form the root folder is flushed before the switch as
        // well, so finding it somewhere in the whole list would prove nothing about the flush
        // after it.
        QStringList atSwitch;
        BRBookManager::setSaveStepHookForTests([&](const QString &step) {
            if (step == QLatin1String("switched"))
                atSwitch = syncedSoFar();
        });
        {
            // The first save is done by now. Clearing and switching on under one lock makes the
            // list start with the second save.
            std::lock_guard lock(g_syncedMutex);
            g_synced.clear();
            g_recordingSyncs = true;
        }
        // The result is kept and checked later, so that a failed save cannot return from the test
        // with the recording on or the hook still referring to atSwitch.
        const bool saved = book->saveAtPath(path, asPackage, nullptr);
        {
            std::lock_guard lock(g_syncedMutex);
            g_recordingSyncs = false;
        }
        BRBookManager::setSaveStepHookForTests(nullptr);
        QVERIFY(saved);
        QVERIFY2(atSwitch.contains(staged), qPrintable(atSwitch.join(u'\n')));
        // Flushing a file does not make its name durable; that takes a flush of its folder. In the
        // plain form this is the root folder, in a package it is Durable.pbf.saving.
        QVERIFY2(atSwitch.contains(QFileInfo(staged).absolutePath()), qPrintable(atSwitch.join(u'\n')));
        // And the switch itself, once it is made.
        QVERIFY2(syncedSoFar().mid(atSwitch.size()).contains(root), qPrintable(syncedSoFar().join(u'\n')));
    }

    // The same path changes from a file to a folder and back, so the save has to replace one kind
    // of thing with the other, pictures included.
    void packageSaveReplacesThePlainBook()
    {
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 2);
        const QString path = m_root + QStringLiteral("/Form.pbf");
        QVERIFY(book->saveAtPath(path, false, nullptr));
        QVERIFY(QFileInfo(pictureFolderOf(path, false)).isDir());
        QVERIFY(book->saveAtPath(path, true, nullptr));
        QVERIFY(QFileInfo(path).isDir());
        // The package carries its pictures inside. The folder Form-Data of the plain book would be
        // left without an owner, so it has to go with the file.
        QVERIFY(!QFileInfo::exists(pictureFolderOf(path, false)));
        QVERIFY(QFileInfo::exists(pictureFolderOf(path, true) + QStringLiteral("/File1.jpg")));
        // And back to the plain form.
        QVERIFY(book->saveAtPath(path, false, nullptr));
        // Going back, the new pictures are taken out of the package that is being replaced, so
        // they must be secured before it disappears.
        QVERIFY(QFileInfo(path).isFile());
        QVERIFY(QFileInfo::exists(pictureFolderOf(path, false) + QStringLiteral("/File1.jpg")));
        QVERIFY(BRBook::bookWithPath(path, nullptr));
    }

    void bookFileInsideItsPackageSavesThePackage()
    {
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 2);
        const QString path = m_root + QStringLiteral("/Inner.pbf");
        QVERIFY(book->saveAtPath(path, true, nullptr));
        // The path now names the book file inside the package, as if that file had been opened.
        // The save must notice the package around it and replace the whole, instead of turning the
        // inner file into a package of its own.
        QVERIFY(book->saveAtPath(path + QStringLiteral("/Inner.pbf"), true, nullptr));
        QVERIFY(QFileInfo(path + QStringLiteral("/Inner.pbf")).isFile());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("/Inner.pbf/Inner.pbf")));
        QVERIFY(BRBook::bookWithPath(path, nullptr));
    }

    void packageFindsItsBookFileUnderAnotherName()
    {
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 1);
        QVERIFY(book->saveAtPath(m_root + QStringLiteral("/Renamed.pbf"), true, nullptr));
        // Renames just the outer folder: Other.pbf now holds Renamed.pbf and Renamed-Data, so
        // neither can be found by deriving its name from the package.
        QVERIFY(QDir().rename(m_root + QStringLiteral("/Renamed.pbf"), m_root + QStringLiteral("/Other.pbf")));
        Error error;
        const BRBookPtr reopened = BRBook::bookWithPath(m_root + QStringLiteral("/Other.pbf"), &error);
        QVERIFY2(reopened, qPrintable(error.localizedRecoverySuggestion()));
        // Opening is half of it; the picture folder must also be looked up under its old name, or
        // the book would show empty frames.
        QVERIFY(QFileInfo::exists(picturePathsOf(*reopened).first()));
    }

    // Older catalogues spelled one id ".IW" or ".PBIW".
    void olderProductIdsAreFound_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("found");
        QTest::newRow(".IW finds .PBIW") << "PhotoBooks.A4.IW" << "PhotoBooks.A4.PBIW";
        QTest::newRow(".PBIW finds .IW") << "PhotoBooks.A5.PBIW" << "PhotoBooks.A5.IW";
        QTest::newRow("as stored") << "PhotoBooks.A4.Plain" << "PhotoBooks.A4.Plain";
    }
    void olderProductIdsAreFound()
    {
        QFETCH(QString, stored);
        QFETCH(QString, found);
        const QString catalogue = testsupport::fixturePath(QStringLiteral("documents/IWCatalogue"));
        // Replaces the demo catalogue with one where each of the two older spellings has just its
        // counterpart to be found.
        LMProductModel::sharedModel()->setRootProduct(BRProductReader::readProducts(
            catalogue + QStringLiteral("/products.xml"), catalogue + QStringLiteral("/productinfo.xml")));
        const QString path = m_root + QStringLiteral("/Old.pbf");
        QVERIFY(testsupport::writeFile(path, bookFileText(QString(), stored)));
        const BRBookPtr book = BRBook::create();
        Error error;
        QVERIFY2(BRBookManager::defaultManager()->initBookWithFile(*book, path, &error),
                 qPrintable(error.localizedRecoverySuggestion()));
        // The product found may be a variant below the id, so its path may go on after the
        // expected part.
        QVERIFY2(book->product()->productIDPath().startsWith(found), qPrintable(book->product()->productIDPath()));
        // The element keeps the first two parts of the id: for "PhotoBooks.A4.PBIW" the section
        // from 0 to 1 is "PhotoBooks.A4". The variant is not written there.
        QCOMPARE(book->photoBookElement()->attributeForKey(QStringLiteral("product_id")).toString(),
                 found.section(u'.', 0, 1));
    }

    void pagesBeyondTheCatalogueAreRefused_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("loads");
        // The largest book prints 96 pages: with its cover, at most 97 page elements.
        QTest::newRow("97") << 97 << true;
        QTest::newRow("98") << 98 << false;
        QTest::newRow("4,000") << 4000 << false;
    }
    void pagesBeyondTheCatalogueAreRefused()
    {
        QFETCH(int, pages);
        QFETCH(bool, loads);
        // The limit of 96 pages comes from the variants' data, so it has to be set before the file
        // is read.
        giveSoftcoverVariantsTheirPageLimits();
        const QString path = m_root + QStringLiteral("/Thick.pbf");
        QVERIFY(testsupport::writeFile(path, bookFileText(QString(), DemoProductPath, pages)));
        const BRBookPtr book = BRBook::create();
        Error error;
        // With 97 elements, the cover and 96 pages, the book is just within the limit; 98 is the
        // first count to be refused, and 4,000 shows that a far larger one fares the same.
        QCOMPARE(BRBookManager::defaultManager()->initBookWithFile(*book, path, &error), loads);
        if (loads) {
            QVERIFY2(book->photoBookElement(), qPrintable(error.localizedRecoverySuggestion()));
            return;
        }
        QCOMPARE(error.code(), 5009);
        const QString why = error.localizedRecoverySuggestion();
        // The message has to give the count found in the file, the limit and the path, so that the
        // customer can tell which book is too thick and by how much.
        QVERIFY2(why.contains(QStringLiteral("has %1 pages").arg(pages)) && why.contains(QStringLiteral("96 pages"))
                     && why.contains(path),
                 qPrintable(why));
        // A refused book must not keep pages: either it has no root element at all, or one that is
        // empty.
        QVERIFY(!book->photoBookElement() || book->pages().isEmpty());
    }

    void missingPicturesAreAsked_data()
    {
        QTest::addColumn<LMAlertButton>("answer");
        QTest::addColumn<bool>("saved");
        // The default button cancels the save and the alternate one goes on without the missing
        // pictures.
        QTest::newRow("cancel") << LMAlertButton::Default << false;
        QTest::newRow("ignore") << LMAlertButton::Alternate << true;
    }
    void missingPicturesAreAsked()
    {
        QFETCH(LMAlertButton, answer);
        QFETCH(bool, saved);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 2);
        const QString gone = picturePathsOf(*book).at(1);
        QVERIFY(QFile::remove(gone));
        ScriptedAlerts alerts({answer});
        Error error;
        const QString path = m_root + QStringLiteral("/Missing.pbf");
        QCOMPARE(book->saveAtPath(path, false, &error), saved);
        // Holds for both answers. A cancelled save returns false, but the customer decided that
        // and needs no error message, so callers cannot take a false result to mean that an error
        // is set.
        QVERIFY(error.isNull());
        QCOMPARE(alerts.shown.size(), 1);
        QCOMPARE(alerts.shown.first().title, QStringLiteral("Pictures not found"));
        QCOMPARE(alerts.shown.first().alternateButton, QStringLiteral("Ignore"));
        // The missing path may be named in the text or in the list of the alert; either will do.
        QVERIFY(alerts.shown.first().message.contains(gone) || alerts.shown.first().tableItems.contains(gone));
        QCOMPARE(QFileInfo::exists(path), saved);
        // Ignoring clears the path in the open book, so the next save does not ask again about
        // this picture. Cancelling leaves the path, so the picture can still be put back.
        QCOMPARE(picturePathsOf(*book).at(1).isEmpty(), saved);
    }

    void printReadyBooksAreAsked_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("asked");
        // "1", "yes" and "true" count as set, in capitals or not; other values, such as "0" and
        // "no", open the book without a question.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("YES") << "YES" << true;
        QTest::newRow("true, mixed case") << "TrUe" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("no") << "no" << false;
    }
    void printReadyBooksAreAsked()
    {
        QFETCH(QString, value);
        QFETCH(bool, asked);
        const QString path = m_root + QStringLiteral("/Ready.pbf");
        QVERIFY(testsupport::writeFile(path, bookFileText(QStringLiteral("print_ready=\"%1\"").arg(value))));
        ScriptedQuestions questions;
        // The scripted answer is No, so a book opens here exactly when the question was not asked.
        questions.openPrintReady = false;
        const BRBookPtr book = BRBook::create();
        Error error;
        const bool loaded = BRBookManager::defaultManager()->initBookWithFile(*book, path, &error);
        QCOMPARE(questions.printReadyQuestions, asked ? 1 : 0);
        QCOMPARE(loaded, !asked);
        QVERIFY(error.isNull());
        // After a No the book stays closed, and nothing is told.
        ScriptedAlerts alerts;
        // Opens the book once with an Error to fill and once without. Both ways must return null
        // after a No, with neither a filled error nor an alert.
        QCOMPARE(BRBook::bookWithPath(path, &error) != nullptr, !asked);
        QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
        QCOMPARE(BRBook::bookWithPath(path) != nullptr, !asked);
        QVERIFY(alerts.shown.isEmpty());
    }

    void fontsAreReplacedOrTheBookStaysClosed_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("replaced") << true;
        QTest::newRow("no replacement") << false;
    }
    void fontsAreReplacedOrTheBookStaysClosed()
    {
        QFETCH(bool, replaced);
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 0);
        const QString path = m_root + QStringLiteral("/Fonts.pbf");
        QVERIFY(book->saveAtPath(path, false, nullptr));
        ScriptedQuestions questions;
        // The font is scripted as missing, so the test does not depend on which fonts the machine
        // has.
        questions.missingFonts = {QStringLiteral("DejaVu Sans")};
        // If this is not set, the question goes unanswered, which has to keep the book closed.
        if (replaced)
            questions.replacements = QMap<QString, QFont>{{QStringLiteral("DejaVu Sans"), QFont(QStringLiteral("Serif Replacement"))}};
        const BRBookPtr loaded = BRBook::create();
        Error error;
        QCOMPARE(BRBookManager::defaultManager()->initBookWithFile(*loaded, path, &error), replaced);
        QVERIFY(error.isNull());
        // One entry means the customer was asked once, and about the missing font alone.
        QCOMPARE(questions.replacementsAskedFor, QStringList{QStringLiteral("DejaVu Sans")});
        if (replaced)
            QCOMPARE(labelsOf(*loaded).first()->fontName(), QStringLiteral("Serif Replacement"));
        // Without replacements the book stays closed, and nothing is told.
        ScriptedAlerts alerts;
        QCOMPARE(BRBook::bookWithPath(path, &error) != nullptr, replaced);
        QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
        QCOMPARE(BRBook::bookWithPath(path) != nullptr, replaced);
        QVERIFY(alerts.shown.isEmpty());
    }

    void bookKeyFromTheEdition()
    {
        const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 0);
        const QString path = m_root + QStringLiteral("/Keyed.pbf");
        QVERIFY(book->saveAtPath(path, false, nullptr));
        // Read with another key, the book is no book.
        const QByteArray text = LMFileCrypter::defaultDecrypter()->decryptedDataFromData(
            testsupport::readFile(path), BRBookManager::defaultManager()->encryptionKey());
        // Writes back the same text under another key, so the key is all that differs from a good
        // book. What comes out of decrypting is not a book, and the load reports it with the code
        // for damaged data.
        QVERIFY(testsupport::writeFile(path, LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
                                                 text, QStringLiteral("OTHERK"))));
        Error error;
        QVERIFY(!BRBookManager::defaultManager()->initBookWithFile(*BRBook::create(), path, &error));
        QCOMPARE(error.code(), 5009);
    }

    void oldBookFolder()
    {
        const QString folder = m_root + QStringLiteral("/OldBook");
        // The fixture is copied because a test may change or remove files of the folder;
        // Product.xml holds the product and UserData.dat the pages.
        copyFixture(QStringLiteral("OldBook"), folder);
        Error error;
        const BRBookPtr book = BRBook::bookWithPath(folder, &error);
        QVERIFY2(book, qPrintable(error.localizedRecoverySuggestion()));
        QCOMPARE(book->photoBookElement()->children().size() >= 2, true);
        // The attribute marks where each page came from, so these two checks prove the order: the
        // cover first, then the inner page.
        QCOMPARE(book->pageAtIndex(0)->attributeForKey(QStringLiteral("old_page")).toString(), QStringLiteral("cover"));
        QCOMPARE(book->pageAtIndex(1)->attributeForKey(QStringLiteral("old_page")).toString(), QStringLiteral("inner"));
        QCOMPARE(colourOf(*book), QStringLiteral("$ff0000"));
        QCOMPARE(productIDOf(*book), DemoProductPath);
        QCOMPARE(book->bookPath(), folder);
    }

    // An old book folder's pages were added one by one, each marking every
    // page before it edited: a book of 4,000 pages took a second, 20,000 twelve.
    void oldBookFolderOpensInWorkLinearInItsPages()
    {
        // Opens an old book folder with the given number of pages and returns how many element
        // visits that took, or -1 if the archive could not be written or the book came out with
        // another number of pages.
        const auto workOf = [this](int pages) {
            const QString folder = m_root + QStringLiteral("/Old%1").arg(pages);
            copyFixture(QStringLiteral("OldBook"), folder);
            // uid 1 the array class, 2 the page class, 3 the list of pages.
            QVariantList objects{testsupport::keyedClass(QStringLiteral("NSArray")),
                                 testsupport::keyedClass(QStringLiteral("BRDPageElement"))};
            QVariantList references;
            // The uids follow the order in the list. Since 1 to 3 are taken, page 0 gets uid 4;
            // with 200 pages the last one is 203. The pages must therefore be appended last and in
            // this order.
            for (int page = 0; page < pages; ++page)
                references.append(testsupport::keyedReference(4 + page));
            objects.append(QVariantMap{{QStringLiteral("$class"), testsupport::keyedReference(1)},
                                       {QStringLiteral("NS.objects"), references}});
            for (int page = 0; page < pages; ++page)
                objects.append(QVariantMap{{QStringLiteral("$class"), testsupport::keyedReference(2)},
                                           {QStringLiteral("type"), int(BRDElement::PageType)}});
            // Replaces the fixture's own page file. The 3 names the list of pages as the top
            // object of the archive.
            if (!testsupport::writeFile(folder + QStringLiteral("/UserData.dat"), testsupport::keyedArchive(objects, 3)))
                return qint64(-1);
            // The counter runs on through the whole program, so the work of one opening is the
            // difference between two readings.
            const qint64 before = BRDElement::editedVisitsForTests();
            const BRBookPtr book = BRBook::bookWithPath(folder, nullptr);
            return book && book->pages().size() == pages ? BRDElement::editedVisitsForTests() - before : qint64(-1);
        };
        // Counts visits instead of seconds, so the result does not depend on how fast or busy the
        // machine is.
        const qint64 small = workOf(200);
        const qint64 large = workOf(800);
        // Catches the -1 of a failed opening, which would otherwise pass the comparison below as
        // very little work.
        QVERIFY(small > 0 && large > 0);
        // Four times the pages, four times the work (and a little to spare).
        QVERIFY2(large <= 5 * small, qPrintable(QStringLiteral("%1 and %2 visits").arg(small).arg(large)));
    }

    // A product's resource folder lies in the edition's resources, "{Data}" or not.
    void resourcePackageStaysInTheResources_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("package");
        QTest::newRow("{Data} with backslashes") << "{Data}\\Catalogue\\Books\\Softcover"
                                                 << "/Catalogue/Books/Softcover.tms_pb";
        QTest::newRow("without {Data}") << "Catalogue/Books/Softcover" << "/Catalogue/Books/Softcover.tms_pb";
        // The rows that lead out must give no path at all, whichever slash they use. In
        // "Catalogue/../../x" the first step up cancels Catalogue and the second leaves the
        // resources.
        QTest::newRow("{Data} leading out") << "{Data}/../../.." << QString();
        QTest::newRow("{Data} leading out with backslashes") << "{Data}\\..\\..\\home" << QString();
        QTest::newRow("relative, leading out") << "Catalogue/../../x" << QString();
    }
    void resourcePackageStaysInTheResources()
    {
        QFETCH(QString, folder);
        QFETCH(QString, package);
        // Builds a small product tree by hand, root, PhotoBooks and Odd, so that the resource
        // folder can be any text without a catalogue file for it.
        const BRProductPtr root = BRProduct::create();
        root->setAttributes({{BRProduct::IDKey, QStringLiteral("root")}});
        const BRProductPtr group = BRProduct::create();
        group->setAttributes({{BRProduct::IDKey, QStringLiteral("PhotoBooks")}});
        root->addChild(group);
        const BRProductPtr product = BRProduct::create();
        product->setAttributes({{BRProduct::IDKey, QStringLiteral("Odd")}, {QStringLiteral("resfolder"), folder}});
        group->addChild(product);
        const QString path = BRBookManager::resourcePackagePathForProduct(BRProductBookAdapter::adapterForProduct(product));
        // A null entry in the table stands for a refused folder. Otherwise the path is the
        // resources folder plus the entry, with ".tms_pb" already at its end.
        QCOMPARE(path, package.isNull() ? QString() : Bundle::main().resourcePath() + package);
    }

    // Every error of the book files, with its texts.
    void errors_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("title");
        // A %1 in this column stands for the folder of the case, which is not known until the row
        // runs.
        QTest::addColumn<QString>("suggestion");
        const QString load = QStringLiteral("Could not open the photo book");
        // The demo edition words the key that keeps its two spaces.
        const QString save = QStringLiteral("Could not save the photo book");
        QTest::newRow("5001 three template pages") << "threePages" << 5001 << load
                                                   << "The photo book's data could not be read.";
        QTest::newRow("5002 product without pages")
            << "productOnly" << 5002 << load
            << "The photo book's pages could not be found. The photo book's data is incomplete.";
        QTest::newRow("5003 pages without product")
            << "pagesOnly" << 5003 << load
            << "The photo book's product data could not be found. The photo book's data is incomplete.";
        QTest::newRow("5007 pages unreadable")
            << "brokenPages" << 5007 << load
            << "The photo book's pages could not be found. The file %1/UserData.dat could not be opened.";
        QTest::newRow("5007 pages in a chain of 20,000 references")
            << "chainedPages" << 5007 << load
            << "The photo book's pages could not be found. The file %1/UserData.dat could not be opened.";
        QTest::newRow("5008 product file invalid")
            << "emptyProduct" << 5008 << load
            << "The photo book's product data could not be found. The product file %1/Product.xml is missing or damaged.";
        QTest::newRow("5008 book file missing")
            << "emptyBookFile" << 5008 << load
            << "The photo book's data could not be found. The photo book file %1/Book.pbf is missing or damaged.";
        QTest::newRow("5009 product file without element")
            << "productWithoutElement" << 5009 << load
            << "The photo book's product data could not be read. The file %1/Product.xml seems to be damaged.";
        QTest::newRow("5009 no book")
            << "notABook" << 5009 << load
            << "The photo book's product data could not be read. The file %1/Book.pbf seems to be damaged.";
        QTest::newRow("5010 no cover colours") << "noColours" << 5010 << load
                                               << "The photo book's cover colours could not be read.";
        QTest::newRow("5011 unknown product") << "unknownProduct" << 5011 << load
                                              << "This photo book cannot be opened with this program.";
        QTest::newRow("5012 picture folder")
            << "folderBlocked" << 5012 << save
            << "The photo book's pictures could not be copied. The folder %1/blocked/Book-Data could not be created.";
        // The message names the final place, Book-Data, and not the staged folder
        // Book-Data.saving, a name the customer would not find on the disk.
        QTest::newRow("8201 picture not copied")
            << "pictureUncopyable" << 8201 << save
            << "The photo book's pictures could not be copied. %1/Book-Data/File0.jpg could not be written.";
    }
    void errors()
    {
        QFETCH(QString, setUp);
        QFETCH(int, code);
        QFETCH(QString, title);
        QFETCH(QString, suggestion);
        const QString folder = m_root + QStringLiteral("/case");
        Error error;
        // Starts as true, so a row whose setUp matches no branch below fails at the final check
        // instead of passing unnoticed.
        bool succeeded = true;
        const auto loadFolder = [&] { succeeded = BRBookManager::defaultManager()->initBookWithDirectory(*BRBook::create(), folder, &error); };
        const auto loadFile = [&] {
            succeeded = BRBookManager::defaultManager()->initBookWithFile(*BRBook::create(), folder + QStringLiteral("/Book.pbf"), &error);
        };
        // Each case starts from the complete old book folder and then removes or spoils just what
        // it is about, so the error can be traced to that one change.
        copyFixture(QStringLiteral("OldBook"), folder);
        if (setUp == QLatin1String("threePages")) {
            // With both the product and the pages gone, the template Default.pbd is what is left
            // to read, and its three pages are not accepted.
            QFile::remove(folder + QStringLiteral("/Product.xml"));
            QFile::remove(folder + QStringLiteral("/UserData.dat"));
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Default.pbd"),
                                           "<photobook_def><page_def/><page_def/><page_def/></photobook_def>"));
            loadFolder();
        } else if (setUp == QLatin1String("productOnly")) {
            QFile::remove(folder + QStringLiteral("/UserData.dat"));
            loadFolder();
        } else if (setUp == QLatin1String("pagesOnly")) {
            QFile::remove(folder + QStringLiteral("/Product.xml"));
            loadFolder();
        } else if (setUp == QLatin1String("brokenPages")) {
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/UserData.dat"), "not an archive"));
            loadFolder();
        } else if (setUp == QLatin1String("chainedPages")) {
            // Following a chain this long one call inside the other could exhaust the stack. It
            // has to end in the same error as an archive that is plain junk.
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/UserData.dat"), testsupport::keyedChain(20000)));
            loadFolder();
        } else if (setUp == QLatin1String("emptyProduct")) {
            // An empty file counts as missing or damaged, 5008. The case below is valid up to the
            // point where the root element should be, and gives 5009.
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Product.xml"), ""));
            loadFolder();
        } else if (setUp == QLatin1String("productWithoutElement")) {
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Product.xml"), "<?xml version=\"1.0\"?><!-- none -->"));
            loadFolder();
        } else if (setUp == QLatin1String("emptyBookFile")) {
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Book.pbf"), ""));
            loadFile();
        } else if (setUp == QLatin1String("notABook")) {
            // Encrypted with the right key, so the file can be read and the wrong root element is
            // the one reason to refuse it.
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Book.pbf"),
                                           LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
                                               "<cart/>", BRBookManager::defaultManager()->encryptionKey())));
            loadFile();
        } else if (setUp == QLatin1String("noColours")) {
            // The colour file is well-formed but has no entry; a book needs at least one cover
            // colour to open.
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/CoverBkgnds.pbc"), "<pb_cover_bkgnds/>"));
            loadFolder();
        } else if (setUp == QLatin1String("unknownProduct")) {
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/Book.pbf"),
                                           LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
                                               "<photobook_def product_id=\"Nowhere.Book\"/>",
                                               BRBookManager::defaultManager()->encryptionKey())));
            loadFile();
        } else if (setUp == QLatin1String("folderBlocked")) {
            // A file stands where the parent folder should be, so no folder can be made below it.
            // This fails before any picture is copied.
            QVERIFY(testsupport::writeFile(folder + QStringLiteral("/blocked"), "a file, not a folder"));
            const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 1);
            succeeded = BRBookManager::defaultManager()->saveBook(*book, folder + QStringLiteral("/blocked/Book.pbf"),
                                                                  false, &error);
        } else if (setUp == QLatin1String("pictureUncopyable")) {
            const BRBookPtr book = demoBook(m_root + QStringLiteral("/pictures"), 0);
            // A folder by the name of a picture exists but cannot be copied as one.
            QDir().mkpath(folder + QStringLiteral("/odd.jpg"));
            // Even a demo book without chosen pictures has a photo element, and this one is the
            // first to be copied, hence File0.jpg in the expected text.
            book->photoBookElement()->allPhotoElements().first()->setImagePath(folder + QStringLiteral("/odd.jpg"), false);
            succeeded = BRBookManager::defaultManager()->saveBook(*book, folder + QStringLiteral("/Book.pbf"), false,
                                                                  &error);
            // The earlier pictures stay where they were: nothing is left half-saved.
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Book.pbf")));
            // The staged picture folder had been begun when the copy failed, so the save has to
            // remove it itself.
            QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/Book-Data.saving")));
        }
        QVERIFY(!succeeded);
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.code(), code);
        QCOMPARE(error.localizedDescription(), title);
        // Fills in the folder just where the text has a place for it; arg() on a text without a
        // marker would print a warning.
        QCOMPARE(error.localizedRecoverySuggestion(), suggestion.contains(QLatin1String("%1")) ? suggestion.arg(folder) : suggestion);
    }

private:
    // Copies the files directly inside the fixture folder, without subfolders. QFile::copy does
    // not overwrite, so the target must not yet hold files by these names.
    void copyFixture(const QString &name, const QString &to)
    {
        QDir().mkpath(to);
        const QDir from(testsupport::fixturePath(QStringLiteral("documents/") + name));
        for (const QString &file : from.entryList(QDir::Files))
            QVERIFY(QFile::copy(from.filePath(file), to + u'/' + file));
    }

    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_root;
};

// Supplies main() with the application object that fonts and pictures need. The moc output is
// included below because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(tst_BRBookManager)
#include "tst_BRBookManager.moc"
