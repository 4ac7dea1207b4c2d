#pragma once

#include "images/LMPlaceholderImage.h"

// The image drawn in an empty text frame: a grey frame without fill.
class LMPlaceholderTextImage : public LMPlaceholderImage
{
public:
    static const LMPlaceholderTextImage *placeholderImage();
    void drawInRect(QPainter &painter, const QRectF &rect, qreal fraction) const override;

private:
    LMPlaceholderTextImage() = default;
};
