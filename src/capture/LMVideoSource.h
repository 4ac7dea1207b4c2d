#pragma once

#include <QImage>
#include <QObject>

// Where the capture sheet's live picture comes from. A source keeps only its
// newest frame: when drawing is slower than the camera, older frames are
// dropped, never queued. Main thread only.
class LMVideoSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~LMVideoSource() override = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The newest frame, or a null image while no video has arrived.
    virtual QImage latestFrame() = 0;

signals:
    // A new frame is waiting; several frames may arrive per signal.
    void frameAvailable();
};
