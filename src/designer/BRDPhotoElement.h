#pragma once

#include "designer/BRDElement.h"
#include "images/CoreImageHelper.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

// The element that shows a picture: the photo of a picture frame, the
// background of a page or printed side, a decoration element (code 128), a
// binding image, and, as its kind BRDMaskElement, a mask. It covers its frame
// at the frame's zoom and may be panned inside it. Geometry in millimetres,
// picture sizes in pixels.
class BRDPhotoElement : public BRDElement
{
public:
    static BRDPhotoElementPtr create();
    BRDElementPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRDPhotoElement"); }

    // Picture path. With reset the photo is laid out anew in its frame.
    virtual void setImagePath(const QString &path, bool reset);
    void setImagePath(const QString &path) { setImagePath(path, defaultResetsOnNewPath()); }
    QString imagePath() const { return m_imagePath; }
    QString imagePathForStorage() const { return m_imagePathForStorage; }
    void setImagePathForStorage(const QString &path) { m_imagePathForStorage = path; }
    // The picture the customer chose, where the photo shows a document's copy
    // of it: what the picture browser knows it by. It holds for the picture
    // path set when it was given, and is gone once another picture is set.
    QString sourceImagePath() const { return m_sourceForPath == m_imagePath ? m_sourceImagePath : QString(); }
    void setSourceImagePath(const QString &path)
    {
        m_sourceImagePath = path;
        m_sourceForPath = m_imagePath;
    }
    bool validImagePath() const;

    bool isEmpty() const override { return m_imagePath.isEmpty(); }
    QList<BRDPhotoElementPtr> allPhotoElements() const override { return {}; }
    void clearContent() override;

    bool isBackgroundImage() const { return m_isBackgroundImage; }
    void setBackgroundImage(bool background) { m_isBackgroundImage = background; }
    bool isPreview() const { return m_isPreview; }
    void setPreview(bool preview) { m_isPreview = preview; }
    bool isBindingImage() const { return m_isBindingImage; }
    void setBindingImage(bool binding) { m_isBindingImage = binding; }
    QVariantMap userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariantMap &userInfo) { m_userInfo = userInfo; }
    QSizeF displayImageSize() const { return m_displayImageSize; }
    void setDisplayImageSize(QSizeF size);
    void setVisibleImageRect(const QRectF &rect) { m_visibleImageRect = rect; }
    QRectF imageBoundsRect() const { return m_imageBoundsRect; }
    int rotationDegreesCW() const { return m_rotationDegreesCW; }
    void rotate90DegreesClockwise();

    // Sizes: imageSize in pixels, optimalSize and minimumSize in millimetres.
    QSizeF imageSize() const;
    QSizeF optimalSize() const;
    QSizeF minimumSize() const;

    // Covers the frame at the frame's zoom.
    void fitInParent();
    // Gives the frame the picture's aspect ratio.
    void snapParentRect();
    void setParent(BRDElement *parent, bool byCopy) override;
    using BRDElement::setParent;
    // Pans the picture inside its frame, never uncovering the frame.
    void moveBy(QPointF vector) override;
    // The part of the picture visible in the frame, in picture pixels.
    QRectF visibleImageRect();

    // Pictures for drawing. userInfo keys: "redrawRect" (QRectF, view units),
    // "synchron" (load at once) and "neededSizeHint" (pixels). Null while
    // preview loading is suspended.
    QImage image() { return imageWithUserInfo({}); }
    QImage imageWithUserInfo(const QVariantMap &userInfo);
    // 180, 400 or 1200 pixels; clears loadDelayed for backgrounds and binding images.
    int neededSizeForRedrawRect(const QRectF &redrawRect, bool &loadDelayed) const;
    ExtentImage coreImageWithUserInfo(const QVariantMap &userInfo);
    void resetImage();
    // Redraws the picture with its frame's effects.
    void updateImageWithEffects();
    // The visible part cut from the full picture file, for lab orders.
    QImage visibleImage();

    // The photo that a frame shows after this photo is dropped onto its current photo.
    BRDPhotoElementPtr mergeWithOtherPhotoElement(const BRDPhotoElementPtr &other) const;

    void encodeSequential(QDataStream &stream) const override;
    bool decodeSequential(QDataStream &stream) override;
    void decodeKeyed(const KeyedArchiveCoder &coder) override;

    // What the layout resources register: the name of a background that replaces a missing one.
    using BackgroundReplacement = std::function<QString(const QString &missingPath)>;
    static void setBackgroundReplacement(BackgroundReplacement replacement);
    // Ends the program after a damaged resource was reported; tests replace it.
    using Termination = std::function<void(int status)>;
    static void setTermination(Termination termination);

protected:
    BRDPhotoElement();
    virtual bool defaultResetsOnNewPath() const { return true; }
    void copyPhotoInto(BRDPhotoElement &target) const;
    QString descriptionLine(const QString &indent) const override;
    // Restores the picture after archived values were read.
    void finishDecoding(const QString &storagePath, const QString &picturePath);

private:
    QString resolveStoredPath(const QString &storedPath);
    QString resolveBindingPath(const QString &storedPath) const;
    void checkResourceDigest(const QString &path) const;
    BRDElement *frameElement() const { return parent(); }
    void updateImageSizeForEffects();
    void dropPreviews();
    QImage choosePreview(int neededSize, bool loadDelayed, const QVariantMap &userInfo);

    QString m_imagePath;
    QString m_imagePathForStorage;
    QString m_sourceImagePath;
    QString m_sourceForPath;
    QRectF m_visibleImageRect;
    QSizeF m_displayImageSize{0.0, 0.0};
    QImage m_image;
    bool m_isBackgroundImage = false;
    bool m_isPreview = false;
    qint32 m_rotationDegreesCW = 0;
    ExtentImage m_coreImage;
    QRectF m_imageBoundsRect;
    bool m_midImageIsPending = false;
    bool m_bigImageIsPending = false;
    bool m_veryBigImageIsPending = false;
    bool m_bigCoreImageIsPending = false;
    bool m_isBindingImage = false;
    QVariantMap m_userInfo;
};
