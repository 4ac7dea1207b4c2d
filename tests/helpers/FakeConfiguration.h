#pragma once

#include <QVariantMap>

#include "helpers/LMConfiguration.h"

// Bundle keys, a localisation and localized strings set by a test, registered
// for as long as it lives.
class FakeConfiguration : public LMConfiguration
{
public:
    FakeConfiguration() { LMConfiguration::setShared(this); }
    ~FakeConfiguration() override { LMConfiguration::setShared(nullptr); }

    QVariant bundleKeyValue(const QString &key) const override { return bundleKeys.value(key); }
    QString currentLocalization() const override { return localization; }
    QString localizedString(const QString &key) const override { return strings.value(key, key).toString(); }

    QVariantMap bundleKeys;
    QString localization = QStringLiteral("English");
    QVariantMap strings;
};
