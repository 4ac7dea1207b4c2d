/*
 * Provides the surroundings that tests run in and the data they feed to the program.
 * TemporaryHome, ConsoleCapture and FullDisk change the process or the machine when they are made
 * and undo it when they are destroyed, so their scope decides how long the change lasts. The
 * testsupport functions handle files, build keyed archives and adapt a copy of the KORB demo
 * edition: copyKORBDemoEdition makes that copy, and the functions for fees and price tiers take
 * the folder it returns. Failures show as empty or false results, which the caller has to check.
 */
#include "support/TestSupport.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>

#include <cstdio>
#include <functional>

#include <unistd.h>

TemporaryHome::TemporaryHome()
    : m_oldHome(qgetenv("HOME")), m_oldConfig(qgetenv("XDG_CONFIG_HOME")), m_oldCache(qgetenv("XDG_CACHE_HOME"))
{
    QDir().mkpath(configPath());
    QDir().mkpath(cachePath());
    qputenv("HOME", m_dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configPath().toUtf8());
    qputenv("XDG_CACHE_HOME", cachePath().toUtf8());
    // Has to follow the change of environment, so that defaults set up for the old home are not
    // used on in the new one.
    UserDefaults::resetStandardForTests();
}

TemporaryHome::~TemporaryHome()
{
    qputenv("HOME", m_oldHome);
    // A variable that was not set before comes back as an empty one, which the XDG rules treat
    // like an unset one.
    qputenv("XDG_CONFIG_HOME", m_oldConfig);
    qputenv("XDG_CACHE_HOME", m_oldCache);
    UserDefaults::resetStandardForTests();
}

ConsoleCapture::ConsoleCapture()
{
    m_file.open();
    // Text still buffered belongs to the real console, so it is written out before the descriptor
    // is turned to the file.
    std::fflush(stderr);
    // Keeps the real console reachable under a second descriptor, since the dup2 below replaces
    // the first. Redirecting the descriptor and not just the stream also catches code that writes
    // to it directly.
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(m_file.handle(), STDERR_FILENO);
}

ConsoleCapture::~ConsoleCapture()
{
    restore();
}

QString ConsoleCapture::text()
{
    // Reading ends the capture: later output goes to the real console again, and a second call
    // returns the same text. The seek is needed because the redirected descriptor shares its
    // position with m_file, which now stands behind the last output.
    restore();
    m_file.seek(0);
    return QString::fromUtf8(m_file.readAll());
}

void ConsoleCapture::restore()
{
    // m_saved is -1 once the console is back, so the destructor does nothing after text() and no
    // descriptor is closed twice.
    if (m_saved < 0)
        return;
    // Flushed while the descriptor still leads to the file; otherwise the last buffered lines
    // would appear on the console and be missing from the capture.
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
    m_saved = -1;
}

namespace testsupport {

QString sourceDir()
{
    return qEnvironmentVariable("LUMARO_TEST_SOURCE_DIR");
}

QString fixturePath(const QString &relative)
{
    return sourceDir() + QStringLiteral("/fixtures/") + relative;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened looks the same as an empty one to the caller.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        // Folders are copied by recursion. QFile::copy does not overwrite, so a file name already
        // present in the target ends the copy with false, and what was copied until then stays.
        // Hidden entries are not listed and so not copied.
        if (entry.isDir() ? !copyFolder(entry.filePath(), target) : !QFile::copy(entry.filePath(), target))
            return false;
    }
    return true;
}

QByteArray nested(const QByteArray &open, const QByteArray &close, int depth, const QByteArray &inner)
{
    // With "[", "]", depth 3 and inner "1" this gives "[[[1]]]".
    return open.repeated(depth) + inner + close.repeated(depth);
}

QVariantMap keyedReference(qsizetype uid)
{
    return {{QStringLiteral("CF$UID"), qlonglong(uid)}};
}

QVariantMap keyedClass(const QString &name)
{
    return {{QStringLiteral("$classes"), QStringList{name}}, {QStringLiteral("$classname"), name}};
}

QByteArray keyedArchive(const QVariantList &objects, qsizetype rootUid)
{
    // "$null" goes in front as uid 0, so the first of the given objects has uid 1, the second uid
    // 2 and so on; rootUid counts the same way.
    return PropertyList::toBinary(QVariantMap{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$objects"), QVariantList{QStringLiteral("$null")} + objects},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), keyedReference(rootUid)}}}});
}

QByteArray keyedChain(int length)
{
    // uid 1 is the class, the first array uid 2.
    QVariantList objects{keyedClass(QStringLiteral("NSArray"))};
    // The array made in round i has uid i + 2 and refers to uid i + 3, the next one. With length
    // 3, the arrays 2, 3 and 4 refer to 3, 4 and 5, and no object stands behind that last number.
    for (int i = 0; i < length; ++i)
        objects.append(QVariantMap{{QStringLiteral("$class"), keyedReference(1)},
                                   {QStringLiteral("NS.objects"), QVariantList{keyedReference(i + 3)}}});
    return keyedArchive(objects, 2);
}

QString copyKORBDemoEdition(const QString &folder, const QString &labURL, QString *why)
{
    // The KORB edition is expected in the same folder as the bundle named by LUMARO_BUNDLE.
    const QString built = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/LumaroKORB");
    const QString xchg = QStringLiteral("/Contents/Resources/korb_xchg.xml");
    const QString bundle = folder + QStringLiteral("/LumaroKORB");
    if (!QFileInfo::exists(built + xchg)) {
        *why = QStringLiteral("the KORB demo edition is not built at ") + built;
        return {};
    }
    // Contents is made first, because QFile::copy does not create folders.
    if (!QDir().mkpath(bundle + QStringLiteral("/Contents"))
        || !QFile::copy(built + QStringLiteral("/Contents/Info.plist"), bundle + QStringLiteral("/Contents/Info.plist"))
        || !copyFolder(built + QStringLiteral("/Contents/Resources"), bundle + QStringLiteral("/Contents/Resources"))) {
        *why = QStringLiteral("could not copy the KORB demo edition into ") + folder;
        return {};
    }
    QByteArray configuration = readFile(bundle + xchg);
    const QByteArray demoLab = "https://localhost:47180";
    // Without this check the replacement below would change nothing, and the test would go on with
    // a copy that does not know the lab it was given.
    if (!configuration.contains(demoLab)) {
        *why = QStringLiteral("the KORB demo edition names no lab at ") + QString::fromLatin1(demoLab);
        return {};
    }
    configuration.replace(demoLab, labURL.toUtf8());
    // QFile::copy carries the permissions over, so a copy of a read-only file could not be opened
    // for writing; a newly made file can.
    QFile::remove(bundle + xchg);
    if (!writeFile(bundle + xchg, configuration)) {
        *why = QStringLiteral("could not write ") + bundle + xchg;
        return {};
    }
    return bundle;
}

// Changes one list of the KORB copy's own shop model; false when it is
// empty or the model could not be written again.
static bool changeKORBShopList(const QString &bundle, const QString &key, const std::function<void(QVariantList &)> &change)
{
    const QString shop = bundle + QStringLiteral("/Contents/Resources/korb_cache.plist");
    QVariantMap model = PropertyList::fromFile(shop).value_or(QVariant()).toMap();
    QVariantList list = model.value(key).toList();
    // A missing file, a missing key and an empty list all end here, so success means that there
    // was something to change.
    if (list.isEmpty())
        return false;
    change(list);
    // The list was taken out as a copy, so the changed one has to be put back before the model is
    // written.
    model.insert(key, list);
    return PropertyList::writeXmlFile(model, shop);
}

bool offerKORBMailDelivery(const QString &bundle)
{
    return changeKORBShopList(bundle, QStringLiteral("shippingFees"), [](QVariantList &fees) {
        // Each fee the edition offers again, as the fee of mail delivery.
        const qsizetype offered = fees.size();
        // The count is taken beforehand because the loop appends to the list it walks: two fees
        // become four and the loop stops.
        for (qsizetype i = 0; i < offered; ++i) {
            QVariantMap byMail = fees.at(i).toMap();
            byMail.insert(QStringLiteral("shippingID"), 1);
            byMail.insert(QStringLiteral("prices"), QVariantMap{{QStringLiteral("price"), 490}});
            fees << byMail;
        }
    });
}

bool startKORBTiersAtOnePiece(const QString &bundle)
{
    const auto fromOne = [](const QVariant &tier) {
        QVariantMap map = tier.toMap();
        // A tier without a quantity also reads as 0 and gets 1 as well; a tier that starts higher
        // is passed on unchanged.
        if (map.value(QStringLiteral("quantity")).toInt() == 0)
            map.insert(QStringLiteral("quantity"), 1);
        return QVariant(map);
    };
    return changeKORBShopList(bundle, QStringLiteral("assortment"), [&fromOne](QVariantList &assortment) {
        for (QVariant &article : assortment) {
            QVariantMap map = article.toMap();
            const QVariant prices = map.value(QStringLiteral("prices"));
            // An article holds either a list of tiers or a single one, and is written back in the
            // shape it came in.
            if (prices.typeId() == QMetaType::QVariantList) {
                QVariantList tiers = prices.toList();
                for (QVariant &tier : tiers)
                    tier = fromOne(tier);
                map.insert(QStringLiteral("prices"), tiers);
            } else {
                map.insert(QStringLiteral("prices"), fromOne(prices));
            }
            article = map;
        }
    });
}

bool cacheDODITiersFromOnePiece(const QString &bundle, const QString &cacheFolder)
{
    const QString resources = bundle + QStringLiteral("/Contents/Resources");
    const QStringList lists = QDir(resources).entryList({QStringLiteral("tl*.xml")}, QDir::Files);
    if (lists.isEmpty() || !QDir().mkpath(cacheFolder))
        return false;
    const QByteArray transfersEnd = "</transfers>";
    for (const QString &name : lists) {
        QByteArray text = readFile(resources + u'/' + name);
        const qsizetype end = text.indexOf(transfersEnd);
        if (end < 0)
            return false;
        // Goes directly behind the first closing tag: the tag has 12 characters, so one found at
        // 300 puts the insertion at 312. The bundle's own list stays as it is; the changed text is
        // saved in the cache folder under the same name.
        text.insert(end + transfersEnd.size(), "<homog_min level=\"0\">1</homog_min>");
        if (!writeFile(cacheFolder + u'/' + name, text))
            return false;
    }
    return true;
}

QStringList secretsInFiles(const QString &folder, const QStringList &secrets, int *files)
{
    QStringList found;
    int read = 0;
    // Hidden files are searched too, since settings and caches are often kept in them.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        ++read;
        // The search is for the plain UTF-8 bytes, so a secret stored compressed or in another
        // encoding is not found.
        const QByteArray bytes = readFile(path);
        for (const QString &secret : secrets)
            if (bytes.contains(secret.toUtf8()))
                found.append(path + QStringLiteral(": ") + secret);
    }
    // The count lets a caller tell a folder without secrets from one that had no files to search.
    if (files)
        *files = read;
    return found;
}

} // namespace testsupport

bool testsupport::writeScenePicture(const QString &path, int hue, const QSize &size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int w = size.width();
    const int h = size.height();
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h * 3 / 5, QColor::fromHsv(hue % 360, 90, 240));
    // The lower part is the height less the upper part, so rounding leaves no row unpainted: 101
    // rows split into 60 and 41. This matters because a new QImage starts with undefined pixels.
    painter.fillRect(0, h * 3 / 5, w, h - h * 3 / 5, QColor::fromHsv((hue + 180) % 360, 160, 170));
    painter.setBrush(QColor(250, 220, 90));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(w * 0.7, h * 0.3), h / 8.0, h / 8.0);
    painter.end();
    return image.save(path, "JPG");
}

FullDisk::FullDisk()
{
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=16m"), QStringLiteral("lumaro-full"), m_dir.path()});
    // Mounting usually needs rights that a test run may lack, so a failure is kept as a reason and
    // m_mounted stays false.
    if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0) {
        m_why = QStringLiteral("no tmpfs could be mounted: ") + QString::fromLocal8Bit(mount.readAllStandardError());
        return;
    }
    m_mounted = true;
}

bool FullDisk::fill()
{
    QFile filler(m_dir.path() + QStringLiteral("/filler"));
    // Without the mount the folder lies on the machine's real disk, which the loop below would
    // fill up.
    if (!m_mounted || !filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    // Each block is flushed at once, because a write into QFile's buffer succeeds even when the
    // disk has no room. The loop ends at the first block that does not fit.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    return true;
}

FullDisk::~FullDisk()
{
    // The lazy unmount detaches the folder even if some file in it is still open.
    if (m_mounted)
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
}
