#include "designview/BRDManipulator.h"

#include "designer/BRDElement.h"
#include "renderer/BRRenderer.h"
#include "renderer/LMNamedImages.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Drawing order; the hit test walks its own order (see knobUnderPoint).
const BRDManipulator::KnobShape kKnobs[BRDManipulator::KnobCount] = {
    {BRDManipulator::MoveKnob, "frame_btn_move", 17.0, 0.0, 0.0},
    {BRDManipulator::RotateKnob, "frame_btn_rotate", 17.0, 1.0, 0.0},
    {BRDManipulator::BottomRightKnob, "frame_btn_resize_R", 13.0, 1.0, 1.0},
    {BRDManipulator::BottomLeftKnob, "frame_btn_resize_L", 13.0, 0.0, 1.0},
    {BRDManipulator::TopEdgeKnob, "frame_btn_resize", 9.0, 0.5, 0.0},
    {BRDManipulator::BottomEdgeKnob, "frame_btn_resize", 9.0, 0.5, 1.0},
    {BRDManipulator::LeftEdgeKnob, "frame_btn_resize", 9.0, 0.0, 0.5},
    {BRDManipulator::RightEdgeKnob, "frame_btn_resize", 9.0, 1.0, 0.5},
};

// Where knobs overlap on a small element, the later one wins.
const int kHitOrder[BRDManipulator::KnobCount] = {
    BRDManipulator::MoveKnob,     BRDManipulator::BottomLeftKnob, BRDManipulator::RotateKnob,
    BRDManipulator::BottomRightKnob, BRDManipulator::TopEdgeKnob, BRDManipulator::BottomEdgeKnob,
    BRDManipulator::LeftEdgeKnob, BRDManipulator::RightEdgeKnob,
};

const QColor kFrameColour = QColor::fromRgbF(1.0f, 0.5f, 0.0f);

const BRDManipulator::KnobShape &knobWithCode(int code)
{
    for (const BRDManipulator::KnobShape &knob : kKnobs) {
        if (knob.code == code)
            return knob;
    }
    return kKnobs[0];
}

BRDManipulator *s_sharedManipulator = nullptr;

} // namespace

const BRDManipulator::KnobShape *BRDManipulator::knobTable()
{
    return kKnobs;
}

QPointF BRDManipulator::knobCentre(const KnobShape &knob, const QRectF &rect)
{
    return {rect.x() + knob.centreX * rect.width(), rect.y() + knob.centreY * rect.height()};
}

BRDManipulator *BRDManipulator::sharedManipulator()
{
    if (!s_sharedManipulator)
        s_sharedManipulator = new BRDManipulator;
    return s_sharedManipulator;
}

void BRDManipulator::releaseManipulator()
{
    delete s_sharedManipulator;
    s_sharedManipulator = nullptr;
}

void BRDManipulator::attachToElement(const std::shared_ptr<BRDElement> &element)
{
    m_attachedElement = element;
}

BRDElement *BRDManipulator::attachedElement() const
{
    return m_attachedElement.lock().get();
}

void BRDManipulator::setTransform(const std::optional<QTransform> &transform)
{
    if (transform)
        m_transform = transform->inverted();
    else
        m_transform.reset();
}

bool BRDManipulator::hasUsableGeometry(const BRDElement &element)
{
    return BRRenderer::hasShowableGeometry(element) && element.size().width() > 0.0 && element.size().height() > 0.0;
}

void BRDManipulator::drawWithKnobs(QPainter &painter, bool knobs, bool advancedMode)
{
    Q_UNUSED(advancedMode)
    // 1. Nothing to draw around a side or an element without size.
    const BRDElement *element = attachedElement();
    if (!element || element->type() == BRDElement::PrintType || !hasUsableGeometry(*element))
        return;
    // 2. and 3. Draw in the side's and the element's turned coordinates.
    painter.save();
    if (m_printTransform)
        painter.setWorldTransform(*m_printTransform, true);
    if (element->angle() != 0.0f && m_transform)
        painter.setWorldTransform(m_transform->inverted(), true);
    // 4. The frame.
    painter.setPen(QPen(kFrameColour, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_drawingRect.adjusted(-1.0, -1.0, 1.0, 1.0));
    // 5. A drop target shows its frame without knobs.
    if (knobs && m_showsKnobs) {
        for (const KnobShape &knob : kKnobs) {
            const QImage image = namedimages::imageNamed(QString::fromLatin1(knob.imageName));
            if (image.isNull())
                continue;
            // Whole points keep the small pictures sharp.
            const QPointF corner = knobCentre(knob, m_drawingRect) - QPointF(knob.size / 2.0, knob.size / 2.0);
            const QPointF origin(std::round(corner.x()), std::round(corner.y()));
            painter.drawImage(QRectF(origin, QSizeF(knob.size, knob.size)), image);
        }
    }
    // 6. Back to the caller's painter state.
    painter.restore();
}

int BRDManipulator::knobUnderPoint(QPointF point, bool advancedMode) const
{
    Q_UNUSED(advancedMode)
    // 1. Only a manipulable element has knobs.
    const BRDElement *element = attachedElement();
    if (!element || !element->allowsManipulation() || !hasUsableGeometry(*element))
        return NoKnob;
    // 2. and 3. The point in the element's turned coordinates.
    if (m_printTransform)
        point = m_printTransform->inverted().map(point);
    if (element->angle() != 0.0f && m_transform)
        point = m_transform->map(point);
    // 4. The last knob in the hit order under the point.
    int hit = NoKnob;
    for (int code : kHitOrder) {
        const KnobShape &knob = knobWithCode(code);
        const QPointF offset = point - knobCentre(knob, m_drawingRect);
        const double radius = knob.size / 2.0;
        if (offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius)
            hit = code;
    }
    return hit;
}

QRectF BRDManipulator::drawingRect(const QRectF &rect, bool withKnobs) const
{
    // 1. The element's area, with room for the knobs.
    QRectF area = rect;
    if (withKnobs)
        area = QRectF(rect.x() - 9.0, rect.y() - 9.0, rect.width() + 18.0, rect.height() + 16.0);
    // 2. and 3. Turned with the element and placed on the side.
    QPainterPath path;
    path.addRect(area);
    const BRDElement *element = attachedElement();
    if (element && element->angle() != 0.0f) {
        if (const std::optional<QTransform> turn = element->currentRotationTransform())
            path = turn->map(path);
    }
    if (m_printTransform)
        path = m_printTransform->map(path);
    return path.boundingRect();
}
