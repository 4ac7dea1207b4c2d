#pragma once

#include "images/BRImageData.h"
#include "images/LMInfo.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

// The one object that stands for one picture path everywhere: its image
// record, sizes and four previews (longer side 70, 180, 400 and 1200 pixels)
// made in the background by BRImageLoadingSystem. Made through BRImagePool.
// Every operation may be called from any thread; the preview setters are
// called by the loader's worker threads.
class BRImage : public std::enable_shared_from_this<BRImage>, public LMInfo
{
public:
    enum class Slot { Small = 0, Mid, Big, VeryBig };
    static constexpr int SlotCount = 4;
    // Longer side of the slot's preview in pixels.
    static int sideForSlot(Slot slot);
    // The name of the slot's setter as the loader's requests carry it, e.g. "setMidImage:".
    static QString setterNameForSlot(Slot slot);

    // Checks at once whether the loader can load the picture; an image that
    // cannot be loaded is marked failed.
    static std::shared_ptr<BRImage> create(const QString &path, const QString &thumbnailPath = {});
    ~BRImage();
    // A new image for the same path and thumbnail with the same record,
    // caption, cut and optimisation flag; no previews, sizes or failure.
    std::shared_ptr<BRImage> copy() const;

    QString path() const;
    void setPath(const QString &path);
    QString thumb() const;
    void setThumb(const QString &thumb);
    // The caption when set, otherwise the record's "Caption".
    QString caption() const;
    void setCaption(const QString &caption);
    int cut() const;
    void setCut(int cut);
    bool appliesOptimization() const;
    void setAppliesOptimization(bool applies);
    QVariantMap attributes() const;
    void setAttributes(const QVariantMap &attributes);
    // An invalid value removes the key; an empty key changes nothing.
    void setAttribute(const QVariant &value, const QString &key);

    // Asked from the converter on first use; an all-zero answer is asked
    // again next time. Once known it is read without a lock: choosing a
    // layout reads the sizes of a page's pictures for every step of a drag.
    BRImageData imageData();
    // What imageData answered before, never read: none until it found some.
    std::optional<BRImageData> knownImageData() const;
    // "2/3", "3/4" or "var".
    QString simpleRatio();
    // A local file with the picture's full data; may wait for a download.
    QString localPath();
    bool failedToLoad() const { return m_failedToLoad.load(); }

    // Never wait: the cached preview or a null image, queueing a load when
    // the slot is empty (the three larger ones not while loading is suspended).
    QImage smallImage();
    QImage midImage(const QVariantMap &userInfo = {});
    QImage bigImage(const QVariantMap &userInfo = {});
    QImage veryBigImage(const QVariantMap &userInfo = {});
    QImage previewForSlot(Slot slot, const std::optional<QVariantMap> &userInfo);
    bool hasImage(Slot slot) const;
    // Drops the slot's preview to keep within the preview budget; the
    // getters load it again when asked.
    void givePreviewBack(Slot slot);
    bool isLoading(Slot slot) const;
    void setIsLoading(Slot slot, bool loading);

    // Block the calling thread until the slot is filled, the load failed or
    // it was cancelled.
    QImage synchron_loadSmallImage();
    void synchron_loadMidImage();
    void synchron_loadBigImage();
    QImage synchron_loadVeryBigImage();

    // The loader's setter: result {"image", "userInfo"}, a cancel notice
    // {"canceled": true}, or nothing for a failed load. Worker threads.
    // Taken by value: a worker that moves its result in keeps no share of
    // the user info it posts.
    void setImage(Slot slot, std::optional<QVariantMap> result);
    // Records the outcome and posts "BRImageLoadedNotification" on the main thread.
    void loadingImageFinished(bool succeeded, std::optional<QVariantMap> userInfo = std::nullopt);

    // The photo information panel's dictionary, of the record's
    // "ImagePath" or else the path; nothing without either.
    std::optional<QVariantMap> userInfoForObject() override;
    // The picture's facts as the panel shows them, read from the file at
    // path (the record's caption, rating and keywords, the file's EXIF and
    // meta data); nothing for an empty path.
    std::optional<QVariantMap> userInfoForPath(const QString &path) const;
    // The record's "ImagePath".
    QString description() const;

private:
    BRImage(const QString &path, const QString &thumbnailPath);
    void synchronLoad(Slot slot);

    struct SlotState
    {
        mutable std::mutex mutex;
        QImage image;
        bool loading = false;
        quint64 cancellations = 0; // lets a synchronous wait see its load cancelled
        std::condition_variable ended; // a load of the slot ended, for synchronous waits
    };

    mutable std::mutex m_fieldsMutex;
    QString m_path;
    QString m_thumb;
    int m_appliedCut = 0;
    QString m_caption;
    QVariantMap m_attributes;
    bool m_appliesOptimization = false;
    // Written once, by the thread that wins the state from Unknown to
    // Publishing, and read only after the state says Published.
    enum class DataState { Unknown, Publishing, Published };
    std::atomic<DataState> m_imageDataState{DataState::Unknown};
    BRImageData m_imageData;
    std::atomic<bool> m_failedToLoad{false};
    std::array<SlotState, SlotCount> m_slots;
};

inline const QString BRImageLoadedNotification = QStringLiteral("BRImageLoadedNotification");
