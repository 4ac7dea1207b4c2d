#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QVariantMap>

class QPainter;

// What a group header reads of the view it is drawn into: the grid, or the
// event details bar that shows the open events' header.
class BRImageViewGroupHost
{
public:
    virtual ~BRImageViewGroupHost() = default;

    // The title's font (12 pixels), the count's (9 pixels) and the title line's height.
    virtual QFont groupFont() const;
    virtual QFont smallGroupFont() const;
    virtual float groupHeight() const;
    // Invalid: the header leaves the host's background as it is.
    virtual QColor backgroundColor() const = 0;
    virtual QColor borderColor() const = 0;
};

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

    virtual void drawInFrame(QPainter &painter, const QRectF &frame, const BRImageViewGroupHost &host);
    void drawTextInFrame(QPainter &painter, const QRectF &frame, const BRImageViewGroupHost &host);
    void drawThumbnailInFrame(QPainter &painter, const QRectF &square);
    // "3 pictures", "1 picture", in the user's language.
    static QString countText(int count);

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
