#pragma once

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

// Burns a folder onto a disc (or into an image file of a "stdio:" drive)
// with the disc recording program, run with an argument list, never through
// a shell. A first run only measures: the burn begins when the folder's
// image is smaller than the space on the medium. Reports on the main
// thread. Main thread only.
class LMDiscBurner : public QObject
{
    Q_OBJECT
public:
    explicit LMDiscBurner(QObject *parent = nullptr);
    ~LMDiscBurner() override;

    struct Drive
    {
        QString device; // as the program names it: "/dev/sr0", "stdio:/path"
        QString name;   // shown to the customer
    };
    // The drives the program finds, then those the settings add; on the main thread.
    static void listDrives(QObject *context, std::function<void(const QList<Drive> &)> done);

    struct Layout
    {
        QString folder;
        QString volumeID;
        QString volumeSet;
        QString applicationID;
    };
    // Starts measuring, then burning; ends with finished(). An image file
    // is written under a temporary name beside it, readable by its owner
    // only (it holds the customer's order), and takes its name when the burn
    // is done: a failed or aborted burn leaves no part of an image there.
    void burn(const QString &device, const Layout &layout);
    // Stops a running burn: interrupted, then killed after a grace period.
    void abort();
    bool isRunning() const;

    // The program and its settings: "LMBurnProgram" (default "xorriso"),
    // "LMBurnExtraDrives" (devices added to the list), "LMBurnAbortGrace" (ms).
    static QString program();

    // --- Reading the program, for tests ---
    // The volume name: upper-cased, at most 32 characters of A-Z, 0-9 and "_".
    static QString volumeIDForName(const QString &name);
    // A status line's fraction of the write (0 to 1); -1 for a line without one.
    static double fractionOfLine(const QString &line);
    // Sectors the image needs and the space for it (free, plus what a
    // rewritable medium's data take); -1 where the output says nothing.
    struct Capacity
    {
        qint64 need = -1;
        qint64 space = -1;
        bool fits() const { return need >= 0 && space >= 0 && need < space; }
    };
    static Capacity capacityOfOutput(const QString &output);
    // The error key of a run that failed, from what the program said: the
    // medium or file system is full, the target cannot be written, or
    // another failure.
    static QString failureOfOutput(const QString &output);
    static inline const QString DiscFullKey = QStringLiteral("discIsFull");
    static inline const QString TargetNotWritableKey = QStringLiteral("cannotWriteToDiscTarget");
    static inline const QString NotWrittenKey = QStringLiteral("discNotWritten");
    // The burner's target as the customer knows it: the file of a "stdio:"
    // drive, else the device.
    static QString targetName(const QString &device);
    QString device() const { return m_device; }
    static QList<Drive> drivesOfOutput(const QString &output);
    static QStringList measureArguments(const QString &device, const Layout &layout);
    static QStringList burnArguments(const QString &device, const Layout &layout);

signals:
    // fraction 0 to 1, negative while the program gives none.
    void statusChanged(double fraction);
    // errorKey: "notEnoughCapacityOnSelectedMedium" when the medium is too
    // small, one of failureOfOutput's when the program failed, empty when
    // the burn was aborted.
    void finished(bool success, const QString &errorKey);

private:
    enum class Stage { Idle, Measuring, Writing };
    void start(const QStringList &arguments);
    void readOutput();
    void processFinished(int exitCode, QProcess::ExitStatus status);
    void end(bool success, const QString &errorKey);
    // The drive the program writes to: for an image file, a new empty file
    // of a temporary name beside it (none where that cannot be made: the
    // program then says why the place takes no file).
    QString writtenDevice();
    void removeTemporaryImage();

    QPointer<QProcess> m_process;
    Stage m_stage = Stage::Idle;
    QString m_device;
    QString m_temporaryImage;
    Layout m_layout;
    QByteArray m_pending;
    QString m_output;
    bool m_aborted = false;
    QTimer m_kill;
};
