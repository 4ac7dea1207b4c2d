// The product information window: description, page and fallbacks read
// from the edition's productinfo.xml, and pages kept inside the resources.
#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QLabel>

#include "chrome/LMTextView.h"
#include "helpers/LMLog.h"
#include "prints/LMProductInfoWindowController.h"
#include "prints/LMResourceTextBrowser.h"

#include "PrintsTestSupport.h"

using namespace printstest;

// Drives the one shared product information window through showWindowForProduct() and looks at
// which of its three views, text, picture or page, it then shows. Each test first writes a
// productinfo.xml into a temporary edition, whose entries are found by group and product id joined
// with a dot, as in "Rivozovo.mug". A page takes the place of picture and text; without a usable
// page the description is shown, and without a description a text derived from the display name.
// Since the window outlives the tests, cleanup() hides it.
class tst_LMProductInfoWindowController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void descriptionOfTheEntry();
    void fallbackToTheDisplayName_data();
    void fallbackToTheDisplayName();
    void pageHidesPictureAndText();
    void pagesOnlyFromTheResources_data();
    void pagesOnlyFromTheResources();
    void windowGrowsWithTheText();

private:
    // Wraps the given product entries in a complete document, so the argument has to be
    // well-formed in itself for the file to be readable.
    void writeInfo(const QByteArray &products);
    // The same window for all tests: views keep what an earlier test left in them until a product
    // is shown again.
    LMProductInfoWindowController *info() { return LMProductInfoWindowController::sharedInfo(); }

    std::unique_ptr<PrintsEdition> m_edition;
    BRProductPtr m_root, m_mug;
};

void tst_LMProductInfoWindowController::init()
{
    m_edition = std::make_unique<PrintsEdition>();
    // The refusal that pagesOnlyFromTheResources() looks for on the console has to get through at
    // this level.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    // Descriptions are keys into this table too: "A big mug." in the XML is shown as "A big mug
    // for coffee." The fallback key comes from the display name, with " description" put in before
    // the closing brace, so "{mug}" leads to "{mug description}".
    m_edition->writeStrings({{"{mug}", "Mug"},
                             {"{mug description}", "A mug with your picture."},
                             {"A big mug.", "A big mug for coffee."},
                             {"X description}", "never shown"}});
    // Follows the writing of the strings, as it does in windowGrowsWithTheText(), so that the
    // lookups use the table just written.
    LMLocale::resetForTests({QStringLiteral("English")});
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(m_edition->resources() + QStringLiteral("/mug.png")));
    m_root = BRProduct::create();
    m_root->setAttributes({{"id", "root"}});
    const BRProductPtr fun = group(m_root, QStringLiteral("Rivozovo"));
    // The third argument takes the product's attributes and the fourth its information attributes,
    // among them the picture, a file name within the resources.
    m_mug = node(fun, QStringLiteral("mug"), {}, {{"image", "mug.png"}});
    // A variant below the mug, with no entry of its own in any of the files written here.
    node(m_mug, QStringLiteral("white"));
    LMProductModel::sharedModel()->setRootProduct(m_root);
}

void tst_LMProductInfoWindowController::cleanup()
{
    // A window left open would make the visibility check of descriptionOfTheEntry() pass without
    // the window having been shown by it.
    info()->window()->hide();
    m_edition.reset();
}

void tst_LMProductInfoWindowController::writeInfo(const QByteArray &products)
{
    m_edition->writeResource(QStringLiteral("productinfo.xml"),
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<productinfo>" + products + "</productinfo>");
}

void tst_LMProductInfoWindowController::descriptionOfTheEntry()
{
    writeInfo("<product id=\"Rivozovo.mug\"><description>A big mug.</description></product>");
    // A variant shows its product's information.
    info()->showWindowForProduct(m_mug->children().first());
    QVERIFY(info()->window()->isVisible());
    QCOMPARE(info()->infoText()->toPlainText(), QStringLiteral("A big mug for coffee."));
    QCOMPARE(info()->window()->windowTitle(), QStringLiteral("Mug"));
    // isVisibleTo() asks whether the view would show with its window, so it tells a view hidden on
    // purpose from one whose window is merely closed.
    QVERIFY(info()->infoText()->isVisibleTo(info()->window()));
    QVERIFY(!info()->infoWebView()->isVisibleTo(info()->window()));
    QVERIFY(!info()->infoImage()->pixmap().isNull());
}

void tst_LMProductInfoWindowController::fallbackToTheDisplayName_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("dispname");
    QTest::addColumn<QString>("expected");
    const QByteArray noDescription = "<product id=\"Rivozovo.mug\"><image>mug.png</image></product>";
    QTest::newRow("entry without description") << noDescription << "{mug}" << "A mug with your picture.";
    QTest::newRow("no entry") << QByteArray("<product id=\"Rivozovo.cup\"/>") << "{mug}" << "A mug with your picture.";
    // An empty value is the sign for fallbackToTheDisplayName() to remove the file instead of
    // writing one.
    QTest::newRow("no productinfo.xml") << QByteArray() << "{mug}" << "A mug with your picture.";
    QTest::newRow("unreadable productinfo.xml") << QByteArray("<product id=\"Rivozovo.mug\"><descr") << "{mug}"
                                                << "A mug with your picture.";
    // A name too short to hold braces gives no key. The table has an entry "X description}", so a
    // key made by simply extending the name would show text here instead of nothing.
    QTest::newRow("one-character name") << noDescription << "X" << "";
    QTest::newRow("no name") << noDescription << "" << "";
}

void tst_LMProductInfoWindowController::fallbackToTheDisplayName()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, dispname);
    QFETCH(QString, expected);
    // Three cases: no file, a file that breaks off inside a tag and so is written without its
    // closing element, and a complete one. The middle case is told by the beginning of its text,
    // which has to match the data row.
    if (file.isEmpty())
        QFile::remove(m_edition->resources() + QStringLiteral("/productinfo.xml"));
    else if (file.startsWith("<product id=\"Rivozovo.mug\"><descr"))
        m_edition->writeResource(QStringLiteral("productinfo.xml"), "<productinfo>" + file);
    else
        writeInfo(file);
    m_mug->setAttribute(QStringLiteral("dispname"), dispname);
    info()->showWindowForProduct(m_mug);
    QCOMPARE(info()->infoText()->toPlainText(), expected);
    QVERIFY(info()->infoText()->isVisibleTo(info()->window()));
}

void tst_LMProductInfoWindowController::pageHidesPictureAndText()
{
    m_edition->writeResource(QStringLiteral("html/mug.html"), "<html><body><p>All about mugs</p></body></html>");
    // The entry names the page with a backslash, while the file lies under html/ with a slash; the
    // window has to find it all the same. It also has a description, and the product a picture, so
    // both are hidden because of the page and not for want of content.
    writeInfo("<product id=\"Rivozovo.mug\"><html_file>html\\mug.html</html_file><description>A big mug.</description></product>");
    info()->showWindowForProduct(m_mug);
    QVERIFY(info()->infoWebView()->isVisibleTo(info()->window()));
    QVERIFY(!info()->infoText()->isVisibleTo(info()->window()));
    QVERIFY(!info()->infoImage()->isVisibleTo(info()->window()));
    QVERIFY(info()->infoWebView()->toPlainText().contains(QStringLiteral("All about mugs")));
}

void tst_LMProductInfoWindowController::pagesOnlyFromTheResources_data()
{
    QTest::addColumn<QString>("page");
    // %1 stands for the folder that holds the edition, known only when the test runs.
    QTest::newRow("absolute path outside") << "%1/outside.html";
    QTest::newRow("leading out with ..") << "../../outside.html";
    QTest::newRow("file address") << "file://%1/outside.html";
    QTest::newRow("remote address") << "https://example.org/mug.html";
    // A page that does not exist is refused with the same message and falls back in the same way
    // as one outside the resources.
    QTest::newRow("missing page") << "html/none.html";
}

void tst_LMProductInfoWindowController::pagesOnlyFromTheResources()
{
    QFETCH(QString, page);
    const QString outsideFolder = QFileInfo(m_edition->path()).absolutePath();
    // The file really exists, so the absolute path is refused for its place and not because
    // nothing is there.
    testsupport::writeFile(outsideFolder + QStringLiteral("/outside.html"), "<p>secret outside</p>");
    // arg() is called only where there is a placeholder, since QString warns about an argument it
    // cannot put anywhere.
    const QString entry = page.contains(QStringLiteral("%1")) ? page.arg(outsideFolder) : page;
    // No description in the entry: the text expected at the end can then come only from the
    // display name.
    writeInfo("<product id=\"Rivozovo.mug\"><html_file>" + entry.toUtf8() + "</html_file></product>");
    // Set up before the window is shown, as the message is written during that call.
    ConsoleCapture console;
    info()->showWindowForProduct(m_mug);
    QVERIFY(console.text().contains(QStringLiteral("Refused the product page")));
    QVERIFY(!info()->infoWebView()->isVisibleTo(info()->window()));
    QVERIFY(!info()->infoWebView()->toPlainText().contains(QStringLiteral("secret")));
    // Refused, the window falls back to the description.
    QCOMPARE(info()->infoText()->toPlainText(), QStringLiteral("A mug with your picture."));
}

void tst_LMProductInfoWindowController::windowGrowsWithTheText()
{
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("A long line of the description that wraps in the window. ");
    m_edition->writeStrings({{"{mug}", "Mug"}, {"A long one.", text}});
    LMLocale::resetForTests({QStringLiteral("English")});
    writeInfo("<product id=\"Rivozovo.mug\"><description>A long one.</description></product>");
    info()->showWindowForProduct(m_mug);
    QTextDocument *document = info()->infoText()->document();
    // The height of the laid out text is a fraction, rounded up so that the last line is not cut.
    // It is read after the window is shown, when the text has been wrapped to its width.
    const int used = int(std::ceil(document->documentLayout()->documentSize().height()));
    // Makes sure the text is long enough to pass the least height; otherwise the next comparison
    // would say nothing about growing.
    QVERIFY(used + LMProductInfoWindowController::TextMargin > LMProductInfoWindowController::MinimumContentHeight);
    QCOMPARE(info()->window()->height(), used + LMProductInfoWindowController::TextMargin);
    // A short text keeps the least height.
    writeInfo("<product id=\"Rivozovo.mug\"><description>A big mug.</description></product>");
    // The same window is filled again without being closed, so it has to shrink as well as grow.
    info()->showWindowForProduct(m_mug);
    QCOMPARE(info()->window()->height(), LMProductInfoWindowController::MinimumContentHeight);
}

QTEST_MAIN(tst_LMProductInfoWindowController)
#include "tst_LMProductInfoWindowController.moc"
