/*
 * Implements the camera and the sounds on Qt Multimedia and exports them as a table of functions.
 * Frames are stored by the backend's thread and converted later by whoever calls latestFrame(),
 * with one lock and a fresh flag between the two. Objects returned by the open functions belong to
 * the caller.
 */
#include "capture/media/LMMediaModule.h"

#include <QAudioDevice>
#include <QCamera>
#include <QCameraDevice>
#include <QHash>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QSoundEffect>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace {

// The lock guards m_newest and m_fresh. The converted image lies outside it, so latestFrame() must
// stay on one thread.
class QtCamera : public LMMediaCamera
{
public:
    QtCamera(const QCameraDevice &device, std::function<void()> frameWaiting)
        : m_frameWaiting(std::move(frameWaiting)), m_camera(device)
    {
        // Direct: the frame is only stored here, under the lock, on whichever
        // thread the backend delivers it; the caller is told afterwards.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
                         [this](const QVideoFrame &frame) { takeFrame(frame); }, Qt::DirectConnection);
        QObject::connect(&m_camera, &QCamera::errorOccurred, &m_camera, [](QCamera::Error, const QString &text) {
            qWarning("camera error: %s", qPrintable(text));
        });
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
    }
    ~QtCamera() override
    {
        m_camera.stop();
        // The session lets go of the camera and the sink before they go.
        m_session.setCamera(nullptr);
        m_session.setVideoSink(nullptr);
    }

    void start() override { m_camera.start(); }
    void stop() override { m_camera.stop(); }
    bool isActive() const override { return m_camera.isActive(); }

    QImage latestFrame() override
    {
        QVideoFrame frame;
        {
            // The lock covers just the hand-over; converting under it would hold up the thread
            // that delivers frames.
            QMutexLocker locker(&m_frameLock);
            if (!m_fresh)
                return m_converted;
            frame = m_newest;
            // Cleared before the conversion, so a frame arriving meanwhile counts as new and
            // raises its own notice.
            m_fresh = false;
        }
        QImage image = frame.toImage();
        // When a frame cannot be converted, the previous picture stays in place.
        if (!image.isNull())
            m_converted = image.convertToFormat(QImage::Format_RGB32);
        return m_converted;
    }

private:
    void takeFrame(const QVideoFrame &frame)
    {
        if (!frame.isValid())
            return;
        bool wasFresh;
        {
            QMutexLocker locker(&m_frameLock);
            // If three frames arrive before a read, the first finds the flag clear and sends the
            // notice; the other two just replace the newest frame. The notice goes out after the
            // lock is released, so the callback may itself ask for the frame.
            wasFresh = m_fresh;
            m_newest = frame;
            m_fresh = true;
        }
        // One notice per batch: a notice still waiting covers this frame too.
        if (!wasFresh)
            m_frameWaiting();
    }

    std::function<void()> m_frameWaiting;
    // Declared before the session, so that the session goes first.
    QCamera m_camera;
    QVideoSink m_sink;
    QMediaCaptureSession m_session;
    QMutex m_frameLock;
    QVideoFrame m_newest;
    bool m_fresh = false;
    QImage m_converted;
};

class QtSounds : public LMMediaSounds
{
public:
    ~QtSounds() override { qDeleteAll(m_effects); }
    bool hasOutput() const override { return m_hasOutput; }
    void play(const QString &path) override
    {
        if (!m_hasOutput)
            return;
        // A reference into the hash: a new path gets a null entry, which is filled below and
        // reused by later plays. The destructor deletes these effects.
        QSoundEffect *&effect = m_effects[path];
        if (!effect) {
            effect = new QSoundEffect;
            effect->setSource(QUrl::fromLocalFile(path));
        }
        effect->play();
    }

private:
    // Checked once, at construction, so an output connected later does not change the answer.
    bool m_hasOutput = !QMediaDevices::audioOutputs().isEmpty();
    QHash<QString, QSoundEffect *> m_effects;
};

bool hasVideoInput()
{
    return !QMediaDevices::defaultVideoInput().isNull();
}

LMMediaCamera *openCamera(std::function<void()> frameWaiting)
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    return device.isNull() ? nullptr : new QtCamera(device, std::move(frameWaiting));
}

LMMediaSounds *openSounds()
{
    return new QtSounds;
}

} // namespace

extern "C" Q_DECL_EXPORT const LMMediaFunctions *lumaroMediaFunctions()
{
    // The values are matched to the struct's fields by position, so their order must follow its
    // declaration.
    static const LMMediaFunctions functions{LMMediaFunctions::Version, hasVideoInput, openCamera, openSounds};
    return &functions;
}
