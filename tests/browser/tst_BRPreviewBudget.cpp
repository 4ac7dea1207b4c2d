#include <QtTest/QtTest>

#include <QScrollBar>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "core/BRPreferences.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/BRPreviewBudget.h"
#include "support/TestSupport.h"

#include "BrowserTestSupport.h"

// Previews held within a byte budget, and given back by cells far off screen.
class tst_BRPreviewBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void leastRecentlyDrawnGoFirst();
    void farCellsGiveTheirPreviewsBack();

private:
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
};

void tst_BRPreviewBudget::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
}

void tst_BRPreviewBudget::cleanupTestCase()
{
    BRPreviewBudget::shared()->setLimit(BRPreviewBudget::DefaultLimit);
    m_converter.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_BRPreviewBudget::cleanup()
{
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_BRPreviewBudget::leastRecentlyDrawnGoFirst()
{
    BRPreviewBudget *budget = BRPreviewBudget::shared();
    // A 180-pixel preview of the converter is 180 × 135 × 4 bytes: room for two.
    const qint64 one = 180 * 135 * 4;
    budget->setLimit(2 * one + one / 2);
    std::vector<std::shared_ptr<BRImage>> images;
    for (int i = 0; i < 3; ++i)
        images.push_back(BRImagePool::pool()->addImageAtPath(QStringLiteral("ica://budget/%1.jpg").arg(i)));
    auto load = [](BRImage &image) {
        image.midImage();
        return QTest::qWaitFor([&image] { return image.hasImage(BRImage::Slot::Mid); }, 10000);
    };
    QVERIFY(load(*images[0]));
    QVERIFY(load(*images[1]));
    // Drawing the first again makes the second the oldest.
    QVERIFY(!images[0]->midImage().isNull());
    // The worker shows a preview before it counts it against the budget,
    // so the oldest goes a moment after the newest arrives.
    QVERIFY(load(*images[2]));
    QTRY_VERIFY(!images[1]->hasImage(BRImage::Slot::Mid));
    QVERIFY(images[0]->hasImage(BRImage::Slot::Mid));
    QVERIFY(images[2]->hasImage(BRImage::Slot::Mid));
    QCOMPARE(budget->used(), 2 * one);
    // The getter loads what was given back.
    QVERIFY(load(*images[1]));
    QTRY_VERIFY(!images[0]->hasImage(BRImage::Slot::Mid));
    // An image that goes away leaves the budget.
    images.clear();
    BRImagePool::pool()->removeAllImagesForTests();
    QCOMPARE(budget->used(), qint64(0));
    budget->setLimit(BRPreviewBudget::DefaultLimit);
}

void tst_BRPreviewBudget::farCellsGiveTheirPreviewsBack()
{
    FakeGridSource source({2000});
    BRImageView view;
    view.resize(800, 600);
    view.setDataSource(&source);
    view.show();
    view.reloadData();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(view.objectAtIndex(0) && !view.objectAtIndex(0)->representation().isNull(), 10000);
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.grab();
    QTRY_VERIFY_WITH_TIMEOUT(view.objectAtIndex(1999) && !view.objectAtIndex(1999)->representation().isNull(), 10000);
    // The first cell is still there, without its preview; back at the top it asks again.
    QVERIFY(view.objectAtIndex(0));
    QVERIFY(view.objectAtIndex(0)->representation().isNull());
    QCOMPARE(view.objectAtIndex(0)->representationPixelSize(), 0);
    view.verticalScrollBar()->setValue(0);
    view.grab();
    QTRY_VERIFY_WITH_TIMEOUT(!view.objectAtIndex(0)->representation().isNull(), 10000);
}

QTEST_MAIN(tst_BRPreviewBudget)
#include "tst_BRPreviewBudget.moc"
