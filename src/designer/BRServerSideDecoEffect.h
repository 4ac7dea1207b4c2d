#pragma once

#include "designer/BREffect.h"
#include "designer/BRRect.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <atomic>

class BRDPictureElement;
class Error;
class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// Part record keys (the records are the shadow, overlay, cut-mask and
// hairline dictionaries of a decoration effect).
inline const QString EffectDataIdentifier = QStringLiteral("EffectDataIdentifier");
inline const QString TilingLeftWidthAttributeName = QStringLiteral("TilingLeftWidthAttributeName");
inline const QString TilingRightWidthAttributeName = QStringLiteral("TilingRightWidthAttributeName");
inline const QString TilingTopHeightAttributeName = QStringLiteral("TilingTopHeightAttributeName");
inline const QString TilingBottomHeightAttributeName = QStringLiteral("TilingBottomHeightAttributeName");
inline const QString TilingCenterWidthAttributeName = QStringLiteral("TilingCenterWidthAttributeName");
inline const QString TilingCenterHeightAttributeName = QStringLiteral("TilingCenterHeightAttributeName");
inline const QString OriginalBitmapSizeAttriuteName = QStringLiteral("OriginalBitmapSizeAttriuteName");
inline const QString OriginalBitmapSizeInMillimeterAttriuteName =
    QStringLiteral("OriginalBitmapSizeInMillimeterAttriuteName");

// One variant of a decoration the lab applies to a photo: shadow, cut mask,
// overlay and hairline, defined by a `picture_mask` element of the decoration
// inventory. Filled once by loadEffectFromXML, afterwards only read. Sizes
// handed in are in any unit; scalingFactor converts the definition's
// millimetres into it (1.0 for millimetres). Main thread, except that the
// order thread may ask for the order XML of a frame it owns.
//
// Part records are QVariantMaps: "filename", "maskFilename", "subpath",
// "tile_usage" (int), the tiling keys above (double), the two bitmap sizes
// (QSizeF), "color" (QColor), "transparency", "blur", "width", "style"
// (double) and "offset" (QSizeF).
class BRServerSideDecoEffect : public BREffect
{
public:
    // Part identifiers, the values of EffectDataIdentifier.
    static inline const QString ShadowIdentifier = QStringLiteral("shadow");
    static inline const QString CutMaskIdentifier = QStringLiteral("cutMask");
    static inline const QString OverlayIdentifier = QStringLiteral("overlay");
    static inline const QString HairlineIdentifier = QStringLiteral("hairline");

    BRServerSideDecoEffect() = default;

    BREffectPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("BRServerSideDecoEffect"); }
    void encodeSequential(QDataStream &stream) const override;
    bool decodeSequential(QDataStream &stream) override;
    void decodeKeyed(const KeyedArchiveCoder &coder) override;

    // Fills the effect from one `picture_mask` element. Answers whether no
    // error was raised; the parts read before a failing part stay in place,
    // and an error may be raised while other parts loaded (code 5102).
    bool loadEffectFromXML(const XMLTreePtr &tree, Error *error);

    // Empty maps while a part is absent.
    QVariantMap shadow() const { return m_shadow; }
    void setShadow(const QVariantMap &shadow) { m_shadow = shadow; }
    QVariantMap overlay() const { return m_overlay; }
    void setOverlay(const QVariantMap &overlay) { m_overlay = overlay; }
    QVariantMap cutMask() const { return m_cutMask; }
    void setCutMask(const QVariantMap &cutMask) { m_cutMask = cutMask; }
    QVariantMap hairline() const { return m_hairline; }
    void setHairline(const QVariantMap &hairline) { m_hairline = hairline; }
    // Every attribute of the `picture_mask` element, as text.
    QVariantMap attributes() const { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) { m_attributes = attributes; }
    // Declared; not used by this kind.
    QVariantMap tint() const { return m_tint; }
    void setTint(const QVariantMap &tint) { m_tint = tint; }
    // The `picture_mask` element as read, children included.
    QString xmlString() const { return m_xmlString; }
    void setXmlString(const QString &xmlString) { m_xmlString = xmlString; }

    // `display_name`, or the name while that is missing or empty.
    QString displayName() const override;
    bool hasShadow() const override { return !m_shadow.isEmpty(); }
    // Whether the product may use the effect (`exclusive_product_ids`).
    bool useEffectForFilter(const QString &productId) const;

    // Geometry for a frame of that size.
    double effectImageRatioForImageSize(QSizeF size) const override;
    QSizeF maxSizeMM() const override;
    QSizeF minSizeMM() const override;
    QRectF visibleImageRectForImageSize(QSizeF size) const override;
    BRRect overlayRectForImageSize(QSizeF size) const;
    BRRect shadowRectForImageSize(QSizeF size) const;
    BRRect cutMaskRectForImageSize(QSizeF size) const;
    // The cut-mask area; the photo writes it into its own XML.
    BRRect photoRectForImageSize(QSizeF size) const;
    // The photo area's insets from the overlay area.
    void getClientDistances(double *left, double *right, double *top, double *bottom, QSizeF size) const;
    // Nominal bitmap pixels of the part to millimetres.
    double convertToMM(double value, const QVariantMap &data) const;

    // The file of a part bitmap; empty when none is found.
    QString pathForEffectData(const QVariantMap &data, const QString &resource) const;

    // The local preview of the decoration: the photo (already at the frame's
    // size in device pixels, scalingFactor set to device pixels per
    // millimetre) shrunk into the photo area, cut by the cut mask, covered by
    // the overlay, framed by the hairline and laid over the shadow. rect is
    // the render area (0, 0, image size); flipped takes no part. Part bitmaps
    // are read once and kept in the effect's cache. Apply through
    // attachToImageAtScalingFactor, which holds the effect's lock.
    ExtentImage attachToImage(const ExtentImage &image, QRectF rect, bool flipped) override;
    // Bitmap files read by the previews of all effects (tests count reads).
    static int bitmapFileReads() { return s_bitmapFileReads.load(); }
    // Bytes of parts kept at their drawing sizes by all effects together.
    static qsizetype keptPartBytes() { return s_keptPartBytes.load(); }

    // The order XML of the effect for a frame whose size is in millimetres;
    // a null text when the effect has no definition text or it does not parse
    // (the parse error is shown to the user). Any thread.
    QString xmlStringForPictureElement(const BRDPictureElement &frame) const;

private:
    bool loadShadow(const XMLTreePtr &tree, Error *error);
    bool loadOverlay(const XMLTreePtr &tree, Error *error);
    bool loadCutMask(const XMLTreePtr &tree, Error *error);
    bool loadHairline(const XMLTreePtr &tree, Error *error);
    bool loadBitmapPart(const XMLTreePtr &child, const QString &identifier, const QString &noFilenameMessage,
                        QVariantMap *record, Error *error) const;
    bool loadTilingValues(const XMLTreePtr &child, QVariantMap *record, Error *error) const;
    bool findCutMaskFile(const QVariantMap &record, Error *error) const;
    // The loading error (5102) with the effect's name as argument.
    Error loadError(const QString &suggestion) const;
    // Loads the archived definition text again; failures are logged.
    void rebuildFromXmlString();

    // Geometry at an explicit scaling factor, so that the order XML needs
    // no change of the shared effect's factor.
    double shadowReach(double factor) const;
    BRRect overlayRect(QSizeF size, double factor) const;
    BRRect shadowRect(QSizeF size, double factor) const;
    BRRect cutMaskRect(QSizeF size, double factor) const;
    void clientDistances(double *left, double *right, double *top, double *bottom, QSizeF size,
                         double factor) const;
    double attributeNumber(const QString &key) const;

    // Preview steps (BRServerSideDecoEffectPreview.cpp).
    // The image shrunk into the area on a transparent canvas of its own size.
    static ExtentImage placeIntoRect(const ExtentImage &image, const BRRect &area);
    // White where the mask is light, transparent where it is dark.
    static ExtentImage alphaChannelFromMask(const ExtentImage &mask);
    struct PreviewCache;
    PreviewCache &previewCache();
    QHash<QString, ExtentImage> &previewRecord(const QVariantMap &data);
    ExtentImage attachCutMask(const ExtentImage &image, QSizeF size, QRectF rect);
    ExtentImage attachOverlay(ExtentImage image, QSizeF size, QRectF rect);
    ExtentImage attachHairline(const ExtentImage &image) const;
    ExtentImage attachShadow(ExtentImage image, QSizeF size, QRectF rect);
    // The part's bitmaps combined, transformed, tiled to rect and brought to size.
    ExtentImage combinedPartImage(QSizeF size, QRectF rect, const QVariantMap &data);
    // That part placed into the area at the opacity, on a canvas of the size;
    // kept for the next drawing of that size.
    ExtentImage placedPartImage(QSizeF size, QRectF rect, const QVariantMap &data, const BRRect &area,
                                double opacity = 1.0);
    // The shadow placed and faded; null without one.
    ExtentImage shadowPart(QSizeF size, QRectF rect);
    // A canvas of the image's size holding only the shadow, for the photo to be
    // drawn over; null when there is none or it lies beyond that canvas.
    ExtentImage shadowCanvas(QSizeF size, QRectF rect);
    // The part's colour ("filename") or alpha ("maskFilename") bitmap; null without a file.
    ExtentImage partBitmap(const QVariantMap &data, const QString &fileKey, const QString &cacheKey);
    ExtentImage transformedImage(const ExtentImage &image) const;
    ExtentImage tiledImage(const ExtentImage &bitmap, const QVariantMap &data, QSizeF renderSize) const;
    QSizeF stretchedSizeMM(const QString &horizontalKey, const QString &verticalKey) const;

    QVariantMap m_shadow;
    QVariantMap m_overlay;
    QVariantMap m_cutMask;
    QVariantMap m_hairline;
    QVariantMap m_attributes;
    QVariantMap m_tint;
    QString m_xmlString;
    // Part identifier -> "sourceImage", "maskImage" (".preview" in preview
    // mode) and "combinedImage", and parts at their drawing sizes. Made and
    // filled under the effect's lock; a copy starts without one.
    std::shared_ptr<PreviewCache> m_cache;

    static inline std::atomic<int> s_bitmapFileReads{0};
    static inline std::atomic<qsizetype> s_keptPartBytes{0};
};
