/*
 * Adapts the media module's camera to the video source interface, opening it on the first start
 * and passing its notices on to the main thread as frameAvailable().
 */
#include "capture/LMQtCameraSource.h"

#include "capture/LMMedia.h"
#include "capture/media/LMMediaModule.h"
#include "helpers/LMLog.h"
#include "platform/MainThread.h"

LMQtCameraSource::LMQtCameraSource(QObject *parent) : LMVideoSource(parent) {}

LMQtCameraSource::~LMQtCameraSource()
{
    // Stops capture while this object's members still exist.
    stop();
}

bool LMQtCameraSource::hasVideoInput()
{
    const LMMediaFunctions *media = lmmedia::functions();
    return media && media->hasVideoInput();
}

void LMQtCameraSource::start()
{
    // The opened camera survives stop() and is reused. When opening failed, the pointer stays
    // null, so the next start() tries again.
    if (!m_camera) {
        const LMMediaFunctions *media = lmmedia::functions();
        // A notice still queued when this source goes is dropped with it.
        m_camera.reset(media ? media->openCamera([this] {
            platform::invokeQueued(this, [this] { emit frameAvailable(); });
        })
                             : nullptr);
        if (!m_camera) {
            LMLogDebug("no video input");
            return;
        }
    }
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

QImage LMQtCameraSource::latestFrame()
{
    return m_camera ? m_camera->latestFrame() : QImage();
}
