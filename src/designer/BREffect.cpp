/*
 * Implements the plain picture effect and the services its subclasses share: sizing, thumbnails
 * and archives. A rendering goes through attachToImageAtScalingFactor, which sets the factor and
 * applies the effect under one lock; thumbnailCIImage takes the same lock and keeps its result in
 * the effect. Both reach a subclass through the virtual attachToImage, as sizing does through the
 * virtual ratio and limits. Archives store a class name ahead of the effect's own data, and
 * effectForClassName turns that name back into an object before the data is read.
 */
#include "designer/BREffect.h"

#include <QDataStream>
#include <QPainter>

#include "designer/BRServerSideDecoEffect.h"
#include "designer/KeyedArchiveCoder.h"
#include "designer/KeyedUnarchiver.h"
#include "designer/LMClientEffect.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "images/CoreImageHelper.h"

namespace {

const QString kZeroEffectName = QStringLiteral("no name");
const QString kNameKeyEffect = QStringLiteral("name");
const QString kBlankImagePNG = QStringLiteral("/Images/Books/EffectBlankImage.png");
const QString kBlankImageJPG = QStringLiteral("/Images/Books/EffectBlankImage.jpg");
const QString kTrashImage = QStringLiteral("effecttrash.png");
constexpr int kThumbnailMargin = 3;

// A picture of the edition, read once per run; a failed read is retried.
struct SharedPicture
{
    QImage image;
    bool loaded = false;
};

// One cache per thumbnail kind, as each kind reads the blank picture itself.
SharedPicture g_blankForCIThumbnails;
SharedPicture g_blankForBitmapThumbnails;
SharedPicture g_trashPicture;

QImage readEditionPicture(const QString &storedPath)
{
    return cryptography::imageWithContentsOfEncryptedFile(LMFileFormats::pathForImageWithPath(storedPath));
}

// Falls back from the PNG to the JPG. The loaded flag is set on success alone, so after a null
// result the next call tries both files again.
const QImage &blankPicture(SharedPicture &cache)
{
    if (!cache.loaded) {
        cache.image = readEditionPicture(kBlankImagePNG);
        if (cache.image.isNull())
            cache.image = readEditionPicture(kBlankImageJPG);
        cache.loaded = !cache.image.isNull();
    }
    return cache.image;
}

const QImage &trashPicture()
{
    if (!g_trashPicture.loaded) {
        g_trashPicture.image = readEditionPicture(kTrashImage);
        g_trashPicture.loaded = !g_trashPicture.image.isNull();
    }
    return g_trashPicture.image;
}

} // namespace

BREffectPtr BREffect::zeroEffect()
{
    static const BREffectPtr effect = [] {
        auto zero = std::make_shared<BREffect>();
        zero->setName(kZeroEffectName);
        return zero;
    }();
    return effect;
}

bool BREffect::isZeroEffect() const
{
    // Identity decides, not the name: a copy or a decoded effect called "no name" is an ordinary
    // effect, for which the base attachToImage answers a null image.
    return this == zeroEffect().get();
}

BREffectPtr BREffect::copy() const
{
    auto effect = std::make_shared<BREffect>();
    copyBaseInto(*effect);
    return effect;
}

void BREffect::copyBaseInto(BREffect &target) const
{
    target.m_name = m_name;
    target.m_groupName = m_groupName;
}

QString BREffect::groupName() const
{
    // Null and empty differ here: a group name set to an empty text is returned as it is.
    return m_groupName.isNull() ? name() : m_groupName;
}

QRectF BREffect::visibleImageRectForImageSize(QSizeF frameSize) const
{
    return QRectF(QPointF(0.0, 0.0), frameSize);
}

ExtentImage BREffect::attachToImage(const ExtentImage &image, QRectF, bool)
{
    return isZeroEffect() ? image : ExtentImage();
}

ExtentImage BREffect::attachToImageAtScalingFactor(const ExtentImage &image, QRectF rect, bool flipped, double factor)
{
    // The mutex is not recursive, so an attachToImage override must not call this method or the
    // thumbnail methods on the same effect.
    std::lock_guard lock(m_applyMutex);
    setScalingFactor(factor);
    return attachToImage(image, rect, flipped);
}

QSizeF BREffect::effectSizeForImageSize(QSizeF size) const
{
    // 1. Read the effect's ratio and limits.
    const double ratio = effectImageRatioForImageSize(size);
    const QSizeF minimum = minSizeMM();
    const QSizeF maximum = maxSizeMM();
    // 2. Raise the height to the minimum.
    double height = size.height();
    // Only heights are compared with the limits, and the ratio comes from the original size. A 100
    // by 50 picture of ratio 2 with a minimum height of 60 becomes 120 by 60. The cap comes
    // second, so it wins should the limits cross.
    if (minimum.height() > height)
        height = minimum.height();
    // 3. Cap it at the maximum.
    if (maximum.height() > 0.0 && height > maximum.height())
        height = maximum.height();
    // 4. Width follows from the ratio.
    return {height * ratio, height};
}

double BREffect::effectImageRatioForImageSize(QSizeF frameSize) const
{
    return frameSize.height() != 0.0 ? frameSize.width() / frameSize.height() : 0.0;
}

// ---- Thumbnails

ExtentImage BREffect::thumbnailCIImage()
{
    std::lock_guard lock(m_applyMutex);
    if (m_thumbnail)
        return *m_thumbnail;
    // 1. Take the blank picture.
    const QImage &blank = blankPicture(g_blankForCIThumbnails);
    if (blank.isNull()) {
        LMLogError("ERROR! Could not get effectBlankImage");
        return {};
    }
    // 2. An empty effect shows the bin instead.
    const QImage &picture = isZeroEffect() ? trashPicture() : blank;
    // 3. Size it for the effect.
    const QSizeF size = effectSizeForImageSize(blank.size());
    // 4. Scale the picture and attach the effect.
    const ExtentImage source = CoreImageHelper::scaleImage(CoreImageHelper::ciImageFromNSImage(picture, QSizeF(0.0, 0.0)), size);
    // The result is kept even when it is null, and a later change of the scaling factor does not
    // remake it.
    m_thumbnail = std::make_shared<ExtentImage>(attachToImage(source, QRectF(QPointF(0, 0), size), false));
    return *m_thumbnail;
}

QImage BREffect::thumbnailNSImage()
{
    // 1. Make the effect's thumbnail.
    const ExtentImage thumbnail = thumbnailCIImage();
    // 2. Take the blank picture.
    const QImage &blank = blankPicture(g_blankForBitmapThumbnails);
    // A missing picture is only logged. Its size is then 0 by 0, which for a plain effect leaves a
    // clear bitmap of 6 by 6 pixels.
    if (blank.isNull())
        LMLogError("***ERROR: No effect blank image found!");
    // 3. Size it for the effect.
    const QSizeF size = effectSizeForImageSize(blank.size());
    // 4. Draw the thumbnail onto a clear bitmap with a margin.
    QImage bitmap(int(size.width() + 2 * kThumbnailMargin), int(size.height() + 2 * kThumbnailMargin),
                  QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    // 5. The thumbnail's extent starts at (3, 3) counted from the bottom-left corner.
    if (!thumbnail.isNull()) {
        QPainter painter(&bitmap);
        // Converts the margin from the bottom to Qt's top-down y: a bitmap 56 high with a
        // thumbnail 50 high gives 56 - 3 - 50 = 3.
        const double top = bitmap.height() - kThumbnailMargin - thumbnail.extent.height();
        painter.drawImage(QPointF(kThumbnailMargin, top), thumbnail.image);
    }
    // 6. Hand back the bitmap.
    return bitmap;
}

void BREffect::resetThumbnailPicturesForTests()
{
    g_blankForCIThumbnails = {};
    g_blankForBitmapThumbnails = {};
    g_trashPicture = {};
}

// ---- Archives

void BREffect::encodeSequential(QDataStream &stream) const
{
    stream << m_name;
}

bool BREffect::decodeSequential(QDataStream &stream)
{
    stream >> m_name;
    return stream.status() == QDataStream::Ok;
}

void BREffect::decodeKeyed(const KeyedArchiveCoder &coder)
{
    m_name = coder.decodeObjectForKey(kNameKeyEffect).toString();
}

void BREffect::encodeEffect(QDataStream &stream, const BREffectPtr &effect)
{
    // A null effect is written as a null class name with no data after it, which decodeEffect
    // reads back as nullptr.
    stream << (effect ? effect->archiveClassName() : QString());
    if (effect)
        effect->encodeSequential(stream);
}

BREffectPtr BREffect::decodeEffect(QDataStream &stream)
{
    QString className;
    stream >> className;
    BREffectPtr effect = effectForClassName(className);
    // For an unknown class the effect's data stays unread, so the stream is then left in the
    // middle of the record.
    if (!effect || stream.status() != QDataStream::Ok || !effect->decodeSequential(stream))
        return nullptr;
    return effect;
}

BREffectPtr BREffect::effectForClassName(const QString &className)
{
    if (className == QLatin1String("BREffect"))
        return std::make_shared<BREffect>();
    if (className == QLatin1String("BRServerSideDecoEffect"))
        return std::make_shared<BRServerSideDecoEffect>();
    if (className == QLatin1String("LMClientEffect"))
        return std::make_shared<LMClientEffect>();
    return nullptr;
}

void BREffect::registerEffectClasses(KeyedUnarchiver &unarchiver)
{
    for (const QString &className : {QStringLiteral("BREffect"), QStringLiteral("BRServerSideDecoEffect"),
                                     QStringLiteral("LMClientEffect")}) {
        // The name is captured by value because the closure outlives the loop. Each name listed
        // above must be known to effectForClassName, since decodeKeyed is called directly on its
        // result.
        unarchiver.registerClass(className, [className](const KeyedArchiveCoder &coder) {
            BREffectPtr effect = effectForClassName(className);
            effect->decodeKeyed(coder);
            return QVariant::fromValue(effect);
        });
    }
}
