#pragma once

#include "images/LMDeviceNode.h"
#include "images/LMImageProvider.h"

#include <QHash>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// The mounted removable volumes, one device node each. Follows mounts and
// unmounts by looking at the kernel's mount table every two seconds. Main thread.
class LMMountedDevices : public LMImageProvider
{
public:
    static inline const QString ClassName = QStringLiteral("LMMountedDevices");
    static constexpr int PollIntervalMs = 2000;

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
    // mount and unmount (the timer calls it).
    void checkMounts();
    // A volume was mounted (true) or unmounted at path.
    void devicesNotification(const QString &path, bool mounted);

private:
    std::optional<QStringList> m_media;
    QStringList m_seen;
    QTimer m_pollTimer;
    QHash<QString, std::shared_ptr<LMDeviceNode>> m_nodeCache;
};
