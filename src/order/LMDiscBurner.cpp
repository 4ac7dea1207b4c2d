/*
 * Runs the disc recording program twice per burn, first to measure and then to write, and turns
 * its text output into progress, drive lists and error keys. burn() sets the stage and calls
 * start(); readOutput() collects whole lines, and processFinished() decides by stage whether to
 * launch the write or finish. A burn ends in end(), which returns to idle, cleans up and emits
 * finished(). An image target is written under m_temporaryImage and renamed after success, while
 * abort() leaves the ending to processFinished().
 */
#include "order/LMDiscBurner.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"

namespace {

constexpr int kBurnDefaultGrace = 5000;

QVariant discBurnerSetting(const QString &key)
{
    return BRPreferences::preferences()->keyValue(key);
}

// The last match wins, so a figure printed again replaces the earlier one; -1 without a match
// means unknown.
qint64 discBurnerSectors(const QString &output, const QRegularExpression &pattern)
{
    qint64 value = -1;
    auto it = pattern.globalMatch(output);
    while (it.hasNext())
        value = it.next().captured(1).toLongLong();
    return value;
}

} // namespace

LMDiscBurner::LMDiscBurner(QObject *parent) : QObject(parent)
{
    m_kill.setSingleShot(true);
    connect(&m_kill, &QTimer::timeout, this, [this] {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            LMLogError("the burn did not stop when asked; ended");
            m_process->kill();
        }
    });
}

LMDiscBurner::~LMDiscBurner()
{
    // Disconnecting first keeps the kill from calling back into an object being destroyed; the
    // wait, at most two seconds, lets the program go before its image is removed.
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(2000);
        delete m_process;
    }
    removeTemporaryImage();
}

QString LMDiscBurner::program()
{
    const QString configured = discBurnerSetting(QStringLiteral("LMBurnProgram")).toString();
    return configured.isEmpty() ? QStringLiteral("xorriso") : configured;
}

// Upper-casing comes before the cut because it can lengthen a name (ß becomes SS). A character
// outside the set turns into an underscore: "Été 2024" gives "_T__2024".
QString LMDiscBurner::volumeIDForName(const QString &name)
{
    QString id;
    for (const QChar c : name.toUpper()) {
        if (id.size() == 32)
            break;
        const bool dChar = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
        id += dChar ? c : QChar(u'_');
    }
    return id;
}

// For example, "UPDATE : Writing: 12345s 45.6%" yields 0.456; the clamp holds a figure above 100 %
// at 1.
double LMDiscBurner::fractionOfLine(const QString &line)
{
    static const QRegularExpression writing(QStringLiteral("UPDATE\\s*:\\s*Writing:\\s+\\S+\\s+([0-9]+(?:\\.[0-9]+)?)%"));
    const QRegularExpressionMatch match = writing.match(line);
    if (!match.hasMatch())
        return -1;
    return std::clamp(match.captured(1).toDouble() / 100.0, 0.0, 1.0);
}

LMDiscBurner::Capacity LMDiscBurner::capacityOfOutput(const QString &output)
{
    static const QRegularExpression imageSize(QStringLiteral("^Image size\\s*:\\s*([0-9]+)s"),
                                              QRegularExpression::MultilineOption);
    static const QRegularExpression mediaSpace(QStringLiteral("^Media space\\s*:\\s*([0-9]+)s"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression dataBlocks(QStringLiteral("^Media summary:.*?([0-9]+) data blocks"),
                                               QRegularExpression::MultilineOption);
    static const QRegularExpression rewritable(QStringLiteral("^Media current:.*(RW|RE|overwriteable)"),
                                               QRegularExpression::MultilineOption);
    Capacity capacity;
    capacity.need = discBurnerSectors(output, imageSize);
    capacity.space = discBurnerSectors(output, mediaSpace);
    // A rewritable medium is blanked first: what its data take is free too.
    const qint64 data = discBurnerSectors(output, dataBlocks);
    // A missing data count is -1 and adds nothing, and an unknown space stays -1. With 1000
    // sectors free and 500 blocks of data, a rewritable medium offers 1500.
    if (capacity.space >= 0 && data > 0 && rewritable.match(output).hasMatch())
        capacity.space += data;
    return capacity;
}

QList<LMDiscBurner::Drive> LMDiscBurner::drivesOfOutput(const QString &output)
{
    // A line such as -dev '/dev/sr0' rwrw-- : 'VENDOR' 'MODEL' gives the device /dev/sr0 and the
    // name VENDOR MODEL: the permission word and colon are skipped, quotes dropped and spaces
    // collapsed.
    static const QRegularExpression line(QStringLiteral("-dev '([^']+)'\\s*\\S*\\s*:?\\s*(.*)$"),
                                         QRegularExpression::MultilineOption);
    QList<Drive> drives;
    auto it = line.globalMatch(output);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        QString name = match.captured(2).remove(u'\'').simplified();
        drives.append({match.captured(1), name.isEmpty() ? match.captured(1) : name});
    }
    return drives;
}

// The image options and the mapping must match burnArguments(), or the size measured is not that
// of the image written. Both print commands follow -map because the program works through its
// commands in order.
QStringList LMDiscBurner::measureArguments(const QString &device, const Layout &layout)
{
    // Without -commit nothing may be written: -rollback_end drops the image.
    return {QStringLiteral("-outdev"), device, QStringLiteral("-joliet"), QStringLiteral("on"),
            QStringLiteral("-rockridge"), QStringLiteral("off"), QStringLiteral("-volid"), layout.volumeID,
            QStringLiteral("-volset_id"), layout.volumeSet, QStringLiteral("-application_id"), layout.applicationID,
            QStringLiteral("-map"), layout.folder, QStringLiteral("/"), QStringLiteral("-tell_media_space"),
            QStringLiteral("-print_size"), QStringLiteral("-rollback_end")};
}

QStringList LMDiscBurner::burnArguments(const QString &device, const Layout &layout)
{
    return {QStringLiteral("-outdev"), device, QStringLiteral("-blank"), QStringLiteral("as_needed"),
            QStringLiteral("-joliet"), QStringLiteral("on"), QStringLiteral("-rockridge"), QStringLiteral("off"),
            QStringLiteral("-volid"), layout.volumeID, QStringLiteral("-volset_id"), layout.volumeSet,
            QStringLiteral("-application_id"), layout.applicationID, QStringLiteral("-map"), layout.folder,
            QStringLiteral("/"), QStringLiteral("-commit")};
}

void LMDiscBurner::listDrives(QObject *context, std::function<void(const QList<Drive> &)> done)
{
    auto *process = new QProcess(context);
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Reached from finished(), whatever the exit code, or from a failed start, after which
    // QProcess emits no finished(); so done is called once, and the settings' drives are listed
    // either way. The process is still emitting its signal here, hence deleteLater().
    const auto finish = [process, done](bool ran) {
        QList<Drive> drives = ran ? drivesOfOutput(QString::fromLocal8Bit(process->readAll())) : QList<Drive>();
        for (const QVariant &extra : discBurnerSetting(QStringLiteral("LMBurnExtraDrives")).toList())
            drives.append({extra.toString(), extra.toString()});
        process->deleteLater();
        done(drives);
    };
    QObject::connect(process, &QProcess::finished, context, [finish] { finish(true); });
    QObject::connect(process, &QProcess::errorOccurred, context, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            LMLogError("the disc recording program could not be started");
            finish(false);
        }
    });
    process->start(program(), {QStringLiteral("-devices")});
}

bool LMDiscBurner::isRunning() const
{
    return m_stage != Stage::Idle;
}

void LMDiscBurner::burn(const QString &device, const Layout &layout)
{
    m_device = device;
    m_layout = layout;
    m_aborted = false;
    // Set before start(), as end() ignores calls at Idle and a failed start would go unreported.
    m_stage = Stage::Measuring;
    removeTemporaryImage();
    start(measureArguments(writtenDevice(), layout));
}

QString LMDiscBurner::writtenDevice()
{
    if (!m_device.startsWith(QLatin1String("stdio:")))
        return m_device;
    // A device named as a file (a disc drive's node, /dev/full) is written as it is.
    const QFileInfo target(targetName(m_device));
    if (target.exists() && !target.isFile())
        return m_device;
    // The file goes beside the target so that the later rename stays within one file system and
    // replaces the target in one step: stdio:/a/x.iso is written as /a/.x.iso. plus six random
    // characters.
    QTemporaryFile file(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX")));
    // The file must outlive this local object, as the program opens it by name afterwards.
    file.setAutoRemove(false);
    if (!file.open())
        return m_device;
    m_temporaryImage = file.fileName();
    return QStringLiteral("stdio:") + m_temporaryImage;
}

void LMDiscBurner::removeTemporaryImage()
{
    if (!m_temporaryImage.isEmpty())
        QFile::remove(m_temporaryImage);
    m_temporaryImage.clear();
}

void LMDiscBurner::start(const QStringList &arguments)
{
    // start() also runs from processFinished(), inside the old process's own signal, so that
    // process may only be deleted later; disconnecting keeps its remaining signals from being
    // taken for the new run's.
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
    }
    m_pending.clear();
    m_output.clear();
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_process, &QProcess::readyRead, this, &LMDiscBurner::readOutput);
    connect(m_process, &QProcess::finished, this, &LMDiscBurner::processFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            LMLogError("the disc recording program could not be started");
            end(false, NotWrittenKey);
        }
    });
    m_process->start(program(), arguments);
}

// Only whole lines are decoded, so neither a status line nor a multi-byte character is split
// between two reads; the rest waits in m_pending.
void LMDiscBurner::readOutput()
{
    m_pending += m_process->readAll();
    qsizetype newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(m_pending.left(newline));
        m_pending.remove(0, newline + 1);
        m_output += line + u'\n';
        if (m_stage == Stage::Writing && !m_aborted)
            emit statusChanged(fractionOfLine(line));
    }
}

void LMDiscBurner::processFinished(int exitCode, QProcess::ExitStatus status)
{
    // The last line may lack its newline; adding one lets readOutput() take it in.
    if (!m_pending.isEmpty()) {
        m_pending += '\n';
        readOutput();
    }
    const bool ran = status == QProcess::NormalExit && exitCode == 0;
    // Checked before the exit code, so that an interrupted program is reported as aborted and not
    // as failed.
    if (m_aborted) {
        end(false, QString());
        return;
    }
    if (m_stage == Stage::Measuring) {
        const Capacity capacity = capacityOfOutput(m_output);
        if (!ran || capacity.need < 0 || capacity.space < 0) {
            LMLogError("the medium could not be measured (exit %d)", exitCode);
            end(false, failureOfOutput(m_output));
            return;
        }
        if (!capacity.fits()) {
            LMLogWarn("the order needs %ld sectors, the medium has %ld", capacity.need, capacity.space);
            end(false, QStringLiteral("notEnoughCapacityOnSelectedMedium"));
            return;
        }
        // The stage changes first so that the new run's lines count as progress. The device is
        // built from m_temporaryImage because writtenDevice() would create a second file.
        m_stage = Stage::Writing;
        start(burnArguments(m_temporaryImage.isEmpty() ? m_device : QStringLiteral("stdio:") + m_temporaryImage, m_layout));
        return;
    }
    const bool done = ran && m_output.contains(QLatin1String("completed successfully"));
    if (!done) {
        LMLogError("the burn failed (exit %d)", exitCode);
        end(false, failureOfOutput(m_output));
        return;
    }
    // Replaces an image of the name at once, never leaving the name without one.
    if (!m_temporaryImage.isEmpty()
        && std::rename(QFile::encodeName(m_temporaryImage).constData(), QFile::encodeName(targetName(m_device)).constData()) != 0) {
        LMLogError("the image could not take its name: %s", std::strerror(errno));
        end(false, TargetNotWritableKey);
        return;
    }
    // The file now has its final name, so end() has nothing left to remove; after a failed rename
    // it still removes the temporary one.
    m_temporaryImage.clear();
    end(true, QString());
}

QString LMDiscBurner::failureOfOutput(const QString &output)
{
    // The system's reasons, as the program's library passes them on.
    static const QStringList full{QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded"),
                                  QStringLiteral("File too large")};
    static const QStringList notWritable{
        QStringLiteral("Permission denied"), QStringLiteral("Read-only file system"),
        QStringLiteral("Cannot acquire drive"), QStringLiteral("Failed to open device"),
        QStringLiteral("Neither stdio-path nor its directory exist")};
    // A full medium is looked for first, so it wins when the output holds reasons of both kinds.
    for (const QString &reason : full)
        if (output.contains(reason))
            return DiscFullKey;
    for (const QString &reason : notWritable)
        if (output.contains(reason))
            return TargetNotWritableKey;
    return NotWrittenKey;
}

QString LMDiscBurner::targetName(const QString &device)
{
    return device.startsWith(QLatin1String("stdio:")) ? device.mid(6) : device;
}

// Only asks: isRunning() stays true until the process has ended. Without a process ID yet, no
// signal is sent and the timer alone stops the program. A repeated call returns early and cannot
// extend the grace period.
void LMDiscBurner::abort()
{
    if (m_stage == Stage::Idle || !m_process || m_aborted)
        return;
    m_aborted = true;
    const qint64 pid = m_process->processId();
    if (pid > 0)
        ::kill(pid_t(pid), SIGINT);
    const QVariant grace = discBurnerSetting(QStringLiteral("LMBurnAbortGrace"));
    m_kill.start(grace.isValid() ? grace.toInt() : kBurnDefaultGrace);
}

void LMDiscBurner::end(bool success, const QString &errorKey)
{
    if (m_stage == Stage::Idle)
        return;
    // Idle is set before the signal so that a receiver may call burn() again from its slot; the
    // check above keeps finished() to one per burn.
    m_stage = Stage::Idle;
    m_kill.stop();
    removeTemporaryImage();
    emit finished(success, errorKey);
}
