#pragma once

#include <QElapsedTimer>

#include "capture/LMVideoSource.h"

class QTimer;

// A video source for tests, the benchmark and screenshots: generated frames
// of a chosen size from a chosen moment after start() on, or none at all.
class LMFakeVideoSource : public LMVideoSource
{
    Q_OBJECT
public:
    // firstFrameAfterMs < 0: the source never delivers video.
    explicit LMFakeVideoSource(int firstFrameAfterMs = 0, QSize frameSize = QSize(640, 480),
                               QObject *parent = nullptr);
    ~LMFakeVideoSource() override;

    void start() override;
    void stop() override;
    bool isRunning() const override { return m_running; }
    QImage latestFrame() override;

    // The picture every frame shows: colour bands, a face-like disc and the frame number.
    static QImage makeFrame(QSize size, int number);
    int framesDelivered() const { return m_number; }

private:
    void tick();

    int m_firstFrameAfterMs;
    QSize m_size;
    bool m_running = false;
    int m_number = 0;
    QImage m_frame;
    QElapsedTimer m_clock;
    QTimer *m_timer = nullptr;
};
