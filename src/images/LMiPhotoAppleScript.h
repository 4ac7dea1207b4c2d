#pragma once

#include <QVariantMap>

// Hands a selection of pictures to the photo application to show or edit
// them there. No such application runs on this system: every call logs that
// the script cannot be found and answers false, and nothing offers the commands.
class LMiPhotoAppleScript
{
public:
    // dictionary: "AlbumName" (text) and "PathArray" (picture paths).
    static bool executeAppleScriptWithDictionary(const QVariantMap &dictionary, bool edit);
    static bool iPhotoSelect(const QVariantMap &dictionary) { return executeAppleScriptWithDictionary(dictionary, false); }
    static bool iPhotoEdit(const QVariantMap &dictionary) { return executeAppleScriptWithDictionary(dictionary, true); }
};
