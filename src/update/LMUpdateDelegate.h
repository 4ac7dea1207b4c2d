#pragma once

class LMUpdate;
class QString;

// Receives the reports of an update run, all on the main thread. Every
// operation defaults to doing nothing.
class LMUpdateDelegate
{
public:
    virtual ~LMUpdateDelegate() = default;

    // No reply, no result code, an error code, or a download that failed.
    virtual void updateNoConnection(LMUpdate *) {}
    virtual void finishedGettingUpdateInformation(LMUpdate *) {}
    virtual void setUpdateInfoText(const QString &) {}
    virtual void updateCompletePercentage(double) {}
    virtual void finishedDownloadingUpdates(LMUpdate *) {}
    // An archive failed its check, or the install failed and was rolled back.
    virtual void errorInstallingFiles() {}
    virtual void updateCompleted() {}
    virtual void updateCanceled() {}
};
