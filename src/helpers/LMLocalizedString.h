#pragma once

#include "helpers/LMConfiguration.h"
#include "platform/Format.h"

#include <QString>
#include <QVariantList>

// The edition's localized text for key (the key itself when untranslated),
// used as a printf-style format ("%@" included) and filled with args.
// Safe from any thread.
template <typename... Args>
QString LMLocalizedString(const QString &key, const Args &...args)
{
    return platform::format(LMConfiguration::shared()->localizedString(key), args...);
}

// The same with the arguments already collected.
QString LMLocalizedStringWithArguments(const QString &key, const QVariantList &args);
