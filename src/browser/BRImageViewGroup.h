#pragma once

#include <QRectF>
#include <QVariantMap>

class BRImageView;
class QPainter;

// The header above a group of a grid: an optional thumbnail, the group's
// name and its picture count. Main thread only.
class BRImageViewGroup
{
public:
    virtual ~BRImageViewGroup() = default;

    void setGroup(const QVariantMap &group) { m_group = group; }
    const QVariantMap &group() const { return m_group; }
    // The area the header's content took at the last drawing or measuring.
    QRectF usedRect() const { return m_usedRect; }
    void setMeasureOnly(bool measureOnly) { m_measureOnly = measureOnly; }
    bool drawsThumbnail() const;

    virtual void drawInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view);
    void drawTextInFrame(QPainter &painter, const QRectF &frame, const BRImageView &view);
    void drawThumbnailInFrame(QPainter &painter, const QRectF &square, const BRImageView &view);

    // Where the header puts its parts, from the frame's left edge.
    static constexpr qreal kThumbnailLeft = 12;
    static constexpr qreal kThumbnailSide = 32;
    static constexpr qreal kTitleLeft = 10;
    static constexpr qreal kCountLeft = 12;
    static constexpr qreal kThumbnailShift = 35;

private:
    QRectF m_usedRect;
    QVariantMap m_group;
    bool m_measureOnly = false;
};
