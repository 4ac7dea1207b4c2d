/*
 * Keeps the list of photo book fonts named by an info file, installs those that come with it and
 * asks the user to replace others. loadAvailableFonts has to run first, since it fills both lists:
 * m_listedNames takes every font entry's name, m_fonts only the fonts that exist. fontIsAvailable
 * looks at the names and checks existence anew.
 */
#include "chrome/LMPhotobookFonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMap>

#include "helpers/LMLog.h"
#include "chrome/LMFontSheetController.h"
#include "platform/MainThread.h"

namespace {
const QString InfoRootName = QStringLiteral("productinfo");
const QString FontEntryName = QStringLiteral("photobook_font");
const QString NameAttribute = QStringLiteral("name");
const QString InstallAttribute = QStringLiteral("install");
const QString FileNameAttribute = QStringLiteral("fileName");
const QString Yes = QStringLiteral("YES");
} // namespace

bool LMPhotobookFonts::fontExists(const QString &name)
{
    if (name.isEmpty())
        return false;
    // The database answers substitutes for unknown names; only an exact family counts.
    QFont font(name, ListedPointSize);
    font.setStyleStrategy(QFont::NoFontMerging);
    // The second test also accepts a family that the database lists although the font resolved to
    // another name.
    return QFontInfo(font).family().compare(name, Qt::CaseInsensitive) == 0
           || QFontDatabase::families().contains(name, Qt::CaseInsensitive);
}

void LMPhotobookFonts::loadAvailableFonts(const XMLTreePtr &infoFile, const QString &resourceFolder)
{
    // 1. Start anew from the info file.
    m_fonts.clear();
    m_listedNames.clear();
    // A null file or a missing root leaves both lists empty, as they are cleared before this.
    const XMLTreePtr info = infoFile ? infoFile->childNamed(InfoRootName) : nullptr;
    if (!info)
        return;
    // 2. Read each font entry.
    for (const XMLTreePtr &entry : info->children()) {
        if (entry->type() != XMLTree::Element || entry->name() != FontEntryName)
            continue;
        // A missing name becomes an empty one, which fontExists refuses, so such an entry never
        // reaches m_fonts.
        const QString name = entry->attributeNamed(NameAttribute).isNull() ? QString(QLatin1String(""))
                                                                          : entry->attributeNamed(NameAttribute);
        // Recorded before the installation, so the name stays listed even if that fails.
        m_listedNames.append(name);
        // a. Install a font the edition brings.
        if (entry->attributeNamed(InstallAttribute) == Yes && !fontExists(name)) {
            const QString path = resourceFolder + QLatin1Char('/') + entry->attributeNamed(FileNameAttribute);
            if (!activateFont(name, path))
                continue;
        }
        // b. List the fonts that exist.
        if (fontExists(name)) {
            // Existence is asked again after installing, because the file may bring a family with
            // a different name than the entry gives; such a font is not offered.
            QVariantMap font{{NameKey, name}, {FontKey, QFont(name, ListedPointSize)}};
            m_fonts.append(font);
        }
    }
}

bool LMPhotobookFonts::activateFont(const QString &name, const QString &path) const
{
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // An unreadable file and an empty one both end as -1 and share the failure path below.
    const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
    if (id < 0) {
        LMLogException("Font with name \"%@\" could not be loaded into the system. Font will be ignored.", name);
        return false;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        LMLogException("Font with name \"%@\" could not be loaded. The font file could not be interpreted. Font will be ignored.",
                       name);
        // Takes the registration back, so a font without any family does not stay in the
        // application.
        QFontDatabase::removeApplicationFont(id);
        return false;
    }
    LMLogDebug("Activated photo book font %@ as %@", name, families.first());
    return true;
}

QVariantList LMPhotobookFonts::availableFonts() const
{
    return m_fonts;
}

bool LMPhotobookFonts::fontIsAvailable(const QString &fontName, double fontSize) const
{
    // The list is compared case-sensitively, unlike fontExists: with "Arial" listed, "arial" may
    // exist and still count as unavailable.
    if (fontSize > 0 && fontExists(fontName) && m_listedNames.contains(fontName))
        return true;
    qInfo("font unvailable: %s", qUtf8Printable(fontName));
    return false;
}

std::optional<QMap<QString, QFont>> LMPhotobookFonts::fontsForUnavailableFontNames(const QStringList &names, QWidget *window)
{
    // 1.-2. The sheet runs on the main thread while the caller waits.
    QMap<QString, QFont> replacements;
    // The lambda writes into the local map by reference, so this call must not return before it
    // has run; the final true asks for that wait. The sheet is created inside because widgets
    // belong to the main thread.
    platform::runOnMainThread(
        [&] {
            LMFontSheetController sheet;
            sheet.showReplacementSheet(window, names);
            if (const auto chosen = sheet.replacedFonts())
                replacements = *chosen;
        },
        true);
    // 3. No replacement, no answer.
    if (replacements.isEmpty())
        return std::nullopt;
    return replacements;
}
