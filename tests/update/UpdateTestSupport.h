/*
 * Gives the update tests a delegate that writes down how a run went, an application folder to
 * update, and the lab's address and key. A test hands the delegate to an LMUpdate, waits until
 * ended() holds, then looks at the last report. Reports pile up until the test assigns a fresh
 * delegate, so a second run on a used one begins with the old outcome still last.
 */
#pragma once

#include "update/LMUpdate.h"
#include "update/LMUpdateDelegate.h"

#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// Records every report of a run, in order.
class RecordingDelegate : public LMUpdateDelegate
{
public:
    void updateNoConnection(LMUpdate *) override { reports << QStringLiteral("updateNoConnection"); }
    void finishedGettingUpdateInformation(LMUpdate *) override
    {
        reports << QStringLiteral("finishedGettingUpdateInformation");
    }
    void setUpdateInfoText(const QString &text) override
    {
        infoText = text;
        reports << QStringLiteral("setUpdateInfoText");
    }
    // Left out of reports, so that progress arriving after an outcome cannot make ended() false
    // again.
    void updateCompletePercentage(double percent) override { lastPercent = percent; }
    void finishedDownloadingUpdates(LMUpdate *) override { reports << QStringLiteral("finishedDownloadingUpdates"); }
    void errorInstallingFiles() override { reports << QStringLiteral("errorInstallingFiles"); }
    void updateCompleted() override { reports << QStringLiteral("updateCompleted"); }
    void updateCanceled() override { reports << QStringLiteral("updateCanceled"); }

    // Only the last report counts: a setUpdateInfoText after an outcome turns this false until the
    // next outcome comes.
    bool ended() const { return !reports.isEmpty() && kEnds.contains(reports.last()); }
    QStringList reports;
    QString infoText;
    double lastPercent = 0;

private:
    // Two of these end a stage rather than the run: after them the test itself must call
    // processDownloadQueue() or installUpdatedFiles().
    inline static const QStringList kEnds = {
        QStringLiteral("updateNoConnection"), QStringLiteral("finishedGettingUpdateInformation"),
        QStringLiteral("finishedDownloadingUpdates"), QStringLiteral("errorInstallingFiles"),
        QStringLiteral("updateCompleted"), QStringLiteral("updateCanceled")};
};

// A small application folder: a file on top, Contents with Info.plist (the
// program's version), Resources/notes.txt (older than the lab's) and bin/lumaro.
inline void makeBundle(const QString &path, const QByteArray &version = "0.9")
{
    const QDir root(path);
    testsupport::writeFile(root.filePath(QStringLiteral("ReadMe.txt")), "not part of the program\n");
    testsupport::writeFile(root.filePath(QStringLiteral("Contents/Info.plist")),
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                           "<key>CFBundleVersion</key><string>" + version + "</string>\n</dict></plist>\n");
    QDir().mkpath(root.filePath(QStringLiteral("Contents/Resources")));
    QDir().mkpath(root.filePath(QStringLiteral("Contents/bin")));
    testsupport::writeFile(root.filePath(QStringLiteral("Contents/Resources/notes.txt")), "old notes\n");
    testsupport::writeFile(root.filePath(QStringLiteral("Contents/bin/lumaro")), "#!/bin/sh\n");
}

// The name becomes part of the address, which lets the lab keep switches and records per test.
inline QString updateURL(const QString &name)
{
    return FakeLab::prefixed(FakeLab::shared().http(), name) + QStringLiteral("/update/request");
}

inline QByteArray labPublicKey()
{
    return testsupport::readFile(FakeLab::shared().updatePublicKey());
}
