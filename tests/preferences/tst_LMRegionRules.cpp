/*
 * Checks how address rules travel from XML to a verdict on a text. The parsing tests turn the
 * fixture or small inline documents into a map from region to field kind to rule. The table tests
 * then rewrite the digit classes of patterns and judge texts against hand-made rules, and the last
 * test joins both halves on the resource file. Tests that expect a log message install a
 * LogCapture before the call they watch. The shared logger is common to the whole process, so two
 * captures must not be alive at once.
 */
#include <QtTest>

#include "helpers/LMLog.h"
#include "preferences/LMRegionRules.h"
#include "support/TestSupport.h"

#include "PrefsEdition.h"

namespace {
// The logger's lines of one test, read back from its log file.
class LogCapture
{
public:
    LogCapture()
    {
        // The old logger goes first, so that logging starts again under the temporary home. m_home
        // is a member and therefore already constructed when this body runs.
        LMLog::releaseSharedLogger();
        LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
        LMLog::sharedLogger()->setLogToFile(true);
    }
    // The destructor body runs before the members are destroyed, so the logger is released while
    // the temporary home still exists.
    ~LogCapture() { LMLog::releaseSharedLogger(); }
    QString text() const
    {
        // File logging is off during the read and on again afterwards. unusableEntriesAreSkipped
        // reads the text three times and expects the lines of the same parse each time, so
        // switching back on has to keep what the file holds.
        LMLog::sharedLogger()->setLogToFile(false);
        const QString lines = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
        LMLog::sharedLogger()->setLogToFile(true);
        return lines;
    }

private:
    TemporaryHome m_home;
};
} // namespace

// The edition's address rules: how "AppRgn.dat" is read and how a field's
// text is judged against one rule.
class tst_LMRegionRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void loadsRegionsByKey();
    void laterRulesReplaceEarlierOnes();
    void unusableEntriesAreSkipped();
    // Qt Test calls the slot with the suffix _data first, then runs the test of the same name once
    // for each row. Names and types in QFETCH must match the columns added there.
    void unreadableFilesGiveNoRules_data();
    void unreadableFilesGiveNoRules();
    void missingFileGivesNoRules();

    void patternWithDigitClasses_data();
    void patternWithDigitClasses();
    void textSatisfiesRule_data();
    void textSatisfiesRule();
    void unknownModeIsLoggedAndRestrictsNothing();
    void demoEditionRules_data();
    void demoEditionRules();

private:
    // Declared outside the slots section, so Qt Test does not run it as a test.
    QVariantMap fixtureRules() const;
};

void tst_LMRegionRules::initTestCase()
{
    // This level holds for the logger in place until a LogCapture releases it, which is why the
    // capture sets the level again.
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
}

QVariantMap tst_LMRegionRules::fixtureRules() const
{
    // Parses afresh on each call, so a LogCapture that is alive at that moment sees the messages
    // about the fixture's unusable entries.
    return LMRegionRules::rulesFromData(testsupport::readFile(testsupport::fixturePath(QStringLiteral("preferences/AppRgn.dat"))));
}

void tst_LMRegionRules::loadsRegionsByKey()
{
    // QMap returns its keys sorted, so the lists below are in key order, whatever the order in the
    // file.
    const QVariantMap rules = fixtureRules();
    // The declaration and the comment before the root do not hide it.
    QCOMPARE(rules.keys(), (QStringList{"AT", "de_DE", "en_US", "nl_NL"}));
    const QVariantMap germany = rules.value("de_DE").toMap();
    QCOMPARE(germany.keys(), (QStringList{"PHONE", "STREET", "ZIP"}));
    // A parsed rule holds all six keys, even where the value is empty, 0 or false. The maps are
    // compared whole, so one key more or less fails here.
    QCOMPARE(germany.value("ZIP").toMap(),
             (QVariantMap{{"regexp", "[\\d][\\d][\\d][\\d][\\d]"}, {"mode", ""}, {"maxlength", 0}, {"minlength", 0},
                          {"autouppercase", false}, {"error_message", ""}}));
    // "validatable_field" names its kind in "type", in any case.
    const QVariantMap us = rules.value("en_US").toMap();
    QCOMPARE(us.keys(), (QStringList{"PHONE", "ZIP"}));
    QCOMPARE(us.value("PHONE").toMap().value("mode").toString(), QString("NUMERIC"));
    QCOMPARE(us.value("PHONE").toMap().value("maxlength").toInt(), 14);
}

void tst_LMRegionRules::laterRulesReplaceEarlierOnes()
{
    // Both regions are "fr_FR". The second replaces the first as a whole instead of being merged
    // into it, so ZIP with its length 9 is gone and PHONE alone remains. The second also shows the
    // other attribute spellings: "ziplength" arrives as maxlength and "zipmode" as mode.
    const QByteArray xml = "<r><region locale=\"fr_FR\"><zip maxlength=\"9\"/></region>"
                           "<region locale=\"fr_FR\"><phone ziplength=\"7\" zipmode=\"numeric\"/></region></r>";
    const QVariantMap rules = LMRegionRules::rulesFromData(xml);
    QCOMPARE(rules.value("fr_FR").toMap().keys(), QStringList{"PHONE"});
    QCOMPARE(rules.value("fr_FR").toMap().value("PHONE").toMap().value("maxlength").toInt(), 7);
    // The parser keeps the mode in the case it was written; ignoring case is left to
    // textSatisfiesRule.
    QCOMPARE(rules.value("fr_FR").toMap().value("PHONE").toMap().value("mode").toString(), QString("numeric"));

    // Within a region the last zip rule of the two wins.
    const QVariantMap austria = fixtureRules().value("AT").toMap().value("ZIP").toMap();
    QCOMPARE(austria.value("maxlength").toInt(), 5);
    QCOMPARE(austria.value("mode").toString(), QString("alphanum"));
    QCOMPARE(austria.value("autouppercase").toBool(), false);
}

void tst_LMRegionRules::unusableEntriesAreSkipped()
{
    // The messages are written during parsing, so the capture has to exist before fixtureRules()
    // is called.
    LogCapture log;
    const QVariantMap netherlands = fixtureRules().value("nl_NL").toMap();
    QVERIFY(log.text().contains("[ERROR]"));
    QVERIFY(log.text().contains("Could not interpret validation field fax"));
    QVERIFY(log.text().contains("Could not interpret validation field! Could not extract field type <validatable_field regexp=\"x\""));
    // An unusable entry costs only itself: the usable phone and zip rules of the same region are
    // still loaded.
    QCOMPARE(netherlands.keys(), (QStringList{"PHONE", "ZIP"}));
    // Attribute text is unescaped.
    QCOMPARE(netherlands.value("PHONE").toMap().value("regexp").toString(), QString("[0-9&]+"));
    // A reference to a surrogate is no character: it stays as written.
    const QVariantMap surrogate = LMRegionRules::rulesFromData(
        "<r><region locale=\"de_DE\"><zip regexp=\"[0-9]&#xD800;\" maxlength=\"5\"/></region></r>");
    QCOMPARE(surrogate.value("de_DE").toMap().value("ZIP").toMap().value("regexp").toString(), QString("[0-9]&#xD800;"));
    // Regions without "locale" or "country" load nothing.
    QVERIFY(LMRegionRules::rulesFromData("<r><region><zip maxlength=\"3\"/></region></r>").isEmpty());
}

void tst_LMRegionRules::unreadableFilesGiveNoRules_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("zip=12345");
    // The zip element is complete before the mismatched end tag is met, yet the result must be
    // empty: rules read ahead of an error are not kept.
    QTest::newRow("broken XML") << QByteArray("<r><region locale=\"de_DE\"><zip/></r>");
    QTest::newRow("no regions") << QByteArray("<r><country/></r>");
}

void tst_LMRegionRules::unreadableFilesGiveNoRules()
{
    QFETCH(QByteArray, data);
    LogCapture log;
    QVERIFY(LMRegionRules::rulesFromData(data).isEmpty());
    // Either message will do, as the table mixes parse errors with a well-formed file that has no
    // region. What fails is an empty result without a word in the log.
    QVERIFY(log.text().contains("Error occured while reading AppRgn.dat") || log.text().contains("no regions in AppRgn.dat"));
}

void tst_LMRegionRules::missingFileGivesNoRules()
{
    TemporaryHome home;
    PrefsEdition edition;
    // The file is removed before activate(), so the edition is already without rules when it
    // becomes the active one.
    QFile::remove(edition.resources() + "/AppRgn.dat");
    edition.activate();
    LogCapture log;
    QVERIFY(LMRegionRules::loadFromBundle().isEmpty());
    QVERIFY(log.text().contains("No AppRgn file found"));

    // Activating a second edition in the same process must give its rules at once, so the empty
    // result above may not be remembered.
    PrefsEdition withRules;
    withRules.activate();
    QCOMPARE(LMRegionRules::loadFromBundle(), fixtureRules());
}

void tst_LMRegionRules::patternWithDigitClasses_data()
{
    QTest::addColumn<QString>("regexp");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside brackets") << R"([\d][\d])" << "[0-9][0-9]";
    QTest::newRow("outside brackets") << R"(\d{5})" << "[0-9]{5}";
    // The replacement depends on the position: outside brackets \d becomes a class of its own,
    // inside it adds just the range 0-9 to the class around it.
    QTest::newRow("both") << R"(\d{4} ?[A-Z\d]{2})" << "[0-9]{4} ?[A-Z0-9]{2}";
    // In this raw string the first backslash escapes the second, and the d is a plain letter.
    // Backslashes therefore have to be consumed in pairs, or the second one would be taken for the
    // start of \d.
    QTest::newRow("escaped backslash stays") << R"(\\d)" << R"(\\d)";
    QTest::newRow("other escapes stay") << R"(\+\s\D)" << R"(\+\s\D)";
    // A "]" directly after the opening bracket is a member of the class, not its end. So the first
    // \d is still inside and becomes 0-9, the second "]" closes the class, and the last \d becomes
    // [0-9].
    QTest::newRow("bracket that starts with ]") << R"([]\d]\d)" << "[]0-9][0-9]";
    QTest::newRow("negated bracket") << R"([^\d]\d)" << "[^0-9][0-9]";
    QTest::newRow("escaped bracket is no class") << R"(\[\d)" << R"(\[[0-9])";
}

void tst_LMRegionRules::patternWithDigitClasses()
{
    QFETCH(QString, regexp);
    QFETCH(QString, expected);
    QCOMPARE(LMRegionRules::patternWithDigitClasses(regexp), expected);
}

void tst_LMRegionRules::textSatisfiesRule_data()
{
    QTest::addColumn<QVariantMap>("rule");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");

    // These rules carry just the keys under test; a key that is absent restricts nothing.
    const QVariantMap fiveDigits{{"regexp", R"([\d][\d][\d][\d][\d])"}};
    QTest::newRow("bracketed digits: five digits") << fiveDigits << "12345" << true;
    QTest::newRow("bracketed digits: four and a letter") << fiveDigits << "1234a" << false;
    // The pattern has to cover the whole text. A mere search would find five digits in "123456"
    // and accept it.
    QTest::newRow("bracketed digits: six digits") << fiveDigits << "123456" << false;
    QTest::newRow("bracketed digits: empty") << fiveDigits << "" << false;

    const QVariantMap bare{{"regexp", R"(\d{5})"}};
    QTest::newRow("bare digit class: five digits") << bare << "10115" << true;
    // The text is "0-9" written five times. Outside brackets those are three literal characters
    // and no range, so a bare \d needs brackets of its own when it is replaced.
    QTest::newRow("bare digit class: the characters 0-9") << bare << "0-90-90-90-90-9" << false;
    QTest::newRow("bare digit class: Arabic-Indic digits") << bare << QString::fromUtf8("١٢٣٤٥") << false;
    const QVariantMap dutch{{"regexp", R"(\d{4} ?[A-Z]{2})"}};
    QTest::newRow("mixed: Dutch postcode") << dutch << "1012 AB" << true;
    QTest::newRow("mixed: Dutch postcode without blank") << dutch << "1012AB" << true;
    QTest::newRow("mixed: letters first") << dutch << "AB 1012" << false;

    // Both limits are inclusive: 4 and 5 characters pass, 3 and 6 fail.
    const QVariantMap lengths{{"maxlength", 5}, {"minlength", 4}};
    QTest::newRow("lengths: three") << lengths << "abc" << false;
    QTest::newRow("lengths: four") << lengths << "abcd" << true;
    QTest::newRow("lengths: five") << lengths << "abcde" << true;
    QTest::newRow("lengths: six") << lengths << "abcdef" << false;

    QTest::newRow("NUMERIC: digits") << QVariantMap{{"mode", "NUMERIC"}} << "0301234" << true;
    QTest::newRow("NUMERIC: blank") << QVariantMap{{"mode", "NUMERIC"}} << "030 1234" << false;
    // Letters are not limited to ASCII: the "ü" counts as one.
    QTest::newRow("alphanum: letters and digits") << QVariantMap{{"mode", "alphanum"}} << QString::fromUtf8("Zürich8") << true;
    QTest::newRow("alphanum: blank") << QVariantMap{{"mode", "alphanum"}} << "A 1" << false;
    QTest::newRow("alphanumspace: blank") << QVariantMap{{"mode", "AlphaNumSpace"}} << "Main Street 5" << true;
    QTest::newRow("alphanumspace: dot") << QVariantMap{{"mode", "alphanumspace"}} << "Main St. 5" << false;
    QTest::newRow("allchars") << QVariantMap{{"mode", "allchars"}} << "#!?" << true;

    // Every part is checked: a later pass does not undo an earlier failure.
    QTest::newRow("pattern fails, length passes") << QVariantMap{{"regexp", "[0-9]+"}, {"maxlength", 9}} << "12a" << false;
    QTest::newRow("pattern passes, length fails") << QVariantMap{{"regexp", "[0-9]+"}, {"maxlength", 2}} << "123" << false;
    QTest::newRow("no rule at all") << QVariantMap() << "anything" << true;
}

void tst_LMRegionRules::textSatisfiesRule()
{
    QFETCH(QVariantMap, rule);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(LMRegionRules::textSatisfiesRule(text, rule), valid);
}

void tst_LMRegionRules::unknownModeIsLoggedAndRestrictsNothing()
{
    LogCapture log;
    // The blanks and the "!" would fail the alphanumeric modes, so passing shows that an unknown
    // mode is skipped and not replaced by a stricter one.
    QVERIFY(LMRegionRules::textSatisfiesRule("not hex at all!", {{"mode", "hex"}}));
    QVERIFY(log.text().contains("Dont know anything about AppRgn mode hex"));
    // The Dutch rule of the fixture has the same mode: its pattern still counts.
    const QVariantMap dutchZip = fixtureRules().value("nl_NL").toMap().value("ZIP").toMap();
    QVERIFY(!LMRegionRules::textSatisfiesRule("12345", dutchZip));
    QVERIFY(LMRegionRules::textSatisfiesRule("1012 AB", dutchZip));
}

void tst_LMRegionRules::demoEditionRules_data()
{
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<bool>("valid");
    QTest::newRow("Berlin") << "de_DE" << "10115" << true;
    QTest::newRow("German zip too short") << "de_DE" << "1011" << false;
    QTest::newRow("Vienna") << "de_AT" << "1010" << true;
    QTest::newRow("Amsterdam") << "nl_NL" << "1012 AB" << true;
    QTest::newRow("London") << "en_GB" << "SW1A 1AA" << true;
    QTest::newRow("Albany with four more digits") << "en_US" << "12207-1234" << true;
    QTest::newRow("US zip with letters") << "en_US" << "1220A" << false;
}

void tst_LMRegionRules::demoEditionRules()
{
    QFETCH(QString, region);
    QFETCH(QString, zip);
    QFETCH(bool, valid);
    // The rules come from the resource file and not from the fixture, so an edit to that file can
    // change the outcome of these rows.
    const QVariantMap rules = LMRegionRules::rulesFromData(
        testsupport::readFile(testsupport::sourceDir() + "/../resources/Resources/AppRgn.dat"));
    // Without this check a missing region would give an empty rule, which accepts any text, and
    // the rows expecting true would pass unnoticed.
    QVERIFY(rules.contains(region));
    QCOMPARE(LMRegionRules::textSatisfiesRule(zip, rules.value(region).toMap().value("ZIP").toMap()), valid);
}

// The main function needs no GUI. The class with Q_OBJECT is defined in this source file, so its
// moc output has to be included after it.
QTEST_GUILESS_MAIN(tst_LMRegionRules)
#include "tst_LMRegionRules.moc"
