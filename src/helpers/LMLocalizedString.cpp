#include "helpers/LMLocalizedString.h"

QString LMLocalizedStringWithArguments(const QString &key, const QVariantList &args)
{
    return platform::formatv(LMConfiguration::shared()->localizedString(key), args);
}
