#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The plain geometry the print model shares. Orientation codes: 0 landscape,
// 1 portrait. Ratios are width over height. Any thread.

// 1 when w / h < 1, else 0 (a square is landscape).
int LMOrientationForSize(const QSizeF &size);
// w / h; 1 when that is 0 (or undefined).
float LMRatioForSize(const QSizeF &size);
// 1 / r; 1 when r is 0 or the result is 0.
float LMInvertedRatio(float ratio);
// h / w; 1 when that is 0 (or undefined).
float LMInvertedRatioForSize(const QSizeF &size);
QPointF LMInvertedPoint(const QPointF &point);
QSizeF LMInvertedSize(const QSizeF &size);
// Origin and size swapped.
QRectF LMInvertedRect(const QRectF &rect);
// The size's longer side becomes the target's longer side; ratio and orientation kept.
QSizeF LMScaledSizeToSize(const QSizeF &size, const QSizeF &target);
bool LMIsNormalizedSize(const QSizeF &size);
// The size turned landscape.
QSizeF LMNormalizedSize(const QSizeF &size);
// The long side over the short side.
float LMNormalizedRatioForSize(const QSizeF &size);
QRectF LMNormalizedRect(const QRectF &rect);
// Maps a rectangle in print pixels into display bounds of the target size.
QRectF LMScaledRectToSize(const QRectF &rect, const QSizeF &target);
// Whether the width is the side the picture's size fixes, for a print of
// ratio (operation 1 fit, 0 crop).
bool LMNeedFixedWidth(int operation, float width, float height, float ratio);

// "{w, h}" and "{{x, y}, {w, h}}" for descriptions and log lines.
QString LMSizeDescription(const QSizeF &size);
QString LMRectDescription(const QRectF &rect);
