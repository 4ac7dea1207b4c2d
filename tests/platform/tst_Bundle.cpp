/*
 * Checks Bundle against a small resource tree that is built once in a temporary folder.
 * initTestCase writes Info.plist and the resource files before the other slots run, and these
 * compare the answers with absolute paths below m_resources. The tree is shared by all slots, so
 * one that changes it has to put it back before it ends. The last slot points the process-wide
 * main bundle at the same tree and leaves it there.
 */
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include "support/TestSupport.h"

#include <QtTest>

class tst_Bundle : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void layoutAndInfo();
    void pathForResource_data();
    void pathForResource();
    void resourcesOfType();
    void mainBundleCanBePointedElsewhere();

private:
    QTemporaryDir m_dir;
    // Set in initTestCase, without a slash at the end; expected paths are made by adding "/" and a
    // relative name.
    QString m_resources;
};

void tst_Bundle::initTestCase()
{
    const QString contents = m_dir.path() + QStringLiteral("/Lumaro/Contents");
    m_resources = contents + QStringLiteral("/Resources");
    // The comma expression creates the Contents folder before writeXmlFile is entered. What mkpath
    // answers is dropped, so a folder that could not be made shows up as a failed write.
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"CFBundleIdentifier", "org.example.Edition"}},
                                       (QDir().mkpath(contents), contents + QStringLiteral("/Info.plist"))));
    // The names overlap on purpose of the lookup rules: both.strings lies at the top and in
    // English.lproj, en.rtf in two localisations, and each png in one only.
    for (const char *file : {"top.xml", "both.strings", "English.lproj/both.strings", "English.lproj/en.rtf",
                             "de.lproj/en.rtf", "de.lproj/de.png", "fr.lproj/fr.png", "Layouts/l.pbx",
                             "de.lproj/Layouts/dl.pbx", "a.dat", "b.dat", "English.lproj/c.dat"})
        QVERIFY(testsupport::writeFile(m_resources + u'/' + QString::fromLatin1(file), file));
}

void tst_Bundle::layoutAndInfo()
{
    Bundle bundle(m_dir.path() + QStringLiteral("/Lumaro"));
    QCOMPARE(bundle.resourcePath(), m_resources);
    QCOMPARE(bundle.executablePath(), m_dir.path() + QStringLiteral("/Lumaro/Contents/bin/lumaro"));
    QCOMPARE(bundle.bundleIdentifier(), QStringLiteral("org.example.Edition"));
    // Names come without ".lproj", with the capital E sorted before the small letters, and Layouts
    // is not taken for a localisation.
    QCOMPARE(bundle.localizations(), (QStringList{"English", "de", "fr"}));
    // The list is kept between calls, but a folder added or removed is seen at once.
    QVERIFY(QDir(m_resources).mkdir(QStringLiteral("it.lproj")));
    QCOMPARE(bundle.localizations(), (QStringList{"English", "de", "fr", "it"}));
    QCOMPARE(bundle.pathForResource(QStringLiteral("fr"), QStringLiteral("png")), m_resources + QStringLiteral("/fr.lproj/fr.png"));
    // Later slots use the same tree, so the extra folder goes again.
    QVERIFY(QDir(m_resources).rmdir(QStringLiteral("it.lproj")));
    QCOMPARE(bundle.localizations(), (QStringList{"English", "de", "fr"}));
    // A bundle folder that does not exist gives empty answers and a default identifier, not a
    // failure.
    Bundle empty(m_dir.path() + QStringLiteral("/none"));
    QVERIFY(empty.infoDictionary().isEmpty());
    QCOMPARE(empty.bundleIdentifier(), QStringLiteral("org.lumaro.Lumaro"));
    QVERIFY(empty.localizations().isEmpty());
}

// expected is relative to m_resources, and an empty one means that nothing may be found.
void tst_Bundle::pathForResource_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("subdirectory");
    QTest::addColumn<QString>("expected");
    QTest::newRow("resource folder first") << QStringList{"de"} << "both" << "strings" << "" << "both.strings";
    QTest::newRow("type inside name") << QStringList{} << "top.xml" << "" << "" << "top.xml";
    QTest::newRow("preferred localisation first") << QStringList{"de", "English"} << "en" << "rtf" << ""
                                                  << "de.lproj/en.rtf";
    QTest::newRow("other preference order") << QStringList{"English"} << "en" << "rtf" << "" << "English.lproj/en.rtf";
    // fr.png is in no preferred localisation, so the search has to go on to the others.
    QTest::newRow("any localisation at last") << QStringList{"English"} << "fr" << "png" << "" << "fr.lproj/fr.png";
    QTest::newRow("subdirectory") << QStringList{} << "l" << "pbx" << "Layouts" << "Layouts/l.pbx";
    QTest::newRow("subdirectory inside a localisation")
        << QStringList{} << "dl" << "pbx" << "Layouts" << "de.lproj/Layouts/dl.pbx";
    QTest::newRow("missing") << QStringList{"de"} << "none" << "xml" << "" << "";
    // Info.plist lies one folder above the resources: a name must not reach it.
    QTest::newRow("name leading out") << QStringList{} << "../Info" << "plist" << "" << "";
    // From Resources/de.lproj two steps up is Contents, where Info.plist does exist; the empty
    // answer therefore means refused, not absent.
    QTest::newRow("name leading out of a localisation") << QStringList{"de"} << "../../Info" << "plist" << "" << "";
    QTest::newRow("subdirectory leading out") << QStringList{} << "Info" << "plist" << ".." << "";
}

void tst_Bundle::pathForResource()
{
    QFETCH(QStringList, preferred);
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, subdirectory);
    QFETCH(QString, expected);
    Bundle bundle(m_dir.path() + QStringLiteral("/Lumaro"));
    bundle.setPreferredLocalizations(preferred);
    // Without the case for an empty expected, a missing resource would be compared with the
    // resource folder itself.
    QCOMPARE(bundle.pathForResource(name, type, subdirectory), expected.isEmpty() ? QString() : m_resources + u'/' + expected);
}

void tst_Bundle::resourcesOfType()
{
    Bundle bundle(m_dir.path() + QStringLiteral("/Lumaro"));
    // c.dat in English.lproj is not listed: the answer covers the files directly in the folder
    // asked for.
    QCOMPARE(bundle.pathsForResourcesOfType(QStringLiteral("dat")),
             (QStringList{m_resources + QStringLiteral("/a.dat"), m_resources + QStringLiteral("/b.dat")}));
    QCOMPARE(bundle.pathsForResourcesOfType(QStringLiteral("pbx"), QStringLiteral("Layouts")),
             QStringList{m_resources + QStringLiteral("/Layouts/l.pbx")});
}

void tst_Bundle::mainBundleCanBePointedElsewhere()
{
    // The stored path is normalised: "Lumaro/Contents/../" becomes "Lumaro", with no slash at the
    // end.
    Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Lumaro/Contents/../"));
    QCOMPARE(Bundle::main().bundlePath(), m_dir.path() + QStringLiteral("/Lumaro"));
    QCOMPARE(Bundle::main().pathForResource(QStringLiteral("top"), QStringLiteral("xml")),
             m_resources + QStringLiteral("/top.xml"));
}

QTEST_GUILESS_MAIN(tst_Bundle)
#include "tst_Bundle.moc"
