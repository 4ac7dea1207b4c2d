#include "capture/LMQtCameraSource.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include "helpers/LMLog.h"

LMQtCameraSource::LMQtCameraSource(QObject *parent)
    : LMVideoSource(parent), m_newest(std::make_unique<QVideoFrame>())
{
}

LMQtCameraSource::~LMQtCameraSource()
{
    stop();
    // The session lets go of the camera and the sink before they go.
    m_session.reset();
    m_camera.reset();
    m_sink.reset();
}

bool LMQtCameraSource::hasVideoInput()
{
    return !QMediaDevices::defaultVideoInput().isNull();
}

void LMQtCameraSource::start()
{
    if (m_camera) {
        m_camera->start();
        return;
    }
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
        LMLogDebug("no video input");
        return;
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(device);
    m_sink = std::make_unique<QVideoSink>();
    // Direct: the frame is only stored here, under the lock, on whichever
    // thread the backend delivers it; the main thread is told afterwards.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &LMQtCameraSource::takeFrame,
            Qt::DirectConnection);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [](QCamera::Error, const QString &text) {
        LMLogWarn("camera error: %@", text);
    });
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    m_camera->start();
}

void LMQtCameraSource::stop()
{
    if (m_camera)
        m_camera->stop();
}

bool LMQtCameraSource::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void LMQtCameraSource::takeFrame(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    bool wasFresh;
    {
        QMutexLocker locker(&m_frameLock);
        wasFresh = m_fresh;
        *m_newest = frame;
        m_fresh = true;
    }
    // One notice per batch: a notice still waiting covers this frame too.
    if (!wasFresh)
        QMetaObject::invokeMethod(this, &LMVideoSource::frameAvailable, Qt::QueuedConnection);
}

QImage LMQtCameraSource::latestFrame()
{
    QVideoFrame frame;
    {
        QMutexLocker locker(&m_frameLock);
        if (!m_fresh)
            return m_converted;
        frame = *m_newest;
        m_fresh = false;
    }
    QImage image = frame.toImage();
    if (!image.isNull())
        m_converted = image.convertToFormat(QImage::Format_RGB32);
    return m_converted;
}
