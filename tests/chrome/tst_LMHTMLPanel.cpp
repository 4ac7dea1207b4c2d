#include <QtTest>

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
};

void tst_LMHTMLPanel::loadsOnlyFromAllowedFolders_data()
{
    QTest::addColumn<QString>("name"); // relative to the test's folder; "%1" stands for it
    QTest::addColumn<bool>("loaded");
    QTest::newRow("absolute, inside") << "%1/allowed/a.png" << true;
    QTest::newRow("relative to the page's folder") << "a.png" << true;
    QTest::newRow("absolute, outside") << "%1/other/b.png" << false;
    QTest::newRow("relative, leading out") << "../other/b.png" << false;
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
    QVERIFY(picture.save(dir.path() + QStringLiteral("/other/b.png")));
    QFile page(dir.path() + QStringLiteral("/allowed/page.html"));
    QVERIFY(page.open(QIODevice::WriteOnly));
    page.write("<p>A page</p>");
    page.close();

    LMHTMLPanel panel(QStringLiteral("Test"));
    panel.setAllowedFolders({dir.path() + QStringLiteral("/allowed")});
    panel.loadFile(dir.path() + QStringLiteral("/allowed/page.html"));
    const QString resolved = name.contains(QStringLiteral("%1")) ? name.arg(dir.path()) : name;
    const QUrl url = resolved.startsWith(u'/') ? QUrl::fromLocalFile(resolved) : QUrl(resolved);
    const QVariant resource = panel.browser()->loadResource(QTextDocument::ImageResource, url);
    QCOMPARE(resource.isValid() && !resource.toByteArray().isEmpty(), loaded);
}

QTEST_MAIN(tst_LMHTMLPanel)
#include "tst_LMHTMLPanel.moc"
