/*
 * Finds the application's folder and looks up its files: Info.plist, resources and their localised
 * versions. One main bundle is made on first use and shared by its callers, while paths are built
 * from the bundle's root on each call. Info.plist and the list of localisations are read from disk
 * when first asked for and then kept under one mutex common to all bundles. A resource lookup
 * tries the plain folder first and then the localisations, each candidate passing the same check
 * that it exists inside the resource folder.
 */
#include "platform/Bundle.h"

#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

#include <memory>
#include <mutex>

namespace {
std::mutex g_mainMutex;
std::unique_ptr<Bundle> g_main;
// Guards what every bundle reads lazily (Info.plist, the localisations); reads are rare and short.
std::mutex g_infoMutex;

// Without the variable the path comes from the executable's folder, which Qt knows only once the
// application object exists: /opt/x/Contents/bin becomes /opt/x.
QString defaultBundlePath()
{
    const QString fromEnv = qEnvironmentVariable("LUMARO_BUNDLE");
    if (!fromEnv.isEmpty())
        return QDir::cleanPath(fromEnv);
    // <bundle>/Contents/bin/lumaro
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../.."));
}

QString fileName(const QString &name, const QString &type)
{
    return type.isEmpty() ? name : name + u'.' + type;
}
} // namespace

Bundle &Bundle::main()
{
    std::lock_guard lock(g_mainMutex);
    if (!g_main)
        g_main = std::make_unique<Bundle>(defaultBundlePath());
    return *g_main;
}

// Destroys the bundle that main() handed out before, so no reference to it may be used after this
// call.
void Bundle::setMainBundlePath(const QString &path)
{
    std::lock_guard lock(g_mainMutex);
    g_main = std::make_unique<Bundle>(QDir::cleanPath(path));
}

Bundle::Bundle(QString path) : m_path(std::move(path)) {}

QString Bundle::contentsPath() const
{
    return m_path + QStringLiteral("/Contents");
}

QString Bundle::resourcePath() const
{
    return contentsPath() + QStringLiteral("/Resources");
}

QString Bundle::infoPlistPath() const
{
    return contentsPath() + QStringLiteral("/Info.plist");
}

QString Bundle::executablePath() const
{
    return contentsPath() + QStringLiteral("/bin/lumaro");
}

// A missing or unreadable file gives an empty map, and that is kept too: the file is not tried
// again.
QVariantMap Bundle::infoDictionary() const
{
    std::lock_guard lock(g_infoMutex);
    if (!m_infoRead) {
        const auto value = PropertyList::fromFile(infoPlistPath());
        m_info = value ? value->toMap() : QVariantMap();
        m_infoRead = true;
    }
    return m_info;
}

QString Bundle::bundleIdentifier() const
{
    const QString id = infoDictionary().value(QStringLiteral("CFBundleIdentifier")).toString();
    return id.isEmpty() ? QStringLiteral("org.lumaro.Lumaro") : id;
}

QStringList Bundle::localizations() const
{
    // A folder added or removed changes the resource folder's own time.
    struct stat status {};
    const bool known = ::stat(QFile::encodeName(resourcePath()).constData(), &status) == 0;
    // Nanoseconds in one number: 2 s and 5 ns give 2000000005. It is taken before the listing, so
    // a folder changed meanwhile has a newer time at the next call and is listed again.
    const qint64 stamp = known ? qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec : -1;
    {
        std::lock_guard lock(g_infoMutex);
        if (known && stamp == m_localizationsStamp)
            return m_localizations;
    }
    QStringList result;
    const QStringList dirs = QDir(resourcePath()).entryList({QStringLiteral("*.lproj")}, QDir::Dirs, QDir::Name);
    // Cuts the six characters of ".lproj": "de.lproj" gives "de".
    for (const QString &d : dirs)
        result << d.chopped(6);
    std::lock_guard lock(g_infoMutex);
    m_localizationsStamp = stamp;
    m_localizations = result;
    return result;
}

bool isPathInside(const QString &path, const QString &folder)
{
    // An empty folder would otherwise become the prefix "/" and hold every absolute path.
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    return cleanPath == cleanFolder
        || cleanPath.startsWith(cleanFolder.endsWith(u'/') ? cleanFolder : cleanFolder + u'/');
}

QString Bundle::existingResource(const QString &relative) const
{
    // Names reach here from designs and books that travel in orders.
    const QString path = resourcePath() + u'/' + relative;
    // "../Info.plist" cleans to a path beside Resources and gives an empty string, even though
    // that file exists.
    return isPathInside(path, resourcePath()) && QFileInfo::exists(path) ? path : QString();
}

QString Bundle::pathForResource(const QString &name, const QString &type, const QString &subdirectory) const
{
    const QString file = fileName(name, type);
    const QString sub = subdirectory.isEmpty() ? QString() : subdirectory + u'/';
    const QString direct = existingResource(sub + file);
    if (!direct.isEmpty())
        return direct;
    QStringList order = m_preferred;
    for (const QString &l : localizations())
        if (!order.contains(l))
            order << l;
    // With "de" preferred and folders de, en and fr, the order is de, en, fr; a preferred language
    // without a folder just finds nothing.
    for (const QString &l : order) {
        const QString candidate = existingResource(l + QStringLiteral(".lproj/") + sub + file);
        if (!candidate.isEmpty())
            return candidate;
    }
    return {};
}

QStringList Bundle::pathsForResourcesOfType(const QString &type, const QString &subdirectory) const
{
    QDir dir(subdirectory.isEmpty() ? resourcePath() : resourcePath() + u'/' + subdirectory);
    QStringList result;
    const QStringList names = dir.entryList({QStringLiteral("*.") + type}, QDir::Files, QDir::Name);
    for (const QString &n : names)
        result << dir.filePath(n);
    return result;
}
