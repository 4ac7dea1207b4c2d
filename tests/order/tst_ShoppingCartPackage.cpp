// The cart panel's packages: saved over an old one with the preview staged
// inside, the preview page as poppler reads it, the icon set by a stand-in
// for gio, a preview or icon that fail, and opening a package, a bare cart
// file and a missing file, with the status line in the list pane.
#include "OrderTestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include "chrome/LMTitleView.h"
#include "helpers/LMLog.h"
#include "helpers/LMStatusViewController.h"
#include "model/cart/LMCartPackage.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

using namespace ordertest;

namespace {

// Blocks until the program ends, for at most 60 seconds, and returns only what it wrote to
// standard output. A program that cannot start or runs out of time gives an empty string, and the
// exit code is not looked at, so callers must judge by the text or by the file they expect.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A shell script standing in for gio: notes its arguments, ends with code.
QString fakeIconProgram(const QString &folder, int code)
{
    const QString path = folder + QStringLiteral("/fake-gio");
    // The first arg() fills %1 with the folder and the second fills %2 with the exit code. The
    // line on standard error is printed whatever the code is, so a test can tell whether the code
    // alone decides what gets logged.
    testsupport::writeFile(path, QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1/gio-arguments\"\necho 'no metadata here' >&2\nexit %2\n")
                                     .arg(folder)
                                     .arg(code)
                                     .toUtf8());
    // A freshly written file has no execute permission, and without it the script could not be
    // started as a program.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// The words pdftotext finds on the page, each with the top of its box.
QList<QPair<QString, double>> wordsOf(const QString &pdf)
{
    QList<QPair<QString, double>> words;
    // The last argument "-" sends the result to standard output, which is the only thing run()
    // hands back.
    const QString html = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // Group 1 is the top edge and group 2 the text, so the pair below takes them in reverse order.
    // Text is kept as it stands in the HTML, with entities such as &amp; not decoded.
    static const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>([^<]*)</word>"));
    for (auto match = word.globalMatch(html); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        words << qMakePair(found.captured(2), found.captured(1).toDouble());
    }
    return words;
}

} // namespace

// Qt Test runs every slot on one object, in the order declared. The screen is therefore rebuilt
// around each test, while the temporary folder and whatever earlier tests left in it carry over.
// The first test counts the folders in there, so it has to come before the one that leaves its
// "loose" folder behind.
class tst_ShoppingCartPackage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void savingOverAPackageKeepsTheOldUntilTheNewIsWhole();
    void previewIsOnePageOf600Points();
    void previewOfALongCartHoldsWhatFits();
    void iconIsSetOnThePackage_data();
    void iconIsSetOnThePackage();
    void failingPreviewStillSaves();
    void openingAPackageShowsTheCart();
    void bareCartFileFindsItsPicturesBesideIt();
    void failedLoadKeepsTheFilePath();
    void failedSaveEndsTheStatusLine();

private:
    std::unique_ptr<CartScreen> m_screen;
    QTemporaryDir m_dir;
};

void tst_ShoppingCartPackage::init()
{
    m_screen = std::make_unique<CartScreen>();
    // Set anew before each test and each data row, so the Warn level that some tests choose to
    // read the log does not carry over to the next one.
    LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
}

void tst_ShoppingCartPackage::cleanup()
{
    // The hooks capture locals of the test by reference, so none may outlive its test. Cleanup
    // also runs after a failed check has returned early, which a reset at the end of the test body
    // would miss.
    cartpackage::setSaveStepHookForTests(nullptr);
    ShoppingCartDisplay::setIconProgramForTests({});
    m_screen.reset();
}

// Saves the same cart three times with counts 2, 5 and 6, so the quantity read from a file tells
// which save wrote it.
void tst_ShoppingCartPackage::savingOverAPackageKeepsTheOldUntilTheNewIsWhole()
{
    CartScreen &screen = *m_screen;
    ShoppingCartDisplay::setIconProgramForTests(fakeIconProgram(m_dir.path(), 0));
    const BRCartItemPtr calendar = screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    Error error;
    QVERIFY(screen.display->saveShoppingCartAtPath(path, &error));
    QCOMPARE(screen.edition.cart->filePath(), path);
    calendar->setCount(5);
    // While the new one is written, the old one is at the path, whole; the
    // new one's preview is already in it.
    QStringList seen;
    // The hook is called for several steps and picks one by name. It runs inside the save, so it
    // reads the package at the path before the new one replaces it.
    cartpackage::setSaveStepHookForTests([&](const QString &step) {
        if (step != QLatin1String("extra contents written"))
            return;
        seen << QString::fromUtf8(testsupport::readFile(path + QStringLiteral("/Shopping Cart.vkt")));
        seen << QString::number(QFileInfo(cartpackage::stagingPath(path) + QStringLiteral("/QuickLook/Preview.pdf")).size());
    });
    QVERIFY(screen.display->saveShoppingCartAtPath(path, &error));
    // Two entries mean the step was reported exactly once. The check also guards first() and
    // last(), which must not be called on an empty list.
    QCOMPARE(seen.size(), 2);
    QVERIFY(seen.first().contains(QLatin1String("quantity=\"2\"")));
    QVERIFY(seen.last().toLongLong() > 0);
    QVERIFY(testsupport::readFile(path + QStringLiteral("/Shopping Cart.vkt")).contains("quantity=\"5\""));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/QuickLook/Preview.pdf")));
    QVERIFY(QFileInfo::exists(path + QStringLiteral("/QuickLook/Icon.png")));
    // A staging folder left next to the package would show up as a second entry here.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Order.vkt")});
    // Saving again at the cart's own path.
    calendar->setCount(6);
    // No path is passed: the save relies on the file path that the first save stored in the cart.
    QVERIFY(screen.display->saveShoppingCartWithError(&error));
    QVERIFY(testsupport::readFile(path + QStringLiteral("/Shopping Cart.vkt")).contains("quantity=\"6\""));
}

void tst_ShoppingCartPackage::previewIsOnePageOf600Points()
{
    // Without the tool run() would return empty text and the checks would fail for a reason that
    // has nothing to do with the preview.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo (poppler-utils) is not installed");
    CartScreen &screen = *m_screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    QVERIFY(screen.display->saveShoppingCartAtPath(path, nullptr));
    const QString info = run(QStringLiteral("pdfinfo"), {path + QStringLiteral("/QuickLook/Preview.pdf")});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+600 x 600 pts"))), qPrintable(info));
    // The word boundary keeps a count such as 10 from passing as 1.
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\b"))), qPrintable(info));
    // An image that is missing or cannot be decoded loads as a null image of size 0 x 0, so this
    // one comparison covers existence, format and size.
    QCOMPARE(QImage(path + QStringLiteral("/QuickLook/Icon.png")).size(), QSize(512, 512));
}

void tst_ShoppingCartPackage::previewOfALongCartHoldsWhatFits()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    CartScreen &screen = *m_screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // 30 rows, each its own product so that each title is its own word.
    for (int i = 0; i < 30; ++i) {
        // Row i has the title "Calendar" plus i and the count i + 1, so the seventh row is
        // Calendar6 with count 7, the number looked for further down.
        const BRProductPtr product = carttest::node(c.calendars, QStringLiteral("c%1").arg(i),
                                                    {{"dispname", QStringLiteral("Calendar%1").arg(i)}});
        product->setCategoryName(QStringLiteral("Calendars"));
        screen.addDesigned(product, i + 1);
    }
    screen.awake();
    const QByteArray pdf = screen.display->previewPDF();
    const QString file = m_dir.path() + QStringLiteral("/preview.pdf");
    QVERIFY(testsupport::writeFile(file, pdf));
    // One heading and rows of 80 points: the first seven fit, the eighth does not begin.
    QStringList titles;
    // Stays at -1 if Calendar0 is never found, which is 54 away from the expected 53 and so fails
    // the check with its limit of 3.
    double firstTitleTop = -1;
    // Requiring digits up to the end leaves out the heading "Calendars", which would otherwise be
    // counted among the titles.
    static const QRegularExpression title(QStringLiteral("^Calendar\\d+$"));
    for (const auto &[text, top] : wordsOf(file)) {
        if (!title.match(text).hasMatch())
            continue;
        titles << text;
        if (text == QLatin1String("Calendar0"))
            firstTitleTop = top;
    }
    // With the rows starting at 40, seven of them end at 40 + 7 * 80 = 600, exactly the bottom of
    // the page. The comparison also fixes their order from top to bottom.
    QCOMPARE(titles, (QStringList{"Calendar0", "Calendar1", "Calendar2", "Calendar3", "Calendar4", "Calendar5", "Calendar6"}));
    // Without controls the title sits 8 points lower: 13 below the row's top.
    QVERIFY2(std::abs(firstTitleTop - (40 + 13)) < 3, qPrintable(QString::number(firstTitleTop)));
    // Counts are text; no buttons.
    const QStringList words = [&] {
        QStringList all;
        for (const auto &[text, top] : wordsOf(file))
            all << text;
        return all;
    }();
    QVERIFY(words.contains(QStringLiteral("7")));
    QVERIFY(!words.contains(QStringLiteral("Remove")));
    QVERIFY(!words.contains(QStringLiteral("Edit")));
    // At 72 dots per inch one pixel is one point, so the layout's numbers can be used directly as
    // pixel coordinates. With -singlefile no page number is added to the name, which gives
    // preview.png.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                                     file, m_dir.path() + QStringLiteral("/preview")});
    const QImage page(m_dir.path() + QStringLiteral("/preview.png"));
    // Also stops the test when the conversion produced nothing, before pixels are read from a null
    // image.
    QCOMPARE(page.size(), QSize(600, 600));
    // Where the first row's Remove button would be, the page is white.
    for (int y = 40 + 36; y < 40 + 62; ++y)
        for (int x = 112; x < 170; ++x)
            QVERIFY2(qGray(page.pixel(x, y)) > 240, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
}

void tst_ShoppingCartPackage::iconIsSetOnThePackage_data()
{
    QTest::addColumn<int>("exitCode");
    QTest::newRow("gio sets it") << 0;
    QTest::newRow("gio fails: logged, never shown") << 3;
}

// The save must succeed without an error or an alert for both exit codes; only the log may differ.
void tst_ShoppingCartPackage::iconIsSetOnThePackage()
{
    QFETCH(int, exitCode);
    CartScreen &screen = *m_screen;
    ShoppingCartDisplay::setIconProgramForTests(fakeIconProgram(m_dir.path(), exitCode));
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake();
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    // Has to exist before the save so that it catches what the icon program's failure writes to
    // the log.
    ConsoleCapture console;
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    Error error;
    QVERIFY(screen.display->saveShoppingCartAtPath(path, &error));
    QVERIFY(error.isNull());
    QVERIFY(screen.display->iconProcess());
    // The save returns while the icon process is still held. This wait runs the event loop so that
    // the end of the process can be handled; the script's output and the log are read only
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!screen.display->iconProcess(), 20000);
    // The script's echo joins its arguments with spaces and adds a newline, hence trimmed(). The
    // package is named by its plain path, but the icon by a file URL.
    QCOMPARE(QString::fromUtf8(testsupport::readFile(m_dir.path() + QStringLiteral("/gio-arguments"))).trimmed(),
             QStringLiteral("set %1 metadata::custom-icon %2")
                 .arg(path, QUrl::fromLocalFile(path + QStringLiteral("/QuickLook/Icon.png")).toString()));
    const QString log = console.text();
    QCOMPARE(log.contains(QStringLiteral("no metadata here")), exitCode != 0);
    QVERIFY(screen.alerts.alerts.isEmpty());
}

void tst_ShoppingCartPackage::failingPreviewStillSaves()
{
    CartScreen &screen = *m_screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    // A file where the QuickLook folder goes: neither preview nor icon can be written.
    cartpackage::setSaveStepHookForTests([&](const QString &step) {
        if (step == QLatin1String("cart file written"))
            testsupport::writeFile(cartpackage::stagingPath(path) + QStringLiteral("/QuickLook"), "in the way");
    });
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    Error error;
    QVERIFY(screen.display->saveShoppingCartAtPath(path, &error));
    QVERIFY(error.isNull());
    const QString log = console.text();
    QVERIFY2(log.contains(QStringLiteral("Could not make the folder of the cart's preview")), qPrintable(log));
    // The cart opens; the failure never reached the user.
    QVERIFY(screen.alerts.alerts.isEmpty());
    // Empties the cart first, so the one item with count 2 checked below can only come from the
    // saved package.
    screen.edition.cart->resetCart();
    QVERIFY(screen.display->loadCartAtPath(path, &error));
    QCOMPARE(screen.edition.cart->items().size(), 1);
    QCOMPARE(screen.edition.cart->items().first()->count(), 2);
}

void tst_ShoppingCartPackage::openingAPackageShowsTheCart()
{
    CartScreen &screen = *m_screen;
    const carttest::Catalogue &c = screen.edition.catalogue;
    // Here prints and calendars may share a cart.
    c.prints->setAttribute(QStringLiteral("group_convertibility_action"), QString());
    screen.addDesigned(c.wallCalendar, 3);
    // Two pictures at 2 copies each make the "4 images" expected in the second row after loading.
    screen.addPrints(c.print10x15, {screen.picture("a.png"), screen.picture("b.png")}, 2);
    screen.awake();
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    QVERIFY(screen.display->saveShoppingCartAtPath(path, nullptr));
    // Taken before the cart is emptied, to be compared as displayed text with the total after
    // loading.
    const QString total = screen.display->amountText(TMSCartTotal);
    screen.edition.cart->resetCart();
    screen.display->reloadData();
    QCOMPARE(screen.list()->numberOfRows(), 0);
    // The host may have been shown already during setup, so only the increase by one is checked.
    const int shown = screen.host.shown;
    QVERIFY(screen.display->loadCartAtPath(path, nullptr));
    QCOMPARE(screen.host.shown, shown + 1);
    QCOMPARE(screen.list()->numberOfRows(), 2);
    QCOMPARE(screen.row(0)->item()->count(), 3);
    QCOMPARE(screen.row(1)->printsCountText(), QStringLiteral("4 images"));
    QCOMPARE(screen.display->amountText(TMSCartTotal), total);
    QCOMPARE(screen.edition.cart->filePath(), path);
    // The status line said so in the list pane and goes.
    LMStatusViewController *status = LMStatusViewController::sharedController();
    QCOMPARE(status->statusView(), screen.display->cartTitle());
    // The text goes away only later, so the check is repeated while the event loop runs.
    QTRY_VERIFY(status->statusString().isEmpty());
}

void tst_ShoppingCartPackage::bareCartFileFindsItsPicturesBesideIt()
{
    CartScreen &screen = *m_screen;
    // The width of 71 serves as a mark: reading it back at the end shows that the loaded entry
    // points to this picture.
    const QString source = screen.picture("a.png", QSize(71, 40));
    screen.addPrints(screen.edition.catalogue.print9x13, {source}, 1);
    screen.awake();
    const QString path = m_dir.path() + QStringLiteral("/Order.vkt");
    QVERIFY(screen.display->saveShoppingCartAtPath(path, nullptr));
    // Only the package's copy of the picture is left.
    QVERIFY(QFile::remove(source));
    // Drops the images pooled so far, so that loading has to go by the files on disk.
    BRImagePool::pool()->removeAllImagesForTests();
    // The cart file and its picture folder, moved out of their package.
    const QString loose = m_dir.path() + QStringLiteral("/loose");
    QVERIFY(testsupport::copyFolder(path, loose));
    // With the package gone as well, the copy under "loose" is the only place where the picture
    // can still be found.
    QDir(path).removeRecursively();
    QDir(loose + QStringLiteral("/QuickLook")).removeRecursively();
    screen.edition.cart->resetCart();
    const QString file = loose + QStringLiteral("/Shopping Cart.vkt");
    Error error;
    QVERIFY(screen.display->loadCartAtPath(file, &error));
    const LMPrintEntryList entries = screen.edition.printsOf(screen.edition.catalogue.print9x13)->images();
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().path.startsWith(loose + QStringLiteral("/Shopping Cart StorageFolder/")),
             qPrintable(entries.first().path));
    QCOMPARE(QImage(entries.first().path).width(), 71);
    // For a bare cart file the cart remembers the file itself, where opening a package makes it
    // remember the package folder.
    QCOMPARE(screen.edition.cart->filePath(), file);
}

void tst_ShoppingCartPackage::failedLoadKeepsTheFilePath()
{
    CartScreen &screen = *m_screen;
    screen.awake();
    // Nothing is read from this path; it is a marker that the failed load must leave in place.
    screen.edition.cart->setFilePath(QStringLiteral("/earlier/Order.vkt"));
    Error error;
    QVERIFY(!screen.display->loadCartAtPath(m_dir.path() + QStringLiteral("/missing.vkt"), &error));
    QCOMPARE(error.code(), 8002);
    QCOMPARE(screen.edition.cart->filePath(), QStringLiteral("/earlier/Order.vkt"));
    QTRY_VERIFY(LMStatusViewController::sharedController()->statusString().isEmpty());
}

void tst_ShoppingCartPackage::failedSaveEndsTheStatusLine()
{
    CartScreen &screen = *m_screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake();
    LMStatusViewController *status = LMStatusViewController::sharedController();
    QString during;
    // Each step overwrites the text, so after a save it holds what the status line said at the
    // last step reported.
    cartpackage::setSaveStepHookForTests([&](const QString &) { during = status->statusString(); });
    // An old package the save keeps, and a folder in which nothing can be made.
    const QString path = m_dir.path() + QStringLiteral("/nowhere/deeper/Order.vkt");
    Error error;
    QVERIFY(!screen.display->saveShoppingCartAtPath(path, &error));
    QCOMPARE(error.code(), 8003);
    QCOMPARE(status->statusView(), screen.display->cartTitle());
    // Waits for the line to empty before the next save, so that the text seen during that save
    // cannot be left over from this one.
    QTRY_VERIFY(status->statusString().isEmpty());
    // A save that gets going says so while it runs.
    QVERIFY(screen.display->saveShoppingCartAtPath(m_dir.path() + QStringLiteral("/Order.vkt"), &error));
    QCOMPARE(during, QStringLiteral("Saving Shopping Cart"));
    QTRY_VERIFY(status->statusString().isEmpty());
}

// Supplies main() with an application object, which the screen and the waits on the event loop
// need. The moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_MAIN(tst_ShoppingCartPackage)
#include "tst_ShoppingCartPackage.moc"
