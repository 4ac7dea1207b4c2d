/*
 * Builds a throwaway application bundle on disk and makes the process take it for its own. The
 * constructor only writes files; global state changes in activate(), so a test can add files under
 * resources() between the two. The bundle lies in a temporary folder owned by the object, which
 * therefore has to live as long as anything still reads the bundle.
 */
#pragma once

#include <QTemporaryDir>
#include <QVariantMap>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

// A small edition for the Preferences window: its bundle keys and the
// address rules of tests/fixtures/prefs/AppRgn.dat. Activating it makes it
// the main bundle and forgets the settings store and the localisation.
class PrefsEdition
{
public:
    explicit PrefsEdition(const QVariantMap &bundleKeys = {}, const QByteArray &strings = {})
    {
        testsupport::writeFile(path() + QStringLiteral("/Contents/Info.plist"),
                               PropertyList::toXml(QVariantMap{
                                   {QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.lumaro.PrefsEdition")},
                                   {QStringLiteral("CFBundleExecutable"), QStringLiteral("Prefs Prints")},
                                   {QStringLiteral("CFBundleVersion"), QStringLiteral("1.0")}}));
        testsupport::writeFile(resources() + QStringLiteral("/keys.plist"), PropertyList::toXml(bundleKeys));
        testsupport::writeFile(resources() + QStringLiteral("/AppRgn.dat"),
                               testsupport::readFile(testsupport::fixturePath(QStringLiteral("preferences/AppRgn.dat"))));
        // The extra strings are appended as raw text, so the caller supplies quotes, semicolons
        // and line ends; the fixed entry keeps the table from being empty without them.
        testsupport::writeFile(resources() + QStringLiteral("/English.lproj/Localizable.strings"),
                               QByteArray("\"Lumaro\" = \"Lumaro\";\n") + strings);
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Prefs"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }

    void activate() const
    {
        // The path comes first, because Bundle::main() on the next line must already be this
        // edition.
        Bundle::setMainBundlePath(path());
        Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
        BRPreferences::resetForTests();
        LMLocale::resetForTests({QStringLiteral("en")});
    }

    // Two interface languages, for the region pane.
    static QVariantMap twoLanguages()
    {
        // The language is cut from the first two letters, \"en_US\" giving \"en\", so this works
        // for two-letter language codes only.
        const auto entry = [](const QString &localeID, const QString &name) {
            return QVariantMap{{LMLocale::LocaleIDKey, localeID}, {LMLocale::NameKey, name},
                               {LMLocale::LanguageIDKey, localeID.left(2)}};
        };
        return {{QStringLiteral("LMBundleLanguages"),
                 QVariantList{entry(QStringLiteral("en_US"), QStringLiteral("English")),
                              entry(QStringLiteral("de_DE"), QStringLiteral("German"))}}};
    }

private:
    QTemporaryDir m_dir;
};
