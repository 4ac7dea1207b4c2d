#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// The edition's interface images ("ui_*.png" and the like in the bundle's
// resource folder), decoded once and shared by every view. Main thread only.
class LMChromeImages
{
public:
    // The image named name (with or without ".png"); a null image when the
    // edition has none, so callers draw their own fallback.
    static QImage image(const QString &name);
    // The image file at path, decoded once; a null image when unreadable.
    static QImage imageAtPath(const QString &path);
    // Forgets every decoded image (tests switch bundles).
    static void clearCache();

    // Draws the whole image stretched over target; upsideDown mirrors it
    // vertically, as a pressed bezel shows its images.
    static void draw(QPainter &painter, const QImage &image, const QRectF &target,
                     bool upsideDown = false, qreal opacity = 1.0);
};
