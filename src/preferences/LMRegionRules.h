#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

// The edition's address rules per region ("AppRgn.dat"): for each region key
// (a locale identifier, else a country) the rules of its "ZIP", "PHONE" and
// "STREET" fields. Stateless; any thread.
class LMRegionRules
{
public:
    // Field kinds, the keys of a region's dictionary.
    static inline const QString ZipKind = QStringLiteral("ZIP");
    static inline const QString PhoneKind = QStringLiteral("PHONE");
    static inline const QString StreetKind = QStringLiteral("STREET");
    // Keys of one rule.
    static inline const QString RegexpKey = QStringLiteral("regexp");
    static inline const QString ModeKey = QStringLiteral("mode");
    static inline const QString MaxLengthKey = QStringLiteral("maxlength");
    static inline const QString MinLengthKey = QStringLiteral("minlength");
    static inline const QString AutoUppercaseKey = QStringLiteral("autouppercase");
    static inline const QString ErrorMessageKey = QStringLiteral("error_message");

    static inline const QString ResourceName = QStringLiteral("AppRgn");
    static inline const QString ResourceType = QStringLiteral("dat");

    // The rules of the main bundle's file; empty (and logged) when there is
    // no file, it cannot be read or it holds no region.
    static QVariantMap loadFromBundle();
    // The rules of the (descrambled) file contents, logged as above.
    static QVariantMap rulesFromData(const QByteArray &data);

    // Whether text satisfies every part of rule (pattern, lengths, mode).
    static bool textSatisfiesRule(const QString &text, const QVariantMap &rule);
    // The pattern as matched: a digit class stands for an ASCII digit,
    // inside a bracket expression and outside it.
    static QString patternWithDigitClasses(const QString &regexp);

private:
    static QVariantMap ruleFromAttributes(const QVariantMap &attributes);
    static bool textMatchesPattern(const QString &text, const QString &regexp);
    static bool textFitsMode(const QString &text, const QString &mode);
};
