#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME for one test, removed
// afterwards, with the shared settings forgotten so they are re-read there.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    QString path() const { return m_dir.path(); }
    QString configPath() const { return m_dir.path() + QStringLiteral("/config"); }
    QString cachePath() const { return m_dir.path() + QStringLiteral("/cache"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome, m_oldConfig, m_oldCache;
};

namespace testsupport {
// The folder of the test sources (fixtures live below it).
QString sourceDir();
QString fixturePath(const QString &relative);
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
} // namespace testsupport
