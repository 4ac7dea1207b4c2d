#pragma once

#include <memory>

#include "capture/LMVideoSource.h"

class LMMediaCamera;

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
    std::unique_ptr<LMMediaCamera> m_camera;
};
