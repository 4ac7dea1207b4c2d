#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// A rectangle given by its centre and its size; y is measured downwards from
// the top edge of the frame it lies in.
struct BRRect
{
    double centerX = 0.0;
    double centerY = 0.0;
    double width = 0.0;
    double height = 0.0;

    QPointF center() const { return {centerX, centerY}; }
    QSizeF size() const { return {width, height}; }
    // The same area as an origin rectangle in the same top-down coordinates.
    QRectF originRect() const { return {centerX - width / 2.0, centerY - height / 2.0, width, height}; }

    bool operator==(const BRRect &) const = default;
};
