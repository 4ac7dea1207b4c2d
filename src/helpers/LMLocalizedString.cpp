#include "helpers/LMLocalizedString.h"

#include <QSet>

#include <atomic>
#include <mutex>

QString LMLocalizedStringWithArguments(const QString &key, const QVariantList &args)
{
    return platform::formatv(LMConfiguration::shared()->localizedString(key), args);
}

namespace missingkeys {
namespace {
std::atomic_bool g_recording = false;
std::mutex g_mutex;
QStringList g_keys;
QSet<QString> g_seen;
} // namespace

void setRecording(bool on)
{
    g_recording = on;
}

bool isRecording()
{
    return g_recording;
}

void record(const QString &key, const QString &localization)
{
    if (!g_recording || key.isEmpty())
        return;
    const QString entry = localization + QStringLiteral(": ") + key;
    std::lock_guard lock(g_mutex);
    if (!g_seen.contains(entry)) {
        g_seen.insert(entry);
        g_keys << entry;
    }
}

QStringList recorded()
{
    std::lock_guard lock(g_mutex);
    return g_keys;
}

void clear()
{
    std::lock_guard lock(g_mutex);
    g_keys.clear();
    g_seen.clear();
}
} // namespace missingkeys
