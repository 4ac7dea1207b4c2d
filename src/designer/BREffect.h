#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>

class KeyedArchiveCoder;
class KeyedUnarchiver;
class QDataStream;
class QImage;
struct ExtentImage;

class BREffect;
using BREffectPtr = std::shared_ptr<BREffect>;

// An image effect of a picture frame. The base effect changes nothing: it
// keeps the frame's own aspect ratio, sets no size limits and shows the
// picture through the whole frame. Sizes are in millimetres unless said
// otherwise. Effects live on the main thread; the shared zero effect and the
// thumbnail pictures are made on first use and must be first touched from one
// thread at a time.
class BREffect
{
public:
    BREffect() = default;
    virtual ~BREffect() = default;

    // The shared effect that changes nothing, named "no name".
    static BREffectPtr zeroEffect();
    bool isZeroEffect() const;

    // A new effect of the same kind with the same data (no thumbnail).
    virtual BREffectPtr copy() const;

    virtual QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    virtual QString displayName() const { return name(); }
    // The group name, or the name while none is set.
    QString groupName() const;
    void setGroupName(const QString &groupName) { m_groupName = groupName; }

    // The part of the frame where the picture shows through.
    virtual QRectF visibleImageRectForImageSize(QSizeF frameSize) const;
    // The image with the effect applied; the zero effect answers the image
    // itself, any other plain effect a null image (nothing). rect is the
    // area of the image the frame shows; flipped is unused by our kinds.
    virtual ExtentImage attachToImage(const ExtentImage &image, QRectF rect, bool flipped);
    // Sets the factor and applies the effect as one call under the effect's
    // own lock: one inventory effect is shared by every frame using it and
    // applied by renderings on several threads. Any thread.
    ExtentImage attachToImageAtScalingFactor(const ExtentImage &image, QRectF rect, bool flipped, double factor);
    // The size the effect makes of a picture of that size: the effect's
    // ratio at the height held between the limits.
    QSizeF effectSizeForImageSize(QSizeF size) const;
    virtual bool hasShadow() const { return false; }

    // Device pixels per millimetre of the render the effect is applied in;
    // 0 means not set.
    double scalingFactor() const { return m_scalingFactor; }
    void setScalingFactor(double factor) { m_scalingFactor = factor; }
    // Chooses the preview cache keys of the lab preview.
    bool previewMode() const { return m_previewMode; }
    void setPreviewMode(bool previewMode) { m_previewMode = previewMode; }

    // Width over height that the picture must have for a frame of that size.
    virtual double effectImageRatioForImageSize(QSizeF frameSize) const;
    // Zero means no limit.
    virtual QSizeF maxSizeMM() const { return {0.0, 0.0}; }
    virtual QSizeF minSizeMM() const { return {0.0, 0.0}; }

    // The effect applied to the blank effect picture, made on first request
    // and kept; null when no blank picture can be read (retried next time).
    // Under the effect's lock, at its current scaling factor.
    ExtentImage thumbnailCIImage();
    // The thumbnail in a new bitmap with a transparent margin of 3 pixels.
    QImage thumbnailNSImage();

    // Archives. The sequential form is our own binary layout; the keyed form
    // is read from archives of old books. Both keep only what rebuilds the
    // effect (the name, and the definition text of lab effects).
    virtual QString archiveClassName() const { return QStringLiteral("BREffect"); }
    virtual void encodeSequential(QDataStream &stream) const;
    virtual bool decodeSequential(QDataStream &stream);
    virtual void decodeKeyed(const KeyedArchiveCoder &coder);
    // One effect with its class name; nothing decodes from a damaged stream.
    static void encodeEffect(QDataStream &stream, const BREffectPtr &effect);
    static BREffectPtr decodeEffect(QDataStream &stream);
    // A blank effect of the archived class; nothing for an unknown class.
    static BREffectPtr effectForClassName(const QString &className);
    // Lets the unarchiver make effects (as QVariant holding a BREffectPtr).
    static void registerEffectClasses(KeyedUnarchiver &unarchiver);

    // Tests switch editions: forget the shared blank pictures.
    static void resetThumbnailPicturesForTests();

protected:
    // Copies name and group name into a new effect of a subclass.
    void copyBaseInto(BREffect &target) const;

private:
    QString m_name;
    QString m_groupName;
    std::shared_ptr<ExtentImage> m_thumbnail;
    double m_scalingFactor = 0.0;
    bool m_previewMode = false;
    std::mutex m_applyMutex;
};
