#pragma once

#include <QString>
#include <QVariantMap>

// What the Preferences window asks of the application controller.
class PreferenceControllerHost
{
public:
    // Keys of the log-in method description.
    static inline const QString LoginMethodIdentifierKey = QStringLiteral("LoginMethodIdentifier");
    static inline const QString LocalizedLoginIdentifierKey = QStringLiteral("localizedLoginIdentifier");
    static inline const QString LoginMethodPerEMailAddress = QStringLiteral("LoginMethodPerEMailAddress");
    static inline const QString LoginMethodPerUsername = QStringLiteral("LoginMethodPerUsername");

    virtual ~PreferenceControllerHost() = default;
    // Whether the catalogue has photo books (the editor pane).
    virtual bool hasPhotobooks() const { return false; }
    // The log-in method description ("LoginMethodIdentifier", "localizedLoginIdentifier").
    virtual QVariantMap loginMethodInfo() const { return {{LoginMethodIdentifierKey, LoginMethodPerEMailAddress}}; }
};
