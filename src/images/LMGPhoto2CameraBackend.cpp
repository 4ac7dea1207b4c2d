/*
 * Keeps a snapshot of the connected cameras and their pictures and answers requests from it. The
 * poll timer calls scanInBackground(), which runs rescan() on a worker: that loads the drivers
 * once, detects cameras, opens and lists new ones and drops those that are gone, and a change
 * queues a call of the handler. The property calls read the snapshot, while fileData(), used by
 * both thumbnails and downloads, talks to the open camera. m_mutex is held through a whole scan or
 * transfer, so other callers wait that long.
 */
#include "images/LMGPhoto2CameraBackend.h"

#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "platform/ParallelMap.h"

#include "helpers/LMLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gphoto2/gphoto2.h>

namespace {
const QString kDevicesGPhoto2CameraBackend = QStringLiteral("devices");
const QString kObjectIdGPhoto2CameraBackend = QStringLiteral("icao");
const QString kNameGPhoto2CameraBackend = QStringLiteral("ifil");
const QString kDataGPhoto2CameraBackend = QStringLiteral("data");
const QString kSizeGPhoto2CameraBackend = QStringLiteral("isize");
const QString kWidthGPhoto2CameraBackend = QStringLiteral("0100");
const QString kHeightGPhoto2CameraBackend = QStringLiteral("0101");
// Ends the recursion of listFolder(): the root is depth 0, so the files of a folder at depth 8 are
// still listed but its subfolders are not entered.
constexpr int kMaxFolderDepth = 8;
constexpr int kNoSuchObject = GP_ERROR_FILE_NOT_FOUND;

QString text(const char *value)
{
    return QString::fromUtf8(value ? value : "");
}

// Keeps the root's slash from doubling: "/" and "DCIM" give "/DCIM", and "/DCIM" and "a.jpg" give
// "/DCIM/a.jpg".
QString joinCameraPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// A downloaded file keeps the camera's name, never a path of its own.
QString safeFileName(const QString &name, quint32 objectId)
{
    // Only the last path part stays: "../a.jpg" becomes "a.jpg". A name that ends up empty or
    // starts with a dot is replaced, for object 7 by "picture-7", without an extension.
    const QString base = QFileInfo(name).fileName();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..") || base.startsWith(u'.'))
        return QStringLiteral("picture-%1").arg(objectId);
    return base;
}
} // namespace

LMGPhoto2CameraBackend::LMGPhoto2CameraBackend()
{
    // The first user may be a preview loader's worker: the polling timer
    // belongs to the main thread all the same.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread()) {
        moveToThread(app->thread());
        // The timer is a member without a parent, so moving this object does not take it along.
        m_pollTimer.moveToThread(app->thread());
    }
    m_workers.setMaxThreadCount(2);
    m_pollTimer.setInterval(PollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &LMGPhoto2CameraBackend::scanInBackground);
}

LMGPhoto2CameraBackend::~LMGPhoto2CameraBackend()
{
    // The order matters: no new scan may start, then the running workers must finish, and only
    // then are the cameras closed, which still needs m_context. The context and the lists go last.
    m_pollTimer.stop();
    m_handler = nullptr;
    platform::waitForPool(m_workers);
    std::lock_guard lock(m_mutex);
    for (Device &device : m_devices)
        closeDevice(device);
    // A null context means that no scan ever loaded the drivers, so the lists were not made
    // either.
    if (m_context) {
        gp_port_info_list_free(m_ports);
        gp_abilities_list_free(m_noAbilities);
        gp_abilities_list_free(m_abilities);
        gp_context_unref(m_context);
    }
}

void LMGPhoto2CameraBackend::loadDrivers()
{
    // Some 2,600 camera models and every port driver: too slow and too large
    // for start-up, so they load on the first look for cameras, on a worker.
    if (m_context)
        return;
    // Also serves as the mark that the drivers are loaded. rescan() calls this with m_mutex held,
    // so two scans cannot both load them.
    m_context = gp_context_new();
    gp_abilities_list_new(&m_abilities);
    gp_abilities_list_load(m_abilities, m_context);
    // Made but never loaded, so it stays the empty model list that detectCameras() needs.
    gp_abilities_list_new(&m_noAbilities);
    gp_port_info_list_new(&m_ports);
    gp_port_info_list_load(m_ports);
}

bool LMGPhoto2CameraBackend::usbDevicesVisible()
{
    // Where libusb looks for devices: sysfs first, then usbfs.
    for (const char *folder : {"/sys/bus/usb/devices", "/dev/bus/usb"}) {
        // A folder that does not exist counts as empty, so the next one is tried. The System flag
        // also counts entries that are neither plain files nor folders, such as device nodes.
        if (!QDir(QString::fromLatin1(folder)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            return true;
    }
    return false;
}

quint32 LMGPhoto2CameraBackend::stableId(const QString &value)
{
    // Works on the UTF-8 bytes with wrapping 32-bit arithmetic, so a text gives the same id in
    // every run. A result of 0 becomes 1.
    quint32 hash = 2166136261u;
    for (char byte : value.toUtf8()) {
        // Where char is signed, a byte such as 0xC3 would without the cast widen to 0xFFFFFFC3 and
        // flip the upper bits too.
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash == 0 ? 1 : hash;
}

void LMGPhoto2CameraBackend::addCamera(const QString &model, const QString &port)
{
    std::lock_guard lock(m_mutex);
    // Only noted here; the camera is opened by the next rescan(). Adding the same pair again
    // changes nothing.
    if (!m_addedCameras.contains(qMakePair(model, port)))
        m_addedCameras.append(qMakePair(model, port));
}

QList<QPair<QString, QString>> LMGPhoto2CameraBackend::detectCameras()
{
    QList<QPair<QString, QString>> found;
    CameraList *list = nullptr;
    gp_list_new(&list);
    // Detection against the lists loaded once: the library's own autodetection
    // would load every camera driver again on each look. With no USB device at
    // all, the USB port driver enumerates the empty bus once per camera model
    // and keeps every empty answer (some 150 kB a look); an empty model list
    // skips that and still finds memory cards by their picture folder.
    _CameraAbilitiesList *models = usbDevicesVisible() ? m_abilities : m_noAbilities;
    // When detection fails, the list holds just the cameras given through addCamera().
    if (gp_abilities_list_detect(models, m_ports, list, m_context) >= 0) {
        for (int i = 0; i < gp_list_count(list); ++i) {
            const char *model = nullptr;
            const char *port = nullptr;
            gp_list_get_name(list, i, &model);
            gp_list_get_value(list, i, &port);
            found.append(qMakePair(text(model), text(port)));
        }
    }
    gp_list_free(list);
    // A port given with its model is not offered a second time under the
    // model that detection guesses for it.
    for (const auto &camera : std::as_const(m_addedCameras)) {
        found.removeIf([&camera](const auto &detected) { return detected.second == camera.second; });
        found.append(camera);
    }
    return found;
}

Camera *LMGPhoto2CameraBackend::openCamera(const QString &model, const QString &port)
{
    // Both lookups give a negative number for an unknown name. They use the lists from
    // loadDrivers(), which must have run before.
    const int modelIndex = gp_abilities_list_lookup_model(m_abilities, model.toUtf8().constData());
    const int portIndex = gp_port_info_list_lookup_path(m_ports, port.toUtf8().constData());
    if (modelIndex < 0 || portIndex < 0) {
        LMLogError("camera %@ on %@ is not known to libgphoto2", model, port);
        return nullptr;
    }
    Camera *camera = nullptr;
    CameraAbilities abilities;
    GPPortInfo portInfo;
    gp_camera_new(&camera);
    gp_abilities_list_get_abilities(m_abilities, modelIndex, &abilities);
    // Model and port must be set before gp_camera_init(), which would otherwise pick a camera by
    // its own detection.
    gp_camera_set_abilities(camera, abilities);
    gp_port_info_list_get_info(m_ports, portIndex, &portInfo);
    gp_camera_set_port_info(camera, portInfo);
    const int result = gp_camera_init(camera, m_context);
    if (result < GP_OK) {
        LMLogError("camera %@ on %@ cannot be opened: %@", model, port, text(gp_result_as_string(result)));
        // A camera that fails to open is freed here; one that opens passes to the caller, and
        // closeDevice() releases it.
        gp_camera_free(camera);
        return nullptr;
    }
    return camera;
}

void LMGPhoto2CameraBackend::listFolder(Device &device, const QString &folder, int depth)
{
    CameraList *files = nullptr;
    gp_list_new(&files);
    const QByteArray folderBytes = folder.toUtf8();
    if (gp_camera_folder_list_files(device.camera, folderBytes.constData(), files, m_context) >= GP_OK) {
        for (int i = 0; i < gp_list_count(files); ++i) {
            const char *name = nullptr;
            gp_list_get_name(files, i, &name);
            CameraFileInfo info;
            // A file whose details cannot be read is still listed, with size, width and height 0.
            if (gp_camera_file_get_info(device.camera, folderBytes.constData(), name, &info, m_context) < GP_OK)
                info.file.fields = GP_FILE_INFO_NONE;
            // Only a file known to be something other than an image is skipped; one of unknown
            // type stays in.
            if ((info.file.fields & GP_FILE_INFO_TYPE) && !QByteArray(info.file.type).startsWith("image/"))
                continue;
            // Device id and full path both go into the id, as in "5:/DCIM/a.jpg", so equal file
            // names in two folders or on two cameras are told apart.
            const quint32 id = stableId(QString::number(device.id) + u':' + joinCameraPath(folder, text(name)));
            QVariantMap entry{{kObjectIdGPhoto2CameraBackend, id}, {kNameGPhoto2CameraBackend, text(name)}};
            entry.insert(kSizeGPhoto2CameraBackend, (info.file.fields & GP_FILE_INFO_SIZE) ? qulonglong(info.file.size) : 0ULL);
            entry.insert(kWidthGPhoto2CameraBackend, (info.file.fields & GP_FILE_INFO_WIDTH) ? uint(info.file.width) : 0u);
            entry.insert(kHeightGPhoto2CameraBackend, (info.file.fields & GP_FILE_INFO_HEIGHT) ? uint(info.file.height) : 0u);
            device.pictures.append(entry);
            // The same entry is kept twice: in the device's list for its properties, and here for
            // lookup by picture id.
            m_pictures.insert(id, Picture{device.id, folder, text(name), entry});
        }
    }
    gp_list_free(files);
    if (depth >= kMaxFolderDepth)
        return;
    CameraList *folders = nullptr;
    gp_list_new(&folders);
    if (gp_camera_folder_list_folders(device.camera, folderBytes.constData(), folders, m_context) >= GP_OK) {
        for (int i = 0; i < gp_list_count(folders); ++i) {
            const char *name = nullptr;
            gp_list_get_name(folders, i, &name);
            listFolder(device, joinCameraPath(folder, text(name)), depth + 1);
        }
    }
    gp_list_free(folders);
}

// Must be called with m_mutex held. The handle is set to null, so a second call does nothing.
void LMGPhoto2CameraBackend::closeDevice(Device &device)
{
    if (!device.camera)
        return;
    gp_camera_exit(device.camera, m_context);
    gp_camera_free(device.camera);
    device.camera = nullptr;
}

bool LMGPhoto2CameraBackend::rescan()
{
    std::lock_guard lock(m_mutex);
    loadDrivers();
    bool changed = false;
    const QList<QPair<QString, QString>> cameras = detectCameras();
    QList<quint32> present;
    for (const auto &[model, port] : cameras) {
        // The line break keeps model and port apart: "ab" with "c" and "a" with "bc" would
        // otherwise give the same text. A camera moved to another port counts as a new device.
        const quint32 id = stableId(model + u'\n' + port);
        present.append(id);
        if (m_devices.contains(id))
            continue;
        // A camera that cannot be opened never enters m_devices, so each later scan tries it
        // again.
        Camera *camera = openCamera(model, port);
        if (!camera)
            continue;
        Device device{id, model, port, camera, {}};
        listFolder(device, QStringLiteral("/"), 0);
        // Device has no destructor, so the copy in the hash takes over the camera handle, and
        // closeDevice() has to release it.
        m_devices.insert(id, device);
        m_order.append(id);
        changed = true;
    }
    // Goes through a copy, because the loop removes ids from m_order.
    for (const quint32 id : QList<quint32>(m_order)) {
        if (present.contains(id))
            continue;
        // Comes before the removal, which would lose the only pointer to the open camera.
        closeDevice(m_devices[id]);
        m_devices.remove(id);
        m_order.removeAll(id);
        m_pictures.removeIf([id](const auto &picture) { return picture.value().deviceId == id; });
        changed = true;
    }
    return changed;
}

void LMGPhoto2CameraBackend::scanInBackground()
{
    // Reads and sets the flag in one step, so ticks that come while a scan runs are dropped
    // instead of queuing up behind it.
    if (m_scanning.exchange(true))
        return;
    platform::startOnPool(m_workers, [this] {
        const bool changed = rescan();
        m_scanning = false;
        // The handler is tested inside the queued call, since it can be cleared between the end of
        // the scan and that call.
        if (changed)
            platform::invokeQueued(this, [this] { if (m_handler) m_handler(); });
    });
}

void LMGPhoto2CameraBackend::setEventHandler(std::function<void()> handler)
{
    // Call this on the thread the timer lives in, as a QTimer cannot be started or stopped from
    // another one.
    m_handler = std::move(handler);
    if (m_handler) {
        // The first look too waits one interval: the sources start while the
        // main window is made, and loading the drivers then (a second of
        // processor time on a slow machine, thousands of pages mapped and
        // unmapped) would compete with it.
        m_pollTimer.start();
    } else {
        m_pollTimer.stop();
    }
}

int LMGPhoto2CameraBackend::deviceListProperties(QVariantMap *properties)
{
    std::lock_guard lock(m_mutex);
    QVariantList devices;
    // m_order keeps the order in which the cameras were found, which the hash does not.
    for (const quint32 id : std::as_const(m_order))
        devices.append(QVariantMap{{kObjectIdGPhoto2CameraBackend, id}, {kNameGPhoto2CameraBackend, m_devices.value(id).model}});
    *properties = {{kDevicesGPhoto2CameraBackend, devices}};
    return GP_OK;
}

int LMGPhoto2CameraBackend::objectProperties(quint32 objectId, QVariantMap *properties)
{
    std::lock_guard lock(m_mutex);
    // Devices and pictures share one range of ids; a device is looked for first.
    if (const auto device = m_devices.constFind(objectId); device != m_devices.constEnd()) {
        *properties = {{kObjectIdGPhoto2CameraBackend, objectId}, {kNameGPhoto2CameraBackend, device->model}, {kDataGPhoto2CameraBackend, device->pictures}};
        return GP_OK;
    }
    if (const auto picture = m_pictures.constFind(objectId); picture != m_pictures.constEnd()) {
        *properties = picture->entry;
        return GP_OK;
    }
    return kNoSuchObject;
}

int LMGPhoto2CameraBackend::fileData(quint32 objectId, int fileType, QByteArray *data, QString *name)
{
    // Held through the transfer: it keeps a scan from closing the camera or removing the picture
    // that the iterator points to.
    std::lock_guard lock(m_mutex);
    const auto picture = m_pictures.constFind(objectId);
    if (picture == m_pictures.constEnd())
        return kNoSuchObject;
    Camera *camera = m_devices.value(picture->deviceId).camera;
    if (!camera)
        return GP_ERROR_CAMERA_ERROR;
    CameraFile *file = nullptr;
    gp_file_new(&file);
    int result = gp_camera_file_get(camera, picture->folder.toUtf8().constData(), picture->name.toUtf8().constData(),
                                    CameraFileType(fileType), file, m_context);
    if (result >= GP_OK) {
        const char *bytes = nullptr;
        unsigned long size = 0;
        result = gp_file_get_data_and_size(file, &bytes, &size);
        // The bytes belong to the CameraFile, so they are copied before gp_file_unref() releases
        // it.
        if (result >= GP_OK)
            *data = QByteArray(bytes, qsizetype(size));
    }
    gp_file_unref(file);
    if (name)
        *name = picture->name;
    // A positive library result becomes GP_OK, because the callers compare with exactly that
    // value.
    return result < GP_OK ? result : GP_OK;
}

void LMGPhoto2CameraBackend::fetchThumbnail(quint32 objectId, ThumbnailCompletion completion)
{
    platform::startOnPool(m_workers, [this, objectId, completion = std::move(completion)] {
        QByteArray data;
        const int result = fileData(objectId, GP_FILE_TYPE_PREVIEW, &data, nullptr);
        // Runs on the worker thread. A preview that was read without an error but has no bytes is
        // reported as GP_ERROR.
        completion(result == GP_OK ? data : QByteArray(), result == GP_OK && data.isEmpty() ? GP_ERROR : result);
    });
}

std::optional<QString> LMGPhoto2CameraBackend::download(quint32 objectId, const QString &folder, int *error)
{
    QByteArray data;
    QString name;
    // Reads on the calling thread and holds the lock only for the transfer, not while the file is
    // written.
    int result = fileData(objectId, GP_FILE_TYPE_NORMAL, &data, &name);
    if (result == GP_OK) {
        const QString path = QDir(folder).filePath(safeFileName(name, objectId));
        if (atomicfile::write(path, data))
            return path;
        result = GP_ERROR_IO;
    }
    // Set only on failure; after a successful download the caller's value is untouched.
    if (error)
        *error = result;
    return std::nullopt;
}
