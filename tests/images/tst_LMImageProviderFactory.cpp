#include "images/LMFilePathConverter.h"
#include "images/LMFileSystemWatcher.h"
#include "images/LMImageProvider.h"
#include "images/LMImageProviderFactory.h"
#include "images/LMPathWatcher.h"
#include "images/LMSourcesController.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {
class NamedProvider : public LMImageProvider
{
public:
    explicit NamedProvider(QString name) : m_name(std::move(name)) {}
    QVariantMap attributes() const override { return {{QStringLiteral("name"), m_name}}; }
    QList<LMImageNode::Ptr> nodes() override { return {}; }
    void start() override {}
    void stop() override {}

private:
    QString m_name;
};

class RecordingDelegate : public LMWatcherDelegate
{
public:
    void watcher(LMFileSystemWatcher *, const QString &notification, const QString &path) override
    {
        calls.append(path);
        notifications.append(notification);
        times.append(clock.elapsed());
    }
    QStringList calls, notifications;
    QList<qint64> times;
    QElapsedTimer clock;
};

QVariantMap entry(const QString &className, bool enabled = true, const QVariantMap &more = {})
{
    QVariantMap map{{QStringLiteral("class"), className}, {QStringLiteral("enabled"), enabled}};
    map.insert(more);
    return map;
}
} // namespace

class tst_LMImageProviderFactory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void availableProviders();
    void libraryFoldersAreRelaxed();
    void arrangeObjects();
    void pathWatcherFansOutAndCounts();
    void burstOfChangesIsReportedOnce();

private:
    NamedProvider m_folders{QStringLiteral("folders")};
    NamedProvider m_iphoto{QStringLiteral("iPhoto")};
    NamedProvider m_devices{QString()};
    QTemporaryDir m_dir;
};

void tst_LMImageProviderFactory::initTestCase()
{
    LMImageProviderFactory *factory = LMImageProviderFactory::defaultFactory();
    factory->registerProviderClass(QStringLiteral("LMSavedFoldersModel"), {[this] { return &m_folders; }, nullptr});
    factory->registerProviderClass(QStringLiteral("LMiPhotoModel"),
                                   {[this] { return &m_iphoto; }, [this] { return m_dir.filePath("Library"); }});
    factory->registerProviderClass(QStringLiteral("LMMountedDevices"), {[this] { return &m_devices; }, nullptr});
    factory->registerProviderClass(QStringLiteral("LMNoInstance"), {nullptr, nullptr});
}

void tst_LMImageProviderFactory::availableProviders()
{
    LMImageProviderFactory *factory = LMImageProviderFactory::defaultFactory();
    const QVariantList user{
        entry(QStringLiteral("LMUnknownModel")),
        entry(QStringLiteral("LMMountedDevices"), true, {{QStringLiteral("enabledStateFollowsClass"), QStringLiteral("LMSavedFoldersModel")}}),
        entry(QStringLiteral("LMSavedFoldersModel")),
        entry(QStringLiteral("LMiPhotoModel"), false),
        entry(QStringLiteral("LMNoInstance")),
        entry(QStringLiteral("LMMountedDevices"), true, {{QStringLiteral("enabledStateFollowsClass"), QStringLiteral("LMSavedFoldersModel")}}),
        entry(QStringLiteral("LMSavedFoldersModel"), true, {{QStringLiteral("enabled"), QStringLiteral("yes")}}),
    };
    const QVariantList bundle{
        entry(QStringLiteral("LMiPhotoModel"), true, {{QStringLiteral("configurable"), false}}),
        entry(QStringLiteral("LMMountedDevices"), true, {{QStringLiteral("configurable"), true}}),
    };
    const QList<LMImageProvider *> providers = factory->availableProviders(user, bundle);
    // Unknown class skipped without stopping the rest; a follower listed before
    // its class skipped; the same class may come twice; the edition's
    // unconfigurable entries come last.
    QCOMPARE(providers, (QList<LMImageProvider *>{&m_folders, &m_devices, &m_folders, &m_iphoto}));
    QCOMPARE(factory->availableProviders({}, {}), QList<LMImageProvider *>());
}

void tst_LMImageProviderFactory::libraryFoldersAreRelaxed()
{
    LMImageProviderFactory *factory = LMImageProviderFactory::defaultFactory();
    NamedProvider aperture(QStringLiteral("Aperture"));
    factory->registerProviderClass(QStringLiteral("LMApertureModel"),
                                   {[&aperture] { return &aperture; }, [this] { return m_dir.filePath("Aperture"); }});
    const QString inside = m_dir.filePath("Aperture/Masters/a.jpg");
    QVERIFY(!LMFilePathConverter::canLoadImageRelaxedAtPath(inside));
    factory->availableProviders({entry(QStringLiteral("LMApertureModel"))}, {});
    factory->unregisterProviderClass(QStringLiteral("LMApertureModel"));
    QVERIFY(LMFilePathConverter::canLoadImageRelaxedAtPath(inside));
    QVERIFY(!LMFilePathConverter::canLoadImageRelaxedAtPath(m_dir.filePath("Elsewhere/a.jpg")));
}

void tst_LMImageProviderFactory::arrangeObjects()
{
    auto source = [](const QString &name, const QVariant &type, const QVariant &configurable = {}) {
        QVariantMap map{{QStringLiteral("name"), name}};
        if (type.isValid())
            map.insert(QStringLiteral("type"), type);
        if (configurable.isValid())
            map.insert(QStringLiteral("configurable"), configurable);
        return map;
    };
    const QVariantList arranged = LMSourcesController().arrangeObjects({
        source(QStringLiteral("Other"), QStringLiteral("other")),
        source(QStringLiteral("A"), QStringLiteral("library")),
        source(QStringLiteral("C"), QStringLiteral("camera")),
        source(QStringLiteral("Hidden"), QStringLiteral("other"), false),
        source(QStringLiteral("B"), QStringLiteral("library")),
        source(QStringLiteral("Untyped"), QVariant()),
    });
    QStringList titles;
    for (const QVariant &value : arranged)
        titles.append(value.toMap().value(QStringLiteral("title")).toString());
    QCOMPARE(titles, (QStringList{"B", "A", "Other", "Untyped", "C"}));
}

void tst_LMImageProviderFactory::pathWatcherFansOutAndCounts()
{
    const QString file = m_dir.filePath("watched.txt");
    QVERIFY(testsupport::writeFile(file, "one"));
    LMPathWatcher *watcher = LMPathWatcher::defaultWatcher();
    LMFileSystemWatcher *shared = LMFileSystemWatcher::sharedWatcher();
    RecordingDelegate first, second;
    first.clock.start();
    second.clock.start();

    watcher->addPath(QString(), &first);
    QCOMPARE(shared->watchCount(QString()), 0);
    watcher->addPath(file, &first);
    watcher->addPath(file, &first);
    QCOMPARE(shared->watchCount(file), 1);
    watcher->addPath(file, &second);
    QCOMPARE(shared->watchCount(file), 2);

    QVERIFY(testsupport::writeFile(file, "two"));
    QTRY_COMPARE_WITH_TIMEOUT(first.calls.size(), 1, 10000);
    QTRY_COMPARE(second.calls.size(), 1);
    QCOMPARE(first.calls.first(), file);

    watcher->removePath(file, &first);
    QCOMPARE(shared->watchCount(file), 1);
    QVERIFY(testsupport::writeFile(file, "three"));
    QTRY_COMPARE_WITH_TIMEOUT(second.calls.size(), 2, 10000);
    QCOMPARE(first.calls.size(), 1);

    watcher->removePath(file, &second);
    watcher->removePath(file, &second);
    QCOMPARE(shared->watchCount(file), 0);
    QVERIFY(testsupport::writeFile(file, "four"));
    QTest::qWait(LMFileSystemWatcher::CoalescingIntervalMs + 300);
    QCOMPARE(second.calls.size(), 2);
}

void tst_LMImageProviderFactory::burstOfChangesIsReportedOnce()
{
    const QString folder = m_dir.filePath("burst");
    QVERIFY(QDir().mkpath(folder));
    RecordingDelegate delegate;
    LMPathWatcher::defaultWatcher()->addPath(folder, &delegate);
    delegate.clock.start();
    qint64 lastChange = 0;
    for (int i = 0; i < 6; ++i) {
        // Taken before the write: the watcher cannot see a change before it is made.
        lastChange = delegate.clock.elapsed();
        QVERIFY(testsupport::writeFile(folder + QStringLiteral("/f%1.jpg").arg(i), "x"));
        QTest::qWait(20);
    }
    QTRY_COMPARE_WITH_TIMEOUT(delegate.calls.size(), 1, 10000);
    QTest::qWait(LMFileSystemWatcher::CoalescingIntervalMs + 300);
    QCOMPARE(delegate.calls.size(), 1);
    QCOMPARE(delegate.notifications.first(), LMFileSystemWatcher::FolderChangedNotification);
    // Reported half a second after the last change, not after the first: a
    // lower bound, which load only makes easier (a coarse timer may fire a
    // twentieth of its interval early).
    QVERIFY2(delegate.times.first() >= lastChange + LMFileSystemWatcher::CoalescingIntervalMs * 19 / 20,
             qPrintable(QStringLiteral("%1 vs %2").arg(delegate.times.first()).arg(lastChange)));
    LMPathWatcher::defaultWatcher()->removePath(folder, &delegate);
}

QTEST_MAIN(tst_LMImageProviderFactory)
#include "tst_LMImageProviderFactory.moc"
