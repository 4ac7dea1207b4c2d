#pragma once

#include <QString>

class PreferenceController;

// Told when the account sheet that it opened ends. Main thread.
class PreferenceControllerDelegate
{
public:
    virtual ~PreferenceControllerDelegate() = default;
    // success NO comes without login and password.
    virtual void preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool /*success*/,
                                                                const QString & /*login*/,
                                                                const QString & /*password*/)
    {
    }
};
