#pragma once

#include "images/LMImageConverter.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

class LMCameraBackend;

// The converter of pictures still on a camera ("ica://device/picturel"):
// previews below 1200 pixels from the camera's thumbnail, fetched in the
// background while the loader asks again later; 1200 pixels and the local
// file from a download into the device's temporary folder. Safe from any
// thread; each table has its own lock.
class LMCameraConverter : public LMImageConverter
{
public:
    static constexpr int DownloadSize = 1200;

    static LMCameraConverter *converter();
    // Tests give their own backend (not owned); null uses the shared one.
    explicit LMCameraConverter(LMCameraBackend *backend = nullptr);
    // Waits for thumbnails still on their way.
    ~LMCameraConverter() override;

    // The device and picture ids of a path; 0 where a part is no number.
    static std::pair<quint32, quint32> idsForPath(const QString &path);

    bool canLoadImage(const BRImage &image, int size) override;
    LMImageRepResult imageRepForImage(BRImage &image, int size) override;
    QString localPathForImage(const BRImage &image) override;
    BRImageData dataForImage(const BRImage &image) override;
    std::optional<QVariantMap> metaDataForImage(const BRImage &image);

    void fetchImageThumbnailOf(quint32 objectId);
    void fetchImageThumbnailCallback(quint32 objectId, const QByteArray &jpeg, int error);
    std::optional<QVariantMap> fetchImageMetadataOf(quint32 objectId);
    std::optional<QString> storeImageForLocalStorageFrom(quint32 deviceId, quint32 objectId);
    QImage fetchImageForLocalStorageFrom(quint32 deviceId, quint32 objectId);

private:
    enum State { NotAsked = 0, ThumbnailAsked = 1, DownloadStarted = 2 };
    struct Entry
    {
        int loaded = NotAsked;
        QImage imageRep;
        std::optional<QVariantMap> metaData;
        QString path;
    };
    LMCameraBackend *backend() const;
    static LMImageRepResult scaled(const QImage &rep, int size);
    std::optional<Entry> thumbnailEntry(quint32 objectId);
    std::optional<Entry> downloadEntry(quint32 objectId);

    LMCameraBackend *m_backend;
    std::mutex m_thumbnailsMutex;
    QHash<quint32, Entry> m_thumbnails;
    std::mutex m_imagesMutex;
    QHash<quint32, Entry> m_images;
    std::atomic<int> m_pendingThumbnails = 0;
};
