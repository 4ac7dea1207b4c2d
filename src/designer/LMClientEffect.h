#pragma once

#include "designer/BREffect.h"

#include <QVariantMap>

class QImage;

// An effect the client applies itself: the monochrome tint of a frame.
// Main thread.
class LMClientEffect : public BREffect
{
public:
    // Tint keys: "color" (a colour text) and "intensity" (a number).
    static inline const QString TintColorKey = QStringLiteral("color");
    static inline const QString TintIntensityKey = QStringLiteral("intensity");

    LMClientEffect() = default;

    BREffectPtr copy() const override;
    QString archiveClassName() const override { return QStringLiteral("LMClientEffect"); }

    // Kept and copied; read by nothing.
    QVariantMap attributes() const { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) { m_attributes = attributes; }
    QVariantMap tint() const { return m_tint; }
    void setTint(const QVariantMap &tint) { m_tint = tint; }

    // The image tinted; the image unchanged while no tint is set.
    ExtentImage attachToImage(const ExtentImage &image, QRectF rect, bool flipped) override;
    // A bitmap of the same size with the tinted picture drawn into rect.
    QImage attachToBitmap(const QImage &image, QRectF rect, bool flipped);

private:
    ExtentImage attachTint(const ExtentImage &image) const;

    QVariantMap m_attributes;
    QVariantMap m_tint;
};
