#pragma once

#include <QString>

class Error;

// The hidden folder in the home folder into which an order's pictures and
// description files are written before they are sent or burned. It holds
// the customer's address, so only its owner may read it, and a link put in
// its place is never followed. Any thread, one order at a time.
class LMOrderFolder
{
public:
    // "~/.lumaro".
    static QString path();
    // Makes the folder (mode 0700) when it is missing; a disc order starts
    // from an empty one. False with an error naming the folder and the
    // reason when it cannot be had (a link or a file in its place included).
    static bool prepare(bool startEmpty, Error *error);
    // Removes what the folder holds, never following a link out of it; the
    // folder itself stays. False when something could not be removed.
    static bool empty();
    // Whether the setting for looking into sent orders keeps the folder's files.
    static bool keepsFiles();
    static inline const QString KeepFilesKey = QStringLiteral("LMDebugKeepOrderFolder");

    static QString pathIn(const QString &home);
    static bool prepareAt(const QString &folder, bool startEmpty, Error *error);
    static bool emptyAt(const QString &folder);
};
