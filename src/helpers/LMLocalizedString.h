#pragma once

#include "helpers/LMConfiguration.h"
#include "platform/Format.h"

#include <QString>
#include <QStringList>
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

// The text of key for count things, filled with count: the language's
// singular form is the text of key with "[one]" appended ("%d pictures[one]"
// = "%d picture"), every other count takes the text of key itself.
QString LMLocalizedPluralString(const QString &key, qint64 count);
// Whether the language of localization ("English", "de", "fr_FR") says count
// in its singular form.
bool LMTakesSingular(const QString &localization, qint64 count);

// Keys asked for that the current localisation has no text for, so that a
// test can name every raw key a user would meet. Off until switched on; any
// thread.
namespace missingkeys {
void setRecording(bool on);
bool isRecording();
// Called by the localisation when a lookup falls back to the key.
void record(const QString &key, const QString &localization);
// "localization: key" once each, in the order first asked.
QStringList recorded();
void clear();
} // namespace missingkeys
