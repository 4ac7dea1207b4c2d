#pragma once

#include "images/LMCameraBackend.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <mutex>

struct _Camera;
struct _GPContext;
struct _CameraAbilitiesList;
struct _GPPortInfoList;

// The cameras that libgphoto2 reaches. A worker thread looks for cameras
// every few seconds while an event handler is set (the first time one
// interval after it is set), opens new ones and lists
// their pictures; the other operations read that snapshot or talk to one
// camera at a time (libgphoto2 is not thread-safe: one lock guards it). The
// camera drivers load on the first look, never in the constructor.
class LMGPhoto2CameraBackend : public QObject, public LMCameraBackend
{
    Q_OBJECT
public:
    static constexpr int PollIntervalMs = 3000;

    LMGPhoto2CameraBackend();
    ~LMGPhoto2CameraBackend() override;

    // A camera that detection cannot find, e.g. the model "Directory Browse"
    // on the port "disk:/some/folder". Any thread.
    void addCamera(const QString &model, const QString &port);
    // Looks for cameras and lists new ones now; true when anything changed. Any thread but main.
    bool rescan();

    int deviceListProperties(QVariantMap *properties) override;
    int objectProperties(quint32 objectId, QVariantMap *properties) override;
    void fetchThumbnail(quint32 objectId, ThumbnailCompletion completion) override;
    std::optional<QString> download(quint32 objectId, const QString &folder, int *error) override;
    void setEventHandler(std::function<void()> handler) override;

    // The stable id of a text (FNV-1a), never 0.
    static quint32 stableId(const QString &text);

private:
    struct Device
    {
        quint32 id = 0;
        QString model;
        QString port;
        _Camera *camera = nullptr;
        QVariantList pictures;
    };
    struct Picture
    {
        quint32 deviceId = 0;
        QString folder;
        QString name;
        QVariantMap entry;
    };

    void loadDrivers();
    static bool usbDevicesVisible();
    void scanInBackground();
    QList<QPair<QString, QString>> detectCameras();
    _Camera *openCamera(const QString &model, const QString &port);
    void listFolder(Device &device, const QString &folder, int depth);
    void closeDevice(Device &device);
    int fileData(quint32 objectId, int fileType, QByteArray *data, QString *name);

    std::recursive_mutex m_mutex;
    _GPContext *m_context = nullptr;
    _CameraAbilitiesList *m_abilities = nullptr;
    _CameraAbilitiesList *m_noAbilities = nullptr;
    _GPPortInfoList *m_ports = nullptr;
    QList<quint32> m_order;
    QHash<quint32, Device> m_devices;
    QHash<quint32, Picture> m_pictures;
    QList<QPair<QString, QString>> m_addedCameras;
    QTimer m_pollTimer;
    QThreadPool m_workers;
    std::atomic<bool> m_scanning = false;
    std::function<void()> m_handler;
};
