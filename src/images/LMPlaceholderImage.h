#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;

// The image drawn in an empty picture frame: a grey fill with a darker
// frame, stretched to wherever it is drawn, and a plus sign on request.
// Shared instances, made on first use; drawn on the main thread.
class LMPlaceholderImage
{
public:
    static const LMPlaceholderImage *placeholderImage();
    virtual ~LMPlaceholderImage() = default;

    // Placeholder grey, 178/255 in red, green and blue.
    static QColor placeholderColor();
    // The grey darkened as the frame and the plus sign use it.
    static QColor darkerColor();

    // The 1 × 1 bitmap form.
    QImage image() const;
    // Draws into rect at the given opacity (the source rectangle and operation don't matter).
    virtual void drawInRect(QPainter &painter, const QRectF &rect, qreal fraction) const;
    // The plus sign the renderer adds in an empty picture frame.
    void drawAdditionalContentInRect(QPainter &painter, const QRectF &rect, qreal scalingFactor) const;
    // The length of one arm of the plus sign.
    static qreal plusArmLength(const QRectF &rect, qreal scalingFactor);

protected:
    LMPlaceholderImage() = default;
};
