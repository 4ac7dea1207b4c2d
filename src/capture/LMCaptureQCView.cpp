/*
 * Shows the composition live. A new frame from the source only schedules a repaint; paintEvent
 * then pulls the newest frame, has the composition render it and centres the result. Clicks on the
 * grid are mapped back through the same centring, and the frame and time counters filled while
 * painting are read and reset by takeStatistics.
 */
#include "capture/LMCaptureQCView.h"

#include <QMouseEvent>
#include <QPainter>

#include "capture/LMVideoSource.h"

LMCaptureQCView::LMCaptureQCView(QWidget *parent) : QWidget(parent)
{
    // Qt no longer clears the background with this set, so paintEvent has to cover the whole view
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 240);
    m_statisticsClock.start();
}

LMCaptureQCView::~LMCaptureQCView() = default;

void LMCaptureQCView::setVideoSource(LMVideoSource *source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &LMVideoSource::frameAvailable, this, &LMCaptureQCView::frameArrived);
}

void LMCaptureQCView::startRendering()
{
    m_rendering = true;
    if (m_source)
        m_source->start();
}

void LMCaptureQCView::stopRendering()
{
    m_rendering = false;
    if (m_source)
        m_source->stop();
}

void LMCaptureQCView::setEffectIndex(int index)
{
    // Skipping the still keeps the way back: going from effect 3 to a still stores 3, and leaving
    // the still does not overwrite it.
    if (m_composition.effectIndex() != LMCaptureComposition::StillEffect)
        m_previousEffectIndex = m_composition.effectIndex();
    m_composition.setEffectIndex(index);
    update();
    emit effectIndexChanged(index);
}

void LMCaptureQCView::setBankIndex(int index)
{
    m_composition.setBankIndex(index);
    setEffectIndex(LMCaptureComposition::GridEffect);
}

bool LMCaptureQCView::pullFrame()
{
    if (m_source && m_rendering) {
        const QImage frame = m_source->latestFrame();
        // A null frame leaves the last picture in place, so hasVideo() stays true once a frame has
        // come.
        if (!frame.isNull())
            m_composition.setVideoImage(frame);
    }
    return hasVideo();
}

void LMCaptureQCView::frameArrived()
{
    // Only ask for a redraw: the frame is taken when drawing, so frames that
    // arrive faster than they can be drawn are skipped.
    if (m_rendering)
        update();
}

int LMCaptureQCView::gridEffectAt(QPointF point, QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return LMCaptureComposition::NaturalEffect;
    // The bounds catch the far edge and points outside: x = 300 of 300 gives 3, held at 2. In a
    // 300 x 225 area (250, 100) is column 2, row 1, so effect 6.
    const int column = qBound(0, int(point.x() / size.width() * 3), 2);
    const int row = qBound(0, int(point.y() / size.height() * 3), 2);
    return row * 3 + column + 1;
}

void LMCaptureQCView::takeStatistics(double *framesPerSecond, double *loadPercent)
{
    // At least 1 ns, so the divisions hold. 60 frames in 2 s with 0.5 s of drawing give 30 frames
    // per second and 25 percent.
    const qint64 elapsedNs = qMax<qint64>(1, m_statisticsClock.nsecsElapsed());
    *framesPerSecond = m_rendering ? m_framesDrawn * 1e9 / elapsedNs : 0.0;
    *loadPercent = m_rendering ? 100.0 * m_drawingNs / elapsedNs : 0.0;
    m_framesDrawn = 0;
    m_drawingNs = 0;
    m_statisticsClock.restart();
}

void LMCaptureQCView::paintEvent(QPaintEvent *)
{
    QElapsedTimer clock;
    clock.start();
    pullFrame();
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels for sharpness: a 400 x 300 view at ratio 2 asks for 800 x 600, and
    // setting the ratio on the picture brings it back to 400 x 300 when drawn.
    QImage picture = m_composition.image((QSizeF(size()) * ratio).toSize());
    if (!picture.isNull()) {
        picture.setDevicePixelRatio(ratio);
        const QSizeF shown = QSizeF(picture.size()) / ratio;
        painter.drawImage(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), picture);
    }
    if (m_rendering) {
        ++m_framesDrawn;
        m_drawingNs += clock.nsecsElapsed();
    }
}

void LMCaptureQCView::mousePressEvent(QMouseEvent *event)
{
    if (!m_mouseSensitive || effectIndex() != LMCaptureComposition::GridEffect) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The grid fills the picture's area, which is centred in the view.
    const QSizeF shown = hasVideo() ? QSizeF(m_composition.aspectWidth(), m_composition.aspectHeight())
                                          .scaled(QSizeF(size()), Qt::KeepAspectRatio)
                                    : QSizeF(size());
    // Must match the centring in paintEvent: a 400 x 400 view at 4:3 shows 400 x 300 from y = 50.
    const QPointF origin((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    setEffectIndex(gridEffectAt(event->position() - origin, shown));
}
