#pragma once

#include <QMutex>

#include <memory>

#include "capture/LMVideoSource.h"

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

// The default video input of the system through Qt Multimedia. Frames arrive
// on the media backend's thread; only the newest is kept and converted to an
// image when asked. Without a video input, start() does nothing and no frame
// ever arrives. Main thread only, but for the frame hand-over.
class LMQtCameraSource : public LMVideoSource
{
    Q_OBJECT
public:
    explicit LMQtCameraSource(QObject *parent = nullptr);
    ~LMQtCameraSource() override;

    void start() override;
    void stop() override;
    bool isRunning() const override;
    QImage latestFrame() override;

    static bool hasVideoInput();

private:
    void takeFrame(const QVideoFrame &frame);

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QVideoSink> m_sink;
    QMutex m_frameLock;
    std::unique_ptr<QVideoFrame> m_newest;
    bool m_fresh = false;
    QImage m_converted;
};
