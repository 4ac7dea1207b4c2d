/*
 * Renders decorated photo frames and a folded card through BRRenderer, saves the results as PNG
 * files and checks single pixels whose colour follows from the geometry. Setup loads the effect
 * inventory and paints one synthetic landscape JPEG, which the first two tests put into their
 * photo elements and load synchronously before drawing. The last test bypasses the renderer and
 * applies each group's representing effect straight to a blank picture. Preferences, product
 * model, inventory, image pool and rendering cache are shared objects, so cleanup resets them for
 * whatever runs next in the process.
 */
#include <QtTest>

#include <QPainter>
#include <QTemporaryDir>

#include "core/BRPreferences.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMFileFormats.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/CoreImageHelper.h"
#include "layouts/DecoInventoryController.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "renderer/BRRenderer.h"
#include "renderer/BRRendererCachingSystem.h"
#include "support/TestSupport.h"

// The demo edition's decorations drawn through the renderer's pass, written
// under build/tests/screenshots/ to be looked at.
namespace {

// Scale of both rendered sheets: a 210 x 120 mm page is asked for as 840 x 480. pixel() uses the
// same factor to turn millimetres back into image coordinates, so the two must stay in step.
const double kPointsPerMM = 4.0;

// A landscape photo with enough in it to see where it is cut and covered.
QImage landscape(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 130, 200));
    sky.setColorAt(1, QColor(200, 225, 245));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(255, 220, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.25), size.height() * 0.1, size.height() * 0.1);
    painter.setBrush(QColor(70, 140, 60));
    // Both hills reach past the image and are clipped by it. At 900 x 600 this one spans x -180 to
    // 630 from y 330 down; the darker one is painted later and covers it from x 315 on.
    painter.drawEllipse(QRectF(-size.width() * 0.2, size.height() * 0.55, size.width() * 0.9, size.height() * 0.9));
    painter.setBrush(QColor(40, 105, 50));
    painter.drawEllipse(QRectF(size.width() * 0.35, size.height() * 0.62, size.width() * 0.9, size.height() * 0.8));
    return image;
}

// The picture's centre is given in the coordinates of its parent, but the photo's centre in those
// of the picture, hence half the width and height: a 54 x 40 frame has its photo at 27, 20.
// QString::arg replaces every occurrence of a marker, so %3 and %4 serve both elements.
QString frameXML(double x, double y, double width, double height, const QString &effect)
{
    return QStringLiteral("<picture_def client_h_center=\"%1\" client_v_center=\"%2\" client_h_size=\"%3\" "
                          "client_v_size=\"%4\"><photo_def client_h_center=\"%5\" client_v_center=\"%6\" "
                          "client_h_size=\"%3\" client_v_size=\"%4\"/><picture_mask id=\"%7\"/></picture_def>")
        .arg(x)
        .arg(y)
        .arg(width)
        .arg(height)
        .arg(width / 2)
        .arg(height / 2)
        .arg(effect);
}

// Loads the three sizes synchronously, so that the drawing that follows does not depend on
// background loading. Photos without a path are passed over.
void loadPictures(const BRDElementPtr &design)
{
    for (const BRDPhotoElementPtr &photo : design->allPhotoElements()) {
        if (photo->imagePath().isEmpty())
            continue;
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath());
        image->synchron_loadMidImage();
        image->synchron_loadBigImage();
        image->synchron_loadVeryBigImage();
    }
}

// Truncates to whole pixels, so a step of 0.25 mm moves exactly one pixel. The position must lie
// inside the image: on a 210 mm wide sheet 209.75 mm is column 839, the last one.
QColor pixel(const QImage &image, double xMM, double yMM)
{
    return image.pixelColor(int(xMM * kPointsPerMM), int(yMM * kPointsPerMM));
}

} // namespace

class tst_DecoScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void decoratedPhotos();
    void decoratedCard();
    void effectThumbnails();

private:
    // Created first in initTestCase and released last in cleanupTestCase, so that the resets in
    // between still run with it in place.
    std::unique_ptr<TemporaryHome> m_home;
    // Lives as long as the test object, which keeps the photo file readable for all the tests.
    QTemporaryDir m_pictures;
    QString m_photoPath;
};

void tst_DecoScreenshots::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    DecoInventoryController::resetForTests();
    // The picture element class is handed the inventory here. Cleanup sets it back to null before
    // the inventory is reset, so the class is not left pointing at an old one.
    BRDPictureElement::setEffectInventory(DecoInventoryController::sharedController());
    QVERIFY(DecoInventoryController::loadDecoEffects());
    m_photoPath = m_pictures.filePath(QStringLiteral("landscape.jpg"));
    QVERIFY(landscape(QSize(900, 600)).save(m_photoPath, "JPG", 90));
    // Relative to the working directory, as are the file names the tests save to.
    QDir().mkpath(QStringLiteral("screenshots"));
}

void tst_DecoScreenshots::cleanupTestCase()
{
    BRDPictureElement::setEffectInventory(nullptr);
    BRRendererCachingSystem::sharedCachingSystem()->resetForTests();
    BRImagePool::pool()->removeAllImagesForTests();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    DecoInventoryController::resetForTests();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_DecoScreenshots::decoratedPhotos()
{
    // Six frames in three columns centred at x 37, 105 and 173 mm and two rows centred at y 30 and
    // 88 mm. The print area covers the whole page, so page and print coordinates agree and the
    // sample positions below can be read off these numbers.
    const QString xml = QStringLiteral("<page_def client_h_center=\"105\" client_v_center=\"60\" client_h_size=\"210\" "
                                       "client_v_size=\"120\"><print_def client_h_center=\"105\" client_v_center=\"60\" "
                                       "client_h_size=\"210\" client_v_size=\"120\" tag=\"4\">")
        + frameXML(37, 30, 54, 40, QStringLiteral("gold_landscape")) + frameXML(105, 30, 54, 40, QStringLiteral("oval"))
        + frameXML(173, 30, 54, 40, QStringLiteral("drop_shadow"))
        + frameXML(37, 88, 54, 40, QStringLiteral("hairline"))
        + frameXML(105, 88, 54, 40, QStringLiteral("corner_left"))
        + frameXML(173, 88, 40, 50, QStringLiteral("gold_portrait")) + QStringLiteral("</print_def></page_def>");
    const BRDElementPtr page = BRDXMLReader::elementWithXMLData(xml.toUtf8(), nullptr);
    QVERIFY(page);
    QCOMPARE(page->childrenWithType(BRDElement::PictureType, true).size(), 6);
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
        photo->setImagePath(m_photoPath, true);
    loadPictures(page);

    BRRenderer renderer;
    renderer.setDrawsPreview(true);
    const QImage image = renderer.imageOfDesign(page, QSizeF(210 * kPointsPerMM, 120 * kPointsPerMM), nullptr, kPointsPerMM);
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QStringLiteral("screenshots/decorated-photos.png")));

    // The gold frame's border covers the photo's edge (its overlay starts
    // 1.2 mm in, where the shadow leaves room); the oval leaves the frame's
    // corners to the page; the shadow lies right of and below its photo.
    int gold = 0;
    // The frame's left edge is at 37 - 27 = 10 mm, so this walks 40 pixels inwards through its
    // middle row. The sky cannot count as gold, since its blue is above its red over the whole
    // gradient.
    for (double x = 10; x < 20; x += 0.25) {
        const QColor colour = pixel(image, x, 30);
        gold += colour.red() > colour.blue() + 60 && colour.green() > colour.blue() + 20;
    }
    QVERIFY(gold > 0);
    // The oval's frame spans 78 to 132 mm by 10 to 50 mm. This point, 78.5 by 10.5 mm, is half a
    // millimetre inside its corner and must still be bare page.
    QCOMPARE(pixel(image, 105 - 26.5, 30 - 19.5), QColor(Qt::white));
    QVERIFY(pixel(image, 105, 30) != QColor(Qt::white));
    // The rightmost drawing in the row through the shadowed photo is its grey shadow.
    QColor shadow(Qt::white);
    // Each darker sample overwrites the one before, so the last match is kept. If nothing is found
    // the colour stays white and the check below fails.
    for (double x = 160; x < 210; x += 0.25) {
        if (pixel(image, x, 35).red() < 240)
            shadow = pixel(image, x, 35);
    }
    QVERIFY2(shadow.red() < 235 && qAbs(shadow.red() - shadow.blue()) < 8, qPrintable(shadow.name()));
}

void tst_DecoScreenshots::decoratedCard()
{
    const BRProductPtr card =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoCards.FoldedCard.Single"));
    QVERIFY(card && card->design());
    // A copy, because the photo elements and the image path added below must not end up in the
    // design that belongs to the shared product model.
    BRDElementPtr root = card->design()->element()->copy();
    root->createPhotoElements();
    // One page: the outside (back, front) on its left half, the inside on its right.
    const BRDElementPtr front = root->childAtIndex(0);
    const QList<BRDElementPtr> frames = front->childrenWithType(BRDElement::PictureType, true);
    QCOMPARE(frames.size(), 2);
    const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(frames.first());
    QVERIFY(frame && frame->effectAtIndex(0));
    QCOMPARE(frame->effectAtIndex(0)->name(), QStringLiteral("card_mat"));
    std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement())->setImagePath(m_photoPath, true);
    loadPictures(front);

    BRRenderer renderer;
    renderer.setDrawsPreview(true);
    const QImage image = renderer.imageOfDesign(front, QSizeF(420 * kPointsPerMM, 148 * kPointsPerMM), card, kPointsPerMM);
    QVERIFY(image.save(QStringLiteral("screenshots/decorated-card.png")));
    // The passe-partout's paper shows inside the frame's edge (frame at 115..200 x 15..125 mm),
    // the photo from 2.2 mm in.
    const QColor mat = pixel(image, 116, 70);
    QVERIFY2(qAbs(mat.red() - 0xf6) < 12 && qAbs(mat.green() - 0xf1) < 12 && qAbs(mat.blue() - 0xe4) < 12,
             qPrintable(mat.name()));
    // The sky's blue exceeds its red by 130 at the top of the gradient and by 45 at its end, so a
    // margin of 40 holds in plain sky but not on the hills or the sun.
    const QColor sky = pixel(image, 150, 25);
    QVERIFY2(sky.blue() > sky.red() + 40, qPrintable(sky.name()));
}

// The edition's "EffectsThumbnails" are made from these: each group's
// representative over the blank effect picture, at 2 pixels per millimetre,
// kept under the group's name and under the representative's name.
void tst_DecoScreenshots::effectThumbnails()
{
    const QImage blank(LMFileFormats::pathForImageWithPath(QStringLiteral("/Images/Books/EffectBlankImage.png")));
    QVERIFY(!blank.isNull());
    QDir().mkpath(QStringLiteral("deco-thumbnails"));
    for (const BREffectGroupPtr &group : DecoInventoryController::sharedController()->availableEffectGroups()) {
        if (group == BREffectGroup::zeroEffectGroup())
            continue;
        const BREffectPtr effect = group->representingEffect();
        const QSizeF size = effect->effectSizeForImageSize(blank.size());
        // The effect is given a rectangle that starts at 0, 0, so the scaled picture is moved to
        // the origin to coincide with it.
        const ExtentImage picture = CoreImageHelper::scaleImage(CoreImageHelper::ciImageFromNSImage(blank, QSizeF(0, 0)), size);
        const ExtentImage decorated = effect->attachToImageAtScalingFactor(
            CoreImageHelper::moveImageToOrigin(picture), QRectF(QPointF(0, 0), size), true, 2.0);
        QVERIFY2(!decorated.isNull(), qPrintable(effect->name()));
        QVERIFY(decorated.image.save(QStringLiteral("deco-thumbnails/%1.png").arg(group->name())));
        QVERIFY(decorated.image.save(QStringLiteral("deco-thumbnails/%1.png").arg(effect->name())));
    }
}

// The Q_OBJECT class is declared in this source file, so its moc code has to be included here as
// well.
QTEST_MAIN(tst_DecoScreenshots)
#include "tst_DecoScreenshots.moc"
