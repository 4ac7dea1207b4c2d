/*
 * Keeps one domain's settings in memory and mirrors them to a property list file. synchronize
 * fills the maps from disk; a change goes through store, then fileContents turns the whole state
 * into numbered XML, and writeContents puts it on disk unless a later number got there first.
 * setValue does this in the caller's thread, setValueWrittenLater on a single writer thread.
 * m_mutex guards the maps and m_fileMutex the disk write; where both are held, m_mutex is taken
 * first. Entries that cannot be represented travel beside the values as raw XML.
 */
#include "platform/UserDefaults.h"
#include "platform/BackgroundWork.h"

#include "platform/AtomicFile.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QXmlStreamReader>

#include "platform/XdgDirectories.h"

namespace {
// Guards the creation and the reset of the shared instance, not its contents, which have their own
// lock.
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

// The settings' own writer: the global pool also draws pictures, and a
// flush to disk would hold one of its threads.
QThreadPool &settingsWriter()
{
    struct Writer : QThreadPool
    {
        // One thread, so queued writes run one after another in the order they were asked for.
        Writer() { setMaxThreadCount(1); }
    };
    static Writer pool;
    return pool;
}

QString configRoot()
{
    return xdg::configHome() + QStringLiteral("/Lumaro");
}

// Signed is tried first, then unsigned, so the range runs from -9223372036854775808 to
// 18446744073709551615; one more than that fails both.
bool fitsSixtyFourBits(QStringView text)
{
    bool ok = false;
    static_cast<void>(text.trimmed().toLongLong(&ok));
    if (!ok)
        static_cast<void>(text.trimmed().toULongLong(&ok));
    return ok;
}

// The top-level entries of an XML property list holding an integer that does
// not fit 64 bits, each as its "<key>…</key><value>" text: the converter would
// clamp them, and writing the clamped value back would change the user's file.
QMap<QString, QByteArray> entriesBeyondRange(const QByteArray &bytes)
{
    QMap<QString, QByteArray> entries;
    // The reader and the cuts below work on the same decoded string, so the reader's character
    // offsets serve as positions in it.
    const QString xml = QString::fromUtf8(bytes);
    QXmlStreamReader reader(xml);
    int depth = 0;
    QString key;
    qint64 keyStart = -1;
    bool beyond = false;
    while (!reader.atEnd()) {
        const qint64 before = reader.characterOffset();
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            // depth 1 is <plist>, 2 the root <dict>, 3 its entries.
            if (depth == 3 && reader.name() == QLatin1String("key")) {
                // The reader may have consumed the '<' already.
                keyStart = xml.lastIndexOf(u'<', before);
                key = reader.readElementText();
                // readElementText has consumed the closing tag, so the EndElement case will not
                // see it and the depth is lowered here.
                --depth;
                beyond = false;
            } else if (depth >= 3 && reader.name() == QLatin1String("integer")) {
                beyond = beyond || !fitsSixtyFourBits(reader.readElementText());
                --depth;
                if (depth == 2 && beyond && keyStart >= 0)
                    entries.insert(key, xml.mid(keyStart, reader.characterOffset() - keyStart).toUtf8());
            }
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            if (depth == 2 && beyond && keyStart >= 0)
                entries.insert(key, xml.mid(keyStart, reader.characterOffset() - keyStart).toUtf8());
            if (depth == 2)
                beyond = false;
            break;
        default:
            break;
        }
    }
    // Text that does not parse as XML to its end yields no entries, not even those found before
    // the error.
    if (reader.hasError())
        return {};
    return entries;
}
} // namespace

UserDefaults::UserDefaults(QString domain) : m_domain(std::move(domain))
{
    synchronize();
}

// Queued writes hold a bare pointer to this object, so it must not go before the last of them has
// finished, its callback included.
UserDefaults::~UserDefaults()
{
    std::unique_lock lock(m_mutex);
    m_writesDone.wait(lock, [this] { return m_writesUnderWay == 0; });
}

// The store keeps ownership; the pointer holds until resetStandardForTests destroys the instance.
UserDefaults *UserDefaults::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(applicationDomain());
    return g_standard.get();
}

void UserDefaults::resetStandardForTests()
{
    backgroundwork::stopAllBeforeReset("UserDefaults");
    std::lock_guard lock(g_standardMutex);
    g_standard.reset();
}

QString UserDefaults::applicationDomain()
{
    // Each edition its own settings, as its own caches: two editions side by
    // side must not share the lab's log-in or the customer's choices.
    const QString identifier = Bundle::main().bundleIdentifier();
    // The identifier becomes a file name, so it may hold no slash and must start with a letter or
    // digit: "../x" fails and the fixed name is used.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    return safe.match(identifier).hasMatch() ? identifier : QStringLiteral("org.lumaro.Lumaro");
}

QString UserDefaults::pathForDomain(const QString &name)
{
    return configRoot() + u'/' + name + QStringLiteral(".plist");
}

QVariantMap UserDefaults::persistentDomain(const QString &name)
{
    const auto value = PropertyList::fromFile(pathForDomain(name));
    return value ? value->toMap() : QVariantMap();
}

QString UserDefaults::filePath() const
{
    return pathForDomain(m_domain);
}

// Merges into the defaults already registered, a later one replacing an earlier one. They live in
// memory only and are not part of what is written to the file.
void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_defaults.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_defaults;
}

// A key kept only as raw XML is absent from m_values, so it answers with its registered default.
QVariant UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return m_defaults.value(key);
}

QVariant UserDefaults::userValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.value(key);
}

bool UserDefaults::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key);
}

QVariantMap UserDefaults::userValues() const
{
    std::lock_guard lock(m_mutex);
    return m_values;
}

bool UserDefaults::setValue(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    // A value the file holds already is not written again: start-up hands
    // settings it restores back to their setters, and a write waits for the
    // disk. One that did not reach the file is tried again.
    if (m_values.value(key) == value && !m_keptEntries.contains(key) && !m_keepDamagedFile
        && m_lastWriteError.isEmpty() && m_writesUnderWay == 0)
        return true;
    // The value is stored before the write and stays stored if the write fails: readers see it
    // although false is returned.
    store(key, value);
    return write();
}

// The new value is readable as soon as this returns. The task writes the state as it is when the
// task runs, not when it was queued, so two quick changes may both be in the first write.
void UserDefaults::setValueWrittenLater(const QString &key, const QVariant &value,
                                        std::function<void(bool written)> written)
{
    {
        std::lock_guard lock(m_mutex);
        store(key, value);
        // Counted under the same lock as the store, so that setValue does not take the new value
        // for one already on disk.
        ++m_writesUnderWay;
    }
    settingsWriter().start([this, written = std::move(written)] {
        std::optional<QByteArray> xml;
        quint64 number = 0;
        {
            std::lock_guard lock(m_mutex);
            xml = fileContents();
            number = m_writesNumbered;
        }
        QString failure;
        bool done = false;
        if (xml) {
            // m_mutex has been released by now, so reads and further changes go on during the disk
            // write.
            std::lock_guard fileLock(m_fileMutex);
            done = writeContents(*xml, number, &failure);
        }
        {
            std::lock_guard lock(m_mutex);
            if (done)
                m_lastWriteError.clear();
            else
                m_lastWriteError = failure.isEmpty() ? writeProblemLocked() : failure;
        }
        // Called on the writer thread with no lock held, so it may read or change settings. The
        // write still counts as under way, so a callback must not destroy this object: the
        // destructor would wait for it.
        if (written)
            written(done);
        std::lock_guard lock(m_mutex);
        --m_writesUnderWay;
        // Notified with the lock held: the waiting destructor cannot go on and destroy the
        // condition variable until this task lets go of it.
        m_writesDone.notify_all();
    });
}

// A new value or a removal also drops the entry's raw XML, which would otherwise bring the old
// number back with the next write.
void UserDefaults::store(const QString &key, const QVariant &value)
{
    m_keptEntries.remove(key);
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
}

bool UserDefaults::remove(const QString &key)
{
    return setValue(key, QVariant());
}

void UserDefaults::synchronize()
{
    const QString path = filePath();
    QFile file(path);
    // A missing file is an empty domain, not a failure; registered defaults stay.
    if (!file.exists()) {
        std::lock_guard lock(m_mutex);
        m_values.clear();
        m_keptEntries.clear();
        return;
    }
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const auto value = PropertyList::fromData(bytes);
    std::lock_guard lock(m_mutex);
    m_values.clear();
    m_keptEntries.clear();
    m_keepDamagedFile = false;
    // Tested before the parsed value: a file that could not be opened left bytes empty, and would
    // otherwise be judged by its contents and moved aside.
    if (!file.isOpen()) {
        // Not ours to read: not ours to overwrite either.
        m_keepDamagedFile = true;
        return;
    }
    // A well-formed list whose root is not a dictionary counts as damaged too.
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        moveDamagedFileAside(path);
        return;
    }
    m_values = value->toMap();
    m_keptEntries = entriesBeyondRange(bytes);
    // The converter's value for such a key is wrong, so it leaves the map; fileContents puts the
    // raw entry back.
    for (auto it = m_keptEntries.cbegin(); it != m_keptEntries.cend(); ++it)
        m_values.remove(it.key());
}

void UserDefaults::moveDamagedFileAside(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString target = path + QStringLiteral(".damaged-") + stamp;
    // A name already taken gets -2, then -3 and so on, so an earlier damaged file is not replaced.
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".damaged-") + stamp + u'-' + QString::number(n);
    // Where it cannot be moved, a copy keeps it; where neither works, the
    // file is left alone and never overwritten in this run.
    m_damagedFile = QFile::rename(path, target) || QFile::copy(path, target) ? target : QString();
    // Once a moved or copied file exists, the original path may be written again; otherwise
    // fileContents refuses every write.
    m_keepDamagedFile = m_damagedFile.isEmpty();
}

QString UserDefaults::damagedFilePath() const
{
    std::lock_guard lock(m_mutex);
    return m_damagedFile;
}

QStringList UserDefaults::unreadableKeys() const
{
    std::lock_guard lock(m_mutex);
    return m_keptEntries.keys();
}

// Needs m_mutex held. When fileContents refuses, writeFile leaves no reason behind, so one is
// looked up here.
bool UserDefaults::write()
{
    const bool written = writeFile();
    if (written)
        m_lastWriteError.clear();
    else if (m_lastWriteError.isEmpty())
        m_lastWriteError = writeProblemLocked();
    return written;
}

QString UserDefaults::writeProblem() const
{
    std::lock_guard lock(m_mutex);
    return writeProblemLocked();
}

// Apart from writeProblem because std::mutex is not recursive: callers already holding m_mutex
// must come here.
QString UserDefaults::writeProblemLocked() const
{
    if (m_keepDamagedFile)
        return QStringLiteral("the settings file cannot be read");
    if (!QDir().mkpath(configRoot()))
        return QStringLiteral("the folder cannot be made");
    // Creating a file shows whether the folder takes new ones without touching the settings; the
    // probe is removed when it goes out of scope.
    QTemporaryFile probe(configRoot() + QStringLiteral("/.write-probe-XXXXXX"));
    return probe.open() ? QString() : probe.errorString();
}

QString UserDefaults::lastWriteError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastWriteError;
}

bool UserDefaults::writeFile()
{
    m_lastWriteError.clear();
    const std::optional<QByteArray> xml = fileContents();
    if (!xml)
        return false;
    // m_mutex is still held by the caller, so here readers do wait for the disk, unlike with a
    // queued write.
    std::lock_guard fileLock(m_fileMutex);
    return writeContents(*xml, m_writesNumbered, &m_lastWriteError);
}

std::optional<QByteArray> UserDefaults::fileContents()
{
    QDir().mkpath(configRoot());
    if (m_keepDamagedFile)
        return std::nullopt;
    // Raised under the same lock that guards the values, so a higher number never stands for an
    // older state.
    ++m_writesNumbered;
    QByteArray xml = PropertyList::toXml(m_values);
    if (m_keptEntries.isEmpty())
        return xml;
    QByteArray kept;
    // The value in m_values wins, so that no key appears twice in the file.
    for (auto it = m_keptEntries.cbegin(); it != m_keptEntries.cend(); ++it)
        if (!m_values.contains(it.key()))
            kept += "\t" + it.value() + '\n';
    // An empty map is written as "<dict/>".
    xml.replace("<dict/>", "<dict>\n</dict>");
    // Nested dictionaries close before the root does, so the last closing tag is the root's and
    // the kept entries land at the top level.
    const qsizetype end = xml.lastIndexOf("</dict>");
    // Without a place for the kept entries nothing is written, since such a file would lose them.
    if (end < 0)
        return std::nullopt;
    xml.insert(end, kept);
    return xml;
}

// Example: a queued task takes state 5, then setValue writes state 6 before the task gets the file
// lock; 5 < 6, so the task writes nothing and answers true.
bool UserDefaults::writeContents(const QByteArray &xml, quint64 number, QString *error)
{
    // A later state is on disk already: this one must not overwrite it.
    if (number < m_lastWriteOnDisk)
        return true;
    m_lastWriteOnDisk = number;
    // Settings remember the customer's address and account name.
    return atomicfile::write(filePath(), xml, error, atomicfile::Access::OwnerOnly);
}
