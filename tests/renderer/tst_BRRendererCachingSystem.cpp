#include "RendererTestSupport.h"

#include "designer/BRDPictureElement.h"
#include "images/BRImageLoadingSystem.h"
#include "renderer/BRRendererCachingSystem.h"
#include "support/TestSupport.h"

#include <atomic>
#include <mutex>

using namespace renderertest;
using namespace std::chrono_literals;

namespace {
using Clock = BRRendererCachingSystem::Clock;

// A clock that moves only when told, or when the worker sleeps on it.
class FakeClock
{
public:
    Clock::time_point now() const
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void advance(Clock::duration by)
    {
        std::lock_guard lock(m_mutex);
        m_now += by;
    }
    void sleepUntil(Clock::time_point until)
    {
        {
            std::lock_guard lock(m_mutex);
            m_now = std::max(m_now, until);
        }
        std::this_thread::yield();
    }

private:
    mutable std::mutex m_mutex;
    Clock::time_point m_now{std::chrono::seconds(1000)};
};

// A chain whose colour tells which request was rendered.
ExtentImage chainOf(const QColor &colour)
{
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return {image, QRectF(0, 0, 4, 4)};
}

class PlainEffect : public BREffect
{
public:
    explicit PlainEffect(const QString &name) { setName(name); }
};

// A frame of 60 × 40 mm with one effect around a photo of the picture.
BRDElementPtr framedPhoto(const QString &picture)
{
    BRDElementPtr frame = design(QStringLiteral(R"(<picture_def client_h_center="50" client_v_center="50" client_h_size="60" client_v_size="40"><photo_def client_h_center="30" client_v_center="20" client_h_size="60" client_v_size="40"><file filename="%1"/></photo_def></picture_def>)")
                                     .arg(picture).toUtf8());
    std::dynamic_pointer_cast<BRDPictureElement>(frame)->setEffects({std::make_shared<PlainEffect>(QStringLiteral("one"))});
    return frame;
}
} // namespace

class tst_BRRendererCachingSystem : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void singleRequestWaitsForALaterPass_data();
    void singleRequestWaitsForALaterPass();
    void newerRequestReplacesTheQueuedOne();
    void changesMakeTheEntryStale_data();
    void changesMakeTheEntryStale();
    void renderersKeepSeparateEntries();
    void goneRendererOrElementLeavesNothingBehind();
    void manyRequestsWhileTheWorkerRuns();

private:
    // Queues a request and lets the pass it starts run to its end.
    void request(const BRRenderer &renderer, const ExtentImage &chain, const BRDElementPtr &element);
    // A finished entry for the element's photo.
    BRDElementPtr cachedPhoto(const BRRenderer &renderer, const BRDElementPtr &frame);

    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_pictures;
    QString m_picture;
    FakeClock m_clock;
    std::atomic<int> m_renders{0};
    QList<QColor> m_rendered;
    std::mutex m_renderedMutex;
    BRRendererCachingSystem *m_cache = nullptr;
};

void tst_BRRendererCachingSystem::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    m_picture = pooledPicture(m_pictures.path(), QStringLiteral("p.png"), twoColourPicture(QSize(300, 200)));
    QVERIFY(!m_picture.isEmpty());
    m_cache = BRRendererCachingSystem::sharedCachingSystem();
}

void tst_BRRendererCachingSystem::init()
{
    m_cache->resetForTests();
    m_cache->setClockForTests([this] { return m_clock.now(); }, [this](Clock::time_point until) { m_clock.sleepUntil(until); });
    m_cache->setRenderChainForTests([this](const ExtentImage &chain) {
        ++m_renders;
        std::lock_guard lock(m_renderedMutex);
        m_rendered.append(chain.image.pixelColor(0, 0));
        return chain.image;
    });
    m_renders = 0;
    m_rendered.clear();
}

void tst_BRRendererCachingSystem::cleanup()
{
    m_cache->resetForTests();
}

void tst_BRRendererCachingSystem::cleanupTestCase()
{
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_BRRendererCachingSystem::request(const BRRenderer &renderer, const ExtentImage &chain, const BRDElementPtr &element)
{
    m_cache->cacheForRenderer(renderer, chain, element);
    m_cache->joinWorker();
}

BRDElementPtr tst_BRRendererCachingSystem::cachedPhoto(const BRRenderer &renderer, const BRDElementPtr &frame)
{
    const BRDElementPtr photo = frame->childAtIndex(0);
    request(renderer, chainOf(Qt::red), photo);
    m_clock.advance(1s);
    BRDElementPtr other = BRDElement::create();
    request(renderer, chainOf(Qt::gray), other);
    return photo;
}

void tst_BRRendererCachingSystem::singleRequestWaitsForALaterPass_data()
{
    QTest::addColumn<int>("laterMs");
    QTest::addColumn<bool>("rendered");
    QTest::newRow("0.8 s later") << 800 << true;
    QTest::newRow("0.7 s later") << 700 << false;
}

void tst_BRRendererCachingSystem::singleRequestWaitsForALaterPass()
{
    QFETCH(int, laterMs);
    QFETCH(bool, rendered);
    BRRenderer renderer;
    const BRDElementPtr frame = framedPhoto(m_picture);
    const BRDElementPtr photo = frame->childAtIndex(0);
    // The pass of the request wakes 0.2 s later, finds the item too young and ends.
    request(renderer, chainOf(Qt::red), photo);
    QCOMPARE(m_renders.load(), 0);
    QCOMPARE(m_cache->numberOfQueuedItems(), 1);
    QCOMPARE(m_cache->numberOfThreadsRunning(), 0);
    // A request for anything else starts the pass that finds it old enough.
    m_clock.advance(std::chrono::milliseconds(laterMs - 200));
    BRRenderer pageList;
    const BRDElementPtr other = framedPhoto(m_picture)->childAtIndex(0);
    request(pageList, chainOf(Qt::green), other);
    QCOMPARE(m_renders.load(), rendered ? 1 : 0);
    QCOMPARE(m_cache->numberOfQueuedItems(), rendered ? 1 : 2);
    QCOMPARE(m_cache->cachedEffectImageForRenderer(renderer, photo).isNull(), !rendered);
    QVERIFY(m_cache->cachedEffectImageForRenderer(pageList, other).isNull());
}

void tst_BRRendererCachingSystem::newerRequestReplacesTheQueuedOne()
{
    BRRenderer renderer;
    const BRDElementPtr photo = framedPhoto(m_picture)->childAtIndex(0);
    request(renderer, chainOf(Qt::red), photo);
    m_clock.advance(500ms);
    request(renderer, chainOf(Qt::blue), photo);
    QCOMPARE(m_cache->numberOfQueuedItems(), 1);
    // The age starts with the newer request: 0.9 s after the first is not enough.
    m_clock.advance(500ms);
    request(renderer, chainOf(Qt::gray), BRDElement::create());
    QCOMPARE(m_renders.load(), 0);
    m_clock.advance(500ms);
    request(renderer, chainOf(Qt::gray), BRDElement::create());
    QCOMPARE(m_rendered, QList<QColor>{QColor(Qt::blue)});
    QCOMPARE(m_cache->cachedEffectImageForRenderer(renderer, photo).pixelColor(0, 0), QColor(Qt::blue));
}

void tst_BRRendererCachingSystem::changesMakeTheEntryStale_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("photo moved") << 0;
    QTest::newRow("frame resized") << 1;
    QTest::newRow("other picture") << 2;
    QTest::newRow("other effect") << 3;
    QTest::newRow("photo zoom") << 4;
    QTest::newRow("larger preview arrived") << 5;
}

void tst_BRRendererCachingSystem::changesMakeTheEntryStale()
{
    QFETCH(int, change);
    // The picture has its small preview only, so its photo shows that for now;
    // its file cannot be read, so no loader hands it a larger one unasked.
    const QString path = m_pictures.path() + QStringLiteral("/growing%1.png").arg(change);
    QVERIFY(testsupport::writeFile(path, "no picture"));
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    image->setImage(BRImage::Slot::Mid, QVariantMap{{QStringLiteral("image"), twoColourPicture(QSize(180, 135))}});
    BRRenderer renderer;
    const BRDElementPtr frame = framedPhoto(path);
    const BRDElementPtr photo = cachedPhoto(renderer, frame);
    QVERIFY(!m_cache->cachedEffectImageForRenderer(renderer, photo).isNull());
    auto *picture = dynamic_cast<BRDPictureElement *>(frame.get());
    auto *photoElement = dynamic_cast<BRDPhotoElement *>(photo.get());
    switch (change) {
    case 0: photo->setCenter(photo->center() + QPointF(3, 0)); break;
    case 1: frame->setSize(QSizeF(70, 40)); break;
    case 2: photoElement->setImagePath(m_picture, false); break;
    case 3: picture->setEffects({std::make_shared<PlainEffect>(QStringLiteral("two"))}); break;
    case 4: frame->setPhotoZoom(1.5f); break;
    case 5:
        // The photo asked the loader for a larger preview, which fails on this
        // file: that failure must land first, or it would come after the
        // preview handed in here and take its place.
        QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
        QCoreApplication::processEvents();
        image->setImage(BRImage::Slot::Big, QVariantMap{{QStringLiteral("image"), twoColourPicture(QSize(400, 300))}});
        QTRY_VERIFY_WITH_TIMEOUT(photoElement->image().width() == 400, 20000);
        break;
    }
    QVERIFY(m_cache->cachedEffectImageForRenderer(renderer, photo).isNull());
    // The stale entry is gone for good.
    QCOMPARE(m_cache->numberOfEntries(), 0);
}

void tst_BRRendererCachingSystem::renderersKeepSeparateEntries()
{
    BRRenderer designView;
    BRRenderer pageList;
    const BRDElementPtr photo = framedPhoto(m_picture)->childAtIndex(0);
    request(designView, chainOf(Qt::red), photo);
    request(pageList, chainOf(Qt::blue), photo);
    m_clock.advance(1s);
    request(designView, chainOf(Qt::gray), BRDElement::create());
    QCOMPARE(m_cache->cachedEffectImageForRenderer(designView, photo).pixelColor(0, 0), QColor(Qt::red));
    QCOMPARE(m_cache->cachedEffectImageForRenderer(pageList, photo).pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(m_cache->removeCachedEffectImageForRenderer(pageList, *photo));
    QVERIFY(!m_cache->removeCachedEffectImageForRenderer(pageList, *photo));
    QVERIFY(!m_cache->cachedEffectImageForRenderer(designView, photo).isNull());
    m_cache->removeCachedEffectsForRenderer(designView);
    QCOMPARE(m_cache->numberOfEntries(), 0);
}

void tst_BRRendererCachingSystem::goneRendererOrElementLeavesNothingBehind()
{
    BRDElementPtr kept = framedPhoto(m_picture)->childAtIndex(0);
    auto renderer = std::make_unique<BRRenderer>();
    request(*renderer, chainOf(Qt::red), kept);
    {
        BRDElementPtr gone = framedPhoto(m_picture)->childAtIndex(0);
        BRRenderer survivor;
        request(survivor, chainOf(Qt::green), gone);
        QCOMPARE(m_cache->numberOfQueuedItems(), 2);
        // The survivor goes at the end of this block, its element just before.
        gone.reset();
    }
    QCOMPARE(m_cache->numberOfQueuedItems(), 1);
    renderer.reset();
    QCOMPARE(m_cache->numberOfQueuedItems(), 0);
    // An element that goes while queued is skipped by the pass.
    BRRenderer third;
    BRDElementPtr dropped = framedPhoto(m_picture)->childAtIndex(0);
    request(third, chainOf(Qt::red), dropped);
    dropped.reset();
    m_clock.advance(1s);
    request(third, chainOf(Qt::gray), kept);
    QCOMPARE(m_renders.load(), 0);
    QCOMPARE(m_cache->numberOfEntries(), 0);
}

void tst_BRRendererCachingSystem::manyRequestsWhileTheWorkerRuns()
{
    // The clock moves 10 ms with each request and a renderer asks again for a
    // photo only every 1.2 s, so passes find items to render
    // while requests, lookups and removals go on.
    std::vector<std::unique_ptr<BRRenderer>> renderers;
    for (int i = 0; i < 3; ++i)
        renderers.push_back(std::make_unique<BRRenderer>());
    QList<BRDElementPtr> frames;
    for (int i = 0; i < 40; ++i)
        frames.append(framedPhoto(m_picture));
    for (int round = 0; round < 600; ++round) {
        const BRRenderer &renderer = *renderers.at(round % renderers.size());
        const BRDElementPtr photo = frames.at(round % frames.size())->childAtIndex(0);
        m_cache->cacheForRenderer(renderer, chainOf(QColor::fromHsv(round % 360, 255, 255)), photo);
        m_cache->cachedEffectImageForRenderer(renderer, frames.at((round * 7) % frames.size())->childAtIndex(0));
        if (round % 50 == 49)
            m_cache->removeCachedEffectsForRenderer(renderer);
        if (round == 300) {
            renderers.pop_back();
            frames.removeFirst();
        }
        m_clock.advance(10ms);
    }
    // However the threads were scheduled, one more request long after the
    // others starts a pass that finds every item still queued old enough.
    m_cache->joinWorker();
    m_clock.advance(5s);
    m_cache->cacheForRenderer(*renderers.front(), chainOf(Qt::black), frames.front()->childAtIndex(0));
    m_cache->joinWorker();
    QVERIFY(m_renders.load() > 0);
    QVERIFY(m_cache->numberOfEntries() > 0);
    renderers.clear();
    QCOMPARE(m_cache->numberOfEntries(), 0);
    QCOMPARE(m_cache->numberOfQueuedItems(), 0);
}

QTEST_MAIN(tst_BRRendererCachingSystem)
#include "tst_BRRendererCachingSystem.moc"
