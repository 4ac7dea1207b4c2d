#include "BookBindingTestSupport.h"

#include "platform/NotificationCenter.h"

#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <thread>

using namespace bindingtest;
using namespace bookbinding;

namespace {
// A composition under the race checker, on two busy cores, has taken more
// than five seconds: the wait for its arrival is generous.
constexpr int kComposed = 60000;

QImage clearCanvas()
{
    QImage image(QSize(700, 500), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

QSize composedSize(const QRectF &rect)
{
    return {int(std::ceil(rect.width())) + 2 * kComposedMargin, int(std::ceil(rect.height())) + 2 * kComposedMargin};
}

} // namespace

// Binding images that a screen view misses are composed on a worker: the
// drawing returns at once, the image arrives in the cache and the views are
// told; one composition at a time per key; a flush while composing keeps the
// old picture out; the controller can go while its worker composes.
class tst_BookBindingCompositions : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_demo = std::make_unique<DemoBindings>();
        QVERIFY(m_demo->ready());
        m_controller = m_demo->controller;
        m_book = m_demo->book;
        Error error;
        QVERIFY(m_controller->loadBookBindingImagesFromBookPackagesWithError(&error));
        // Every composition on the worker waits for the test to open the gate.
        m_started = 0;
        m_controller->setBeforeComposingForTests([this](const QString &) {
            ++m_started;
            m_gate.acquire();
        });
        m_arrivals.clear();
        m_observer = std::make_unique<QObject>();
        NotificationCenter::defaultCenter()->addObserver(
            m_observer.get(), BookBindingImagesController::ComposedNotification,
            [this](const Notification &notification) { m_arrivals << notification.userInfo; });
        m_view = std::make_unique<FakeBindingView>(m_book.get());
        m_view->later = true;
    }
    void cleanup()
    {
        m_gate.release(100);
        BookBindingImagesController::resetForTests();
        m_gate.acquire(m_gate.available());
        m_observer.reset();
        m_view.reset();
        m_book.reset();
        m_demo.reset();
    }

    void missIsComposedOnAWorker()
    {
        const QRectF rect(16, 16, 300, 200);
        QImage meanwhile = clearCanvas();
        // The worker waits at its gate: a drawing that waited for it would not come back.
        for (int i = 0; i < 4; ++i)
            QVERIFY(!draw(*m_view, rect, meanwhile));
        QVERIFY(isBlank(meanwhile));
        QCOMPARE(m_controller->pendingCompositionCount(), 1);
        QCOMPARE(m_controller->composeCount(), 1);
        QCOMPARE(m_controller->cachedImageCount(), 0);
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 1, kComposed);
        QCOMPARE(m_started.load(), 1);
        QCOMPARE(m_controller->cachedImageKeys(), QStringList{m_arrivals.first().value("key").toString()});
        QCOMPARE(m_arrivals.first().value("book").toString(), m_book->photoBookFolderName());
        QCOMPARE(m_arrivals.first().value("viewClass").toString(), m_view->className);
        QCOMPARE(m_controller->pendingCompositionCount(), 0);
        // From now on a copy of the cache, the same pixels as composed in place.
        QImage arrived = clearCanvas();
        QVERIFY(draw(*m_view, rect, arrived));
        FakeBindingView inPlace(m_book.get(), QStringLiteral("BookEditor"), QStringLiteral("BRDBookViewInPlace"));
        QImage expected = clearCanvas();
        QVERIFY(draw(inPlace, rect, expected));
        QVERIFY(!isBlank(expected));
        QCOMPARE(arrived, expected);
        QCOMPARE(m_controller->composeCount(), 2);
        QCOMPARE(m_started.load(), 1);
    }

    // While a key composes, the picture it had at its former size stands in;
    // a third size waits for the running composition, a fourth replaces the
    // third, and the same size asked again adds nothing.
    void oneCompositionAtATimePerKey()
    {
        const QRectF first(16, 16, 300, 200);
        const QRectF second(16, 16, 330, 220);
        const QRectF third(16, 16, 360, 240);
        const QRectF fourth(16, 16, 390, 260);
        QImage canvas = clearCanvas();
        m_gate.release();
        QVERIFY(!draw(*m_view, first, canvas));
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 1, kComposed);
        QImage standIn = clearCanvas();
        QVERIFY(draw(*m_view, second, standIn));
        QVERIFY(!isBlank(standIn));
        QTRY_COMPARE(m_started.load(), 2);
        QVERIFY(draw(*m_view, third, canvas));
        QCOMPARE(m_controller->pendingCompositionCount(), 2);
        QVERIFY(draw(*m_view, fourth, canvas));
        QVERIFY(draw(*m_view, fourth, canvas));
        QVERIFY(draw(*m_view, second, canvas));
        QCOMPARE(m_controller->pendingCompositionCount(), 2);
        QCOMPARE(m_controller->composeCount(), 4);
        m_gate.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 3, kComposed);
        m_controller->waitForCompositions();
        QCOMPARE(m_started.load(), 3);
        QCOMPARE(m_controller->cachedImageCount(), 1);
        QCOMPARE(m_controller->cachedImageBytes(), qint64(composedSize(fourth).width()) * composedSize(fourth).height() * 4);
        QCOMPARE(m_controller->pendingCompositionCount(), 0);
    }

    // A flush of the key while it composes (the cover was edited) keeps the
    // arriving picture out of the cache; a flush of other keys does not.
    void flushWhileComposing()
    {
        const QRectF rect(16, 16, 300, 200);
        QImage canvas = clearCanvas();
        QVERIFY(!draw(*m_view, rect, canvas));
        QTRY_COMPARE(m_started.load(), 1);
        m_controller->flushImageCacheForInsideCover();
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 1, kComposed);
        QCOMPARE(m_controller->cachedImageCount(), 1);

        m_controller->flushImageCache();
        QVERIFY(!draw(*m_view, rect, canvas));
        QTRY_COMPARE(m_started.load(), 2);
        m_controller->flushImageCache();
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 2, kComposed);
        QCOMPARE(m_controller->cachedImageCount(), 0);
        // The views draw again on the arrival and ask anew.
        QVERIFY(!draw(*m_view, rect, canvas));
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 3, kComposed);
        QCOMPARE(m_controller->cachedImageCount(), 1);
    }

    // A view misses while it paints, on the main thread: the composition
    // starts once that event is over, not beside the paint, whose own fills
    // need the cores. Waiting for the compositions starts it at once.
    void compositionAskedDuringAnEventStartsAfterIt()
    {
        m_gate.release(10);
        const QRectF rect(16, 16, 300, 200);
        QImage canvas = clearCanvas();
        int startedDuringTheEvent = -1;
        QMetaObject::invokeMethod(
            this,
            [&] {
                draw(*m_view, rect, canvas);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                startedDuringTheEvent = m_started.load();
            },
            Qt::QueuedConnection);
        QTRY_VERIFY(startedDuringTheEvent >= 0);
        QCOMPARE(startedDuringTheEvent, 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 1, kComposed);
        QCOMPARE(m_started.load(), 1);

        m_controller->flushImageCache();
        QVERIFY(!draw(*m_view, rect, canvas));
        QCOMPARE(m_controller->pendingCompositionCount(), 1);
        m_controller->waitForCompositions();
        QCOMPARE(m_started.load(), 2);
        QCOMPARE(m_controller->pendingCompositionCount(), 0);
        QCOMPARE(m_controller->cachedImageCount(), 1);
    }

    // The controller goes (a test's reset, the end of the run) while its
    // worker composes: the running composition ends, the waiting one is
    // dropped, and its arrival harms nobody.
    void goingWhileComposing()
    {
        QImage canvas = clearCanvas();
        QVERIFY(!draw(*m_view, QRectF(16, 16, 300, 200), canvas));
        QTRY_COMPARE(m_started.load(), 1);
        QVERIFY(!draw(*m_view, QRectF(16, 16, 330, 220), canvas));
        QCOMPARE(m_controller->pendingCompositionCount(), 2);
        std::thread opener([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_gate.release(10);
        });
        BookBindingImagesController::resetForTests();
        opener.join();
        QCOMPARE(m_started.load(), 1);
        QCoreApplication::processEvents();
        m_controller = BookBindingImagesController::sharedController();
        QCOMPARE(m_controller->cachedImageCount(), 0);
        QCOMPARE(m_controller->pendingCompositionCount(), 0);
    }

    // The inside cover's "virtual:cover" is rendered on the worker as well,
    // from a copy of the cover taken when the drawing placed it: the shared
    // entry gets its picture only there, and the cover edited meanwhile
    // does not reach the picture being composed.
    void insideCoverRenderedOnTheWorker()
    {
        const QRectF rect(16, 16, 640, 440);
        LMBindingImageEntryPtr wrapped;
        const LMBindingImageList inside = m_controller->availableBindingImages()["PBSoftcover"]["cover"]["inside"];
        for (const LMBindingImageEntryPtr &entry : inside)
            if (entry->isVirtual)
                wrapped = entry;
        QVERIFY(wrapped);
        FakeBindingView inPlace(m_book.get(), QStringLiteral("BookEditor"), QStringLiteral("BRDBookViewInPlace"));
        QImage expected = clearCanvas();
        QVERIFY(drawInside(inPlace, rect, expected));
        QVERIFY(!wrapped->image.isNull());
        QCOMPARE(m_started.load(), 0);
        wrapped->image = QImage();

        QImage meanwhile = clearCanvas();
        QVERIFY(!drawInside(*m_view, rect, meanwhile));
        QVERIFY(isBlank(meanwhile));
        QTRY_COMPARE(m_started.load(), 1);
        QVERIFY(wrapped->image.isNull());
        // The customer gives the cover a red background while the worker waits.
        const BRDPageElementPtr cover = m_book->coverPageElement();
        while (cover->doubleSidedPrintElement())
            cover->removeChildAtIndex(cover->numberOfChildren() - 1);
        const BRDPhotoElementPtr background = cover->backgroundPhotoElement();
        QVERIFY(background);
        background->setImagePath(documentstest::writePicture(m_demo->dir.path() + QStringLiteral("/red.jpg"), Qt::red),
                                 true);
        m_gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 1, kComposed);
        QVERIFY(!wrapped->image.isNull());
        QImage arrived = clearCanvas();
        QVERIFY(drawInside(*m_view, rect, arrived));
        QCOMPARE(arrived, expected);
        // The edit shows once the inside cover is flushed, as the book views do after a cover edit.
        m_controller->flushImageCacheForInsideCover();
        m_gate.release();
        QVERIFY(!drawInside(*m_view, rect, meanwhile));
        QTRY_COMPARE_WITH_TIMEOUT(m_arrivals.size(), 2, kComposed);
        QImage edited = clearCanvas();
        QVERIFY(drawInside(*m_view, rect, edited));
        const QColor edge(edited.pixel(20, 240));
        QVERIFY2(edge.red() > 150 && edge.blue() < 100, qPrintable(edge.name()));
    }

private:
    bool drawInside(const FakeBindingView &view, const QRectF &rect, QImage &into)
    {
        QPainter painter(&into);
        return m_controller->drawInsideCoverBindingImageForElement(painter, m_book->coverPageElement().get(), view,
                                                                   rect, QRectF(), QPainter::CompositionMode_SourceOver,
                                                                   1.0);
    }
    bool draw(const FakeBindingView &view, const QRectF &rect, QImage &into)
    {
        const BRDPageElementPtr page = m_book->pages()[2];
        const BRDElement *side = page->childAtIndex(page->numberOfChildren() - 1).get();
        QPainter painter(&into);
        return m_controller->drawBookBindingImageForElement(painter, side, view, rect, QRectF(),
                                                            QPainter::CompositionMode_SourceOver, 1.0);
    }

    std::unique_ptr<DemoBindings> m_demo;
    BookBindingImagesController *m_controller = nullptr;
    BRBookPtr m_book;
    std::unique_ptr<FakeBindingView> m_view;
    QSemaphore m_gate;
    std::atomic<int> m_started = 0;
    std::unique_ptr<QObject> m_observer;
    QList<QVariantMap> m_arrivals;
};

QTEST_MAIN(tst_BookBindingCompositions)
#include "tst_BookBindingCompositions.moc"
