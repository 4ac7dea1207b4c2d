#pragma once

#include <QFont>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "helpers/XMLTree.h"

class QWidget;

// The fonts photo books may use: the "photobook_font" entries of the
// edition's product information file, the ones the edition carries
// activated for this process from memory. Loading runs on the main thread at
// start-up; the questions may come from any thread.
class LMPhotobookFonts
{
public:
    static inline const QString NameKey = QStringLiteral("name");
    static inline const QString FontKey = QStringLiteral("NSFont");
    static constexpr int ListedPointSize = 16;

    // Activates and collects the fonts of infoFile (may be null); fonts are
    // read from resourceFolder.
    void loadAvailableFonts(const XMLTreePtr &infoFile, const QString &resourceFolder);
    // {"name", "NSFont"} in entry order.
    QVariantList availableFonts() const;
    // A font of that name exists at that size and the information file lists it.
    bool fontIsAvailable(const QString &fontName, double fontSize) const;

    // Asks in the font sheet on window for replacements of names (missing
    // name -> substitute); none when the sheet gives none. Any thread: the sheet runs on the main thread.
    static std::optional<QMap<QString, QFont>> fontsForUnavailableFontNames(const QStringList &names, QWidget *window);

    static bool fontExists(const QString &name);

private:
    bool activateFont(const QString &name, const QString &path) const;

    QVariantList m_fonts;
    QStringList m_listedNames;
};
