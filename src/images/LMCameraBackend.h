#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// What the camera source and the camera converter need of the camera
// service: the device list, property dictionaries, thumbnails, downloads and
// device events. Objects (devices and pictures) have stable 32-bit ids.
// Dictionaries: the device list {"devices": [{"icao": id, "ifil": name}]};
// a device {"icao", "ifil", "data": [picture entries]}; a picture
// {"icao", "ifil" (file name), "isize" (bytes), "0100"/"0101" (pixel width/height)}.
// Safe from any thread unless said.
class LMCameraBackend
{
public:
    using ThumbnailCompletion = std::function<void(const QByteArray &jpeg, int error)>;

    virtual ~LMCameraBackend() = default;

    // The backend in use: the libgphoto2 one unless another was set. Not owned.
    static LMCameraBackend *shared();
    static void setShared(LMCameraBackend *backend);

    // Answers 0 and the dictionary, or an error code.
    virtual int deviceListProperties(QVariantMap *properties) = 0;
    virtual int objectProperties(quint32 objectId, QVariantMap *properties) = 0;
    // Asks for a picture's thumbnail (JPEG); the completion runs once, on any thread.
    virtual void fetchThumbnail(quint32 objectId, ThumbnailCompletion completion) = 0;
    // Downloads a picture into folder; answers its path, or fills error.
    virtual std::optional<QString> download(quint32 objectId, const QString &folder, int *error) = 0;
    // Called on the main thread whenever the devices or their contents may
    // have changed; null ends the calls. Main thread.
    virtual void setEventHandler(std::function<void()> handler) = 0;
};
