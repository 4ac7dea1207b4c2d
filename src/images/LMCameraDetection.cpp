/*
 * Keeps the list of connected cameras and their properties, and turns it into source nodes on
 * request. start makes the property table, registers for camera events and reads the devices; each
 * event reads them again, and stop drops everything. Listeners learn of this through
 * notifications: one for the outcome of each read, and one telling them that the nodes may have
 * changed. nodes never asks the camera service itself but works from the last successful read.
 */
#include "images/LMCameraDetection.h"

#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "images/LMCameraBackend.h"
#include "images/LMCameraNode.h"
#include "platform/Format.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kNameCameraDetection = QStringLiteral("name");
const QString kCameras = QStringLiteral("Cameras");
const QString kDevicesGroup = QStringLiteral("devices");
const QString kDevices = QStringLiteral("devices");
const QString kObjectId = QStringLiteral("icao");
const QString kFolderFormat = QStringLiteral("ICA%ul");
} // namespace

LMCameraDetection *LMCameraDetection::provider()
{
    static LMCameraDetection *shared = new LMCameraDetection; // lives for the run
    return shared;
}

LMCameraDetection::LMCameraDetection(LMCameraBackend *backend)
    : m_backend(backend)
{
}

LMCameraDetection::~LMCameraDetection()
{
    // m_properties has a value only between start and stop, so it also tells whether start
    // registered a handler. An instance that was never started leaves the backend's handler alone.
    if (m_properties)
        unregisterFromDeviceNotification();
}

LMCameraBackend *LMCameraDetection::backend() const
{
    return m_backend ? m_backend : LMCameraBackend::shared();
}

void LMCameraDetection::postNote(const QString &name)
{
    NotificationCenter::defaultCenter()->post(name, static_cast<const LMImageProvider *>(this));
}

QString LMCameraDetection::temporaryDirectoryForDevice(quint32 deviceId)
{
    const QString path = LMFileFormats::temporaryDirectory() + u'/' + platform::format(kFolderFormat, deviceId);
    // mkpath also succeeds when the folder exists by then, so two threads asking for the same
    // device do not disturb each other.
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        LMLogException("Cant make temporary directory at %@", path);
    LMLogError("Return temporary directory for %ul at %@", deviceId, path);
    return path;
}

void LMCameraDetection::clearTemporaryDirectoryForDevice(quint32 deviceId)
{
    const QString path = LMFileFormats::temporaryDirectory() + u'/' + platform::format(kFolderFormat, deviceId);
    // A folder that does not exist is not made here; temporaryDirectoryForDevice makes it when a
    // download needs it.
    if (QFileInfo(path).isDir()) {
        LMFileFormats::removeFileAtPath(path);
        if (!QDir().mkpath(path))
            LMLogException("Cant clean temporary directory at %@", path);
    }
    LMLogError("Cleaned temporary directory for %ul at %@", deviceId, path);
}

void LMCameraDetection::getDevicePropertyDictionary(const QVariantMap &device)
{
    const quint32 id = device.value(kObjectId).toUInt();
    QVariantMap properties;
    const int error = backend()->objectProperties(id, &properties);
    if (error != 0) {
        LMLogError("ICACopyObjectPropertyDictionary %d", error);
        return;
    }
    // Before start and after stop there is no table, and the answer is dropped. After an error the
    // properties of an earlier read stay in place.
    if (m_properties)
        m_properties->insert(id, properties);
}

void LMCameraDetection::getDeviceListPropertyDictionary()
{
    QVariantMap list;
    const int error = backend()->deviceListProperties(&list);
    if (error != 0) {
        LMLogError("ICACopyObjectPropertyDictionary %d", error);
        postNote(LMProviderReadFailed);
        return;
    }
    // Replaced only after a successful read, so a failed one leaves the previous cameras in nodes.
    // An answer without "devices" gives an empty list. Properties of a camera now gone stay in the
    // table until stop, but nodes goes by this list and does not show them.
    m_deviceListArray = list.value(kDevices).toList();
    for (const QVariant &device : std::as_const(*m_deviceListArray))
        getDevicePropertyDictionary(device.toMap());
    postNote(LMProviderDidRead);
}

void LMCameraDetection::getDevices()
{
    // 1. and 2. The device list is the backend's; it is always there.
    m_hasDeviceList = true;
    // Must come before the loop below, which takes the device ids from the list read here. Events
    // call this method directly instead of getDevices, so the files already downloaded survive
    // them.
    getDeviceListPropertyDictionary();
    // 3. Clear each camera's folder.
    for (const QVariant &device : m_deviceListArray.value_or(QVariantList()))
        clearTemporaryDirectoryForDevice(device.toMap().value(kObjectId).toUInt());
}

void LMCameraDetection::deviceNotification()
{
    LMLogDebug("DeviceNotificationCallback received");
    getDeviceListPropertyDictionary();
    postNote(LMProviderNotesChanged);
}

void LMCameraDetection::registerForDeviceNotification()
{
    // The handler holds a bare pointer to this object, so it has to be removed before the object
    // goes; stop and the destructor do that.
    backend()->setEventHandler([this] { deviceNotification(); });
}

void LMCameraDetection::unregisterFromDeviceNotification()
{
    backend()->setEventHandler(nullptr);
}

QVariantMap LMCameraDetection::attributes() const
{
    return {{kNameCameraDetection, kCameras}};
}

QList<LMImageNode::Ptr> LMCameraDetection::nodes()
{
    if (!m_deviceListArray)
        return {};
    QList<LMImageNode::Ptr> result;
    const QVariant provider = variantForProvider(this);
    for (const QVariant &value : std::as_const(*m_deviceListArray)) {
        const QVariantMap device = value.toMap();
        // A camera whose properties could not be read still gets its node, with an empty map.
        const QVariantMap properties = m_properties ? m_properties->value(device.value(kObjectId).toUInt()) : QVariantMap();
        const std::shared_ptr<LMCameraNode> node = LMCameraNode::nodeWithDevice(device, properties);
        node->setType(LMImageNode::SourceRoot);
        node->setAttribute(provider, LMNodeProviderKey);
        node->setAttribute(kDevicesGroup, LMNodeSharedRootKey);
        result.append(node);
    }
    return result;
}

void LMCameraDetection::start()
{
    // The table has to exist before getDevices, or the properties read there would be dropped.
    // Registering before the first read means that a camera plugged in during the read is still
    // reported.
    m_properties.emplace();
    registerForDeviceNotification();
    getDevices();
    postNote(LMProviderNotesChanged);
}

void LMCameraDetection::stop()
{
    // The events end first, so that none can fill the list again after it is dropped. The final
    // note makes listeners ask again, and nodes then answers an empty list.
    unregisterFromDeviceNotification();
    m_deviceListArray.reset();
    m_properties.reset();
    m_hasDeviceList = false;
    postNote(LMProviderNotesChanged);
}
