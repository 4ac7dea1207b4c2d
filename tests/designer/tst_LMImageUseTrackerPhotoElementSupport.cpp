/*
 * Checks that the count of picture uses follows the pictures when a photo element gets another one
 * or a whole frame is replaced. The functions under test change the elements and the tracker
 * together, and the tests read both sides. A use is counted under a key made of product, "://" and
 * path. The tracker is shared, so init() empties it before each test.
 */
#include <QtTest>

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/LMImageUseTrackerPhotoElementSupport.h"
#include "images/LMImageUseTracker.h"

class tst_LMImageUseTrackerPhotoElementSupport : public QObject
{
    Q_OBJECT

private slots:
    void init() { LMImageUseTracker::resetForTests(); }
    void settingAPictureMovesTheUse();
    void replacingAFrameMovesItsUses();
};

void tst_LMImageUseTrackerPhotoElementSupport::settingAPictureMovesTheUse()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photoelementsupport::setImagePath(*tracker, QStringLiteral("/p/a.jpg"), *photo, QStringLiteral("PhotoBooks.A4"));
    // Only the part of the product before the dot enters the key: "PhotoBooks.A4" counts as
    // "PhotoBooks".
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///p/a.jpg")), 1);
    photoelementsupport::setImagePath(*tracker, QStringLiteral("/p/b.jpg"), *photo, QStringLiteral("PhotoBooks.A4"));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///p/a.jpg")), 0);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///p/b.jpg")), 1);
    QCOMPARE(photo->imagePath(), QStringLiteral("/p/b.jpg"));

    // Without a product only the picture changes.
    photoelementsupport::setImagePath(*tracker, QStringLiteral("/p/c.jpg"), *photo, std::nullopt);
    QCOMPARE(photo->imagePath(), QStringLiteral("/p/c.jpg"));
    // The earlier use stays counted although the photo no longer shows b.jpg, and c.jpg is counted
    // under no product.
    QCOMPARE(tracker->useCountForKey(QStringLiteral("PhotoBooks:///p/b.jpg")), 1);
    QCOMPARE(tracker->allUseCountForKey(QStringLiteral("/p/c.jpg")), 0);
}

void tst_LMImageUseTrackerPhotoElementSupport::replacingAFrameMovesItsUses()
{
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const BRDElementPtr page = BRDElement::create();
    const auto oldFrame = BRDPictureElement::create();
    page->addChild(oldFrame);
    const BRDPhotoElementPtr oldPhoto = BRDPhotoElement::create();
    oldFrame->addChild(oldPhoto);
    oldPhoto->setImagePath(QStringLiteral("/p/old.jpg"), false);
    // Set by hand, so that the replacement has one use to take away.
    tracker->setUseCount(1, QStringLiteral("Calendars:///p/old.jpg"));

    const auto newFrame = BRDPictureElement::create();
    const BRDPhotoElementPtr newPhoto = BRDPhotoElement::create();
    newFrame->addChild(newPhoto);
    newPhoto->setImagePath(QStringLiteral("/p/new.jpg"), false);

    // The parent is not passed: the page is reached through the old frame, which must therefore be
    // attached. The pictures are found in the photos below each frame.
    photoelementsupport::replaceChild(*tracker, oldFrame, newFrame, QStringLiteral("Calendars"));
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Calendars:///p/old.jpg")), 0);
    QCOMPARE(tracker->useCountForKey(QStringLiteral("Calendars:///p/new.jpg")), 1);
    // The new frame takes over the old one's index, and the old one is left without a parent.
    QCOMPARE(page->childAtIndex(0), BRDElementPtr(newFrame));
    QCOMPARE(oldFrame->parent(), nullptr);
}

QTEST_GUILESS_MAIN(tst_LMImageUseTrackerPhotoElementSupport)
#include "tst_LMImageUseTrackerPhotoElementSupport.moc"
