#pragma once

#include "images/LMImageProvider.h"

#include <QHash>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class LMCameraBackend;

// The connected cameras, one node each in the group "devices". Reads the
// device list again on every camera event. Main thread, except
// temporaryDirectoryForDevice (any thread).
class LMCameraDetection : public LMImageProvider
{
public:
    static inline const QString ClassName = QStringLiteral("LMCameraDetection");

    static LMCameraDetection *provider();
    static LMCameraDetection *sharedModel() { return provider(); }
    // Tests give their own backend (not owned); null uses the shared one.
    explicit LMCameraDetection(LMCameraBackend *backend = nullptr);
    ~LMCameraDetection() override;

    // The device's folder for downloads ("ICA" + id + "l" in the temporary folder), made when missing.
    static QString temporaryDirectoryForDevice(quint32 deviceId);
    static void clearTemporaryDirectoryForDevice(quint32 deviceId);

    void getDevicePropertyDictionary(const QVariantMap &device);
    void getDeviceListPropertyDictionary();
    void getDevices();
    void deviceNotification();
    void registerForDeviceNotification();
    void unregisterFromDeviceNotification();

    QVariantMap attributes() const override;
    QList<LMImageNode::Ptr> nodes() override;
    void start() override;
    void stop() override;

private:
    LMCameraBackend *backend() const;
    void postNote(const QString &name);

    LMCameraBackend *m_backend;
    bool m_hasDeviceList = false;
    std::optional<QVariantList> m_deviceListArray;
    std::optional<QHash<quint32, QVariantMap>> m_properties;
};
