#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>

class BRDElement;
class QPainter;

class BRDGuide;
using BRDGuidePtr = std::shared_ptr<BRDGuide>;

// One alignment guide: a line along an edge or the middle of a neighbour of
// the moving element, which pulls the element's edges onto it while they come
// within 1.5 view units and is drawn while it holds the element. Coordinates
// are view units, those of the elements' drawing bounds. Main thread.
class BRDGuide
{
public:
    // Sibling guides use the edges (0, 1, 4, 5), parent guides the middles (2, 3).
    enum Placement {
        VerticalOrigin = 0,
        HorizontalOrigin = 1,
        VerticalMiddle = 2,
        HorizontalMiddle = 3,
        VerticalSize = 4,
        HorizontalSize = 5,
    };
    enum Source { Sibling = 0, Parent = 1 };

    static inline const QString ChangedNotification = QStringLiteral("BRDGuideChanged");
    // Keys of the snap request: view units per unit of the vector, and the knob being dragged.
    static inline const QString ScalingFactorKey = QStringLiteral("scalingFactor");
    static inline const QString KnobCodeKey = QStringLiteral("knobCode");
    static constexpr int MoveKnob = 10;

    static BRDGuidePtr guideWithPlacement(int placement, int source, QPointF point, bool active, const QRectF &rect);

    int source() const { return m_source; }
    void setSource(int source) { m_source = source; }
    int placement() const { return m_placement; }
    void setPlacement(int placement) { m_placement = placement; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active) { m_isActive = active; }
    QPointF point() const { return m_point; }
    void setPoint(QPointF point) { m_point = point; }
    QRectF rect() const { return m_rect; }
    void setRect(const QRectF &rect) { m_rect = rect; }
    bool isVertical() const;

    // The strip the line is drawn in: 1 unit thick, running 12 units past the span at both ends.
    QRectF drawRect() const;
    // While active, the span grows to take in the element's drawing bounds.
    void updateDrawRectForElement(const BRDElement &element);
    // The vector (in units of the element's parent) corrected so that the
    // moved edge lands on the guide; activates the guide on a snap and
    // deactivates it, with the notification, when the element moves away.
    QPointF snapVector(QPointF vector, const BRDElement &element, const QVariantMap &userInfo);
    // The distance from the unmoved element's edge to the guide.
    QPointF snapVectorForElement(const BRDElement &element) const;
    // A blue hairline along the strip, only while active.
    void drawGuide(QPainter &painter) const;

    QString placementDescription() const;
    QString description() const;

private:
    int m_source = Sibling;
    int m_placement = VerticalOrigin;
    bool m_isActive = false;
    QPointF m_point;
    QRectF m_rect;
    QRectF m_drawRect;
};
