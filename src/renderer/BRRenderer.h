#pragma once

#include "renderer/LMQualityIndicator.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <optional>

class BRDElement;
class BRDMaskElement;
class BRDPhotoElement;
class BRDTextElement;
class BRProduct;
class BRRendererManipulator;
class BRRendererView;
class QFont;
class QPainter;
struct ExtentImage;

// Draws a design element tree into a view, a new image, a print page or a
// PDF page. Geometry in millimetres becomes points through the scaling
// factor (points per millimetre); every target is y-down. One renderer is
// used by one thread at a time and holds no lock; the image forms may run on
// a worker thread, view renderings on the main thread only.
class BRRenderer
{
public:
    BRRenderer();
    ~BRRenderer();
    BRRenderer(const BRRenderer &) = delete;
    BRRenderer &operator=(const BRRenderer &) = delete;

    // ---- Setup and state
    void setView(BRRendererView *view) { m_view = view; } // not owned
    BRRendererView *view() const { return m_view; }
    // Logs "Zero Scale" when it is 0.
    float scalingFactor() const;
    void setScalingFactor(float factor) { m_scalingFactor = factor; }
    QSizeF documentElementsSize() const { return m_documentElementsSize; }
    void setDocumentElementsSize(QSizeF size);
    QRectF pageDefRect() const { return m_pageDefRect; }
    QRectF printDefRect() const { return m_printDefRect; }
    QRectF cutAreaBounds() const { return m_cutAreaBounds; }
    std::optional<QTransform> printTransform() const { return m_printTransform; }
    bool isRenderingCover() const { return m_isRenderingCover; }

    // Mode flags. Either layout setter switches preview off, and the other way round.
    bool drawsPreview() const { return m_drawsPreview; }
    void setDrawsPreview(bool on);
    bool drawsLayout() const { return m_drawsLayout; }
    void setDrawsLayout(bool on);
    bool drawsPrintDefsInPreview() const { return m_drawsPrintDefsInPreview; }
    void setDrawsPrintDefsInPreview(bool on) { m_drawsPrintDefsInPreview = on; }
    bool drawsLargePreview() const { return m_drawsLargePreview; }
    void setDrawsLargePreview(bool on) { m_drawsLargePreview = on; }
    bool drawsEmptyElements() const { return m_drawsEmptyElements; }
    void setDrawsEmptyElements(bool on) { m_drawsEmptyElements = on; }
    bool drawsEmptyBackgroundImages() const { return m_drawsEmptyBackgroundImages; }
    void setDrawsEmptyBackgroundImages(bool on) { m_drawsEmptyBackgroundImages = on; }
    bool drawsQualityIndicator() const { return m_drawsQualityIndicator; }
    void setDrawsQualityIndicator(bool on) { m_drawsQualityIndicator = on; }
    bool drawsCutAreas() const { return m_drawsCutAreas; }
    void setDrawsCutAreas(bool on) { m_drawsCutAreas = on; }
    bool drawsPrintDefRect() const { return m_drawsPrintDefRect; }
    void setDrawsPrintDefRect(bool on) { m_drawsPrintDefRect = on; }
    bool clipsToCutAreas() const { return m_clipsToCutAreas; }
    void setClipsToCutAreas(bool on) { m_clipsToCutAreas = on; }
    bool scalesBackgroundImages() const { return m_scalesBackgroundImages; }
    void setScalesBackgroundImages(bool on) { m_scalesBackgroundImages = on; }
    bool rendersCalendars() const { return m_rendersCalendars; }
    void setRendersCalendars(bool on) { m_rendersCalendars = on; }
    bool fitsWidth() const { return m_fitsWidth; }
    void setFitsWidth(bool on) { m_fitsWidth = on; }
    bool isAntiAliased() const { return m_isAntiAliased; }
    void setAntiAliased(bool on) { m_isAntiAliased = on; }
    bool isPrinting() const { return m_isPrinting; }
    void setPrinting(bool on) { m_isPrinting = on; }
    // For images drawn once (the cover preview, the Quick Look PDF): each
    // photo waits for its preview, which no later redraw would bring in.
    bool loadsPicturesSynchronously() const { return m_loadsPicturesSynchronously; }
    void setLoadsPicturesSynchronously(bool on) { m_loadsPicturesSynchronously = on; }
    QColor cutAreaFillColor() const { return m_cutAreaFillColor; }
    void setCutAreaFillColor(const QColor &color) { m_cutAreaFillColor = color; }
    QColor cutAreaBorderColor() const { return m_cutAreaBorderColor; }
    void setCutAreaBorderColor(const QColor &color) { m_cutAreaBorderColor = color; }

    // The product of the view's delegate ("selectedProduct", else
    // "currentProduct"); none, logged, when the delegate has neither.
    std::shared_ptr<BRProduct> currentProductOfView(const BRRendererView *view) const;

    // ---- Scaling. A factor that is not finite counts as 0 and is logged.
    float calculateScalingFactorForElementSize(QSizeF size, const QRectF &rect);
    float calculateScalingFactorForElement(const BRDElement &element, const BRRendererView *view, const QRectF &rect);
    static double requiredViewHeightForElement(const BRDElement &element, double viewWidth);
    QSizeF renderedSizeOfElement(const BRDElement &element) const;

    // ---- Element rectangles in points; none applies rotation.
    // The rectangle the drawing pass gives element inside its parent's rectangle.
    QRectF rectForBounds(const QRectF &bounds, const BRDElement &element, int depth = 0) const;
    // The rectangle views use for selection, knobs and drops: the parent
    // chain up to root first gives the reference rectangle.
    QRectF drawingRectForElement(const BRDElement &element, const QRectF &rect, const BRDElement *descendingFrom,
                                 const BRDElement *root) const;
    QRectF drawingRectForElement(const BRDElement &element, const BRDElement *root, const BRRendererView &view) const;
    QRectF drawingRectForElement(const BRDElement &element, const BRDElement *root, const QRectF &rect) const;
    // Where the view's last drawing put element, in the view: its rectangle
    // turned and squeezed as its printed side was, for redrawing it alone.
    QRectF viewRectForElement(BRDElement &element, const BRDElement *root, const BRRendererView &view) const;

    // ---- Hit testing from the root, in the view's bounds.
    // The deepest, top-most element under point; a photo gives its frame.
    // position: the point relative to the element's unrotated rectangle.
    std::shared_ptr<BRDElement> elementUnderPoint(QPointF point, const std::shared_ptr<BRDElement> &root,
                                                  const QRectF &rect, QPointF *position = nullptr) const;
    bool clickedIndicatorUnderPoint(QPointF point, const std::shared_ptr<BRDElement> &root, const QRectF &rect) const;
    // The same from the view's root element, in the view's bounds.
    std::shared_ptr<BRDElement> elementUnderPoint(QPointF point, const BRRendererView &view,
                                                  QPointF *position = nullptr) const;
    bool clickedIndicatorUnderPoint(QPointF point, const BRRendererView &view) const;
    // 10 × 10 points, 2 mm in from the rectangle's top-left corner.
    QRectF qualityIndicatorRectForElement(const BRDElement &element, const QRectF &drawingRect) const;
    // The frame's level as its badge shows it: none while the picture's size is unknown.
    std::optional<LMQualityLevel> qualityOfPhotoElement(const std::shared_ptr<BRDElement> &element,
                                                             const BRRendererView *view) const;

    // ---- Rendering into a new image (ARGB32 premultiplied, transparent
    // where nothing is drawn). A zero drawing rectangle draws everything.
    QImage imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                         const std::shared_ptr<BRProduct> &product);
    QImage imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                         const std::shared_ptr<BRProduct> &product, float scalingFactor);
    QImage imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox, const QRectF &drawingRect,
                         const std::shared_ptr<BRProduct> &product, float scalingFactor);
    // The same drawing as the first imageOfDesign, into an image made
    // beforehand (ARGB32 premultiplied, at least the box's size, blank).
    void drawDesignIntoImage(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                             const std::shared_ptr<BRProduct> &product, QImage &image);

    // The squeeze of a printed side's content towards the binding; saves the
    // painter's state when it applies (the pass restores it).
    bool setupPrintTransformForElement(QPainter &painter, const BRDElement &element, const QRectF &rect);
    std::optional<QTransform> printTransformForElement(const BRDElement &element, const QRectF &rect,
                                                       const BRRendererView *view) const;

    // ---- Drawing pass (view renderings run on the main thread).
    void renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, const QRectF &targetRect,
                      const QRectF &drawingRect, QPainter &painter);
    // The target is the view's bounds, inset by 5 points when fitting the width.
    void renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, const QRectF &drawingRect,
                      QPainter &painter);
    // The whole view needs drawing: into the target, or into the view's bounds.
    void renderDesignInRect(const std::shared_ptr<BRDElement> &design, BRRendererView *view, const QRectF &targetRect,
                            QPainter &painter);
    void renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, QPainter &painter);
    void renderElement(const std::shared_ptr<BRDElement> &element, const QRectF &parentRect, const QRectF &drawingRect,
                       const std::shared_ptr<BRProduct> &product, qreal visibility, QPainter &painter, int depth);
    bool createCutAreaPathForElement(const BRDElement &element, const QRectF &rect);
    void drawCutAreaOverlayInRect(QPainter &painter, const QRectF &rect);
    void drawQualityIndicatorForPhotoElement(QPainter &painter, BRDPhotoElement &photo,
                                             const std::shared_ptr<BRProduct> &product, const QRectF &rect);
    void drawQualityIndicatorForTextElement(QPainter &painter, const QRectF &rect);

    // ---- Class operations
    // Finite numbers, and above zero in size for the frames and labels that
    // draw in their own rectangle; anything else is neither drawn nor hit.
    static bool hasShowableGeometry(const BRDElement &element);
    // Registers what the design model asks of the renderer (the writer's equal-background test).
    static void registerDesignServices();
    static void drawStringVerticalAndHorizontalCenteredInRect(QPainter &painter, const QString &text, const QFont &font,
                                                              const QColor &color, const QRectF &rect);
    static void drawStringVerticalCenteredInRect(QPainter &painter, const QString &text, const QFont &font,
                                                 const QColor &color, const QRectF &rect);
    // Another background photo below the element's grandparent shows the same picture.
    static bool elementHasEqualBackgroundSibling(const BRDElement &element);
    // The part of a background picture, in image points, drawn into its printed side.
    static QRectF backgroundRectForElement(const BRDElement &element, QSizeF imageSize);
    QRectF backgroundImageRectForElement(const BRDElement &element, QSizeF imageSize) const
    {
        return backgroundRectForElement(element, imageSize);
    }

    // The identity under which the effect-image cache keeps this renderer's
    // entries; it expires when the renderer goes.
    std::weak_ptr<const void> cacheToken() const { return m_cacheToken; }

private:
    void drawIntoImage(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox, const QRectF &drawingRect,
                       const std::shared_ptr<BRProduct> &product, QImage &image);
    struct PassState;
    bool missesDrawingRect(const QRectF &rect, const QRectF &drawingRect) const;
    QRectF elementRectInReference(const BRDElement &element, const QRectF &reference) const;
    std::shared_ptr<BRDElement> hitElement(QPointF point, const std::shared_ptr<BRDElement> &element,
                                           const QRectF &reference, QPointF *position) const;
    bool hitIndicator(QPointF point, const std::shared_ptr<BRDElement> &element, const QRectF &reference) const;
    void drawMasks(QPainter &painter);
    void drawManipulator(QPainter &painter);
    void drawPhoto(QPainter &painter, BRDPhotoElement &photo, const PassState &pass);
    bool drawPhotoWithEffects(QPainter &painter, BRDPhotoElement &photo, const QImage &picture, const QRectF &visible,
                              qreal fraction, const PassState &pass);
    void drawBackgroundPhoto(QPainter &painter, BRDPhotoElement &photo, const QImage &picture, const PassState &pass);
    void drawEmptyPhotoPlaceholder(QPainter &painter, const PassState &pass);
    // A frame whose picture file is gone, in an editing rendering: marked, with the file in its tooltip.
    bool drawMissingPictureMark(QPainter &painter, const BRDPhotoElement &photo, const PassState &pass);
    void drawPage(QPainter &painter, const BRDElement &page, const PassState &pass);
    void drawPrintDefinition(QPainter &painter, const BRDElement &printDef, const PassState &pass);
    void drawLabel(QPainter &painter, BRDTextElement &label, const PassState &pass);
    void drawDecoration(QPainter &painter, BRDPhotoElement &decoration, const PassState &pass);
    void drawAutomaticLayoutBadge(QPainter &painter, const BRDElement &printDef, const PassState &pass);

    float m_scalingFactor = 0.0f;
    BRRendererManipulator *m_manipulator = nullptr;
    QList<std::shared_ptr<BRDMaskElement>> m_masks;
    QRectF m_pageDefRect;
    QRectF m_printDefRect;
    std::optional<QPainterPath> m_cutAreaPath;
    QRectF m_cutAreaBounds;
    std::optional<QTransform> m_printTransform;
    bool m_drawsPreview = false;
    bool m_drawsPrintDefsInPreview = false;
    bool m_drawsLargePreview = false;
    bool m_drawsLayout = false;
    bool m_drawsEmptyElements = true;
    bool m_drawsEmptyBackgroundImages = true;
    bool m_drawsQualityIndicator = false;
    bool m_drawsCutAreas = true;
    bool m_drawsPrintDefRect = true;
    bool m_clipsToCutAreas = false;
    bool m_scalesBackgroundImages = false;
    bool m_rendersCalendars = false;
    bool m_fitsWidth = false;
    bool m_isAntiAliased = true;
    bool m_isPrinting = false;
    bool m_loadsPicturesSynchronously = false;
    BRRendererView *m_view = nullptr;
    QSizeF m_documentElementsSize{0.0, 0.0};
    QColor m_cutAreaBorderColor;
    QColor m_cutAreaFillColor;
    bool m_isRenderingCover = false;
    std::shared_ptr<const void> m_cacheToken;
};
