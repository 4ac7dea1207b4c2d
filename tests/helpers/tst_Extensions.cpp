/*
 * Checks the helpers of the extensions namespace and LMRawArray: number, date, byte and time
 * texts, colours from hex strings, base64, symbolic links, and Qt text documents, widgets and
 * paths. Tests over many values take their rows of input and expected output from a matching _data
 * slot. init creates a fresh FakeConfiguration before each run, which supplies the translated
 * words, the currency symbol and the colour keys; cleanup removes it and resets the default
 * locale, which one test changes.
 */
#include <QtTest>

#include <QFontDatabase>
#include <QLabel>
#include <QTextCursor>
#include <QTextDocument>

#include "FakeConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMGuiExtensions.h"
#include "helpers/LMRawArray.h"

using namespace extensions;

// Several slots have the same name as the function they test, such as boolValue or
// byteDescription. Inside the class the slot hides the function, so those calls need the
// extensions:: prefix despite the using directive; a bare call would name the slot itself.
class tst_Extensions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void currencyFormatter_data();
    void currencyFormatter();
    void currencyFollowsUserDecimalSeparator();
    void formatterWithMin_data();
    void formatterWithMin();
    void shortFloatFormatter_data();
    void shortFloatFormatter();
    void dateFormatters();

    void byteDescription_data();
    void byteDescription();
    void timeDescription_data();
    void timeDescription();

    void customerColor_data();
    void customerColor();
    void customerColorWithoutKeyIsDefaultTint();
    void colorFromHexString_data();
    void colorFromHexString();

    void boolValue_data();
    void boolValue();
    void nil2String();
    void base64_data();
    void base64();
    void resolvesSymbolicLinks();

    void addsExclusively();
    void rawArray();

    void findsCharactersMissingFromFont();
    void marksMissingCharacters();
    void underline();
    void firstSubviewOfClassLooksTwoLevelsDeep();
    void roundedRectPath();

private:
    // Owned for one test run and destroyed in cleanup before init makes the next one, so no
    // inserted key carries over.
    std::unique_ptr<FakeConfiguration> m_config;
};

void tst_Extensions::init()
{
    m_config = std::make_unique<FakeConfiguration>();
    // German words that differ from their English keys show that the results really come from the
    // configuration; singular and plural are separate keys.
    m_config->strings = {{"Currency Symbol", QStringLiteral("€")}, {"second", "Sekunde"}, {"seconds", "Sekunden"},
                         {"minute", "Minute"}, {"minutes", "Minuten"}, {"hour", "Stunde"}, {"hours", "Stunden"},
                         {"day", "Tag"}, {"days", "Tage"}};
}

void tst_Extensions::cleanup()
{
    m_config.reset();
    // Done here and not in the German test itself, where a failed check would return before the
    // reset.
    QLocale::setDefault(QLocale::c());
}

void tst_Extensions::currencyFormatter_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two decimals, symbol after a blank") << 12.5 << QStringLiteral("12.50 €");
    QTest::newRow("minus before negative amounts") << -3.0 << QStringLiteral("-3.00 €");
    QTest::newRow("no grouping") << 12345.678 << QStringLiteral("12345.68 €");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.00 €");
    // Rounding -0.001 to two places gives -0.00; the sign has to go along with the value.
    QTest::newRow("tiny negative rounds to an unsigned zero") << -0.001 << QStringLiteral("0.00 €");
}

void tst_Extensions::currencyFormatter()
{
    QFETCH(double, amount);
    QFETCH(QString, expected);
    const NumberFormatter f = extensions::currencyFormatter();
    QCOMPARE(f.stringFromNumber(amount), expected);
    // Reads the text back. The expected value is rounded through text as well, since 12345.678 can
    // only return as 12345.68. Adding 0.0 turns the negative zero read from "-0.00" into plain
    // zero, and -999 marks a text that could not be parsed.
    QCOMPARE(f.numberFromString(expected).value_or(-999), QString::number(amount, 'f', 2).toDouble() + 0.0);
}

void tst_Extensions::currencyFollowsUserDecimalSeparator()
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The decimal separator follows the default locale, yet the German grouping point stays out:
    // 12345,50 and not 12.345,50.
    QCOMPARE(extensions::currencyFormatter().stringFromNumber(12345.5), QStringLiteral("12345,50 €"));
    QCOMPARE(extensions::shortFloatFormatter().stringFromNumber(1.5), QStringLiteral("1,5"));
}

void tst_Extensions::formatterWithMin_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    // Both limits of formatterWithMin(1, 99) count as inside. Only whole numbers pass, so 1.5
    // fails although it lies in the range, and blanks around the number are ignored.
    QTest::newRow("inside") << "5" << true;
    QTest::newRow("minimum") << "1" << true;
    QTest::newRow("maximum") << "99" << true;
    QTest::newRow("below") << "0" << false;
    QTest::newRow("above") << "100" << false;
    QTest::newRow("fraction") << "1.5" << false;
    QTest::newRow("not a number") << "x" << false;
    QTest::newRow("negative") << "-5" << false;
    QTest::newRow("padded") << " 12 " << true;
    QTest::newRow("empty") << "" << false;
}

void tst_Extensions::formatterWithMin()
{
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    const NumberFormatter f = extensions::formatterWithMin(1, 99);
    QCOMPARE(f.numberFromString(text).has_value(), accepted);
    QCOMPARE(f.stringFromNumber(7), QStringLiteral("7"));
}

void tst_Extensions::shortFloatFormatter_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one decimal") << 1.5 << "1.5";
    QTest::newRow("whole number without point") << 2.0 << "2";
    QTest::newRow("rounded to one decimal") << 1.26 << "1.3";
    // 1.96 rounds to 2.0 at one decimal, and the zero after the point is then dropped.
    QTest::newRow("rounds up to whole") << 1.96 << "2";
    QTest::newRow("negative") << -0.5 << "-0.5";
}

void tst_Extensions::shortFloatFormatter()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(extensions::shortFloatFormatter().stringFromNumber(value), expected);
}

void tst_Extensions::dateFormatters()
{
    const QDateTime when(QDate(2026, 12, 4), QTime(9, 5));
    const QString date = onlyDateString(when.date());
    // Only parts of the text are checked, which leaves the order of day and month open. The month
    // must be short and the weekday absent; 4 December 2026 is a Friday.
    QVERIFY2(date.contains(QLatin1String("Dec")) && date.contains(QLatin1String("2026")), qPrintable(date));
    QVERIFY2(!date.contains(QLatin1String("December")) && !date.contains(QLatin1String("Friday")), qPrintable(date));
    QVERIFY2(mediumDateString(when).startsWith(date) && mediumDateString(when).contains(QLatin1String("09:05")),
             qPrintable(mediumDateString(when)));
}

void tst_Extensions::byteDescription_data()
{
    QTest::addColumn<double>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << 0.0 << "0 Byte";
    QTest::newRow("negative counts as zero") << -5.0 << "0 Byte";
    QTest::newRow("1023") << 1023.0 << "1023 Byte";
    // A value moves to the next unit only while it is greater than 1024, so exactly 1024 keeps its
    // unit. 1025 / 1024 is about 1.001 and prints as 1 KB; 1572864 is 1536 KB, still above the
    // limit, and becomes 1.5 MB.
    QTest::newRow("1024 stays bytes") << 1024.0 << "1024 Byte";
    QTest::newRow("1025 is one KB") << 1025.0 << "1 KB";
    QTest::newRow("one MB stays KB") << 1048576.0 << "1024 KB";
    QTest::newRow("one and a half MB") << 1572864.0 << "1.5 MB";
    QTest::newRow("gigabytes") << 3.4 * 1024 * 1024 * 1024 << "3.4 GB";
    QTest::newRow("beyond TB stays TB") << 5000.0 * 1024 * 1024 * 1024 * 1024 << "5000 TB";
}

void tst_Extensions::byteDescription()
{
    QFETCH(double, bytes);
    QFETCH(QString, expected);
    QCOMPARE(extensions::byteDescription(bytes), expected);
}

void tst_Extensions::timeDescription_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::newRow("59 seconds") << 59.0 << "59 Sekunden";
    QTest::newRow("one second") << 1.0 << "1 Sekunde";
    QTest::newRow("zero seconds singular") << 0.0 << "0 Sekunde";
    // Fractions are cut, not rounded: 90 / 60 is 1.5 and gives 1 minute, 3599 / 60 is about 59.98
    // and gives 59.
    QTest::newRow("90 s is one minute") << 90.0 << "1 Minute";
    QTest::newRow("two minutes") << 120.0 << "2 Minuten";
    QTest::newRow("just below an hour") << 3599.0 << "59 Minuten";
    QTest::newRow("one hour") << 3600.0 << "1 Stunde";
    QTest::newRow("23 hours") << 23.5 * 3600 << "23 Stunden";
    QTest::newRow("three days") << 3.0 * 86400 << "3 Tage";
}

void tst_Extensions::timeDescription()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(extensions::timeDescription(seconds), expected);
}

void tst_Extensions::customerColor_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<double>("alpha");
    QTest::addColumn<QColor>("expected");
    const QColor tintHalf = defaultTint(0.5);
    QTest::newRow("six digits keep the given alpha") << "00ff00" << 0.5 << QColor::fromRgbF(0, 1, 0, 0.5f);
    // The digits run red, green, blue, alpha. The trailing 80 is 128 of 255 and replaces the 0.3
    // passed in.
    QTest::newRow("eight digits bring their own alpha") << "ff000080" << 0.3 << QColor::fromRgbF(1, 0, 0, 128 / 255.f);
    QTest::newRow("upper-case digits") << "0000FF" << 1.0 << QColor::fromRgbF(0, 0, 1, 1);
    QTest::newRow("wrong length") << "fff" << 0.5 << tintHalf;
    QTest::newRow("no digits") << "xyzxyz" << 0.5 << tintHalf;
    // An unreadable alpha rejects the whole value; the readable red part is not used, and the
    // default tint keeps the caller's 0.5.
    QTest::newRow("eight with unreadable alpha") << "ff0000zz" << 0.5 << tintHalf;
    QTest::newRow("empty") << "" << 0.5 << tintHalf;
}

void tst_Extensions::customerColor()
{
    QFETCH(QString, value);
    QFETCH(double, alpha);
    QFETCH(QColor, expected);
    m_config->bundleKeys.insert("CartBGColor", value);
    QCOMPARE(customerColorTintForKey("CartBGColor", alpha).rgba(), expected.rgba());
}

void tst_Extensions::customerColorWithoutKeyIsDefaultTint()
{
    const QColor c = customerColorTintForKey("SheetBGColor");
    QCOMPARE(c.rgba(), QColor::fromRgbF(0.8941f, 0.9254f, 0.953f, 1.f).rgba());
}

void tst_Extensions::colorFromHexString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected");
    // The first character is skipped, be it $ or #, and the pairs then run blue, green, red: in
    // $0000ff the last pair, ff, is red. This is the reverse of the order in customerColor.
    QTest::newRow("dollar, blue green red: red") << "$0000ff" << QColor(255, 0, 0);
    QTest::newRow("any prefix: blue") << "#ff0000" << QColor(0, 0, 255);
    QTest::newRow("green") << "$00ff00" << QColor(0, 255, 0);
    QTest::newRow("with alpha") << "$0000ff80" << QColor(255, 0, 0, 128);
    QTest::newRow("too short") << "$fff" << QColor();
    // Seven or nine characters, counting the prefix, are accepted, but not eight. An invalid
    // QColor in this column means that no result is expected.
    QTest::newRow("eight characters") << "$0000ff8" << QColor();
    QTest::newRow("empty") << "" << QColor();
}

void tst_Extensions::colorFromHexString()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    const std::optional<QColor> c = extensions::colorFromHexString(text);
    QCOMPARE(c.has_value(), expected.isValid());
    if (c)
        QCOMPARE(c->rgba(), expected.rgba());
}

void tst_Extensions::boolValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << "yes" << true;
    QTest::newRow("true") << "true" << true;
    QTest::newRow("1") << "1" << true;
    // Matching is exact: other capitals, other numbers and surrounding blanks count as false.
    QTest::newRow("YES in capitals") << "YES" << false;
    QTest::newRow("True") << "True" << false;
    QTest::newRow("no") << "no" << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("padded") << " yes" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("null") << QString() << false;
}

void tst_Extensions::boolValue()
{
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(extensions::boolValue(text), expected);
}

void tst_Extensions::nil2String()
{
    QCOMPARE(extensions::nil2String(QVariant()), QStringLiteral(""));
    // A null and an empty QString compare equal, so the line above would accept either; this one
    // demands a string that is not null.
    QVERIFY(!extensions::nil2String(QVariant()).isNull());
    QCOMPARE(extensions::nil2String(QStringLiteral("a")), QStringLiteral("a"));
}

void tst_Extensions::base64_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("four characters, three bytes") << "QUJD" << QByteArray("ABC");
    QTest::newRow("three values and =") << "QUI=" << QByteArray("AB");
    QTest::newRow("two values and ==") << "QQ==" << QByteArray("A");
    // A last group short of four characters counts only if = fills it up. Without that QUI is
    // lost, and QUJDRA yields ABC while RA is dropped.
    QTest::newRow("unpadded short group dropped") << "QUI" << QByteArray();
    QTest::newRow("unpadded tail after a full group") << "QUJDRA" << QByteArray("ABC");
    QTest::newRow("line breaks and blanks skipped") << "QU\nJD\r\n RE VG" << QByteArray("ABCDEF");
    QTest::newRow("first = ends the input") << "QQ==QUJD" << QByteArray("A");
    // The values 62, 63, 62, 63 make 24 bits, which split into the bytes fb, ff and bf.
    QTest::newRow("plus and slash") << "+/+/" << QByteArray("\xfb\xff\xbf", 3);
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("null") << QString() << QByteArray();
}

void tst_Extensions::base64()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(dataWithBase64EncodedString(text), expected);
}

void tst_Extensions::resolvesSymbolicLinks()
{
    QTemporaryDir dir;
    const QString target = dir.filePath("picture.jpg");
    QVERIFY(QFile(target).open(QIODevice::WriteOnly));
    QVERIFY(QFile::link(target, dir.filePath("one")));
    QVERIFY(QFile::link(dir.filePath("one"), dir.filePath("two")));
    QVERIFY(QFile::link(dir.filePath("missing"), dir.filePath("dangling")));
    // These two links point at each other, so a resolver that simply follows links would never
    // end.
    QVERIFY(QFile::link(dir.filePath("loopB"), dir.filePath("loopA")));
    QVERIFY(QFile::link(dir.filePath("loopA"), dir.filePath("loopB")));

    QCOMPARE(stringByResolvingAliasInPath(dir.filePath("two")), target);
    QCOMPARE(stringByResolvingAliasInPath(target), target);
    // A path that leads to no file comes back as given, whether it is missing, dangling or
    // circular.
    QCOMPARE(stringByResolvingAliasInPath(dir.filePath("nothing")), dir.filePath("nothing"));
    QCOMPARE(stringByResolvingAliasInPath(dir.filePath("dangling")), dir.filePath("dangling"));
    QCOMPARE(stringByResolvingAliasInPath(dir.filePath("loopA")), dir.filePath("loopA"));
}

void tst_Extensions::addsExclusively()
{
    QStringList list{"a"};
    addObjectExclusivly(list, QStringLiteral("a"));
    // Each item is checked against the list as it grows, so the second b inside the array is
    // refused as well.
    addObjectsFromArrayExclusivly(list, QStringList{"b", "a", "b", "c"});
    QCOMPARE(list, (QStringList{"a", "b", "c"}));
}

void tst_Extensions::rawArray()
{
    LMRawArray<QString> array(3);
    QCOMPARE(array.size(), 3u);
    QVERIFY(!array.objectAtIndex(0));
    auto first = std::make_shared<QString>("cell");
    // Equal text in two separate objects tells identity from equality: looking up same by identity
    // fails although slot 2 holds an equal string.
    auto same = std::make_shared<QString>("cell");
    QVERIFY(array.setObject(first, 2));
    // Three slots have the indexes 0 to 2; index 3 is refused on writing and gives null on
    // reading.
    QVERIFY(!array.setObject(same, 3));
    QVERIFY(!array.objectAtIndex(3));
    QCOMPARE(array.indexOfObject(first.get()), 2);
    QCOMPARE(array.indexOfObjectIdenticalTo(same.get()), -1);
    QVERIFY(array.containsObject(first.get()));
    // Slots 0 and 1 are empty, but a search for null does not find them.
    QVERIFY(!array.containsObject(nullptr));
    // The array shares ownership: one count is held here and one by slot 2. Overwriting the slot
    // or destroying the array gives its share back.
    QCOMPARE(first.use_count(), 2);
    QVERIFY(array.setObject(same, 2));
    QCOMPARE(first.use_count(), 1);
    {
        LMRawArray<QString> gone(1);
        gone.setObject(first, 0);
        QCOMPARE(first.use_count(), 2);
    }
    QCOMPARE(first.use_count(), 1);
}

void tst_Extensions::findsCharactersMissingFromFont()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Private-use characters are in no ordinary font.
    QTextDocument text(QStringLiteral("ab\uE000\uE001c d\uE002"));
    text.setDefaultFont(font);
    const QList<TextRange> ranges = rangesForCharactersNotInFont(text, font);
    // Ranges are start and length, and neighbouring characters are merged: the missing ones sit at
    // 2, 3 and 7. The outer parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(ranges, (QList<TextRange>{{2, 2}, {7, 1}}));
    QTextDocument clean(QStringLiteral("abc def"));
    QVERIFY(rangesForCharactersNotInFont(clean, font).isEmpty());
    QVERIFY(!hasIllegalCharactersInFont(clean, font, QColor(Qt::red)));
}

void tst_Extensions::marksMissingCharacters()
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const auto colourAt = [](QTextDocument &doc, int position) {
        QTextCursor cursor(&doc);
        // charFormat describes the character before the cursor, so the cursor goes one past the
        // wanted position.
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    };
    QTextDocument plain(QStringLiteral("a\uE000b"));
    plain.setDefaultFont(font);
    QVERIFY(hasIllegalCharactersInFont(plain, font, std::nullopt));
    QCOMPARE(colourAt(plain, 1), QColor(Qt::black)); // no marker: unchanged
    QVERIFY(hasIllegalCharactersInFont(plain, font, QColor(Qt::red)));
    QCOMPARE(colourAt(plain, 1), QColor(Qt::red));
    QVERIFY(colourAt(plain, 0) != QColor(Qt::red));

    // Red text would hide a red marking: black marks it instead.
    QTextDocument red;
    red.setDefaultFont(font);
    QTextCharFormat redFormat;
    // Not pure red, yet near enough to it that the marking has to switch to black.
    redFormat.setForeground(QColor(200, 10, 10));
    redFormat.setFontFamilies({font.family()});
    QTextCursor(&red).insertText(QStringLiteral("x\uE000"), redFormat);
    QCOMPARE(colorForFont(red, font).value_or(QColor()), QColor(200, 10, 10));
    QVERIFY(hasIllegalCharactersInFont(red, font, QColor(Qt::red)));
    QCOMPARE(colourAt(red, 1), QColor(Qt::black));
    QVERIFY(!colorForFont(red, QFont(QStringLiteral("No Such Family Anywhere"))).has_value());
}

void tst_Extensions::underline()
{
    QTextDocument text(QStringLiteral("one two"));
    setUnderline(text, true);
    QTextCursor cursor(&text);
    cursor.setPosition(5);
    QCOMPARE(cursor.charFormat().underlineStyle(), QTextCharFormat::SingleUnderline);
    setUnderline(text, false);
    cursor.setPosition(5);
    QCOMPARE(cursor.charFormat().underlineStyle(), QTextCharFormat::NoUnderline);
}

void tst_Extensions::firstSubviewOfClassLooksTwoLevelsDeep()
{
    QWidget root;
    auto *child = new QWidget(&root);
    auto *grandchild = new QLabel(child);
    QCOMPARE(firstSubviewOfClass<QLabel>(&root), grandchild);

    QWidget deep;
    auto *level1 = new QWidget(&deep);
    auto *level2 = new QWidget(level1);
    new QLabel(level2);
    // The label is three levels down, one more than the search goes.
    QCOMPARE(firstSubviewOfClass<QLabel>(&deep), nullptr);

    auto *direct = new QLabel(&deep);
    QCOMPARE(firstSubviewOfClass<QLabel>(&deep), direct);
}

void tst_Extensions::roundedRectPath()
{
    const QRectF rect(10, 20, 100, 50);
    const StrokedPath stroked = bezierPathWithRoundedRect(rect, 3, 8);
    // The outline starts in the middle of the bottom edge: 10 + 100 / 2 is 60 and 20 + 50 is 70.
    QCOMPARE(stroked.path.elementAt(0).x, 60.0);
    QCOMPARE(stroked.path.elementAt(0).y, 70.0);
    QCOMPARE(stroked.path.boundingRect(), rect);
    // With radius 8 the circle of this corner is centred at (18, 28); the point is about 9.9 away
    // from it and so outside.
    QVERIFY(!stroked.path.contains(QPointF(11, 21))); // a corner is cut round
    QVERIFY(stroked.path.contains(rect.center()));
    QCOMPARE(stroked.pen.widthF(), 3.0);
    QCOMPARE(stroked.pen.joinStyle(), Qt::RoundJoin);
}

QTEST_MAIN(tst_Extensions)
#include "tst_Extensions.moc"
