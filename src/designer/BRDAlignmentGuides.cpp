/*
 * Builds the lines an element can snap to while it is moved, and keeps track of the strips they
 * are drawn in. A build compares the element's bounds with those of its siblings and its parent
 * and stores the guides in a sorted map; without any guide the map is dropped, and the other
 * methods then return at once. During a move the vector runs through snapVector, after which
 * updateDrawRectsForElement reports the strips to redraw. For that the caller passes in the result
 * of activeGuideRects from before the step.
 */
#include "designer/BRDAlignmentGuides.h"

#include <cmath>

#include <QPainter>

#include "designer/BRDElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"

namespace {

// One sibling line: its placement, the key texts it is known by, and the edge it is taken from.
struct SiblingLine
{
    int placement;
    // keyPrefix is joined with the coordinate to spot duplicates, listKeyPrefix with the sibling's
    // index to form the key in the guide list.
    const char *keyPrefix;
    const char *listKeyPrefix;
    // Applied to the sibling and to the selected element alike, so left edges are compared with
    // left edges and bottom edges with bottom edges, not crosswise.
    double (*edge)(const QRectF &bounds);
    bool vertical;
};

const SiblingLine kSiblingLines[] = {
    {BRDGuide::VerticalOrigin, "xsv", "xsv.", [](const QRectF &b) { return b.x(); }, true},
    {BRDGuide::HorizontalOrigin, "ysh", "ysh.", [](const QRectF &b) { return b.y(); }, false},
    {BRDGuide::VerticalSize, "xsv1", "xsv1.", [](const QRectF &b) { return b.x() + b.width(); }, true},
    {BRDGuide::HorizontalSize, "ysh1", "ysh1.", [](const QRectF &b) { return b.y() + b.height(); }, false},
};

const QString kParentMiddleX = QStringLiteral("xpm");
const QString kParentMiddleY = QStringLiteral("ypm");

} // namespace

void BRDAlignmentGuides::buildGuideListForElement(const BRDElement &element, const QRectF &rect)
{
    buildGuideListForElement(element, rect, true);
}

void BRDAlignmentGuides::buildGuideListForElement(const BRDElement &element, const QRectF &, bool current)
{
    // 1. Start an empty guide list for the element.
    m_guideList.emplace();
    const BRDElement *parent = element.parent();
    const QRectF e = element.drawingBounds();
    // 2. Remember which positions already have a guide.
    QStringList seen;
    // Counts guides really added; edges that are too far away or already known do not use up the
    // limit.
    int made = 0;
    // 3. Add guides along the siblings' edges and centres.
    const BRDElementList siblings = parent ? parent->children() : BRDElementList();
    for (int index = 0; index < siblings.size() && made < MaximumSiblingGuides; ++index) {
        const BRDElementPtr &child = siblings.at(index);
        if (!child || child.get() == &element)
            continue;
        const QRectF c = child->drawingBounds();
        for (const SiblingLine &line : kSiblingLines) {
            const double coordinate = line.edge(c);
            const double own = line.edge(e);
            // The limit itself still counts: with an own left edge at 100, a sibling's at 101.5
            // gets a guide and one at 101.6 does not.
            if (current && (coordinate < own - SnapDistance || coordinate > own + SnapDistance))
                continue;
            const QPointF point = line.vertical ? QPointF(coordinate, 0.0) : QPointF(0.0, coordinate);
            // Two siblings with their left edge at 40 share one guide, made from the bounds of the
            // first. A left and a right edge at 40 give two, because their prefixes differ.
            const QString key = QString::fromLatin1(line.keyPrefix) + extensions::stringFromPoint(point);
            if (seen.contains(key)) {
                LMLogDebug("ignoring same key:%@", key);
                continue;
            }
            seen.append(key);
            // The index is the sibling's place among all the parent's children, so the numbers may
            // have gaps.
            m_guideList->insert(QString::fromLatin1(line.listKeyPrefix) + QString::number(index),
                                BRDGuide::guideWithPlacement(line.placement, BRDGuide::Sibling, point, current, c));
            ++made;
        }
    }
    // 4. Add guides along the parent's centre and edges.
    if (parent) {
        const QRectF p = parent->drawingBounds();
        // Centres are compared here, not edges. A parent from 0 to 200 has its centre at 100; an
        // element at 60 with width 78 has its own at 99, which is near enough for a guide.
        const double pcx = p.x() + p.width() * 0.5;
        const double pcy = p.y() + p.height() * 0.5;
        const double ecx = e.width() * 0.5 + e.x();
        const double ecy = e.height() * 0.5 + e.y();
        if (!current || std::abs(pcx - ecx) <= SnapDistance)
            m_guideList->insert(kParentMiddleX, BRDGuide::guideWithPlacement(BRDGuide::VerticalMiddle, BRDGuide::Parent,
                                                                             QPointF(pcx, 0.0), current, p));
        if (!current || std::abs(pcy - ecy) <= SnapDistance)
            m_guideList->insert(kParentMiddleY, BRDGuide::guideWithPlacement(BRDGuide::HorizontalMiddle,
                                                                             BRDGuide::Parent, QPointF(0.0, pcy),
                                                                             current, p));
    }
    // 5. No guides means no list.
    if (m_guideList->isEmpty())
        m_guideList.reset();
}

QPointF BRDAlignmentGuides::snapVector(QPointF vector, const BRDElement &element, const QVariantMap &userInfo)
{
    if (!m_guideList)
        return vector;
    // Each guide receives the vector as the one before it left it, so the order matters. The keys
    // sort as text: "xpm" comes before "xsv." and "xsv1.", then the y keys follow in the same way,
    // and "xsv.10" precedes "xsv.2".
    for (const BRDGuidePtr &guide : std::as_const(*m_guideList))
        vector = guide->snapVector(vector, element, userInfo);
    return vector;
}

std::optional<QMap<QString, QRectF>> BRDAlignmentGuides::activeGuideRects() const
{
    if (!m_guideList)
        return std::nullopt;
    QMap<QString, QRectF> rects;
    for (auto guide = m_guideList->cbegin(); guide != m_guideList->cend(); ++guide) {
        if ((*guide)->isActive())
            rects.insert(guide.key(), (*guide)->drawRect());
    }
    if (rects.isEmpty())
        return std::nullopt;
    return rects;
}

void BRDAlignmentGuides::updateDrawRectsForElement(const BRDElement &element,
                                                   const std::optional<QMap<QString, QRectF>> &previousGuides,
                                                   BRDGuideView &view, const std::optional<QTransform> &transform)
{
    if (!m_guideList)
        return;
    // 1. Move each guide's drawing with the element.
    for (const BRDGuidePtr &guide : std::as_const(*m_guideList))
        guide->updateDrawRectForElement(element);
    // 2. Nothing to redraw without active guides.
    const std::optional<QMap<QString, QRectF>> current = activeGuideRects();
    if (!current)
        return;
    // 3. Redraw each active guide together with where it was.
    for (auto entry = current->cbegin(); entry != current->cend(); ++entry) {
        QRectF area = entry.value();
        // The old strip is included so that the line is also wiped where it stood before the step.
        if (previousGuides && previousGuides->contains(entry.key()))
            area = area.united(previousGuides->value(entry.key()));
        // A rotation turns the strip into a slanted polygon; its bounding rectangle covers all of
        // it.
        if (transform)
            area = transform->map(QPolygonF(area)).boundingRect();
        view.setNeedsDisplayInRect(area);
    }
}

void BRDAlignmentGuides::drawGuidesInRect(QPainter &painter, const QRectF &rect) const
{
    if (!m_guideList)
        return;
    for (const BRDGuidePtr &guide : std::as_const(*m_guideList)) {
        if (guide->drawRect().intersects(rect))
            guide->drawGuide(painter);
    }
}

void BRDAlignmentGuides::deactivate()
{
    if (!m_guideList)
        return;
    // The list itself is kept, so the same guides can become active again without a new build.
    for (const BRDGuidePtr &guide : std::as_const(*m_guideList))
        guide->setActive(false);
}

QString BRDAlignmentGuides::description() const
{
    QString text = QStringLiteral("0x%1").arg(quintptr(this), 0, 16);
    if (!m_guideList || m_guideList->isEmpty())
        return text + QStringLiteral(" empty");
    text += u'\n';
    QStringList guides;
    for (const BRDGuidePtr &guide : std::as_const(*m_guideList))
        guides << guide->description();
    return text + guides.join(u'\n');
}
