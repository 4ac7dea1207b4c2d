#include "support/TestSupport.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TemporaryHome::TemporaryHome()
    : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldCache(qgetenv("XDG_CACHE_HOME"))
{
    QDir().mkpath(configPath());
    QDir().mkpath(cachePath());
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configPath().toUtf8());
    qputenv("XDG_CACHE_HOME", cachePath().toUtf8());
    UserDefaults::resetStandardForTests();
}

TemporaryHome::~TemporaryHome()
{
    qputenv("HOME", m_oldHome);
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_CACHE_HOME", m_oldCache);
    UserDefaults::resetStandardForTests();
}

namespace testsupport {

QString sourceDir()
{
    return qEnvironmentVariable("LUMARO_TEST_SOURCE_DIR");
}

QString fixturePath(const QString &relative)
{
    return sourceDir() + QStringLiteral("/fixtures/") + relative;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace testsupport
