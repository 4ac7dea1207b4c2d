#pragma once

#include "images/LMDeviceNode.h"
#include "images/LMImageProvider.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

class QSocketNotifier;

// The mounted removable volumes, one device node each. Follows mounts and
// unmounts as they happen: the kernel signals each change of the mount table
// as a priority event on it. Main thread.
class LMMountedDevices : public LMImageProvider
{
public:
    static inline const QString ClassName = QStringLiteral("LMMountedDevices");

    static LMMountedDevices *provider();
    static LMMountedDevices *sharedModel() { return provider(); }
    // Tests make their own instances; the shared one lives for the run.
    LMMountedDevices();
    ~LMMountedDevices() override;

    QVariantMap attributes() const override;
    QList<LMImageNode::Ptr> nodes() override;
    void start() override;
    void stop() override;
    // The mount paths shown; none while not started.
    std::optional<QStringList> media() const { return m_media; }

    // Compares the mount table with what was seen before and reports each
    // mount and unmount (called on each change of the table).
    void checkMounts();
    // How many changes of the mount table were seen since start().
    int mountTableChanges() const { return m_changes; }
    // A volume was mounted (true) or unmounted at path.
    void devicesNotification(const QString &path, bool mounted);

private:
    std::optional<QStringList> m_media;
    QStringList m_seen;
    void watchMountTable();
    void stopWatching();

    QSocketNotifier *m_tableWatch = nullptr;
    int m_tableFile = -1;
    int m_changes = 0;
    QHash<QString, std::shared_ptr<LMDeviceNode>> m_nodeCache;
};
