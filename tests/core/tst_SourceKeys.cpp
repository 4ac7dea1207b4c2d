// Every key the program's source asks the localisation for has a text in each
// language of the demo edition. The keys are read from the source itself: the
// first argument of each call of a translating function, a literal or a
// constant of the same file, so that a key added to the code without its
// texts fails here and not on a customer's screen.
#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>

#include "platform/Error.h"
#include "platform/StringsFile.h"
#include "support/TestSupport.h"

namespace {

// Functions whose first argument is a key (the localisation's own entry
// points and the small wrappers that pass their argument straight to them).
const QString kTranslating = QStringLiteral(
    "LMLocalizedString|LMLocalizedStringWithArguments|LMLocalizedPluralString|localized|localizedString|tr_|titled|rowLabel");
// The plural lookup also asks for the singular under the key with this suffix.
const QString kSingularSuffix = QStringLiteral("[one]");
const QString kLiteral =
    QStringLiteral(R"re((?:QStringLiteral\(|QString::fromUtf8\(|QString::fromLatin1\(|QLatin1String\(|u)?"((?:[^"\\]|\\.)*)")re");

QString sourceRoot()
{
    return QDir(testsupport::sourceDir() + QStringLiteral("/..")).canonicalPath();
}

QString unescaped(QString text)
{
    text.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return text;
}

// key -> the files asking for it.
using KeyUses = QMap<QString, QStringList>;

// Constants defined in text: name -> value ("const QString kTitle = QStringLiteral("...");").
QHash<QString, QString> constantsOf(const QString &text)
{
    static const QRegularExpression definition(QStringLiteral(R"re(\b([A-Za-z_]\w*)\s*(?:=|\{)\s*)re") + kLiteral
                                               + QStringLiteral(R"re(\s*\)?\s*[;},])re"));
    QHash<QString, QString> constants;
    for (auto it = definition.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        constants.insert(match.captured(1), unescaped(match.captured(2)));
    }
    return constants;
}

void addKey(KeyUses &keys, const QString &function, const QString &key, const QString &file)
{
    if (key.isEmpty())
        return;
    keys[key] << file;
    if (function == QLatin1String("LMLocalizedPluralString"))
        keys[key + kSingularSuffix] << file;
}

void collectKeysOfFile(const QString &path, const QString &name, KeyUses &keys)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression literalCall(QStringLiteral(R"re(\b(%1)\(\s*)re").arg(kTranslating) + kLiteral);
    static const QRegularExpression namedCall(QStringLiteral(R"re(\b(%1)\(\s*([A-Za-z_]\w*)\s*[,)])re").arg(kTranslating));
    for (auto it = literalCall.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        addKey(keys, match.captured(1), unescaped(match.captured(2)), name);
    }
    // A constant of the file itself or of its header.
    QHash<QString, QString> constants = constantsOf(text);
    const QString header = path.left(path.lastIndexOf(u'.')) + QStringLiteral(".h");
    if (header != path) {
        QFile headerFile(header);
        if (headerFile.open(QIODevice::ReadOnly))
            constants.insert(constantsOf(QString::fromUtf8(headerFile.readAll())));
    }
    for (auto it = namedCall.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto constant = constants.constFind(match.captured(2));
        if (constant != constants.cend())
            addKey(keys, match.captured(1), *constant, name);
    }
}

KeyUses keysOfTheSource()
{
    KeyUses keys;
    const QString root = sourceRoot();
    QDirIterator it(root + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        collectKeysOfFile(path, path.mid(root.size() + 1), keys);
    }
    return keys;
}

} // namespace

class tst_SourceKeys : public QObject
{
    Q_OBJECT

private slots:
    void theSourceAsksForKeys();
    void everyKeyHasAText_data();
    void everyKeyHasAText();
    void pluralKeysHaveBothForms_data();
    void pluralKeysHaveBothForms();
};

void tst_SourceKeys::theSourceAsksForKeys()
{
    // A scan that finds nothing (a moved source folder) must not pass quietly.
    const KeyUses keys = keysOfTheSource();
    QVERIFY2(keys.size() > 200, qPrintable(QString::number(keys.size())));
    QVERIFY(keys.contains(QStringLiteral("Preferences...")));
    QVERIFY(keys.contains(QStringLiteral("CouldNotLoadImage")));
}

void tst_SourceKeys::everyKeyHasAText_data()
{
    QTest::addColumn<QString>("table");
    const QString resources = sourceRoot() + QStringLiteral("/resources/Resources/");
    QTest::newRow("English") << resources + QStringLiteral("English.lproj/Localizable.strings");
    QTest::newRow("German") << resources + QStringLiteral("de.lproj/Localizable.strings");
}

void tst_SourceKeys::everyKeyHasAText()
{
    QFETCH(QString, table);
    Error error;
    const std::optional<QVariantMap> texts = StringsFile::fromFile(table, &error);
    QVERIFY2(texts, qPrintable(error.localizedDescription()));
    const KeyUses keys = keysOfTheSource();
    QStringList missing;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        if (!texts->contains(it.key()))
            missing << QStringLiteral("\"%1\" (%2)").arg(it.key(), it.value().first());
    }
    // Each on its own line: the failure message alone would be cut short.
    for (const QString &line : std::as_const(missing))
        qInfo("no text for %s", qPrintable(line));
    QVERIFY2(missing.isEmpty(), qPrintable(QString::number(missing.size()) + QStringLiteral(" keys without a text")));
}

void tst_SourceKeys::pluralKeysHaveBothForms_data()
{
    everyKeyHasAText_data();
}

void tst_SourceKeys::pluralKeysHaveBothForms()
{
    // A singular without its plural would show the key for every other count.
    QFETCH(QString, table);
    const std::optional<QVariantMap> texts = StringsFile::fromFile(table);
    QVERIFY(texts);
    for (auto it = texts->cbegin(); it != texts->cend(); ++it) {
        if (it.key().endsWith(kSingularSuffix))
            QVERIFY2(texts->contains(it.key().chopped(kSingularSuffix.size())), qPrintable(it.key()));
    }
}

QTEST_MAIN(tst_SourceKeys)
#include "tst_SourceKeys.moc"
