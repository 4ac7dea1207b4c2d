#pragma once

// Helpers for the picture-source tests: a private home with the settings
// store set up there, a recorder of the sources' notifications, a scripted
// alert presenter and a capture of the log lines.

#include "helpers/LMAlertPresenter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "core/BRPreferences.h"
#include "images/DeviceType.h"
#include "images/LMImageProvider.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QObject>
#include <QTemporaryFile>

#include <memory>

#include <unistd.h>

namespace sourcetests {

// A home of its own with fresh settings and temporary folder.
class SourceHome
{
public:
    SourceHome()
    {
        Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
        BRPreferences::resetForTests();
        UserDefaults::resetStandardForTests();
        LMFileFormats::resetTemporaryDirectoryForTests();
    }
    ~SourceHome()
    {
        BRPreferences::resetForTests();
        LMFileFormats::resetTemporaryDirectoryForTests();
    }
    QString path() const { return m_home.path(); }

private:
    TemporaryHome m_home;
};

// Points the volume code at a mount table under home that mounts each
// {mount point, file-system type, device} entry, with the fixture sysfs.
inline bool useMountTable(const QString &home, const QList<QStringList> &mounts)
{
    QByteArray table = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    int id = 40;
    for (const QStringList &entry : mounts)
        table += QStringLiteral("%1 22 8:17 / %2 rw - %3 %4 rw\n").arg(id++).arg(entry[0], entry[1], entry[2]).toUtf8();
    const QString path = home + QStringLiteral("/mountinfo");
    if (!testsupport::writeFile(path, table))
        return false;
    devicetype::setSystemPathsForTests(path, testsupport::fixturePath(QStringLiteral("sources/volumes/sys")));
    return true;
}

// Every note a source posts, in order.
class NoteRecorder
{
public:
    struct Note
    {
        QString name;
        QVariantMap userInfo;
    };

    explicit NoteRecorder(const LMImageProvider *source)
    {
        for (const QString &name : {LMProviderDidRead, LMProviderReadFailed, LMProviderNotesChanged}) {
            NotificationCenter::defaultCenter()->addObserver(
                &m_context, name, [this](const Notification &note) { notes.append({note.name, note.userInfo}); },
                source);
        }
    }
    QStringList names() const
    {
        QStringList list;
        for (const Note &note : notes)
            list << note.name;
        return list;
    }
    QList<Note> named(const QString &name) const
    {
        QList<Note> list;
        for (const Note &note : notes) {
            if (note.name == name)
                list << note;
        }
        return list;
    }
    QList<Note> notes;

private:
    QObject m_context;
};

// Answers every alert with its default button and keeps it.
class RecordingAlerts : public LMAlertPresenter
{
public:
    RecordingAlerts() { LMAlertPresenter::setShared(this); }
    ~RecordingAlerts() override { LMAlertPresenter::setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
};

// Captures what the logger writes to the console, at the given level, while it lives.
class LogCapture
{
public:
    explicit LogCapture(int level = LMLog::Trace) : m_oldLevel(LMLog::sharedLogger()->logLevel())
    {
        LMLog::sharedLogger()->setLogLevel(level);
    }
    ~LogCapture() { LMLog::sharedLogger()->setLogLevel(m_oldLevel); }
    QString text()
    {
        LMLog::sharedLogger()->setLogLevel(m_oldLevel);
        return m_console.text();
    }

private:
    int m_oldLevel;
    ConsoleCapture m_console;
};

} // namespace sourcetests
