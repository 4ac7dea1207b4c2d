#include "platform/UserDefaults.h"

#include "platform/PropertyList.h"

#include <QDir>
#include <QStandardPaths>

namespace {
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

QString configRoot()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Lumaro");
}
} // namespace

UserDefaults::UserDefaults(QString domain) : m_domain(std::move(domain))
{
    synchronize();
}

UserDefaults *UserDefaults::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(applicationDomain());
    return g_standard.get();
}

void UserDefaults::resetStandardForTests()
{
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
}

QString UserDefaults::applicationDomain()
{
    return QStringLiteral("org.lumaro.Lumaro");
}

QString UserDefaults::pathForDomain(const QString &name)
{
    return configRoot() + u'/' + name + QStringLiteral(".plist");
}

QVariantMap UserDefaults::persistentDomain(const QString &name)
{
    const auto value = PropertyList::fromFile(pathForDomain(name));
    return value ? value->toMap() : QVariantMap();
}

QString UserDefaults::filePath() const
{
    return pathForDomain(m_domain);
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_defaults;
}

QVariant UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return m_defaults.value(key);
}

QVariant UserDefaults::userValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QVariantMap UserDefaults::userValues() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    return write();
}

bool UserDefaults::remove(const QString &key)
{
    return setValue(key, QVariant());
}

void UserDefaults::synchronize()
{
    const auto value = PropertyList::fromFile(filePath());
    std::lock_guard lock(m_mutex);
    m_values = value ? value->toMap() : QVariantMap();
}

bool UserDefaults::write()
{
    QDir().mkpath(configRoot());
    return PropertyList::writeXmlFile(m_values, filePath());
}
