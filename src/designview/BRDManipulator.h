#pragma once

#include "renderer/BRRendererView.h"

#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <memory>
#include <optional>

class BRDElement;
class QPainter;

// The selection frame of a design view: an orange outline around the
// selected element with knobs for moving, rotating and resizing, and the hit
// test that tells which knob lies under the mouse. The renderer places it at
// each drawing pass and draws it last. Main thread only.
class BRDManipulator : public BRRendererManipulator
{
public:
    // Knob codes, as the view hands them to its delegate and to the
    // element's resize operation; 1 and 9 are not used.
    enum Knob {
        NoKnob = 0,
        RotateKnob = 2,
        BottomLeftKnob = 3,
        BottomRightKnob = 4,
        TopEdgeKnob = 5,
        BottomEdgeKnob = 6,
        LeftEdgeKnob = 7,
        RightEdgeKnob = 8,
        MoveKnob = 10,
    };

    // One row of the knob table: the image, its size and where its centre
    // lies on the drawing rectangle (fractions of width and height).
    struct KnobShape
    {
        int code;
        const char *imageName;
        double size;
        double centreX;
        double centreY;
    };
    // In drawing order: move, rotate, the bottom corners, then the edges.
    static const KnobShape *knobTable();
    static constexpr int KnobCount = 8;
    // The knob's centre on rect, in the rectangle's coordinates.
    static QPointF knobCentre(const KnobShape &knob, const QRectF &rect);

    // No element, the zero rectangle, no transforms, knobs hidden.
    BRDManipulator() = default;

    static BRDManipulator *sharedManipulator();
    static void releaseManipulator();

    // The element is not owned: the frame forgets it when it goes.
    void attachToElement(const std::shared_ptr<BRDElement> &element);
    BRDElement *attachedElement() const override;

    void setDrawingRect(const QRectF &rect) override { m_drawingRect = rect; }
    QRectF drawingRect() const { return m_drawingRect; }
    void setShowsKnobs(bool shows) { m_showsKnobs = shows; }
    bool showsKnobs() const { return m_showsKnobs; }
    // Keeps the inverse of the renderer's rotation; transform() answers that inverse.
    void setTransform(const std::optional<QTransform> &transform) override;
    std::optional<QTransform> transform() const { return m_transform; }
    void setPrintTransform(const std::optional<QTransform> &transform) override { m_printTransform = transform; }
    std::optional<QTransform> printTransform() const { return m_printTransform; }

    void draw(QPainter &painter) { drawWithKnobs(painter, true, false); }
    // The advanced flag changes neither the drawing nor the hit test.
    void drawWithKnobs(QPainter &painter, bool knobs, bool advancedMode) override;
    // The knob under a view point; 0 for none.
    int knobUnderPoint(QPointF point, bool advancedMode) const;
    // The area in view units the frame of an element with that rectangle covers.
    QRectF drawingRect(const QRectF &rect, bool withKnobs) const;

    // Whether an element has a geometry the view can show and manipulate:
    // a size above zero and finite numbers.
    static bool hasUsableGeometry(const BRDElement &element);

private:
    std::weak_ptr<BRDElement> m_attachedElement;
    QRectF m_drawingRect;
    bool m_showsKnobs = false;
    std::optional<QTransform> m_transform;
    std::optional<QTransform> m_printTransform;
};
