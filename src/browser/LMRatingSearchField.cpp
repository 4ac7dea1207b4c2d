/*
 * Draws a row of five rating marks between two buttons and turns mouse positions into a rating. A
 * press is tested against the cancel button, then the search button, and otherwise goes to
 * trackAt(), which drags use as well. trackAt() converts the point, stores the value and emits
 * valueChanged. Painting and hit testing share starRect() and step(), so a change to either moves
 * the marks and their clickable areas together.
 */
#include "browser/LMRatingSearchField.h"

#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

#include "helpers/LMLocalizedString.h"

namespace {
const QString kMarkFontFamily = QStringLiteral("Osaka-Mono");
constexpr int kMarkPointSize = 12;
constexpr int kMarkCount = 5;
} // namespace

LMRatingSearchField::LMRatingSearchField(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

// Emits no valueChanged, so code can set the field without being called back. Values outside 0 to
// 5 are clamped.
void LMRatingSearchField::setIntValue(int value)
{
    value = std::clamp(value, 0, kMarkCount);
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QRectF LMRatingSearchField::searchButtonRect() const
{
    return QRectF(0, 0, ButtonWidth, height());
}

QRectF LMRatingSearchField::cancelButtonRect() const
{
    return QRectF(width() - ButtonWidth, 0, ButtonWidth, height());
}

QRectF LMRatingSearchField::starRect() const
{
    const QRectF search = searchButtonRect();
    const QRectF cancel = cancelButtonRect();
    // At the hinted width of 150 this spans x 20 to 130, and step() is 110 / 5.5 = 20.
    return QRectF(search.x() + search.width(), 0, width() - search.width() - cancel.width(), height());
}

int LMRatingSearchField::integerValueAtPoint(const QPointF &point) const
{
    const QRectF search = searchButtonRect();
    // The first half step belongs to 0, which leaves room to clear the rating. With a step of 20
    // the marks start at x 30: a point at 30 gives 0, 31 to 50 give 1, and 130 gives 5. The clamp
    // covers points outside the marks.
    const double value = std::ceil((point.x() - (search.x() + search.width() + step() * 0.5)) / step());
    return std::clamp(int(value), 0, kMarkCount);
}

QSize LMRatingSearchField::sizeHint() const
{
    return QSize(2 * ButtonWidth + 110, 22);
}

QFont LMRatingSearchField::markFont() const
{
    // The edition's mono font when installed, else the system font.
    if (QFontDatabase::hasFamily(kMarkFontFamily)) {
        QFont font(kMarkFontFamily);
        font.setPointSize(kMarkPointSize);
        return font;
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(kMarkPointSize);
    return font;
}

void LMRatingSearchField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The field: a rounded frame like the text search beside it.
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.lineWidth = 1;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRectF search = searchButtonRect().adjusted(5, 0, -3, 0);
    const double glass = std::min(search.width(), search.height()) * 0.45;
    const QPointF centre(search.center().x() - 1, search.center().y() - 1);
    painter.setPen(QPen(palette().color(QPalette::Text), 1.4));
    painter.drawEllipse(centre, glass / 2, glass / 2);
    painter.drawLine(centre + QPointF(glass * 0.35, glass * 0.35), centre + QPointF(glass * 0.8, glass * 0.8));

    const QRectF cancel = cancelButtonRect();
    const QPointF cross = cancel.center();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(150, 150, 150));
    painter.drawEllipse(cross, 6, 6);
    painter.setPen(QPen(Qt::white, 1.4));
    painter.drawLine(cross + QPointF(-2.5, -2.5), cross + QPointF(2.5, 2.5));
    painter.drawLine(cross + QPointF(-2.5, 2.5), cross + QPointF(2.5, -2.5));

    const QString star = LMLocalizedString(QStringLiteral("RankingStar"));
    const QString dot = LMLocalizedString(QStringLiteral("RankingDot"));
    painter.setFont(markFont());
    painter.setPen(QColor(64, 64, 64));
    const QRectF stars = starRect();
    const QFontMetricsF metrics(painter.font());
    for (int i = 0; i < kMarkCount; ++i) {
        // A value of 3 draws stars for i = 0, 1 and 2 and dots for the rest.
        const QString mark = m_value > i ? star : dot;
        const double x = stars.x() + i * step() + step() * 0.5;
        const double y = stars.y() + (stars.height() - metrics.height()) * 0.5;
        // drawText places the baseline at the given y, so the ascent is added to the top of the
        // centred line.
        painter.drawText(QPointF(x, y + metrics.ascent()), mark);
    }
}

void LMRatingSearchField::trackAt(const QPointF &point)
{
    // Tests the x position alone by putting in the vertical centre, so a drag that drifts above or
    // below the field still counts.
    if (!starRect().contains(point.x(), starRect().center().y()))
        return;
    const int value = integerValueAtPoint(point);
    if (value != m_value) {
        m_value = value;
        update();
    }
    // Emitted for each tracked point, even when the value stays the same, so listeners must cope
    // with repeats.
    emit valueChanged(m_value);
}

void LMRatingSearchField::mousePressEvent(QMouseEvent *event)
{
    const QPointF point = event->position();
    if (cancelButtonRect().contains(point)) {
        // The value is left as it is; the receiver decides what cancelling means for it.
        emit canceled();
        return;
    }
    if (searchButtonRect().contains(point)) {
        if (m_menu)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
        // Returns even without a menu, so a press on this button never reaches the marks.
        return;
    }
    trackAt(point);
}

void LMRatingSearchField::mouseMoveEvent(QMouseEvent *event)
{
    // Move events report the held buttons in buttons(); button() is empty for them.
    if (event->buttons() & Qt::LeftButton)
        trackAt(event->position());
}
