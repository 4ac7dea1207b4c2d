/*
 * Answers the helpers' configuration questions with fixed defaults until another object is
 * registered. The pointer is read on each shared() call, so a change made by setShared() takes
 * effect at the next call.
 */
#include "helpers/LMConfiguration.h"

#include "BuildSettings.h"
#include "platform/Bundle.h"

#include <atomic>

namespace {
LMConfiguration g_defaults;
std::atomic<LMConfiguration *> g_sharedConfiguration{nullptr};
} // namespace

LMConfiguration *LMConfiguration::shared()
{
    LMConfiguration *c = g_sharedConfiguration.load();
    return c ? c : &g_defaults;
}

void LMConfiguration::setShared(LMConfiguration *configuration)
{
    g_sharedConfiguration.store(configuration);
}

QVariant LMConfiguration::bundleKeyValue(const QString &) const
{
    return {};
}

QString LMConfiguration::generalKey() const
{
    return QString::fromLatin1(buildsettings::generalKey);
}

QString LMConfiguration::privateKey() const
{
    return QString::fromLatin1(buildsettings::privateKey);
}

QString LMConfiguration::currentLocalization() const
{
    // Preferred localisations win over the full list: with none preferred and "de", "en" available
    // the result is "de", with both lists empty it is an empty string.
    const QStringList preferred = Bundle::main().preferredLocalizations();
    if (!preferred.isEmpty())
        return preferred.first();
    const QStringList all = Bundle::main().localizations();
    return all.isEmpty() ? QString() : all.first();
}

QString LMConfiguration::localizedString(const QString &key) const
{
    return key;
}
