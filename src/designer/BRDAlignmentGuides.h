#pragma once

#include "designer/BRDGuide.h"

#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>
#include <QVariantMap>

#include <optional>

class BRDElement;
class QPainter;

// What the guides need of the view they are drawn in.
class BRDGuideView
{
public:
    virtual ~BRDGuideView() = default;
    // Marks the rectangle (view units) for redrawing.
    virtual void setNeedsDisplayInRect(const QRectF &rect) = 0;
};

// The guides of the selected element: its siblings' edges and its parent's
// middles. The view passes every requested movement through them and redraws
// the areas of the guides that changed. Main thread, with the design view.
class BRDAlignmentGuides
{
public:
    static constexpr int MaximumSiblingGuides = 48;
    static constexpr double SnapDistance = 1.5;

    // With currentPosition false every guide is made, inactive (the view's
    // way when an element is selected); with true only those within 1.5 units
    // of the element's present position, active. The rectangle takes no part.
    void buildGuideListForElement(const BRDElement &element, const QRectF &rect, bool currentPosition);
    void buildGuideListForElement(const BRDElement &element, const QRectF &rect);
    // The vector passed through every guide in turn (in key order).
    QPointF snapVector(QPointF vector, const BRDElement &element, const QVariantMap &userInfo);
    // Key -> drawing strip of every active guide; nothing when none is active.
    std::optional<QMap<QString, QRectF>> activeGuideRects() const;
    // Asks the view to redraw the strips of the active guides, each joined
    // with its strip before the step, mapped through the transform when given.
    void updateDrawRectsForElement(const BRDElement &element, const std::optional<QMap<QString, QRectF>> &previousGuides,
                                   BRDGuideView &view, const std::optional<QTransform> &transform);
    // Draws the active guides whose strips meet the rectangle.
    void drawGuidesInRect(QPainter &painter, const QRectF &rect) const;
    // Every guide inactive, without a notification.
    void deactivate();

    // Nothing when the last build made no guide.
    const std::optional<QMap<QString, BRDGuidePtr>> &guideList() const { return m_guideList; }
    QString description() const;

private:
    std::optional<QMap<QString, BRDGuidePtr>> m_guideList;
};
