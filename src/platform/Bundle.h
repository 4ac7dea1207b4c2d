#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The application folder with its "Contents" root: Info.plist, bin/ and
// Resources/ with the edition's data and its *.lproj localisation folders.
// Lookups are safe from any thread; setPreferredLocalizations and
// setMainBundlePath belong to start-up (and tests) on the main thread.
// Whether path, once cleaned of "." and "..", lies inside folder (whole
// components only: "Resources Disabled/x" is not inside "Resources").
bool isPathInside(const QString &path, const QString &folder);

class Bundle
{
public:
    // The running application's folder: $LUMARO_BUNDLE when set, else found
    // from the executable's own location (Contents/bin/lumaro).
    static Bundle &main();
    // Points the main bundle elsewhere (tests use fixture editions).
    static void setMainBundlePath(const QString &path);

    explicit Bundle(QString path);

    QString bundlePath() const { return m_path; }
    QString contentsPath() const;
    QString resourcePath() const;
    QString infoPlistPath() const;
    QString executablePath() const;

    // Info.plist as read from disk (cached after the first read).
    QVariantMap infoDictionary() const;
    QString bundleIdentifier() const;

    // The "*.lproj" folder names without extension, sorted. Read again only
    // when the resource folder changed: a book's every picture asks.
    QStringList localizations() const;
    // Localisations searched first, most wanted first (set by the localisation layer).
    QStringList preferredLocalizations() const { return m_preferred; }
    void setPreferredLocalizations(const QStringList &languages) { m_preferred = languages; }

    // A resource by name and type (type may be empty or be part of name), in
    // subdirectory of the resource folder: the folder itself, then the
    // preferred localisations, then every other localisation. Empty when none.
    QString pathForResource(const QString &name, const QString &type = {},
                            const QString &subdirectory = {}) const;
    // Every resource of a type in the resource folder (not in localisations).
    QStringList pathsForResourcesOfType(const QString &type, const QString &subdirectory = {}) const;

private:
    // The resource at relative inside the resource folder; empty when it
    // is missing or its name leads out of the folder.
    QString existingResource(const QString &relative) const;

    QString m_path;
    QStringList m_preferred;
    mutable QVariantMap m_info;
    mutable bool m_infoRead = false;
    // The resource folder's change time when the localisations were listed.
    mutable qint64 m_localizationsStamp = -1;
    mutable QStringList m_localizations;
};
