/*
 * Exercises the picture pool, the pictures it hands out, the reader that finds picture sizes on a
 * worker, and the placeholders. Real files in a temporary folder and one fake camera converter,
 * both set up in initTestCase, serve the whole run; the tests on made-up camera paths give the
 * converter its answers through its sizes map. The pool is one shared object, so cleanup waits for
 * the loader and then empties it. Each test function therefore fills the pool itself and can count
 * its pictures from none.
 */
#include "ImageTestSupport.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMPlaceholderImage.h"
#include "images/LMPlaceholderTextImage.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace imagetests;

class tst_BRImagePool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void imageForPathSharesOneObject();
    void thumbnailOfAPooledPathIsIgnored();
    void removeImagesContainingKeyPath();
    void registerImage();
    void addSupportedImages();
    void simpleRatio_data();
    void simpleRatio();
    void sizeReadByManyThreadsAtOnce();
    void setAttribute();
    void copyKeepsRecordNotPreviews();
    void sizeIsReadOnTheReadersWorker();
    void userInfoForObject();
    void lookupsFromWorkersWhileTheMainThreadChangesThePool();
    void plusSignArms_data();
    void plusSignArms();
    void placeholders();

private:
    // Builds the name without checking that the file exists, so it also serves for names that are
    // never written, such as elsewhere.jpg.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    TemporaryHome m_home;
    QTemporaryDir m_dir;
    // The converter factory is handed this object's address, so it is a member that lasts through
    // all test functions and not a local of initTestCase.
    FakeConverter m_camera;
    BRImagePool *m_pool = BRImagePool::pool();
};

void tst_BRImagePool::initTestCase()
{
    // The 60 x 40 size matters: later functions expect it back as the pixel size and as the Exif
    // PixelWidth.
    QVERIFY(writeJPEG(path("a.jpg"), 60, 40));
    QVERIFY(writeJPEG(path("b.jpg"), 60, 40));
    // These two lie in a folder of their own, so that one key path can take both out of the pool
    // and leave a.jpg and b.jpg.
    QVERIFY(writeJPEG(path("book.pbf/c.jpg"), 60, 40));
    QVERIFY(writeJPEG(path("book.pbf/d.jpg"), 60, 40));
    // The content is a proper JPEG, so only its name sets this file apart from the accepted ones;
    // text.txt has wrong content as well.
    QVERIFY(writeJPEG(path(".hidden.jpg"), 60, 40));
    QVERIFY(writeBytes(path("text.txt"), "words"));
    LMImageConverterFactory::setCameraConverter(&m_camera);
}

void tst_BRImagePool::cleanup()
{
    // The wait comes before the emptying so that no load of the finished function is still running
    // when the next one begins. On a timeout QVERIFY returns at once and the pool is not emptied.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(10000));
    m_pool->removeAllImagesForTests();
}

void tst_BRImagePool::imageForPathSharesOneObject()
{
    auto first = m_pool->imageForPath(path("a.jpg"));
    QVERIFY(first);
    // Shared pointers compare by address, so this asks for the very same object and not for an
    // equal one.
    QCOMPARE(m_pool->imageForPath(path("a.jpg")), first);
    QVERIFY(m_pool->containsImageForPath(path("a.jpg")));
    m_pool->reloadImageAtPath(path("a.jpg"));
    // The variable first still owns the old picture, so its memory cannot be reused and a
    // different address proves that a new object was made.
    auto second = m_pool->imageForPath(path("a.jpg"));
    QVERIFY(second != first);
    QCOMPARE(second->path(), path("a.jpg"));
    // An empty path yields no picture and adds none, and removing it takes nothing out: the one
    // picture counted below is the reloaded a.jpg.
    QVERIFY(!m_pool->imageForPath(QString()));
    m_pool->removeImageAtPath(QString());
    QCOMPARE(m_pool->images().size(), 1);
}

void tst_BRImagePool::thumbnailOfAPooledPathIsIgnored()
{
    auto image = m_pool->addImageAtPath(path("a.jpg"));
    QCOMPARE(m_pool->addImageAtPath(path("a.jpg"), path("b.jpg")), image);
    QVERIFY(image->thumb().isEmpty());
}

void tst_BRImagePool::removeImagesContainingKeyPath()
{
    for (const char *name : {"a.jpg", "b.jpg", "book.pbf/c.jpg", "book.pbf/d.jpg"})
        m_pool->imageForPath(path(name));
    // Every string contains the empty string, so a plain substring test would clear the whole pool
    // here. All four pictures must stay.
    m_pool->removeImagesContainingKeyPath(QString());
    QCOMPARE(m_pool->images().size(), 4);
    m_pool->removeImagesContainingKeyPath(path("book.pbf"));
    QCOMPARE(m_pool->images().keys().size(), 2);
    QVERIFY(m_pool->containsImageForPath(path("a.jpg")));
    QVERIFY(m_pool->containsImageForPath(path("b.jpg")));
}

void tst_BRImagePool::registerImage()
{
    // With neither a picture nor a path there is nothing to register, and the call throws.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, m_pool->registerImage(nullptr, QString()));

    // No image: the path gets its pooled image, with its path set.
    m_pool->registerImage(nullptr, path("a.jpg"));
    auto pooled = m_pool->imageForPath(path("a.jpg"));
    QCOMPARE(pooled->path(), path("a.jpg"));

    // An image whose own path is pooled: a copy goes under the new path; the
    // copy keeps the old path until imageForPath corrects it.
    pooled->setCaption(QStringLiteral("kept"));
    m_pool->registerImage(pooled, path("elsewhere.jpg"));
    // Read from the map and not through imageForPath, because that lookup would correct the path
    // and hide the old one checked below.
    auto copy = m_pool->images().value(path("elsewhere.jpg"));
    QVERIFY(copy && copy != pooled);
    QCOMPARE(copy->path(), path("a.jpg"));
    QCOMPARE(copy->caption(), QStringLiteral("kept"));
    QCOMPARE(m_pool->imageForPath(path("elsewhere.jpg")), copy);
    QCOMPARE(copy->path(), path("elsewhere.jpg"));
    // Correcting the copy's path must not reach back to the picture it was copied from.
    QCOMPARE(pooled->path(), path("a.jpg"));

    // An image not pooled under its path is stored itself, with its path changed.
    auto loose = BRImage::create(path("b.jpg"));
    m_pool->registerImage(loose, path("renamed.jpg"));
    QCOMPARE(m_pool->images().value(path("renamed.jpg")), loose);
    QCOMPARE(loose->path(), path("renamed.jpg"));
}

void tst_BRImagePool::addSupportedImages()
{
    const QStringList accepted =
        m_pool->addSupportedImages({path("a.jpg"), path(".hidden.jpg"), path("text.txt"), path("b.jpg")});
    // The accepted paths keep the order in which they were given, with the refused ones left out.
    QCOMPARE(accepted, (QStringList{path("a.jpg"), path("b.jpg")}));
    QCOMPARE(m_pool->imageForPath(path("a.jpg"))->attributes(),
             (QVariantMap{{QStringLiteral("ImagePath"), path("a.jpg")}}));
    // The refused pictures are pooled all the same, marked failed.
    QVERIFY(m_pool->imageForPath(path("text.txt"))->failedToLoad());
}

void tst_BRImagePool::simpleRatio_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("ratio");
    // The ratio is the short side over the long one, whichever way the picture lies: 2000 / 3000
    // is 2/3 here, and 2250 / 3000 is 3/4 in the next row.
    QTest::newRow("2000 x 3000") << QSizeF(2000, 3000) << "2/3";
    QTest::newRow("3000 x 2250") << QSizeF(3000, 2250) << "3/4";
    QTest::newRow("square") << QSizeF(1000, 1000) << "var";
    // A size of zero has no ratio to compute and must end in the same answer as an unlisted one.
    QTest::newRow("unreadable") << QSizeF(0, 0) << "var";
    // 1080 / 1920 is 0.5625, which is neither 2/3 nor 3/4.
    QTest::newRow("16:9") << QSizeF(1920, 1080) << "var";
}

void tst_BRImagePool::simpleRatio()
{
    QFETCH(QSizeF, size);
    QFETCH(QString, ratio);
    // The width doubles as the picture number, so each row needs a width of its own to keep its
    // entry in the converter apart from the others.
    const QString picture = cameraPath(int(size.width()));
    m_camera.sizes.insert(picture, BRImageData{size, size.isEmpty() ? 0u : 1000u});
    QCOMPARE(BRImage::create(picture)->simpleRatio(), ratio);
}

void tst_BRImagePool::sizeReadByManyThreadsAtOnce()
{
    // Whichever thread comes first asks the converter; once known, the size
    // is read without a lock, and every thread sees the whole of it.
    const QString picture = cameraPath(9001);
    m_camera.sizes.insert(picture, BRImageData{QSizeF(3000, 2000), 5000u});
    for (int round = 0; round < 20; ++round) {
        // A new picture each round starts with its size unknown, so the race for the first read is
        // run twenty times.
        const std::shared_ptr<BRImage> image = BRImage::create(picture);
        // The readers spin on this flag until all four exist; otherwise the first could finish
        // before the last was started.
        std::atomic<bool> go{false};
        std::atomic<int> wrong{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 4; ++t) {
            readers.emplace_back([&] {
                while (!go.load()) {
                }
                for (int i = 0; i < 50; ++i) {
                    // Compares the whole record, so a reader that saw only part of it written
                    // would be counted. Failures are counted here and checked on the main thread.
                    if (image->imageData() != BRImageData{QSizeF(3000, 2000), 5000u})
                        ++wrong;
                }
            });
        }
        go.store(true);
        for (std::thread &reader : readers)
            reader.join();
        // Checked only after the joins: a failing QCOMPARE returns from the function, and
        // destroying a thread that is still joinable ends the program.
        QCOMPARE(wrong.load(), 0);
    }
    // A size not known yet is asked again next time.
    const QString later = cameraPath(9002);
    const std::shared_ptr<BRImage> image = BRImage::create(later);
    // The converter has no entry for this path yet, so the answer is zero. That zero must not be
    // kept as the known size, or the entry added next would never be seen.
    QVERIFY(image->imageData().isZero());
    m_camera.sizes.insert(later, BRImageData{QSizeF(40, 30), 10u});
    QCOMPARE(image->imageData().pixelSize, QSizeF(40, 30));
}

void tst_BRImagePool::setAttribute()
{
    auto image = BRImage::create(path("a.jpg"));
    // A null value for an attribute that is not there must not leave an empty entry behind.
    image->setAttribute(QVariant(), QStringLiteral("Caption"));
    QVERIFY(image->attributes().isEmpty());
    image->setAttribute(QStringLiteral("x"), QString());
    QVERIFY(image->attributes().isEmpty());
    image->setAttribute(QStringLiteral("Sea"), QStringLiteral("Caption"));
    QCOMPARE(image->attributes(), (QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Sea")}}));
    QCOMPARE(image->caption(), QStringLiteral("Sea"));
    image->setCaption(QStringLiteral("Own"));
    QCOMPARE(image->caption(), QStringLiteral("Own"));
    // For an attribute that is present, a null value removes the entry.
    image->setAttribute(QVariant(), QStringLiteral("Caption"));
    QVERIFY(image->attributes().isEmpty());
}

void tst_BRImagePool::copyKeepsRecordNotPreviews()
{
    auto image = BRImage::create(path("a.jpg"), path("b.jpg"));
    image->setAttributes({{QStringLiteral("Caption"), QStringLiteral("Record")}});
    image->setCut(2);
    image->setAppliesOptimization(true);
    // Loaded synchronously so that the original surely has a preview; without one, the check that
    // the copy has none would prove nothing.
    image->synchron_loadMidImage();
    QVERIFY(image->hasImage(BRImage::Slot::Mid));
    auto copy = image->copy();
    QCOMPARE(copy->path(), image->path());
    QCOMPARE(copy->thumb(), image->thumb());
    QCOMPARE(copy->caption(), QStringLiteral("Record"));
    QCOMPARE(copy->cut(), 2);
    QVERIFY(copy->appliesOptimization());
    QVERIFY(!copy->hasImage(BRImage::Slot::Mid));
    // The copy can still load pictures of its own from the path it took over.
    QVERIFY(copy->synchron_loadVeryBigImage().width() > 0);
}

void tst_BRImagePool::sizeIsReadOnTheReadersWorker()
{
    QObject observer;
    QList<const void *> posted;
    NotificationCenter::defaultCenter()->addObserver(&observer, BRImageDataLoadedNotification,
                                                     [&posted](const Notification &note) { posted.append(note.object); });
    BRImageDataReader *reader = BRImageDataReader::sharedReader();
    const std::shared_ptr<BRImage> image = m_pool->imageForPath(path("b.jpg"));
    // While the reader is held, both requests wait together and the size stays unknown for the
    // check below. A free worker might have read it before that check ran.
    reader->setHeldForTests(true);
    reader->requestImageData(image);
    reader->requestImageData(image);
    // The asking thread never reads.
    QVERIFY(!image->knownImageData());
    reader->setHeldForTests(false);
    // One read for both requests, one notice.
    QTRY_COMPARE(posted, QList<const void *>{image.get()});
    QCOMPARE(image->knownImageData()->pixelSize, QSizeF(60, 40));
    reader->requestImageData(image);
    // First the worker has to finish, then the events it may have posted have to be delivered.
    // Without both steps a second notice could merely be late and the count of 1 would mean
    // nothing.
    reader->waitUntilIdleForTests();
    QCoreApplication::processEvents();
    QCOMPARE(posted.size(), 1);

    // A picture whose size cannot be read posts nothing: a view asking again
    // on every paint must not redraw itself for ever.
    QVERIFY(writeBytes(path("broken.jpg"), "not a picture"));
    const std::shared_ptr<BRImage> broken = BRImage::create(path("broken.jpg"));
    reader->requestImageData(broken);
    reader->waitUntilIdleForTests();
    QCoreApplication::processEvents();
    QCOMPARE(posted.size(), 1);
}

void tst_BRImagePool::userInfoForObject()
{
    // A picture without a path has no information at all, not an empty map.
    QVERIFY(!BRImage::create(QString())->userInfoForObject());
    auto image = BRImage::create(path("a.jpg"));
    image->setAttributes({{QStringLiteral("Rating"), 4}, {QStringLiteral("Keywords"), QStringList{"sea"}}});
    const QVariantMap info = *image->userInfoForObject();
    QCOMPARE(info.value(QStringLiteral("Rating")).toInt(), 4);
    QVERIFY(info.contains(QStringLiteral("Keywords")));
    // An attribute that was never set gets no key.
    QVERIFY(!info.contains(QStringLiteral("Caption")));
    QCOMPARE(info.value(QStringLiteral("Exif")).toMap().value(QStringLiteral("PixelWidth")).toInt(), 60);
    QCOMPARE(info.value(QStringLiteral("Meta")).toMap().value(QStringLiteral("kMDItemFSSize")).toLongLong(),
             QFileInfo(path("a.jpg")).size());
}

void tst_BRImagePool::lookupsFromWorkersWhileTheMainThreadChangesThePool()
{
    QStringList paths;
    for (int i = 0; i < 20; ++i)
        paths.append(cameraPath(100 + i));
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
        // Worker t takes every third path from t on, so the 20 paths split into 7, 7 and 6 and no
        // two workers ask for the same one. They compete with the main thread, which changes all
        // of them.
        workers.emplace_back([&, t] {
            while (!stop.load()) {
                for (int i = t; i < paths.size(); i += 3) {
                    // The returned pointer shares ownership, so the picture stays valid even if
                    // the main thread removes it from the pool before its path is read.
                    if (auto image = m_pool->imageForPath(paths[i]))
                        (void)image->path();
                    (void)m_pool->containsImageForPath(paths[i]);
                    ++lookups;
                }
            }
        });
    }
    // At least 200 rounds, and on until the workers have looked up a good deal.
    QElapsedTimer clock;
    clock.start();
    // The clock bounds only the extra rounds: after 200 rounds the loop ends at 500 lookups or
    // after ten seconds, whichever comes first.
    for (int round = 0; round < 200 || (lookups.load() < 500 && clock.elapsed() < 10000); ++round) {
        const QString &changed = paths[round % paths.size()];
        m_pool->reloadImageAtPath(changed);
        m_pool->removeImagesContainingKeyPath(QStringLiteral("/10"));
        // Since 7 and 20 have no common factor, the index runs 0, 7, 14, 1, 8 and so on through
        // all 20 paths, in another order than the reloads above.
        m_pool->removeImageAtPath(paths[(round * 7) % paths.size()]);
    }
    stop.store(true);
    for (std::thread &worker : workers)
        worker.join();
    QVERIFY(lookups.load() > 0);
    // Every pooled image sits under its own path.
    const auto images = m_pool->images();
    for (auto it = images.cbegin(); it != images.cend(); ++it)
        QCOMPARE(m_pool->imageForPath(it.key())->path(), it.key());
}

void tst_BRImagePool::plusSignArms_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<qreal>("arm");
    // The arm does not shrink in step with the rectangle: it is 0.15 of the side at 100, 0.375 at
    // 20 and about 0.42 at 12.
    QTest::newRow("100 x 100") << QRectF(0, 0, 100, 100) << 15.0;
    QTest::newRow("20 x 20") << QRectF(0, 0, 20, 20) << 7.5;
    QTest::newRow("12 x 12") << QRectF(0, 0, 12, 12) << 5.0;
}

void tst_BRImagePool::plusSignArms()
{
    QFETCH(QRectF, rect);
    QFETCH(qreal, arm);
    QCOMPARE(LMPlaceholderImage::plusArmLength(rect, 1), arm);
}

void tst_BRImagePool::placeholders()
{
    // These compare pointers: one object serves as the general, the vertical and the horizontal
    // placeholder.
    QCOMPARE(m_pool->flippedEmptyPhotoImage(), m_pool->flippedEmptyVerticalPhotoImage());
    QCOMPARE(m_pool->flippedEmptyPhotoImage(), m_pool->flippedEmptyHorizontalPhotoImage());
    // The two getters return pointers to different types, so both are cast to plain addresses
    // before they are compared.
    QVERIFY(static_cast<const void *>(m_pool->flippedEmptyTextImage())
            != static_cast<const void *>(m_pool->flippedEmptyPhotoImage()));
    QCOMPARE(m_pool->flippedEmptyPhotoImage()->image().size(), QSize(1, 1));

    // The photo placeholder fills grey with a darker frame; the text one only frames.
    QImage canvas(40, 40, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read and the canvas is filled
        // again.
        QPainter painter(&canvas);
        m_pool->flippedEmptyPhotoImage()->drawInRect(painter, QRectF(0, 0, 40, 40), 1);
        m_pool->flippedEmptyPhotoImage()->drawAdditionalContentInRect(painter, QRectF(0, 0, 40, 40), 1);
    }
    QCOMPARE(canvas.pixelColor(10, 10), QColor(178, 178, 178));
    // The point (20, 20) is the centre of the canvas, where the additional content must have
    // darkened the grey fill.
    QVERIFY(canvas.pixelColor(20, 20).red() < 178);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        m_pool->flippedEmptyTextImage()->drawInRect(painter, QRectF(0, 0, 40, 40), 1);
    }
    QCOMPARE(canvas.pixelColor(10, 10), QColor(Qt::white));
    // The point (0, 20) lies on the left edge, so only the frame can have darkened it, while the
    // inside stayed white.
    QVERIFY(canvas.pixelColor(0, 20).red() < 255);
}

QTEST_MAIN(tst_BRImagePool)
#include "tst_BRImagePool.moc"
