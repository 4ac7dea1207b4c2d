/*
 * Prints books to PDF through the real controller and checks the outcome from outside, by having
 * poppler's pdfinfo and pdftoppm read the file. Each test goes through startPrint, which points
 * the controller at a PDF path, starts it with the recording delegate and answers the dialog at
 * once. An accepted run finishes later in the event loop, so the tests wait for the delegate's
 * result before they look at the file. Edition, temporary folder and recorded results are renewed
 * before each test.
 */
#include "EditorsTestSupport.h"

#include "editors/LMBookPrintController.h"
#include "editors/LMBookPrintView.h"

#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>

using namespace editorstest;

namespace {

// The book editor as the print controller tells it.
class RecordingPrintDelegate : public LMBookPrintProtocol
{
public:
    void printOperationDidRun(QPrinter *, bool success, void *contextInfo) override
    {
        // Appended, not overwritten: comparing with a one-element list also catches a second
        // report that has arrived by then.
        results << success;
        contexts << contextInfo;
    }
    QList<bool> results;
    QList<void *> contexts;
};

// pdfinfo's page count and the first page's size in points.
int pdfPages(const QString &path, QSizeF *size = nullptr)
{
    // If pdfinfo does not start or prints no such line, the output parses to 0 pages, and the
    // callers' count checks fail.
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {path});
    info.waitForFinished(60000);
    int pages = 0;
    for (const QString &line : QString::fromUtf8(info.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(QLatin1String("Pages:")))
            pages = line.section(u':', 1).trimmed().toInt();
        if (size && line.startsWith(QLatin1String("Page size:"))) {
            // "Page size: 612 x 792 pts" splits into "612", "x", "792", "pts", so the width is
            // part 0 and the height part 2. A missing part reads as 0.
            const QStringList parts = line.section(u':', 1).simplified().split(u' ');
            *size = QSizeF(parts.value(0).toDouble(), parts.value(2).toDouble());
        }
    }
    return pages;
}

// One printed page as pdftoppm renders it at 20 dpi.
QImage pdfPage(const QString &path, int page)
{
    // With -singlefile the output is exactly the prefix plus ".png", without a page number. A
    // second call for the same PDF overwrites that picture, which is fine because the first is
    // already loaded. If rendering fails on a fresh path the image is null, so callers check for
    // that.
    const QString prefix = path + QStringLiteral("-page");
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                       QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"), QString::number(page), path,
                       prefix});
    return QImage(prefix + QStringLiteral(".png"));
}

bool isNear(QRgb pixel, QColor colour)
{
    // JPEG and rendering shift colours a little, so each channel may be off by up to 59. Pure red
    // and pure blue differ by 255 in two channels and cannot be taken for each other.
    return qAbs(qRed(pixel) - colour.red()) < 60 && qAbs(qGreen(pixel) - colour.green()) < 60
        && qAbs(qBlue(pixel) - colour.blue()) < 60;
}

} // namespace

class tst_LMBookPrintController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void orientation_data();
    void orientation();
    void emptyRangePrintsOnePage();
    void doublePageOnTwoSheets();
    void cancellingTheDialog();
    void cancellingWhilePagesRender();

private:
    // Prints through the dialog, answered by script, into the PDF file at path.
    void startPrint(LMBookPrintController &controller, const BRBookPtr &book, const QString &path, bool accept);

    std::unique_ptr<documentstest::DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Passed to the controllers by address; it outlives them, since each controller is local to a
    // test function.
    RecordingPrintDelegate m_delegate;
};

void tst_LMBookPrintController::initTestCase()
{
    // A skip in initTestCase skips all the test functions, not just this one.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("poppler-utils are missing");
}

void tst_LMBookPrintController::init()
{
    m_edition = std::make_unique<documentstest::DemoEdition>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_delegate = {};
}

void tst_LMBookPrintController::cleanup()
{
    m_dir.reset();
    m_edition.reset();
}

// The QVERIFYs here return from this helper only, and the calling test goes on. A failure before
// the dialog is answered still shows in the caller, whose comparison of the results then fails.
void tst_LMBookPrintController::startPrint(LMBookPrintController &controller, const BRBookPtr &book,
                                           const QString &path, bool accept)
{
    controller.setBook(book);
    controller.printInfo()->setOutputFormat(QPrinter::PdfFormat);
    controller.printInfo()->setOutputFileName(path);
    // Has to return with the dialog still open, since the checks and the answer come after it.
    controller.print(&m_delegate);
    QVERIFY(controller.printWindow());
    QPrintDialog *dialog = controller.printDialog();
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    if (accept)
        dialog->accept();
    else
        dialog->reject();
}

void tst_LMBookPrintController::orientation_data()
{
    QTest::addColumn<QSizeF>("bookSize");
    QTest::addColumn<bool>("landscape");
    // Landscape begins where the width is exactly twice the height: 600 / 300 = 2 turns the sheet,
    // 599 / 300 = 1.997 does not. The last row, at about 1.41, is wider than high and still
    // expects an upright sheet.
    QTest::newRow("twice as wide as high") << QSizeF(600, 300) << true;
    QTest::newRow("wider still") << QSizeF(900, 300) << true;
    QTest::newRow("just under twice as wide") << QSizeF(599, 300) << false;
    QTest::newRow("an upright book") << QSizeF(420, 297) << false;
}

void tst_LMBookPrintController::orientation()
{
    QFETCH(QSizeF, bookSize);
    QFETCH(bool, landscape);
    const BRBookPtr book = documentstest::demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
    book->documentElementsElement()->setSize(bookSize);
    QCOMPARE(book->documentElementsSize(), bookSize);
    LMBookPrintController controller;
    const QString pdf = m_dir->filePath(QStringLiteral("book.pdf"));
    startPrint(controller, book, pdf, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate.results, QList<bool>{true}, 60000);
    QCOMPARE(m_delegate.contexts, QList<void *>{&controller});
    // By the time the delegate hears the result, the controller has already let go of its print
    // window.
    QVERIFY(!controller.printWindow());
    QSizeF size;
    QVERIFY(pdfPages(pdf, &size) >= 1);
    QCOMPARE(size.width() > size.height(), landscape);
    // The sheets are whole: no margins.
    QCOMPARE(controller.pageBounds().size(), controller.paperSize());
}

void tst_LMBookPrintController::emptyRangePrintsOnePage()
{
    const BRBookPtr book = documentstest::demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
    // Makes sure the range really is empty; otherwise the single page below would prove nothing.
    QCOMPARE(book->printPageRange().length, 0);
    LMBookPrintController controller;
    const QString pdf = m_dir->filePath(QStringLiteral("empty.pdf"));
    startPrint(controller, book, pdf, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate.results, QList<bool>{true}, 60000);
    QCOMPARE(pdfPages(pdf), 1);
}

// Left half red, right half blue: the even printed page shows the red half.
void tst_LMBookPrintController::doublePageOnTwoSheets()
{
    const BRBookPtr book = fixtureBook(m_dir->path());
    const BRDPrintElementPtr spread = book->pageAtIndex(5)->doubleSidedPrintElement();
    QVERIFY(spread);
    // Red covers x from 0 to 199 and blue from 200 to 399, so the colours change where the two
    // sheets meet and the centre of each sheet lies well inside one colour.
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QPainter(&picture).fillRect(0, 0, 200, 100, Qt::red);
    const QString path = m_dir->filePath(QStringLiteral("spread.jpg"));
    QVERIFY(picture.save(path, "JPG", 95));
    spread->createBackgroundPhotoElement();
    spread->backgroundPhotoElement()->setImagePath(path, true);
    // The book prints up to its last filled page: one after the spread.
    const QList<BRDPhotoElementPtr> later = book->pageAtIndex(6)->allPhotoElements();
    QVERIFY(!later.isEmpty());
    later.first()->setImagePath(documentstest::writePicture(m_dir->filePath(QStringLiteral("later.jpg")), Qt::gray), true);
    QVERIFY(book->printPageRange().length > 9);
    // Find the spread's printed pages.
    int even = -1;
    // Looks for the first printed page that maps to the spread. The bound allows two printed pages
    // for each book page.
    for (int n = 0; n < 2 * int(book->pages().size()) && even < 0; ++n)
        if (book->printPageAtIndex(n) == spread)
            even = n;
    // Also stops the test when the spread was not found, as even is then still -1.
    QVERIFY(even >= 0 && even % 2 == 0);
    QCOMPARE(book->printPageAtIndex(even + 1), spread);

    LMBookPrintController controller;
    // The range is set before startPrint, which sets the same book a second time; the count of two
    // pages below shows that the range survives this.
    controller.setBook(book);
    controller.printInfo()->setPrintRange(QPrinter::PageRange);
    controller.printInfo()->setFromTo(even, even + 1);
    const QString pdf = m_dir->filePath(QStringLiteral("spread.pdf"));
    startPrint(controller, book, pdf, true);
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate.results, QList<bool>{true}, 60000);
    QCOMPARE(pdfPages(pdf), 2);
    // The PDF holds only the chosen range, so its pages 1 and 2 are the printed pages even and
    // even + 1.
    const QImage left = pdfPage(pdf, 1);
    const QImage right = pdfPage(pdf, 2);
    QVERIFY(!left.isNull() && !right.isNull());
    const QPoint middle(left.width() / 2, left.height() / 2);
    QVERIFY2(isNear(left.pixel(middle), Qt::red), qPrintable(QColor(left.pixel(middle)).name()));
    QVERIFY2(isNear(right.pixel(middle), Qt::blue), qPrintable(QColor(right.pixel(middle)).name()));
}

void tst_LMBookPrintController::cancellingTheDialog()
{
    const BRBookPtr book = documentstest::demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
    LMBookPrintController controller;
    const QString pdf = m_dir->filePath(QStringLiteral("never.pdf"));
    startPrint(controller, book, pdf, false);
    // Compared without waiting: rejecting the dialog reports to the delegate before startPrint
    // returns.
    QCOMPARE(m_delegate.results, QList<bool>{false});
    QVERIFY(!controller.printWindow());
    QVERIFY(!QFile::exists(pdf));
}

void tst_LMBookPrintController::cancellingWhilePagesRender()
{
    const BRBookPtr book = fixtureBook(m_dir->path());
    LMBookPrintController controller;
    const QString pdf = m_dir->filePath(QStringLiteral("cancelled.pdf"));
    // Puts a file at the target first, so that the test can tell whether a cancelled run touches
    // it.
    QVERIFY(testsupport::writeFile(pdf, "the customer's earlier file"));
    startPrint(controller, book, pdf, true);
    // Heard after the run starts and before its first page.
    QTimer::singleShot(0, &controller, [&controller] {
        // Runs in the event loop of the wait below. A failed check here leaves only the lambda;
        // the run then goes on uncancelled and the expected false does not come.
        QVERIFY(controller.progressPanel());
        QPushButton *cancel = controller.progressPanel()->findChild<QPushButton *>();
        QVERIFY(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    QTRY_COMPARE_WITH_TIMEOUT(m_delegate.results, QList<bool>{false}, 60000);
    QVERIFY(!controller.printWindow());
    QVERIFY(!controller.progressPanel());
    // No partial file, and the earlier one as it was.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("printing")), QStringList());
    // Compared by content, since a file that merely exists could just as well be a truncated or
    // new one.
    QFile earlier(pdf);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("the customer's earlier file"));
}

QTEST_MAIN(tst_LMBookPrintController)
#include "tst_LMBookPrintController.moc"
