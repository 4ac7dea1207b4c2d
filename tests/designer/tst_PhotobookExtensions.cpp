/*
 * Tests how a photo book's pictures get into its picture folder on saving, and how they are found
 * again on loading. Each test builds photo elements over small generated image files, runs
 * savePhotoElements or setUpLoadedPhotoElements, then checks the paths held by the photos against
 * the files on disk. Inode numbers tell a hard link from a copy. The image pool, the main bundle
 * and the hard link hook are shared by the whole process, so tests that change them depend on
 * cleanup or on restoring them themselves.
 */
#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/PhotobookExtensions.h"
#include "helpers/LMError.h"
#include "images/BRImagePool.h"
#include "images/LMJpegCodec.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

using namespace photobookextensions;

namespace {

// Returns the path it was given, so a call can be nested in photoAt. The format is passed
// explicitly and has to be given along with a .png name, because the default writes JPEG whatever
// the suffix says.
QString writePicture(const QString &path, QColor colour, const char *format = "JPG")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, format);
    return path;
}

// The file need not exist: tests also pass paths of pictures that are missing or that only exist
// in a backup.
BRDPhotoElementPtr photoAt(const QString &path, bool background = false)
{
    BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setBackgroundImage(background);
    photo->setImagePath(path, false);
    return photo;
}

// Two paths with the same number on one file system are the same file, which is how the tests
// recognise a hard link; a copy gets a number of its own. 0 means that stat failed.
ino_t inode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Keeps one entry for each photo in list order, so a photo without a stored name shows up as an
// empty string instead of shifting the others.
QStringList storageNames(const QList<BRDPhotoElementPtr> &photos)
{
    QStringList names;
    for (const BRDPhotoElementPtr &photo : photos)
        names << photo->imagePathForStorage();
    return names;
}

} // namespace

class tst_PhotobookExtensions : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // The rows of a data-driven test share this folder, because the function name is the same
        // for each row. Such rows must therefore use different paths below it, as the plain and
        // package rows do.
        m_root = m_dir.path() + QStringLiteral("/") + QString::fromLatin1(QTest::currentTestFunction());
        QDir().mkpath(m_root);
    }
    // Runs after a failed test too. The hook has to go because a test may install a lambda that
    // refers to its own local variables, and pooled images would otherwise carry over into the
    // next test.
    void cleanup()
    {
        setHardLinkForTests(nullptr);
        BRImagePool::pool()->removeAllImagesForTests();
    }

    void numbersCopiesAndSkipsBackgrounds()
    {
        const QString folder = m_root + QStringLiteral("/Book-Data");
        QDir().mkpath(folder);
        const QList<BRDPhotoElementPtr> photos{
            photoAt(writePicture(m_root + QStringLiteral("/in/a.jpg"), Qt::red)),
            photoAt(writePicture(m_root + QStringLiteral("/in/b.jpg"), Qt::green), true),
            photoAt(writePicture(m_root + QStringLiteral("/in/c.png"), Qt::blue, "PNG")),
        };
        // Only a.jpg is put in the pool, before saving, so that the last check can show its entry
        // being reachable under the new path.
        BRImagePool::pool()->addImageAtPath(m_root + QStringLiteral("/in/a.jpg"));
        Error error;
        QVERIFY(savePhotoElements(photos, folder, false, false, &error));
        // The background photo uses up no number: the third photo becomes File1, not File2. Each
        // copy keeps its source's suffix.
        QCOMPARE(storageNames(photos), (QStringList{"File0.jpg", QString(), "File1.png"}));
        QCOMPARE(photos[0]->imagePath(), folder + QStringLiteral("/File0.jpg"));
        QCOMPARE(photos[1]->imagePath(), m_root + QStringLiteral("/in/b.jpg"));
        QCOMPARE(photos[2]->imagePath(), folder + QStringLiteral("/File1.png"));
        // Equal bytes show that the picture was copied as it is, not encoded again.
        QCOMPARE(testsupport::readFile(folder + QStringLiteral("/File1.png")),
                 testsupport::readFile(m_root + QStringLiteral("/in/c.png")));
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        // The pool answers for the copy as it did for the original.
        QVERIFY(BRImagePool::pool()->containsImageForPath(folder + QStringLiteral("/File0.jpg")));
    }

    void keepsPicturesOfTheEdition()
    {
        const QString bundle = m_root + QStringLiteral("/App");
        writePicture(bundle + QStringLiteral("/Contents/Resources/Stamp.png"), Qt::yellow, "PNG");
        const QString previous = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(bundle);
        const QString folder = m_root + QStringLiteral("/Book-Data");
        QDir().mkpath(folder);
        const QString edition = bundle + QStringLiteral("/Contents/Resources/Stamp.png");
        const QList<BRDPhotoElementPtr> photos{photoAt(edition)};
        const bool saved = savePhotoElements(photos, folder, false, false, nullptr);
        // Restored before the first check, since a failing QVERIFY returns at once and would leave
        // the test bundle set for the tests that follow.
        Bundle::setMainBundlePath(previous);
        QVERIFY(saved);
        QCOMPARE(photos[0]->imagePath(), edition);
        QVERIFY(QDir(folder).isEmpty());
    }

    // A missing picture leaves no name behind: the next photo is File0's
    // owner and the missing one keeps what it had.
    void missingPictureKeepsItsOwnName()
    {
        const QString folder = m_root + QStringLiteral("/Book-Data");
        QDir().mkpath(folder);
        const QList<BRDPhotoElementPtr> photos{
            photoAt(m_root + QStringLiteral("/gone.jpg")),
            photoAt(writePicture(m_root + QStringLiteral("/in/b.jpg"), Qt::green)),
        };
        // A name from an earlier save, set so the test can tell "left alone" from "cleared". The
        // save still reports success although this photo's file does not exist.
        photos[0]->setImagePathForStorage(QStringLiteral("earlier.jpg"));
        QVERIFY(savePhotoElements(photos, folder, false, false, nullptr));
        QCOMPARE(storageNames(photos), (QStringList{"earlier.jpg", "File0.jpg"}));
        QCOMPARE(photos[0]->imagePath(), m_root + QStringLiteral("/gone.jpg"));
    }

    void copyFailureStopsWithItsDestination()
    {
        // Deliberately not created: the absent folder is what makes the copy fail.
        const QString folder = m_root + QStringLiteral("/missing-folder");
        const QString source = writePicture(m_root + QStringLiteral("/in/a.jpg"), Qt::red);
        const QList<BRDPhotoElementPtr> photos{photoAt(source)};
        Error error;
        QVERIFY(!savePhotoElements(photos, folder, false, false, &error));
        QCOMPARE(error.code(), int(LMErrorBookPicturesNotWritten));
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.localizedRecoverySuggestion(),
                 QStringLiteral("The photo book's pictures could not be copied. %1/File0.jpg could not be written.")
                     .arg(folder));
        // After the failure the photo still points at its source, not at the file that was never
        // written.
        QCOMPARE(photos[0]->imagePath(), source);
    }

    // Saving into the same place again: the caller moved the folder to its
    // backup, from which the pictures are linked, not copied.
    void savingAgainLinksFromTheBackup_data()
    {
        QTest::addColumn<bool>("asPackage");
        QTest::newRow("plain") << false;
        QTest::newRow("package") << true;
    }
    void savingAgainLinksFromTheBackup()
    {
        QFETCH(bool, asPackage);
        const QString package = m_root + QStringLiteral("/Book.pbf");
        const QString folder = asPackage ? package + QStringLiteral("/Book-Data") : m_root + QStringLiteral("/Book-Data");
        // The underscore follows whatever was moved aside. For a package that is the package
        // itself, giving Book.pbf_/Book-Data; for a plain document it is the folder, giving
        // Book-Data_.
        const QString backup = asPackage ? package + QStringLiteral("_/Book-Data") : folder + QStringLiteral("_");
        // These paths lead into the new folder, where no files exist yet; the pictures are written
        // only to the backup below. The save has to work out the backup's location from the path
        // and from asPackage.
        const QList<BRDPhotoElementPtr> photos{
            photoAt(folder + QStringLiteral("/File0.jpg")),
            photoAt(folder + QStringLiteral("/File1.jpg")),
        };
        writePicture(backup + QStringLiteral("/File0.jpg"), Qt::red);
        writePicture(backup + QStringLiteral("/File1.jpg"), Qt::blue);
        QDir().mkpath(folder);
        QVERIFY(savePhotoElements(photos, folder, false, asPackage, nullptr));
        QCOMPARE(inode(folder + QStringLiteral("/File0.jpg")), inode(backup + QStringLiteral("/File0.jpg")));
        QCOMPARE(inode(folder + QStringLiteral("/File1.jpg")), inode(backup + QStringLiteral("/File1.jpg")));
    }

    void refusedLinkCopiesTheRest()
    {
        const QString oldFolder = m_root + QStringLiteral("/Book-Data");
        const QString staging = m_root + QStringLiteral("/staging");
        QDir().mkpath(staging);
        QList<BRDPhotoElementPtr> photos;
        // Each picture gets a different red value (0, 60, 120), so the byte comparison below would
        // notice files that were swapped.
        for (int i = 0; i < 3; ++i)
            photos << photoAt(writePicture(oldFolder + QStringLiteral("/File%1.jpg").arg(i), QColor(i * 60, 0, 0)));
        int attempts = 0;
        // Stands in for a file system that refuses hard links, and counts how often a link is
        // tried.
        setHardLinkForTests([&attempts](const QString &, const QString &) {
            ++attempts;
            return false;
        });
        // The target names the folder written to now, the folder the photos will finally belong
        // to, and the places whose pictures may be linked.
        QVERIFY(savePhotoElements(photos, PictureFolderTarget{staging, oldFolder, {oldFolder}}, false, false, nullptr));
        // One refusal is enough: the remaining two pictures are copied without another try.
        QCOMPARE(attempts, 1);
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("/File%1.jpg").arg(i);
            QVERIFY(inode(staging + name) != inode(oldFolder + name));
            QCOMPARE(testsupport::readFile(staging + name), testsupport::readFile(oldFolder + name));
            // The photos point where the folder will be once the save is complete.
            QCOMPARE(photos[i]->imagePath(), oldFolder + name);
        }
    }

    void buildsBesideTheCurrentFolderByLinking()
    {
        const QString current = m_root + QStringLiteral("/Old.pbf/Old-Data");
        const QString staging = m_root + QStringLiteral("/New.pbf.saving/New-Data");
        const QString final = m_root + QStringLiteral("/New.pbf/New-Data");
        QDir().mkpath(staging);
        const QList<BRDPhotoElementPtr> photos{
            photoAt(writePicture(current + QStringLiteral("/File3.jpg"), Qt::red)),
            photoAt(writePicture(m_root + QStringLiteral("/in/new.jpg"), Qt::green)),
        };
        // Only Old.pbf is listed for linking, so the picture inside it is linked and the one from
        // "in" is copied. Numbers follow the position in the list, not the old name: File3.jpg
        // becomes File0.jpg.
        QVERIFY(savePhotoElements(photos, PictureFolderTarget{staging, final, {m_root + QStringLiteral("/Old.pbf")}},
                                  false, true, nullptr));
        QCOMPARE(inode(staging + QStringLiteral("/File0.jpg")), inode(current + QStringLiteral("/File3.jpg")));
        QVERIFY(inode(staging + QStringLiteral("/File1.jpg")) != inode(m_root + QStringLiteral("/in/new.jpg")));
        QCOMPARE(photos[0]->imagePath(), final + QStringLiteral("/File0.jpg"));
        QCOMPARE(photos[1]->imagePath(), final + QStringLiteral("/File1.jpg"));
    }

    void orderModeWritesJpegUnderTheNumberedName()
    {
        const QString folder = m_root + QStringLiteral("/Order-Data");
        QDir().mkpath(folder);
        auto frame = BRDPictureElement::create();
        // A size of 40 × 30 centred on (20, 15) puts the frame's top left corner at the origin and
        // gives it the picture's own proportions.
        frame->setSize(QSizeF(40, 30));
        frame->setCenter(QPointF(20, 15));
        BRDPhotoElementPtr photo = BRDPhotoElement::create();
        frame->addChild(photo);
        photo->setImagePath(writePicture(m_root + QStringLiteral("/in/p.png"), Qt::blue, "PNG"), true);
        QVERIFY(savePhotoElements({photo}, folder, true, false, nullptr));
        const QByteArray written = testsupport::readFile(folder + QStringLiteral("/File0.png"));
        // The source is a PNG and the saved name keeps its .png suffix, yet the content has a
        // readable JPEG header. In this mode the suffix does not tell the format.
        QVERIFY(jpegcodec::headerSize(written).isValid());
        QCOMPARE(photo->imagePathForStorage(), QStringLiteral("File0.png"));
    }

    void loadedPhotosFindTheirMovedPictures()
    {
        const QString folder = m_root + QStringLiteral("/Moved-Data");
        writePicture(folder + QStringLiteral("/File0.jpg"), Qt::red);
        const QString stays = writePicture(m_root + QStringLiteral("/elsewhere/File1.jpg"), Qt::blue);
        // Three cases: a path that no longer exists but whose file name is found in the folder, a
        // path that still exists elsewhere, and no path at all. Only the first is changed.
        const QList<BRDPhotoElementPtr> photos{photoAt(QStringLiteral("/other/computer/Book-Data/File0.jpg")),
                                               photoAt(stays), photoAt(QString())};
        BRImagePool::pool()->addImageAtPath(QStringLiteral("/other/computer/Book-Data/File0.jpg"));
        setUpLoadedPhotoElements(photos, folder);
        QCOMPARE(photos[0]->imagePath(), folder + QStringLiteral("/File0.jpg"));
        QCOMPARE(photos[1]->imagePath(), stays);
        QVERIFY(photos[2]->imagePath().isEmpty());
        // The pool entry moves along with the photo: the old path must stop answering and the new
        // one must start.
        QVERIFY(!BRImagePool::pool()->containsImageForPath(QStringLiteral("/other/computer/Book-Data/File0.jpg")));
        QVERIFY(BRImagePool::pool()->containsImageForPath(folder + QStringLiteral("/File0.jpg")));
    }

    void pictureFolderNameStaysBesideTheDocument_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // The default name drops only the last suffix and adds "-Data", so My.Book.pbf gives
        // My.Book-Data and the inner dot survives.
        QTest::newRow("none") << QString() << "/books/My.Book-Data";
        QTest::newRow("plain name") << "Pictures" << "/books/Pictures";
        QTest::newRow("empty") << "" << "/books/My.Book-Data";
        QTest::newRow("dot") << "." << "/books/My.Book-Data";
        QTest::newRow("dot dot") << ".." << "/books/My.Book-Data";
        // A stored name containing a separator is dropped as a whole in favour of the default; no
        // part of it is used.
        QTest::newRow("slash") << "../etc" << "/books/My.Book-Data";
        QTest::newRow("absolute") << "/etc" << "/books/My.Book-Data";
        QTest::newRow("backslash") << "a\\b" << "/books/My.Book-Data";
    }
    void pictureFolderNameStaysBesideTheDocument()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(pictureFolderPath(QStringLiteral("/books/My.Book.pbf"), stored), expected);
    }

private:
    // One temporary folder serves all the tests and is removed with the test object; init gives
    // each test function its own subfolder through m_root.
    QTemporaryDir m_dir;
    QString m_root;
};

// The .moc include below is needed because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(tst_PhotobookExtensions)
#include "tst_PhotobookExtensions.moc"
