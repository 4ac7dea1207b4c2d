#pragma once

#include <QDir>
#include <QPointF>
#include <QTest>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

#include <functional>

#include "capture/LMCaptureDelegate.h"
#include "capture/LMFlash.h"
#include "capture/LMSoundPlayer.h"

// Rows of a table of grid clicks: the cell's centre as a fraction of the grid, and its effect.
inline void addGridCellRows()
{
    QTest::addColumn<QPointF>("fraction");
    QTest::addColumn<int>("effect");
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            QTest::addRow("row %d column %d", row, column)
                << QPointF((column + 0.5) / 3.0, (row + 0.5) / 3.0) << row * 3 + column + 1;
}

// Records the sounds played, with whatever the test wants noted at that moment.
class RecordingSounds : public LMSoundPlayer
{
public:
    void playSound(const QString &name) override { played << name + (note ? note() : QString()); }
    QStringList played;
    std::function<QString()> note;
};

class RecordingDelegate : public LMCaptureDelegate
{
public:
    void addCapturedImages(const QVariantList &records) override { calls << QVariant(records); }
    QVariantList calls;
};

// Every message sent through Qt's logging (the console lines) while it lives.
class ConsoleMessages
{
public:
    ConsoleMessages()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&ConsoleMessages::handle);
    }
    ~ConsoleMessages() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }
    int count(const QString &line) const { return int(s_lines.count(line)); }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// A sysfs tree with one backlight device, or none, that LMFlash reads while it lives.
class FakeBacklight
{
public:
    explicit FakeBacklight(int brightness = -1, int maximum = 100)
    {
        QDir(m_root.path()).mkpath(QStringLiteral("class/backlight"));
        if (brightness >= 0) {
            QDir(m_root.path()).mkpath(QStringLiteral("class/backlight/panel0"));
            write(QStringLiteral("max_brightness"), maximum);
            write(QStringLiteral("brightness"), brightness);
        }
        LMFlash::setSysfsRootForTests(m_root.path());
    }
    ~FakeBacklight() { LMFlash::setSysfsRootForTests({}); }

    void setValue(int value) { write(QStringLiteral("brightness"), value); }
    int value() const
    {
        QFile file(path(QStringLiteral("brightness")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : -1;
    }

private:
    QString path(const QString &name) const { return m_root.path() + QStringLiteral("/class/backlight/panel0/") + name; }
    void write(const QString &name, int value)
    {
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(value) + '\n');
    }
    QTemporaryDir m_root;
};
