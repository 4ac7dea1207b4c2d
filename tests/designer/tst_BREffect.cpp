/*
 * Checks the effect base class, the tinting client effect and the effect group through their
 * public calls, using small in-memory pictures. Qt Test runs initTestCase() first, which points
 * the bundle at a temporary folder, and then the other slots in declaration order, where each
 * _data slot feeds the slot it is named after. The helpers build a one-colour picture, a
 * size-limited effect and an encode/decode round trip. Most slots work on local objects; the
 * shared parts are the bundle folder and the thumbnail pictures kept by BREffect, which
 * thumbnails() resets before and after its work.
 */
#include <QtTest>

#include <QDataStream>
#include <QPainter>
#include <QTemporaryDir>

#include "designer/BREffect.h"
#include "designer/BREffectGroup.h"
#include "designer/LMClientEffect.h"
#include "designer/XMLStringColorSupport.h"
#include "images/CoreImageHelper.h"
#include "platform/Bundle.h"

namespace {

// An effect with size limits and a fixed ratio range, as decorations have.
class LimitedEffect : public BREffect
{
public:
    // minRatio must not exceed maxRatio, because std::clamp is undefined for reversed bounds. The
    // size defaults are QSizeF(), which holds -1 x -1 and not 0 x 0.
    LimitedEffect(double minRatio, double maxRatio, QSizeF minimum = {}, QSizeF maximum = {})
        : m_minRatio(minRatio), m_maxRatio(maxRatio), m_min(minimum), m_max(maximum)
    {
    }
    double effectImageRatioForImageSize(QSizeF size) const override
    {
        // With the range 1.0 to 2.0, a 300 x 50 size has the ratio 6 and is answered with 2.0. The
        // height has to be non-zero for a meaningful ratio.
        return std::clamp(size.width() / size.height(), m_minRatio, m_maxRatio);
    }
    QSizeF minSizeMM() const override { return m_min; }
    QSizeF maxSizeMM() const override { return m_max; }

private:
    double m_minRatio, m_maxRatio;
    QSizeF m_min, m_max;
};

// The extent starts at (0, 0) and has the pixel size, so one extent unit is one pixel. The default
// of 4 x 2 is just large enough for the pixel (1, 1) that tint() reads.
ExtentImage solidImage(QColor colour, QSize size = {4, 2})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // fill() converts the colour to the premultiplied format: white with alpha 128 is stored as
    // 128 in all four channels.
    image.fill(colour);
    return ExtentImage{image, QRectF(QPointF(0, 0), QSizeF(size))};
}

// Encodes and decodes through the base class calls, so the concrete type has to come out of the
// stream itself. Writing ends with the inner scope, before the second stream reads the bytes.
BREffectPtr roundTrip(const BREffectPtr &effect)
{
    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        BREffect::encodeEffect(out, effect);
    }
    QDataStream in(data);
    return BREffect::decodeEffect(in);
}

} // namespace

class tst_BREffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupNameFallsBackToName();
    void archiveKeepsOnlyTheName();
    void copiesKeepTheirKind();
    void zeroEffectPassesTheImage();
    void effectSize_data();
    void effectSize();
    void colorText_data();
    void colorText();
    void emptyColorText();
    void tint_data();
    void tint();
    void withoutTintTheImageIsUnchanged();
    void tintOnABitmapFillsOnlyTheRect();
    void bestVariant_data();
    void bestVariant();
    void groupWithoutEffects();
    void zeroGroupHoldsTheZeroEffect();
    void thumbnails();

private:
    // Removes its folder when the test object is destroyed, so the bundle path stays usable for
    // all slots.
    QTemporaryDir m_bundle;
    QString m_resources;
};

void tst_BREffect::initTestCase()
{
    m_resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    // thumbnails() saves its blank picture here later; QImage::save() does not create missing
    // folders.
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Images/Books")));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
}

// Without a group name of its own an effect forms a group under its name. Setting one changes
// groupName() only; displayName() still shows the name.
void tst_BREffect::groupNameFallsBackToName()
{
    BREffect effect;
    effect.setName(QStringLiteral("wood_portrait"));
    QCOMPARE(effect.groupName(), QStringLiteral("wood_portrait"));
    effect.setGroupName(QStringLiteral("wood"));
    QCOMPARE(effect.groupName(), QStringLiteral("wood"));
    QCOMPARE(effect.displayName(), QStringLiteral("wood_portrait"));
    QCOMPARE(effect.scalingFactor(), 0.0);
}

// Every property is set to something other than its default first, so a value that slipped into
// the archive would show. The group name reads "Monochrome" afterwards because it falls back to
// the name, not because "tints" was stored.
void tst_BREffect::archiveKeepsOnlyTheName()
{
    auto effect = std::make_shared<LMClientEffect>();
    effect->setName(QStringLiteral("Monochrome"));
    effect->setGroupName(QStringLiteral("tints"));
    effect->setScalingFactor(11.8);
    effect->setPreviewMode(true);
    effect->setTint({{"color", "$FF0000"}});

    const BREffectPtr decoded = roundTrip(effect);
    QVERIFY(decoded);
    QVERIFY(dynamic_cast<LMClientEffect *>(decoded.get()));
    QCOMPARE(decoded->name(), QStringLiteral("Monochrome"));
    QCOMPARE(decoded->groupName(), QStringLiteral("Monochrome"));
    QCOMPARE(decoded->scalingFactor(), 0.0);
    QVERIFY(!decoded->previewMode());

    // The length is passed explicitly because the data starts with a zero byte, where a C string
    // would end. Decoding such a stream has to give a null pointer.
    QDataStream damaged(QByteArray("\x00\x00\x00\x10", 4));
    QVERIFY(!BREffect::decodeEffect(damaged));
}

void tst_BREffect::copiesKeepTheirKind()
{
    LMClientEffect effect;
    effect.setName(QStringLiteral("Monochrome"));
    effect.setGroupName(QStringLiteral("tints"));
    effect.setTint({{"color", "$00FF00"}, {"intensity", 0.5}});
    effect.setAttributes({{"origin", "viewcolor"}});
    const auto copy = std::dynamic_pointer_cast<LMClientEffect>(effect.copy());
    QVERIFY(copy);
    QCOMPARE(copy->groupName(), QStringLiteral("tints"));
    QCOMPARE(copy->tint(), effect.tint());
    QCOMPARE(copy->attributes(), effect.attributes());

    // The copy has the name "no name" too, yet is no zero effect. Code must therefore ask
    // isZeroEffect() and not compare names.
    const BREffectPtr zeroCopy = BREffect::zeroEffect()->copy();
    QCOMPARE(zeroCopy->name(), QStringLiteral("no name"));
    QVERIFY(!zeroCopy->isZeroEffect());
}

void tst_BREffect::zeroEffectPassesTheImage()
{
    const ExtentImage image = solidImage(Qt::blue);
    const ExtentImage same = BREffect::zeroEffect()->attachToImage(image, image.extent, false);
    // Compares the buffer addresses, not the pixels: the zero effect has to hand on the same
    // shared image data without a deep copy.
    QCOMPARE(same.image.constBits(), image.image.constBits());
    QCOMPARE(same.extent, image.extent);

    // A plain base effect draws nothing and returns a null image; passing the picture through is
    // special to the zero effect.
    BREffect plain;
    QVERIFY(plain.attachToImage(image, image.extent, false).isNull());
}

void tst_BREffect::effectSize_data()
{
    QTest::addColumn<QSizeF>("minimum");
    QTest::addColumn<QSizeF>("maximum");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QSizeF>("expected");
    // The ratio is fixed at 1, so 60 x 40 is cut to the largest square inside it, 40 x 40, which
    // the limits then leave alone.
    QTest::newRow("within the limits") << QSizeF(10, 10) << QSizeF(100, 100) << QSizeF(60, 40) << QSizeF(40, 40);
    QTest::newRow("raised to the minimum height") << QSizeF(0, 50) << QSizeF() << QSizeF(30, 30) << QSizeF(50, 50);
    // The maximum width of 100 has no effect here either: 300 x 300 comes back whole.
    QTest::newRow("maximum height 0 sets no limit") << QSizeF() << QSizeF(100, 0) << QSizeF(300, 300)
                                                    << QSizeF(300, 300);
    QTest::newRow("held at the maximum height") << QSizeF() << QSizeF(0, 20) << QSizeF(30, 30) << QSizeF(20, 20);
}

void tst_BREffect::effectSize()
{
    QFETCH(QSizeF, minimum);
    QFETCH(QSizeF, maximum);
    QFETCH(QSizeF, size);
    QFETCH(QSizeF, expected);
    // Equal bounds force a square whatever the size, so the differences between the rows come from
    // the limits alone.
    const LimitedEffect square(1.0, 1.0, minimum, maximum);
    QCOMPARE(square.effectSizeForImageSize(size), expected);
}

void tst_BREffect::colorText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("expected"); // red, green, blue, alpha
    QTest::newRow("alpha pair first") << "$80FF0000" << QList<double>{1, 0, 0, 128 / 255.0};
    QTest::newRow("dollar and three pairs") << "$00FF80" << QList<double>{0, 1, 128 / 255.0, 1};
    QTest::newRow("three pairs alone") << "FF0000" << QList<double>{1, 0, 0, 1};
    // A pair that cannot be read counts as 0 and does not stop the scan: red becomes 0, while 00
    // and FF still give green and blue.
    QTest::newRow("not hexadecimal") << "$zz00FF" << QList<double>{0, 0, 1, 1};
}

void tst_BREffect::colorText()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, expected);
    // Starts outside the range 0 to 1, so a component that scanColor() leaves unwritten cannot
    // pass for a result.
    double red = -1, green = -1, blue = -1, alpha = -1;
    XMLStringColorSupport::scanColor(text, &red, &green, &blue, &alpha);
    QCOMPARE(QList<double>({red, green, blue, alpha}), expected);
}

// Empty text leaves the caller's four values untouched, so callers need to preset them.
// scanCIColor() has no such values and answers black.
void tst_BREffect::emptyColorText()
{
    double red = 0.3, green = 0.3, blue = 0.3, alpha = 0.3;
    XMLStringColorSupport::scanColor(QString(), &red, &green, &blue, &alpha);
    QCOMPARE(QList<double>({red, green, blue, alpha}), QList<double>({0.3, 0.3, 0.3, 0.3}));
    QCOMPARE(XMLStringColorSupport::scanCIColor(QString()), QColor(Qt::black));
}

void tst_BREffect::tint_data()
{
    QTest::addColumn<QVariantMap>("tint");
    QTest::addColumn<QColor>("input");
    QTest::addColumn<QRgb>("expected"); // premultiplied
    // Luminance of (200, 100, 50): 0.2125*200 + 0.7154*100 + 0.0721*50 = 117.645.
    const QColor orange(200, 100, 50);
    QTest::newRow("full intensity toward red") << QVariantMap{{"color", "$FF0000"}, {"intensity", 1.0}} << orange
                                               << qRgba(118, 0, 0, 255);
    QTest::newRow("no intensity means 1") << QVariantMap{{"color", "$0000FF"}} << orange << qRgba(0, 0, 118, 255);
    QTest::newRow("no colour tints toward white") << QVariantMap{{"intensity", 1}} << orange
                                                  << qRgba(118, 118, 118, 255);
    // Red is 0.5 * 200 + 0.5 * 117.645 = 158.8, rounded to 159. Green and blue only lose half: 50
    // and 25.
    QTest::newRow("half intensity mixes") << QVariantMap{{"color", "$FF0000"}, {"intensity", 0.5}} << orange
                                          << qRgba(159, 50, 25, 255);
    // An intensity that is present but 0 must not be treated like a missing one, which counts as
    // 1.
    QTest::newRow("zero intensity keeps the picture") << QVariantMap{{"color", "$FF0000"}, {"intensity", 0}}
                                                      << orange << qRgba(200, 100, 50, 255);
    QTest::newRow("alpha of the picture is kept") << QVariantMap{{"color", "FFFFFF"}}
                                                  << QColor(255, 255, 255, 128) << qRgba(128, 128, 128, 128);
}

void tst_BREffect::tint()
{
    QFETCH(QVariantMap, tint);
    QFETCH(QColor, input);
    QFETCH(QRgb, expected);
    LMClientEffect effect;
    effect.setName(QStringLiteral("Monochrome"));
    effect.setTint(tint);
    const ExtentImage image = solidImage(input);
    const ExtentImage tinted = effect.attachToImage(image, image.extent, false);
    QCOMPARE(tinted.extent, image.extent);
    // For this format pixel() returns the stored premultiplied value, which is why the expected
    // colours are premultiplied as well.
    const QRgb pixel = tinted.image.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(1, 1);
    // fromRgba() keeps the alpha; the QColor constructor taking a QRgb would drop it and hide a
    // difference.
    QCOMPARE(QColor::fromRgba(pixel), QColor::fromRgba(expected));
}

void tst_BREffect::withoutTintTheImageIsUnchanged()
{
    LMClientEffect effect;
    const ExtentImage image = solidImage(Qt::green);
    QCOMPARE(effect.attachToImage(image, image.extent, false).image.constBits(), image.image.constBits());
}

void tst_BREffect::tintOnABitmapFillsOnlyTheRect()
{
    LMClientEffect effect;
    effect.setTint({{"color", "$FF0000"}});
    QImage picture(10, 10, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::white);
    // The lower half, counted from the bottom edge.
    const QImage result = effect.attachToBitmap(picture, QRectF(0, 0, 10, 5), false);
    QCOMPARE(result.size(), picture.size());
    // The rectangle counts from the bottom, pixel rows from the top, so it covers rows 5 to 9. Row
    // 2 lies outside and is transparent, not the white of the picture; row 7 is inside, and white
    // has full luminance, giving pure red.
    QCOMPARE(qAlpha(result.pixel(5, 2)), 0);
    QCOMPARE(QColor::fromRgba(result.pixel(5, 7)), QColor(255, 0, 0));
}

void tst_BREffect::bestVariant_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("expected");
    // 50 / 50 = 1.0 lies in both ranges, 0.5 to 1.0 and 1.0 to 2.0, so the insertion order
    // decides.
    QTest::newRow("square ties: the first range wins") << QSizeF(50, 50) << 0;
    QTest::newRow("portrait") << QSizeF(40, 60) << 0;
    QTest::newRow("landscape") << QSizeF(80, 50) << 1;
    // The ratio 6 is outside both ranges; its distance to 2.0 is smaller than to 1.0, so the
    // second variant is taken.
    QTest::newRow("wider than every range: the nearest") << QSizeF(300, 50) << 1;
    QTest::newRow("narrower than every range") << QSizeF(10, 50) << 0;
}

void tst_BREffect::bestVariant()
{
    QFETCH(QSizeF, size);
    QFETCH(int, expected);
    BREffectGroup group;
    group.setName(QStringLiteral("wood"));
    group.insertEffect(std::make_shared<LimitedEffect>(0.5, 1.0), 0);
    group.insertEffect(std::make_shared<LimitedEffect>(1.0, 2.0), 1);
    // Compares shared pointers, so the group has to return the inserted object itself and not an
    // equal copy.
    QCOMPARE(group.bestEffectForElementSize(size), group.effectAtIndex(expected));
    QCOMPARE(group.representingEffect(), group.effectAtIndex(0));
}

void tst_BREffect::groupWithoutEffects()
{
    BREffectGroup group;
    group.setName(QStringLiteral("empty"));
    QVERIFY(!group.representingEffect());
    QVERIFY(!group.bestEffectForElementSize({10, 10}));
    QVERIFY(!group.effectAtIndex(0));
    // An index beyond the end still adds the effect, here as the only entry of the list.
    group.insertEffect(BREffect::zeroEffect(), 7);
    QCOMPARE(group.countOfEffects(), 1);
    group.replaceEffectAtIndex(0, std::make_shared<BREffect>());
    QVERIFY(!group.effectAtIndex(0)->isZeroEffect());
    // Index 3 is outside the one-entry list and has to be tolerated; index 0 then empties the
    // group.
    group.removeEffectAtIndex(3);
    group.removeEffectAtIndex(0);
    QCOMPARE(group.countOfEffects(), 0);
}

// Repeated calls return one shared group, so a change to it would reach all its holders.
void tst_BREffect::zeroGroupHoldsTheZeroEffect()
{
    const BREffectGroupPtr group = BREffectGroup::zeroEffectGroup();
    QCOMPARE(group, BREffectGroup::zeroEffectGroup());
    QCOMPARE(group->name(), QStringLiteral("no name"));
    QCOMPARE(group->countOfEffects(), 1);
    QCOMPARE(group->representingEffect(), BREffect::zeroEffect());
}

void tst_BREffect::thumbnails()
{
    // The pictures outlive a single effect, so the test has to start without any that were loaded
    // earlier.
    BREffect::resetThumbnailPicturesForTests();
    LMClientEffect effect; // without a tint it shows the blank picture as it is
    effect.setName(QStringLiteral("plain"));
    // No blank picture yet: nothing, and nothing kept.
    QVERIFY(effect.thumbnailCIImage().isNull());

    QImage blank(100, 50, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    // The temporary painter ends with this statement, so painting is finished before the picture
    // is saved. The blue band makes top and bottom distinguishable.
    QPainter(&blank).fillRect(0, 0, 100, 10, Qt::blue); // the top rows
    QVERIFY(blank.save(m_resources + QStringLiteral("/Images/Books/EffectBlankImage.png")));

    const ExtentImage thumbnail = effect.thumbnailCIImage();
    QCOMPARE(thumbnail.extent.size(), QSizeF(100, 50));
    const QImage bitmap = effect.thumbnailNSImage();
    // A margin of 3 pixels on each side: 100 + 6 by 50 + 6. The picture covers columns 3 to 102
    // and rows 3 to 52, so the pixels tested below are the last ones outside and the first ones
    // inside.
    QCOMPARE(bitmap.size(), QSize(106, 56));
    QCOMPARE(qAlpha(bitmap.pixel(2, 2)), 0);
    QCOMPARE(qAlpha(bitmap.pixel(103, 53)), 0);
    // Blue in the top corner shows that the picture is not flipped on its way into the bitmap.
    QCOMPARE(QColor(bitmap.pixel(3, 3)), QColor(Qt::blue));
    QCOMPARE(QColor(bitmap.pixel(102, 52)), QColor(Qt::white));

    // A picture that is no thumbnail-maker shows nothing, but has a margin-only bitmap.
    BREffect plain;
    QVERIFY(plain.thumbnailCIImage().isNull());
    QCOMPARE(plain.thumbnailNSImage().size(), QSize(106, 56));
    // Drops the picture loaded from the temporary folder, so it is not kept past this test.
    BREffect::resetThumbnailPicturesForTests();
}

// Supplies main() for this test. The moc file has to be included below because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(tst_BREffect)
#include "tst_BREffect.moc"
