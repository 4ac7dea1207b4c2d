/*
 * Produces numbered test pictures once a chosen delay after start() has passed. The frame timer
 * and latestFrame() both lead to tick(), which draws the next picture, stores it and emits
 * frameAvailable(). The elapsed clock, not the timer, decides when the delay is over. Stopping
 * keeps the last picture and the count, so a restart continues the numbering.
 */
#include "capture/LMFakeVideoSource.h"

#include <QPainter>
#include <QTimer>

namespace {
constexpr int kFrameIntervalMs = 40;
}

LMFakeVideoSource::LMFakeVideoSource(int firstFrameAfterMs, QSize frameSize, QObject *parent)
    : LMVideoSource(parent), m_firstFrameAfterMs(firstFrameAfterMs), m_size(frameSize), m_timer(new QTimer(this))
{
    m_timer->setInterval(kFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &LMFakeVideoSource::tick);
}

LMFakeVideoSource::~LMFakeVideoSource() = default;

void LMFakeVideoSource::start()
{
    // A repeated start must not restart the clock, or the delay would begin again.
    if (m_running)
        return;
    m_running = true;
    m_clock.start();
    // With a negative delay the source counts as running, yet its timer stays off.
    if (m_firstFrameAfterMs >= 0)
        m_timer->start();
}

void LMFakeVideoSource::stop()
{
    m_running = false;
    m_timer->stop();
}

QImage LMFakeVideoSource::latestFrame()
{
    // Answer from the clock rather than the frame timer, so the moment video
    // appears does not depend on how busy the event loop is.
    if (!m_running || m_firstFrameAfterMs < 0 || m_clock.elapsed() < m_firstFrameAfterMs)
        return m_frame;
    // The first poll after the delay may come before the timer's tick, so the picture is made here
    // and frameAvailable() is emitted from within this call.
    if (m_frame.isNull())
        tick();
    return m_frame;
}

void LMFakeVideoSource::tick()
{
    // With a delay of 100 ms, the ticks near 40 and 80 ms end here and the one near 120 ms can
    // deliver.
    if (m_clock.elapsed() < m_firstFrameAfterMs)
        return;
    m_frame = makeFrame(m_size, ++m_number);
    emit frameAvailable();
}

QImage LMFakeVideoSource::makeFrame(QSize size, int number)
{
    QImage frame(size, QImage::Format_RGB32);
    QPainter painter(&frame);
    const QColor bands[] = {QColor(200, 60, 50), QColor(230, 180, 40), QColor(70, 160, 80),
                            QColor(50, 110, 200), QColor(140, 80, 170), QColor(235, 235, 230)};
    const int count = int(std::size(bands));
    // The extra pixel closes gaps from integer division: at width 640 the second band starts at
    // 106 and is 107 wide, meeting the third at 213.
    for (int i = 0; i < count; ++i)
        painter.fillRect(QRect(i * size.width() / count, 0, size.width() / count + 1, size.height()), bands[i]);
    painter.setRenderHint(QPainter::Antialiasing);
    const int radius = size.height() / 4;
    const QPoint centre(size.width() / 2, size.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(240, 200, 170));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(QColor(40, 40, 40));
    painter.drawEllipse(centre + QPoint(-radius / 3, -radius / 4), radius / 8, radius / 8);
    painter.drawEllipse(centre + QPoint(radius / 3, -radius / 4), radius / 8, radius / 8);
    painter.setPen(QPen(QColor(40, 40, 40), qMax(2, radius / 16)));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, negative being clockwise, so this runs along
    // the bottom from -30 to -150 degrees as a smile.
    painter.drawArc(QRect(centre.x() - radius / 2, centre.y() - radius / 3, radius, radius * 2 / 3), -30 * 16,
                    -120 * 16);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(qMax(10, size.height() / 20));
    painter.setFont(font);
    painter.drawText(QRect(8, 8, size.width() - 16, size.height() - 16), Qt::AlignLeft | Qt::AlignBottom,
                     QString::number(number));
    return frame;
}
