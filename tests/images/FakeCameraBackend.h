/*
 * Serves the camera interface from a list in memory. setDevices() supplies the data, which the
 * property queries turn into maps and the thumbnail and download calls look up by id. A thumbnail
 * request is answered inside fetchThumbnail() or queued with its completion until
 * releaseThumbnails() runs it on the calling thread. Completions run without the mutex held, and
 * counters, error results and fireEvent() let a test observe calls, provoke failures and trigger
 * the handler.
 */
#pragma once

// A camera service of the tests' own: devices and pictures given by the
// test, thumbnails held until released (or answered at once), downloads
// written from the pictures' bytes.

#include "images/LMCameraBackend.h"

#include <QDir>
#include <QHash>
#include <QList>
#include <QSaveFile>

#include <mutex>

class FakeCameraBackend : public LMCameraBackend
{
public:
    struct Picture
    {
        quint32 id;
        QString name;
        QByteArray thumbnail; // empty: the thumbnail request fails
        QByteArray file;      // empty: the download fails
        int width = 0;
        int height = 0;
    };
    struct Device
    {
        quint32 id;
        QString name;
        QList<Picture> pictures;
    };

    void setDevices(const QList<Device> &devices)
    {
        std::lock_guard lock(m_mutex);
        m_devices = devices;
    }
    void setDeviceListError(int error) { m_deviceListError = error; }
    // Answer thumbnails at once (on the asking thread) instead of holding them.
    void setAnswerThumbnailsAtOnce(bool atOnce) { m_atOnce = atOnce; }

    int deviceListProperties(QVariantMap *properties) override
    {
        // A non-zero error is returned first and leaves *properties untouched; setting it back to
        // 0 restores the list.
        if (m_deviceListError)
            return m_deviceListError;
        std::lock_guard lock(m_mutex);
        QVariantList devices;
        for (const Device &device : m_devices)
            devices.append(QVariantMap{{"icao", device.id}, {"ifil", device.name}});
        *properties = {{"devices", devices}};
        return 0;
    }

    // The first match wins, and a device's pictures are compared before the device itself. By the
    // time the device id is compared, the loop has collected every picture, so "data" is complete.
    // An unknown id leaves *properties untouched.
    int objectProperties(quint32 objectId, QVariantMap *properties) override
    {
        std::lock_guard lock(m_mutex);
        for (const Device &device : m_devices) {
            QVariantList data;
            for (const Picture &picture : device.pictures) {
                const QVariantMap entry = entryOf(picture);
                if (picture.id == objectId) {
                    *properties = entry;
                    return 0;
                }
                data.append(entry);
            }
            if (device.id == objectId) {
                *properties = {{"icao", device.id}, {"ifil", device.name}, {"data", data}};
                return 0;
            }
        }
        return -108;
    }

    void fetchThumbnail(quint32 objectId, ThumbnailCompletion completion) override
    {
        ++thumbnailRequests;
        // Must come before the lock: answer() calls find(), which takes m_mutex, and one thread
        // cannot lock a std::mutex twice.
        if (m_atOnce) {
            answer(objectId, completion);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_heldThumbnails.append({objectId, std::move(completion)});
    }

    // Answers the thumbnails asked so far; false when none was asked.
    bool releaseThumbnails()
    {
        QList<QPair<quint32, ThumbnailCompletion>> held;
        {
            std::lock_guard lock(m_mutex);
            // Empties the queue under the lock and answers outside it. A request that a completion
            // queues in turn waits for the next release.
            held.swap(m_heldThumbnails);
        }
        for (const auto &[id, completion] : held)
            answer(id, completion);
        return !held.isEmpty();
    }

    std::optional<QString> download(quint32 objectId, const QString &folder, int *error) override
    {
        // Counts failed attempts too.
        ++downloads;
        const Picture *picture = find(objectId);
        if (!picture || picture->file.isEmpty()) {
            *error = -110;
            return std::nullopt;
        }
        const QString path = QDir(folder).filePath(picture->name);
        // QSaveFile puts the file at path only on commit(), so a failed write leaves no partial
        // picture there.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture->file) != picture->file.size() || !file.commit()) {
            *error = -31;
            return std::nullopt;
        }
        return path;
    }

    void setEventHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    bool hasEventHandler() const { return bool(m_handler); }
    // Runs the handler on the calling thread and does nothing when none is set.
    void fireEvent() { if (m_handler) m_handler(); }

    std::atomic<int> thumbnailRequests = 0;
    std::atomic<int> downloads = 0;

private:
    static QVariantMap entryOf(const Picture &picture)
    {
        return {{"icao", picture.id}, {"ifil", picture.name}, {"isize", qulonglong(picture.file.size())},
                {"0100", picture.width}, {"0101", picture.height}};
    }
    const Picture *find(quint32 objectId)
    {
        std::lock_guard lock(m_mutex);
        for (const Device &device : m_devices) {
            for (const Picture &picture : device.pictures) {
                if (picture.id == objectId)
                    return &picture;
            }
        }
        return nullptr;
    }
    void answer(quint32 objectId, const ThumbnailCompletion &completion)
    {
        const Picture *picture = find(objectId);
        const QByteArray bytes = picture ? picture->thumbnail : QByteArray();
        // An unknown id and a picture without a thumbnail both arrive here as empty bytes, so both
        // report -1.
        completion(bytes, bytes.isEmpty() ? -1 : 0);
    }

    // Not recursive, so find() and answer() must be entered without holding it.
    std::mutex m_mutex;
    QList<Device> m_devices;
    QList<QPair<quint32, ThumbnailCompletion>> m_heldThumbnails;
    std::function<void()> m_handler;
    int m_deviceListError = 0;
    bool m_atOnce = false;
};
