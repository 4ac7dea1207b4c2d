// The pixel work of binding pictures: scaling each placed picture into its
// rectangle, its shadow, and the composed image of a cache entry.
#include "layouts/BookBindingComposition.h"

#include <QPen>

#include <algorithm>
#include <cmath>

#include "helpers/LMLog.h"
#include "images/LMShadowBlur.h"

namespace {

// The shadowed layer: what is drawn into it is drawn over its own blurred
// alpha in black, offset as on paper (positive x right, negative y below).
class BookDrawingShadowLayer
{
public:
    // Opens a transparent layer in the target's pixels; the destructor puts shadow and layer onto
    // the target. Target and picture are kept by reference, so both have to outlive this object.
    BookDrawingShadowLayer(QPainter &target, const BookBindingPlacedPicture &picture) : m_target(target), m_picture(picture)
    {
        // With the cache always on, pictures are drawn into composed images:
        // the layer is opened with the scales (m, -m).
        const double xScale = picture.pixelsPerMM;
        const double yScale = -picture.pixelsPerMM;
        LMLogDebug("SHADOW: mm %.3f x: %.3f y: %.3f", picture.pixelsPerMM, xScale, yScale);
        // Turns the offset from millimetres into pixels. At 4 pixels per mm the default (2, -2)
        // becomes (8, 8): the sign of y flips because y grows downwards in the image.
        m_offset = QPointF(picture.shadowOffset.width() * std::abs(xScale),
                           -picture.shadowOffset.height() * std::abs(yScale));
        // The layer covers the picture and its blur, not the whole target.
        const double blur = std::max(0.0, picture.shadowBlur) * 2 + 2;
        const QRect device(0, 0, target.device()->width(), target.device()->height());
        // A blur of 4 widens the area by 4 * 2 + 2 = 10 pixels on each side. The transform maps
        // the picture to device pixels first, the result is rounded outwards to whole pixels, and
        // what lies off the device is cut away.
        m_area = target.transform()
                     .mapRect(picture.target)
                     .adjusted(-blur, -blur, blur, blur)
                     .toAlignedRect()
                     .intersected(device);
        // The area is empty when the picture lies wholly off the target. One pixel is the least
        // that still gives the painter a valid image.
        m_layer = shadowblur::transparentImage(m_area.size().expandedTo(QSize(1, 1)));
        m_painter.begin(&m_layer);
        m_painter.setRenderHints(target.renderHints());
        // Applies the target's transform and then moves the area's corner to (0, 0), so the
        // picture is drawn into the layer with the same coordinates as into the target.
        m_painter.setTransform(target.transform() * QTransform::fromTranslate(-m_area.x(), -m_area.y()));
    }
    ~BookDrawingShadowLayer()
    {
        // The painter has to finish before the layer's pixels are read for the shadow.
        m_painter.end();
        const QImage shadow =
            shadowblur::shadowFromAlpha(m_layer, m_picture.shadowBlur, Qt::black, m_picture.shadowOpacity);
        m_target.save();
        // m_area and m_offset are already in device pixels, so the target's transform must not
        // apply to them again.
        m_target.resetTransform();
        m_target.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_target.setOpacity(1.0);
        m_target.drawImage(QPointF(m_area.topLeft()) + m_offset, shadow);
        // Drawn after the shadow, which would otherwise cover the picture.
        m_target.drawImage(m_area.topLeft(), m_layer);
        m_target.restore();
    }
    BookDrawingShadowLayer(const BookDrawingShadowLayer &) = delete;
    BookDrawingShadowLayer &operator=(const BookDrawingShadowLayer &) = delete;

    QPainter &painter() { return m_painter; }

private:
    QPainter &m_target;
    const BookBindingPlacedPicture &m_picture;
    QPointF m_offset;
    QRect m_area;
    QImage m_layer;
    QPainter m_painter;
};

// Mode and opacity are set between save and restore, so they don't carry over to the next picture.
void drawPlacedPicture(QPainter &into, const BookBindingPlacedPicture &picture)
{
    into.save();
    into.setCompositionMode(picture.operation);
    into.setOpacity(picture.opacity);
    into.drawImage(picture.target, picture.image, picture.source);
    into.restore();
}

} // namespace

namespace bookbinding {

void markPlacedPicture(QPainter &painter, const QRectF &rect, const QColor &colour, bool coverImage)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(colour, 1.5);
    // Dash lengths are in units of the pen width, hence the division by 1.5: the cover gets dashes
    // of 7 with gaps of 5, other pictures 2 and 2.
    pen.setDashPattern(coverImage ? QList<qreal>{7.0 / 1.5, 5.0 / 1.5} : QList<qreal>{2.0 / 1.5, 2.0 / 1.5});
    pen.setDashOffset(coverImage ? 5.0 / 1.5 : 0.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    // Moves the line inwards by half the pen width, so the 1.5 wide stroke stays inside the
    // rectangle.
    painter.drawRect(rect.adjusted(0.75, 0.75, -0.75, -0.75));
    painter.restore();
}

// Resolves a picture that comes with a maker, then draws it, with its shadow if it has one, and
// last its frame. Hiding a picture suppresses the first two but not the frame.
void paintPlacedPicture(QPainter &painter, const BookBindingPlacedPicture &picture)
{
    if (picture.makeImage) {
        BookBindingPlacedPicture made = picture;
        // Cleared so that the nested call below takes the plain path; otherwise it would call the
        // maker again without end.
        made.makeImage = nullptr;
        made.image = picture.makeImage();
        // Drawn over the target rectangle as the picture it stands for would be.
        if (made.image.isNull())
            made.hidden = true;
        else if (made.source.isEmpty() || made.image.size() != picture.source.size().toSize())
            made.source = QRectF(QPointF(0, 0), QSizeF(made.image.size()));
        // The source given beforehand is kept only if it isn't empty and its size equals that of
        // the image made. With a source of 300 x 200 and an image of 600 x 400, the whole image is
        // used instead.
        paintPlacedPicture(painter, made);
        return;
    }
    if (!picture.hidden) {
        if (picture.shadow) {
            // The layer's destructor runs at the end of this block and draws shadow and picture,
            // so both are on the target before the frame follows.
            BookDrawingShadowLayer layer(painter, picture);
            drawPlacedPicture(layer.painter(), picture);
        } else {
            drawPlacedPicture(painter, picture);
        }
    }
    if (picture.marked)
        markPlacedPicture(painter, picture.target, picture.markColour, picture.coverImage);
}

// Paints the pictures in list order, later ones over earlier ones, and then the marking tint if
// one is set.
QImage composeBindingImage(const BookBindingComposition &composition)
{
    QImage composed = shadowblur::transparentImage(composition.size);
    if (composed.isNull())
        return {};
    QPainter painter(&composed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BookBindingPlacedPicture &picture : composition.pictures)
        paintPlacedPicture(painter, picture);
    if (composition.tint != BookBindingComposition::Tint::None) {
        const bool print = composition.tint == BookBindingComposition::Tint::PrintElement;
        const QSize size = composition.size;
        QColor tint = print ? Qt::green : Qt::blue;
        // At a tenth of full opacity the pictures stay visible under the marking.
        tint.setAlphaF(0.1);
        painter.fillRect(composed.rect(), tint);
        painter.setPen(QPen(print ? Qt::darkGreen : Qt::darkBlue, 1));
        painter.drawLine(0, 0, size.width(), size.height());
        painter.drawLine(0, size.height(), size.width(), 0);
        // An image of 400 x 500 gives (400 + 500) / 30 = 30; when the sides add up to less than
        // 600, the minimum of 20 applies.
        const double radius = std::max(20.0, (size.width() + size.height()) / 30.0);
        // Angles are in sixteenths of a degree. The arc is centred on the top left corner and runs
        // from straight down to the right, the one quarter that falls inside the image.
        painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), -90 * 16, 90 * 16);
    }
    return composed;
}

} // namespace bookbinding
