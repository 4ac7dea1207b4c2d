#include <QtTest>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QThread>

#include "images/LMImageUseTracker.h"
#include "platform/NotificationCenter.h"

namespace {
// Collects the use-count notifications posted while it lives.
class CountSpy
{
public:
    CountSpy()
    {
        NotificationCenter::defaultCenter()->addObserver(
            &m_context, LMImageUseTracker::UseCountChangedNotification, [this](const Notification &note) {
                keys.append(note.userInfo.value(LMImageUseTracker::KeyKey).toString());
                counts.append(note.userInfo.value(LMImageUseTracker::CountKey).toInt());
            });
    }
    QObject m_context;
    QStringList keys;
    QList<int> counts;
};
} // namespace

class tst_LMImageUseTracker : public QObject
{
    Q_OBJECT

private slots:
    void init() { LMImageUseTracker::resetForTests(); }
    void usingAndUnusingPostsOnlyChanges();
    void settingTheSameCountPostsNothing();
    void bareKeysCountUnderTheNoProductName();
    void filtersLimitTheSum();
    void keys_data();
    void keys();
    void removingImagesOfAProduct();
    void countsChangedByWorkersWhileTheMainThreadReads();
    void badgeSize();
    void badgeIsDrawnAtTheRightEdge();
};

void tst_LMImageUseTracker::usingAndUnusingPostsOnlyChanges()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const QString key = QStringLiteral("PhotoBooks:///pictures/a.jpg");
    CountSpy spy;
    QCOMPARE(tracker->useCountForKey(key), LMImageUseTracker::NotFound);
    tracker->useForKey(key);
    tracker->useForKey(key);
    QCOMPARE(tracker->useCountForKey(key), 2);
    tracker->unuseForKey(key);
    tracker->unuseForKey(key);
    tracker->unuseForKey(key);
    QCOMPARE(tracker->useCountForKey(key), 0);
    QCOMPARE(spy.counts, (QList<int>{1, 2, 1, 0}));
    QCOMPARE(spy.keys, QStringList(4, key));
    // A count of 0 is kept, not removed.
    QCOMPARE(tracker->dictionary().value("/pictures/a.jpg").toMap().value("PhotoBooks").toInt(), 0);

    // Unusing a path that was never used changes nothing.
    tracker->unuseForKey(QStringLiteral("PhotoBooks:///pictures/never.jpg"));
    QCOMPARE(spy.counts.size(), 4);
    QVERIFY(!tracker->dictionary().contains("/pictures/never.jpg"));
}

void tst_LMImageUseTracker::settingTheSameCountPostsNothing()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    CountSpy spy;
    tracker->setUseCount(3, QStringLiteral("Prints:///p.jpg"));
    tracker->setUseCount(3, QStringLiteral("Prints:///p.jpg"));
    QCOMPARE(spy.counts, (QList<int>{3}));
    // Clearing a key without a count reads 0 as stored: nothing stored, nothing posted.
    tracker->clearUseCountForKey(QStringLiteral("Prints:///q.jpg"));
    QCOMPARE(spy.counts.size(), 1);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Prints:///q.jpg")), LMImageUseTracker::NotFound);
    // The not-found value is no count.
    tracker->setUseCount(LMImageUseTracker::NotFound, QStringLiteral("Prints:///p.jpg"));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Prints:///p.jpg")), 3);
}

void tst_LMImageUseTracker::bareKeysCountUnderTheNoProductName()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    tracker->useForKey(QStringLiteral("/pictures/b.jpg"));
    QCOMPARE(tracker->dictionary().value("/pictures/b.jpg").toMap(), (QVariantMap{{"_Count", 1}}));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("/pictures/b.jpg")), 1);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Prints:///pictures/b.jpg")), LMImageUseTracker::NotFound);
}

void tst_LMImageUseTracker::filtersLimitTheSum()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    tracker->setUseCount(2, QStringLiteral("PhotoBooks:///c.jpg"));
    tracker->setUseCount(3, QStringLiteral("Calendars:///c.jpg"));
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("/c.jpg")), 5);
    tracker->setFilters(QStringList{QStringLiteral("PhotoBooks")});
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("/c.jpg")), 2);
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("Calendars:///c.jpg")), 2);
    tracker->setFilters(std::nullopt);
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("/none.jpg")), 0);
}

void tst_LMImageUseTracker::keys_data()
{
    QTest::addColumn<QString>("productIDPath");
    QTest::addColumn<QString>("key");
    QTest::newRow("first of two components") << "PhotoBooks.A4" << "PhotoBooks:///p/x.jpg";
    QTest::newRow("no dot") << "Prints" << "Prints:///p/x.jpg";
    QTest::newRow("no product") << "" << "/p/x.jpg";
}

void tst_LMImageUseTracker::keys()
{
    QFETCH(QString, productIDPath);
    QFETCH(QString, key);
    QCOMPARE(LMImageUseTracker::keyForProduct(productIDPath, QStringLiteral("/p/x.jpg")), key);
    QCOMPARE(LMImageUseTracker::pathForKey(key), QStringLiteral("/p/x.jpg"));
    QCOMPARE(LMImageUseTracker::productNameForKey(key),
             productIDPath.isEmpty() ? QString() : productIDPath.section('.', 0, 0));
}

void tst_LMImageUseTracker::removingImagesOfAProduct()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    tracker->setUseCount(2, QStringLiteral("PhotoBooks:///a.jpg"));
    tracker->setUseCount(1, QStringLiteral("PhotoBooks:///b.jpg"));
    tracker->setUseCount(4, QStringLiteral("Prints:///a.jpg"));

    tracker->removeImages(QVariantList{QStringLiteral("/a.jpg"), QVariantMap{{"path", "/b.jpg"}}, 42,
                                       QVariantMap{{"imagePath", ""}}},
                          QStringLiteral("PhotoBooks.A4"));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///a.jpg")), 1);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///b.jpg")), 0);

    CountSpy spy;
    tracker->removeImages(std::nullopt, QStringLiteral("PhotoBooks.A4"));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///a.jpg")), 0);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Prints:///a.jpg")), 4);
    QCOMPARE(spy.keys, QStringList{QStringLiteral("PhotoBooks:///a.jpg")});
}

// Loading a book counts its pictures on a worker while the browser reads the
// counts to paint its badges: no count may be lost and no read may see a
// half-changed table.
void tst_LMImageUseTracker::countsChangedByWorkersWhileTheMainThreadReads()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const QString shared = QStringLiteral("PhotoBooks:///pictures/shared.jpg");
    constexpr int kRounds = 400;
    CountSpy spy;
    const auto work = [tracker, &shared](int worker) {
        for (int round = 0; round < kRounds; ++round) {
            tracker->useForKey(shared);
            const QString own = QStringLiteral("PhotoBooks:///pictures/%1-%2.jpg").arg(worker).arg(round);
            tracker->useForKey(own);
            tracker->unuseForKey(own);
        }
        tracker->removeImages(std::nullopt, QStringLiteral("Calendars.A4"));
    };
    std::unique_ptr<QThread> first(QThread::create(work, 1));
    std::unique_ptr<QThread> second(QThread::create(work, 2));
    first->start();
    second->start();
    int reads = 0;
    while (!first->isFinished() || !second->isFinished()) {
        tracker->setFilters(QStringList{QStringLiteral("PhotoBooks")});
        QVERIFY(tracker->allUseCountForKey(shared) <= 2 * kRounds);
        QVERIFY(tracker->dictionary().size() <= 2 * kRounds + 1);
        ++reads;
    }
    QVERIFY(first->wait(10000) && second->wait(10000));
    QVERIFY(reads > 0);
    QCOMPARE(tracker->useCountForKey(shared), 2 * kRounds);
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("/pictures/1-0.jpg")), 0);
    // The workers' posts reach this thread's observer queued, every one of them.
    QTRY_COMPARE(spy.counts.size(), 2 * kRounds * 3);
}

void tst_LMImageUseTracker::badgeSize()
{
    QCOMPARE(LMImageUseTracker::badgeSizeForCount(7).width(), 18.0);
    const QFontMetricsF metrics([] {
        QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setPointSizeF(9.0);
        font.setBold(true);
        return font;
    }());
    QCOMPARE(LMImageUseTracker::badgeSizeForCount(1234).width(), metrics.horizontalAdvance("1234") + 8.0);
}

void tst_LMImageUseTracker::badgeIsDrawnAtTheRightEdge()
{
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        LMImageUseTracker::drawBadgeWithCount(painter, 3, QRectF(0, 10, 100, 30));
    }
    const QSizeF badge = LMImageUseTracker::badgeSizeForCount(3);
    QVERIFY(qAlpha(image.pixel(98, 10 + int(badge.height() / 2))) > 0);
    QCOMPARE(qAlpha(image.pixel(98, 5)), 0);
    QCOMPARE(qAlpha(image.pixel(100 - int(badge.width()) - 3, 10 + int(badge.height() / 2))), 0);
}

QTEST_MAIN(tst_LMImageUseTracker)
#include "tst_LMImageUseTracker.moc"
