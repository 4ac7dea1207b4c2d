#pragma once

#include <QImage>
#include <QString>

#include <functional>

// Camera video and sounds through Qt Multimedia, which brings the sound
// server's and a score of codec libraries with it: a module, loaded when the
// capture sheet first needs it, never at start-up.

// The default video input. Main thread, but for the frame hand-over.
class LMMediaCamera
{
public:
    virtual ~LMMediaCamera() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The newest frame, converted once; the one before while none is new.
    virtual QImage latestFrame() = 0;
};

// Short sounds from WAV files through the default audio output. Main thread.
class LMMediaSounds
{
public:
    virtual ~LMMediaSounds() = default;
    virtual bool hasOutput() const = 0;
    virtual void play(const QString &path) = 0;
};

struct LMMediaFunctions
{
    // Raised when a field changes, so that a module of another build is refused.
    static constexpr int Version = 1;
    int version = Version;
    bool (*hasVideoInput)();
    // Null without a video input. frameWaiting is called on the media backend's
    // thread when a frame arrives and none was waiting before it.
    LMMediaCamera *(*openCamera)(std::function<void()> frameWaiting);
    LMMediaSounds *(*openSounds)();
};

// The module's one entry point, looked up by this name.
#define LUMARO_MEDIA_ENTRY "lumaroMediaFunctions"
