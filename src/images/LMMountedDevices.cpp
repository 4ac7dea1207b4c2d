/*
 * Lists the mounted removable volumes as nodes and keeps the list in step with the system's mount
 * table. start() takes a first reading and opens the table for watching; each change then runs
 * checkMounts(), which compares a new reading with m_seen and hands the differences to
 * devicesNotification(). That updates m_media, the list nodes() is built from, and posts that the
 * provider changed. An unset m_media means stopped, and these last three methods then do nothing.
 */
#include "images/LMMountedDevices.h"

#include "images/DeviceType.h"
#include "platform/NotificationCenter.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include "helpers/LMLog.h"

namespace {
const QString kNameMountedDevices = QStringLiteral("name");
const QString kDevicesMountedDevices = QStringLiteral("devices");
const QString kYesMountedDevices = QStringLiteral("yes");
} // namespace

LMMountedDevices *LMMountedDevices::provider()
{
    static LMMountedDevices *shared = new LMMountedDevices; // lives for the run
    return shared;
}

LMMountedDevices::LMMountedDevices() = default;

LMMountedDevices::~LMMountedDevices()
{
    stopWatching();
}

void LMMountedDevices::watchMountTable()
{
    // Drops an earlier watch first, so a second start() leaks neither descriptor nor notifier.
    stopWatching();
    m_tableFile = ::open(QFile::encodeName(devicetype::mountTablePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (m_tableFile < 0) {
        LMLogError("Can't follow mounts: %@ can't be opened", devicetype::mountTablePath());
        return;
    }
    // The kernel reports a changed table as POLLPRI on any open descriptor of it.
    m_tableWatch = new QSocketNotifier(m_tableFile, QSocketNotifier::Exception);
    QObject::connect(m_tableWatch, &QSocketNotifier::activated, [this] {
        ++m_changes;
        checkMounts();
    });
}

void LMMountedDevices::stopWatching()
{
    // The notifier goes before its descriptor is closed, so Qt is not left watching a closed or
    // reused number.
    delete m_tableWatch;
    m_tableWatch = nullptr;
    if (m_tableFile >= 0)
        ::close(m_tableFile);
    m_tableFile = -1;
}

QVariantMap LMMountedDevices::attributes() const
{
    return {{kNameMountedDevices, QString()}};
}

void LMMountedDevices::start()
{
    m_media = devicetype::mountedRemovableMedia();
    // Without this first reading the next check would report the volumes already there as newly
    // mounted.
    m_seen = *m_media;
    m_changes = 0;
    watchMountTable();
    NotificationCenter::defaultCenter()->post(LMProviderNotesChanged, static_cast<const LMImageProvider *>(this));
}

void LMMountedDevices::stop()
{
    stopWatching();
    m_media.reset();
    m_seen.clear();
    NotificationCenter::defaultCenter()->post(LMProviderNotesChanged, static_cast<const LMImageProvider *>(this));
}

QList<LMImageNode::Ptr> LMMountedDevices::nodes()
{
    if (!m_media)
        return {};
    QList<LMImageNode::Ptr> result;
    const QVariant provider = variantForProvider(this);
    for (const QString &path : std::as_const(*m_media)) {
        // The cache keeps one node per path, so repeated calls, and a volume that returns to the
        // same path, give the same object.
        std::shared_ptr<LMDeviceNode> &node = m_nodeCache[path];
        if (!node)
            node = std::make_shared<LMDeviceNode>();
        if (!node->updateWithPath(path))
            continue;
        const QFileInfo info(path);
        if (!info.isDir() || LMSavedFolderNode::isPackage(path) || !node->attributeForKey(LMSavedFolderNode::IsReadableKey).toBool())
            continue;
        node->setAttribute(kDevicesMountedDevices, LMNodeSharedRootKey);
        node->setAttribute(provider, LMNodeProviderKey);
        result.append(node);
    }
    return result;
}

void LMMountedDevices::checkMounts()
{
    if (!m_media)
        return;
    const QStringList now = devicetype::mountedRemovableMedia();
    const QStringList before = m_seen;
    // Stored before anything is posted, so a check started by a listener compares with the new
    // reading. Going from {A, B} to {B, C} reports A as unmounted, then C as mounted.
    m_seen = now;
    for (const QString &path : before) {
        if (!now.contains(path))
            devicesNotification(path, false);
    }
    for (const QString &path : now) {
        if (!before.contains(path))
            devicesNotification(path, true);
    }
}

void LMMountedDevices::devicesNotification(const QString &path, bool mounted)
{
    if (!m_media)
        return;
    // A remote volume stays in m_seen but is not added to m_media, so it gets no node.
    if (!mounted)
        m_media->removeAll(path);
    else if (!m_media->contains(path) && !devicetype::fileIsRemoteAtPath(path))
        m_media->append(path);
    NotificationCenter::defaultCenter()->post(LMProviderNotesChanged, static_cast<const LMImageProvider *>(this),
                                              {{LMPhotoModelAlbumChanged, kYesMountedDevices}});
}
