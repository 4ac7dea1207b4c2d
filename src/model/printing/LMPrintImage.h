#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QVariantMap>

#include <memory>

class QPainter;
class LMPrintImage;
using LMPrintImagePtr = std::shared_ptr<LMPrintImage>;

// Keys of the drawing dictionary.
inline const QString LMPrintDrawHideCutKey = QStringLiteral("HideCut");
inline const QString LMPrintDrawPaperBorderKey = QStringLiteral("DrawPaperBorder");
inline const QString LMPrintDrawPaperTypeKey = QStringLiteral("DrawPaperType");
inline const QString LMPrintDrawPrintInfoKey = QStringLiteral("PrintInfo");
// The paper type whose prints show the glossy sheen.
inline const QString LMGlossyPaperType = QStringLiteral("{glossy}");

// One picture with the geometry a print computed for it: the pixel size of
// the finished print (target size), the part of the picture that is printed
// (visible rectangle, picture pixels) and where it lies in the print (image
// rectangle, print pixels). Renders the finished print and draws the print's
// look on screen. One thread at a time; the order thread works on its own.
class LMPrintImage
{
public:
    LMPrintImage(const QImage &image, const QSizeF &targetSize);
    // No picture; both rectangles (0, 0, size).
    explicit LMPrintImage(const QSizeF &targetSize);
    static LMPrintImagePtr printImage(const QImage &image, const QSizeF &size);
    static LMPrintImagePtr printImageForSize(const QSizeF &size);
    // Picture, target size, rectangles and flags; neither offset nor cached image.
    LMPrintImagePtr copy() const;

    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    // Rounded down to whole pixels.
    void setTargetSize(const QSizeF &size);
    QSizeF targetSize() const { return m_targetSize; }
    QRectF imageRect() const { return m_imageRect; }
    void setImageRect(const QRectF &rect) { m_imageRect = rect; }
    QRectF visibleRect() const { return m_visibleRect; }
    void setVisibleRect(const QRectF &rect) { m_visibleRect = rect; }
    QPointF offset() const { return m_offset; }
    void setOffset(const QPointF &offset) { m_offset = offset; }
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool draws) { m_drawsBackground = draws; }
    // Turning caching off drops the cached render.
    void setUseCache(bool use);
    bool useCache() const { return m_useCache; }

    // The picture's pixel size, or the target size without a picture.
    QSizeF sizeInPixel() const;
    int orientation() const;
    QString description() const;

    // The edition's "glossy_BG" picture, read once per run. Any thread.
    static QImage glossyBackground();
    static void resetGlossyBackgroundForTests();

    // Both rectangles back to the whole picture.
    void resetPrint();
    // The visible part of the picture drawn into rect of a new image of size
    // pixels, on white (JPEG has no transparency). Null when nothing can be made.
    QImage renderImageInRect(const QRectF &rect, const QSizeF &size);
    // Where a view draws the printed part of a picture of imageSize for bounds.
    QRectF drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds, int operation) const;
    // A dragged movement clamped to the room the picture has, in the landscape frame.
    QPointF calcOffset(const QPointF &delta, int operation) const;
    // The print's look: the picture (its sourceRect) drawn into targetRect
    // with the cut-away part dimmed, paper border and sheen as userInfo asks.
    void drawImage(QPainter &painter, const QImage &image, const QRectF &targetRect, const QRectF &sourceRect,
                   int operation, const QVariantMap &userInfo) const;

private:
    QImage m_image;
    QImage m_cachedImage;
    QPointF m_offset;
    QSizeF m_targetSize;
    QRectF m_imageRect;
    QRectF m_visibleRect;
    bool m_drawsBackground = false;
    bool m_useCache = false;
};
