#include "images/LMiPhotoAppleScript.h"

#include "helpers/LMLog.h"

bool LMiPhotoAppleScript::executeAppleScriptWithDictionary(const QVariantMap &, bool)
{
    // 1. The script resource exists only where the photo application does.
    LMLogError("executeAppleScriptWithDictionary: can't find AppleScript iPhotoScript");
    return false;
}
