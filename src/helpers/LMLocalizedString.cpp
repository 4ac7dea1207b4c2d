/*
 * Looks up localized texts and fills them with arguments, choosing a singular text where the
 * language and count call for one. The plural lookup asks the language rule first, then tries the
 * singular key and falls back to the plain key. Separately, a process-wide list gathers
 * untranslated keys while recording is on.
 */
#include "helpers/LMLocalizedString.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <mutex>

QString LMLocalizedStringWithArguments(const QString &key, const QVariantList &args)
{
    return platform::formatv(LMConfiguration::shared()->localizedString(key), args);
}

bool LMTakesSingular(const QString &localization, qint64 count)
{
    // The localisation folders of older editions carry language names.
    static const QHash<QString, QString> codesOfNames{
        {QStringLiteral("English"), QStringLiteral("en")},  {QStringLiteral("German"), QStringLiteral("de")},
        {QStringLiteral("French"), QStringLiteral("fr")},   {QStringLiteral("Dutch"), QStringLiteral("nl")},
        {QStringLiteral("Italian"), QStringLiteral("it")},  {QStringLiteral("Spanish"), QStringLiteral("es")},
        {QStringLiteral("Japanese"), QStringLiteral("ja")},
    };
    QString code = codesOfNames.value(localization, localization);
    // Only the language part decides: "fr_FR" and "pt-BR" become "fr" and "pt".
    code = code.section(u'_', 0, 0).section(u'-', 0, 0).toLower();
    // The singular categories of the common desktop languages: French and
    // Portuguese count 0 and 1 alike, East Asian languages have one form.
    if (code == QLatin1String("fr") || code == QLatin1String("pt"))
        return count == 0 || count == 1;
    if (code == QLatin1String("ja") || code == QLatin1String("zh") || code == QLatin1String("ko"))
        return false;
    return count == 1;
}

QString LMLocalizedPluralString(const QString &key, qint64 count)
{
    LMConfiguration *configuration = LMConfiguration::shared();
    if (LMTakesSingular(configuration->currentLocalization(), count)) {
        const QString singularKey = key + QStringLiteral("[one]");
        const QString singular = configuration->localizedString(singularKey);
        // An untranslated key comes back unchanged, which is how a missing singular text is
        // noticed; the text of the plain key is then used, even for a count of 1.
        if (singular != singularKey)
            return platform::format(singular, count);
    }
    return platform::format(configuration->localizedString(key), count);
}

namespace missingkeys {
namespace {
// Atomic because it is read without g_mutex, which guards the two containers below.
std::atomic_bool g_recording = false;
std::mutex g_mutex;
QStringList g_keys;
// Finds duplicates quickly, while g_keys keeps the order; both must change together.
QSet<QString> g_seen;
} // namespace

// Switching off keeps what was gathered; only clear() drops it.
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
    // Tested before the entry is built, so lookups take no lock while recording is off.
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
