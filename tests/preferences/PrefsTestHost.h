#pragma once

#include "preferences/PreferenceControllerHost.h"

// The application controller as the Preferences window sees it.
class PrefsTestHost : public PreferenceControllerHost
{
public:
    bool hasPhotobooks() const override { return photobooks; }
    QVariantMap loginMethodInfo() const override { return {{LoginMethodIdentifierKey, loginMethod}}; }

    bool photobooks = false;
    QString loginMethod = LoginMethodPerEMailAddress;
};
