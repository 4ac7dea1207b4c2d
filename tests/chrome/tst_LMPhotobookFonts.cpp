/*
 * Feeds small product information texts to LMPhotobookFonts and checks which entries reach its
 * list of available fonts. initTestCase() runs first and picks one installed family, kept in
 * m_systemFont, which the later tests use as the entry that must be accepted. Font files that an
 * entry names are written to the temporary folder m_resources, whose path goes into each load
 * together with the parsed text.
 */
#include <QtTest>

#include <QFontDatabase>

#include "helpers/XMLTree.h"
#include "chrome/LMPhotobookFonts.h"
#include "support/TestSupport.h"

// The photo book fonts listed by the edition: the carried ones activated for
// this process, the usable ones collected.
class tst_LMPhotobookFonts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsSystemFontsAndSkipsMissingOnes();
    void carriedFontIsActivatedFromMemory();
    void unreadableFontFileIsLeftOut();
    void availabilityNeedsTheListAndTheFont();

private:
    XMLTreePtr info(const QString &entries) const;
    QString m_systemFont;
    QTemporaryDir m_resources;
};

// Wraps the given entries in the root element, so that a test writes just the entries it is about.
// The text is parsed from UTF-8, which keeps font names with non-ASCII letters intact.
XMLTreePtr tst_LMPhotobookFonts::info(const QString &entries) const
{
    return XMLTree::treeWithData(QStringLiteral("<productinfo>%1</productinfo>").arg(entries).toUtf8());
}

void tst_LMPhotobookFonts::initTestCase()
{
    const QStringList families = QFontDatabase::families();
    // Takes the first family that fontExists() itself accepts, so the later tests start from a
    // name the class under test agrees on.
    for (const QString &family : families) {
        if (LMPhotobookFonts::fontExists(family)) {
            m_systemFont = family;
            break;
        }
    }
    // A skip raised in initTestCase() skips the whole test case, so no test runs with an empty
    // m_systemFont.
    if (m_systemFont.isEmpty())
        QSKIP("No font installed");
    QVERIFY(!LMPhotobookFonts::fontExists(QStringLiteral("Lumaro No Such Font")));
}

void tst_LMPhotobookFonts::listsSystemFontsAndSkipsMissingOnes()
{
    LMPhotobookFonts fonts;
    // Three entries go in: a font that is not installed, an installed one and an element that is
    // no font. The single result shows that the first and the last were both passed over.
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"Lumaro No Such Font\"/>"
                                                 "<photobook_font name=\"%1\"/><button id=\"prints\"/>")
                                      .arg(m_systemFont)),
                             m_resources.path());
    const QVariantList available = fonts.availableFonts();
    QCOMPARE(available.size(), 1);
    QCOMPARE(available.first().toMap().value(LMPhotobookFonts::NameKey).toString(), m_systemFont);
    QCOMPARE(available.first().toMap().value(LMPhotobookFonts::FontKey).value<QFont>().pointSize(), 16);
}

void tst_LMPhotobookFonts::carriedFontIsActivatedFromMemory()
{
    // A font file outside the system's font folders stands for a font the
    // edition carries: its family is unknown until it is activated.
    QString fontFile;
    QString family;
    for (const QString &path : {QStringLiteral("/usr/share/qt6/doc/global/template/style/icomoon.ttf"),
                                QStringLiteral("/usr/share/fonts-droid-fallback/truetype/DroidSansFallback.ttf")}) {
        if (!QFile::exists(path))
            continue;
        // The file is activated just long enough to read its family name. It must be removed
        // before fontExists() is asked, or the family would be found because of this very
        // activation. A file that fails to load gives no family, so the name is empty and the next
        // path is tried.
        const int id = QFontDatabase::addApplicationFont(path);
        const QString name = QFontDatabase::applicationFontFamilies(id).value(0);
        QFontDatabase::removeApplicationFont(id);
        if (!name.isEmpty() && !LMPhotobookFonts::fontExists(name)) {
            fontFile = path;
            family = name;
            break;
        }
    }
    if (fontFile.isEmpty())
        QSKIP("No font file outside the system's fonts to carry");
    QVERIFY(QFile::copy(fontFile, m_resources.filePath(QStringLiteral("carried.ttf"))));

    LMPhotobookFonts fonts;
    // This load has to come before the one with "install": once the font is activated its family
    // exists in the process, and the entry could be listed without the attribute.
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"%1\" fileName=\"carried.ttf\"/>").arg(family)),
                             m_resources.path());
    // Without "install" the font is not activated.
    QVERIFY(fonts.availableFonts().isEmpty());
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"%1\" install=\"YES\" fileName=\"carried.ttf\"/>")
                                      .arg(family)),
                             m_resources.path());
    QCOMPARE(fonts.availableFonts().size(), 1);
    QVERIFY(LMPhotobookFonts::fontExists(family));
    QVERIFY(fonts.fontIsAvailable(family, 10));
}

void tst_LMPhotobookFonts::unreadableFontFileIsLeftOut()
{
    QVERIFY(testsupport::writeFile(m_resources.filePath(QStringLiteral("broken.ttf")), QByteArray("not a font")));
    LMPhotobookFonts fonts;
    // The first file exists but holds no font, the second was never written. The system font comes
    // last, so finding it also shows that the two failures do not end the load.
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"Lumaro Broken\" install=\"YES\" fileName=\"broken.ttf\"/>"
                                                 "<photobook_font name=\"Lumaro Missing\" install=\"YES\" fileName=\"none.ttf\"/>"
                                                 "<photobook_font name=\"%1\"/>")
                                      .arg(m_systemFont)),
                             m_resources.path());
    QCOMPARE(fonts.availableFonts().size(), 1);
    QCOMPARE(fonts.availableFonts().first().toMap().value(LMPhotobookFonts::NameKey).toString(), m_systemFont);
}

void tst_LMPhotobookFonts::availabilityNeedsTheListAndTheFont()
{
    LMPhotobookFonts fonts;
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"Lumaro No Such Font\"/>")), m_resources.path());
    // Installed but not listed.
    QVERIFY(!fonts.fontIsAvailable(m_systemFont, 12));
    // Listed but not installed.
    QVERIFY(!fonts.fontIsAvailable(QStringLiteral("Lumaro No Such Font"), 12));
    // The same object is loaded again on purpose. The list goes from empty to one font and, with a
    // null tree, back to empty, so a load replaces the former result instead of adding to it.
    fonts.loadAvailableFonts(info(QStringLiteral("<photobook_font name=\"%1\"/>").arg(m_systemFont)), m_resources.path());
    QVERIFY(fonts.fontIsAvailable(m_systemFont, 12));
    // No information file: nothing is available.
    fonts.loadAvailableFonts(nullptr, m_resources.path());
    QVERIFY(fonts.availableFonts().isEmpty());
    QVERIFY(!fonts.fontIsAvailable(m_systemFont, 12));
}

QTEST_MAIN(tst_LMPhotobookFonts)
#include "tst_LMPhotobookFonts.moc"
