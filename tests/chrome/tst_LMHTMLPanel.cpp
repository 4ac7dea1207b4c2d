/*
 * Checks two rules of the HTML panel on pages written into a temporary folder: which pictures it
 * may load, and when loading the same file again leaves the document alone. The first test asks
 * the panel's browser for a picture directly and looks at the data returned. The second loads a
 * page twice with one change in between and compares the document's revision number around the
 * second load. In both, the allowed folders are set before the page is loaded.
 */
#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>

#include "chrome/LMHTMLPanel.h"

// A panel restricted to some folders loads pictures from there only:
// a page we write holds names from outside, and must not reach other files
// or the network.
class tst_LMHTMLPanel : public QObject
{
    Q_OBJECT

private slots:
    void loadsOnlyFromAllowedFolders_data();
    void loadsOnlyFromAllowedFolders();
    void samePageAgainIsKeptUnlessSomethingChanged_data();
    void samePageAgainIsKeptUnlessSomethingChanged();
};

void tst_LMHTMLPanel::loadsOnlyFromAllowedFolders_data()
{
    QTest::addColumn<QString>("name"); // relative to the test's folder; "%1" stands for it
    QTest::addColumn<bool>("loaded");
    QTest::newRow("absolute, inside") << "%1/allowed/a.png" << true;
    QTest::newRow("relative to the page's folder") << "a.png" << true;
    QTest::newRow("absolute, outside") << "%1/other/b.png" << false;
    // Relative names start from the page's folder, "allowed", so this one ends in "other".
    QTest::newRow("relative, leading out") << "../other/b.png" << false;
    // As text this path begins with the allowed folder, so comparing prefixes without resolving
    // ".." first would let it through.
    QTest::newRow("cleaned back out of the folder") << "%1/allowed/../other/b.png" << false;
    QTest::newRow("remote") << "http://example.org/a.png" << false;
}

void tst_LMHTMLPanel::loadsOnlyFromAllowedFolders()
{
    QFETCH(QString, name);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("allowed"));
    QDir(dir.path()).mkpath(QStringLiteral("other"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(dir.path() + QStringLiteral("/allowed/a.png")));
    // The outside picture really exists, so an empty answer comes from the folder rule and not
    // from a file that is not there.
    QVERIFY(picture.save(dir.path() + QStringLiteral("/other/b.png")));
    QFile page(dir.path() + QStringLiteral("/allowed/page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>A page</p>");
    page.close();

    LMHTMLPanel panel(QStringLiteral("Test"));
    panel.setAllowedFolders({dir.path() + QStringLiteral("/allowed")});
    // Loaded before the request, since it gives relative names their folder.
    panel.loadFile(dir.path() + QStringLiteral("/allowed/page.html"));
    // QString::arg prints a warning when the text has no place marker, so names without one are
    // left as they are.
    const QString resolved = name.contains(QStringLiteral("%1")) ? name.arg(dir.path()) : name;
    const QUrl url = resolved.startsWith(u'/') ? QUrl::fromLocalFile(resolved) : QUrl(resolved);
    const QVariant resource = panel.browser()->loadResource(QTextDocument::ImageResource, url);
    // A refusal may be an invalid variant or empty data; both count as not loaded.
    QCOMPARE(resource.isValid() && !resource.toByteArray().isEmpty(), loaded);
}

// Loading a long page lays it out again on the main thread: the same page,
// with the same pictures, is kept; any change loads it anew.
void tst_LMHTMLPanel::samePageAgainIsKeptUnlessSomethingChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("kept");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("the page's text") << "text" << false;
    // The page's own file is untouched in this row and the next, so looking at that file alone
    // would miss the change.
    QTest::newRow("a picture rewritten") << "picture" << false;
    QTest::newRow("a picture that was missing") << "missing" << false;
    QTest::newRow("another page shown between") << "between" << false;
}

void tst_LMHTMLPanel::samePageAgainIsKeptUnlessSomethingChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, kept);
    QTemporaryDir dir;
    const QString picturePath = dir.path() + QStringLiteral("/a.png");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    if (change != QLatin1String("missing"))
        QVERIFY(picture.save(picturePath));
    const auto writePage = [&](const QByteArray &text) {
        QFile page(dir.path() + QStringLiteral("/page.html"));
        QVERIFY(page.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file is closed, and so flushed, when page goes out of scope, before the panel reads
        // it.
        page.write("<p>" + text + "</p><img src=\"a.png\">");
    };
    writePage("Prices");
    LMHTMLPanel panel(QStringLiteral("Test"));
    panel.setAllowedFolders({dir.path()});
    panel.resize(300, 200);
    panel.loadFile(dir.path() + QStringLiteral("/page.html"));
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.browser()->document()->documentLayout()->documentSize(); // pictures load with the layout
    if (change == QLatin1String("text")) {
        writePage("New prices");
    } else if (change == QLatin1String("picture")) {
        // Size and colour both differ from the first picture, so the rewritten file has other
        // content and not just a newer time.
        picture = QImage(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(picturePath));
    } else if (change == QLatin1String("missing")) {
        QVERIFY(picture.save(picturePath));
    } else if (change == QLatin1String("between")) {
        // The file and its picture are unchanged, but the panel no longer shows them, so the next
        // load must not be skipped.
        panel.setHtml(QStringLiteral("<p>Another page</p>"));
    }
    // Read after the change, because setHtml raises the revision too. A difference below can then
    // come just from the second loadFile.
    const int revision = panel.browser()->document()->revision();
    panel.loadFile(dir.path() + QStringLiteral("/page.html"));
    QCOMPARE(panel.browser()->document()->revision() == revision, kept);
    // The comparison is case sensitive: "New prices" does not contain "Prices", so an old page
    // left standing would be noticed.
    QVERIFY(panel.browser()->toPlainText().contains(change == QLatin1String("text") ? "New prices" : "Prices"));
}

QTEST_MAIN(tst_LMHTMLPanel)
#include "tst_LMHTMLPanel.moc"
