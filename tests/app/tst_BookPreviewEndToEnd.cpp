// The full-screen book preview and book printing as a customer uses them on
// the demo edition, from a harness window holding the demo book filled with
// twenty generated pictures (the book editor drives the same path later):
// the preview started, the preparing panel counting up, the front cover, the
// pages paged through to the back cover and left with Escape; the main
// window closed during a preview; the book printed through the print dialog
// into a PDF file, each page probed for its photos. The screens are grabbed
// in English and German into the build folder's "screenshots" folder.
#include <QtTest>

#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "designer/BRBookFileService.h"
#include "documents/BRBookManager.h"
#include "editors/LMBookPrintController.h"
#include "editors/PreviewTestSupport.h"
#include "helpers/LMSpinner.h"
#include "images/BRImageLoadingSystem.h"
#include "platform/CredentialStore.h"
#include "renderer/BRRenderer.h"
#include "support/UserInput.h"

#include "DemoApplication.h"
#include "QuietServices.h"

namespace {

constexpr int kPictures = 20;

QColor pictureColour(int i)
{
    return QColor::fromHsv((i * 360 / kPictures) % 360, 230, 220);
}

// The book editor's part, until it comes: the book, a preview and a print button.
class Harness : public QWidget, public LMBookPrintProtocol
{
public:
    explicit Harness(BRBookPtr book) : m_book(std::move(book))
    {
        setWindowTitle(QStringLiteral("Book harness"));
        auto *column = new QVBoxLayout(this);
        previewButton = new QPushButton(QStringLiteral("Preview"), this);
        printButton = new QPushButton(QStringLiteral("Print"), this);
        column->addWidget(previewButton);
        column->addWidget(printButton);
        connect(previewButton, &QPushButton::clicked, this,
                [this] { BRBookPreview::preview()->runPreviewForBook(m_book, 0); });
        connect(printButton, &QPushButton::clicked, this, [this] {
            printer.setBook(m_book);
            printer.printInfo()->setOutputFormat(QPrinter::PdfFormat);
            printer.printInfo()->setOutputFileName(pdfPath);
            printer.print(this, window());
        });
    }
    void printOperationDidRun(QPrinter *, bool success, void *) override { printed << success; }

    QPushButton *previewButton;
    QPushButton *printButton;
    LMBookPrintController printer;
    QString pdfPath;
    QList<bool> printed;

private:
    BRBookPtr m_book;
};

} // namespace

class tst_BookPreviewEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void previewAndPrint_data();
    void previewAndPrint();

private:
    BRBookPtr filledBook();
    void save(const QImage &image, const QString &name);
    void savePreview(const QString &name);
    // The main window with a window-modal panel over it, as the screen shows them.
    QImage overMainWindow(QWidget *panel);
    void checkPrintedPages(const BRBook &book, const QString &pdf);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QString m_language;
};

void tst_BookPreviewEndToEnd::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    BRRenderer::registerDesignServices();
    BRBookFileService::setShared(BRBookManager::defaultManager());
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

void tst_BookPreviewEndToEnd::cleanup()
{
    BRBookPreview::releaseSharedPreview();
    m_controller.reset();
    demoapplication::forgetSharedState();
    LMProtocolController::setProtocolFactory(nullptr);
    m_dir.reset();
}

void tst_BookPreviewEndToEnd::save(const QImage &image, const QString &name)
{
    QVERIFY(image.save(m_folder + QStringLiteral("/preview-") + m_language + u'-' + name + QStringLiteral(".png")));
}

void tst_BookPreviewEndToEnd::savePreview(const QString &name)
{
    // A page draws its pictures as they come in: grabbed once all are in.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(30000));
    // A window server shows the page's last repaint a moment later.
    QTest::qWait(QGuiApplication::platformName() == QLatin1String("xcb") ? 1500 : 100);
    QWidget *window = BRBookPreview::preview()->window();
    QVERIFY(window);
    save(window->grab().toImage(), name);
    // On a real display, the whole screen as the window server shows it.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        save(window->screen()->grabWindow(0).toImage(), QStringLiteral("screen-") + name);
}

QImage tst_BookPreviewEndToEnd::overMainWindow(QWidget *panel)
{
    QWidget *main = m_controller->mainWindow();
    QImage screen = main->grab().toImage();
    QPainter painter(&screen);
    const QPoint at = panel->frameGeometry().topLeft() - main->geometry().topLeft();
    painter.fillRect(screen.rect(), QColor(0, 0, 0, 40));
    painter.drawPixmap(at.x() >= 0 ? at : QPoint((screen.width() - panel->width()) / 2, 40), panel->grab());
    return screen;
}

BRBookPtr tst_BookPreviewEndToEnd::filledBook()
{
    const BRBookPtr book = documentstest::demoBook(m_dir->path() + QStringLiteral("/small"), kPictures);
    if (!book)
        return nullptr;
    // Pictures of a camera's size, each its own colour.
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    for (int i = 0; i < kPictures && i < photos.size(); ++i) {
        QImage picture(2400, 1600, QImage::Format_RGB32);
        picture.fill(pictureColour(i));
        QPainter(&picture).fillRect(QRect(200, 200, 400, 300), Qt::white);
        const QString path = m_dir->path() + QStringLiteral("/pictures/photo%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        QDir().mkpath(QFileInfo(path).absolutePath());
        picture.save(path, "JPG", 85);
        photos[i]->setImagePath(path, true);
    }

    return book;
}

void tst_BookPreviewEndToEnd::previewAndPrint_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_BookPreviewEndToEnd::previewAndPrint()
{
    QFETCH(QString, language);
    m_language = language;
    m_dir = std::make_unique<QTemporaryDir>();
    m_controller = demoapplication::start(qEnvironmentVariable("LUMARO_BUNDLE"), language, std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    // The print dialog speaks the language as the program starts it (German comes last).
    AppStartup::installQtTranslations();
    const BRBookPtr book = filledBook();
    QVERIFY(book);
    const int n = int(book->pages().size());
    Harness harness(book);
    harness.pdfPath = m_dir->path() + QStringLiteral("/book.pdf");
    harness.show();
    previewtest::ManualClock clock;
    previewtest::PreviewEndRecorder ends;

    // Start the preview: the panel counts up, then the front cover shows.
    BRBookPreview *preview = BRBookPreview::preview();
    {
        previewtest::PreloadGate gate;
        QTest::mouseClick(harness.previewButton, Qt::LeftButton);
        QVERIFY(gate.waitForWorker());
        QProgressDialog *panel = preview->preparingPanel();
        QVERIFY2(panel, "the demo book's photos are shown large");
        QCOMPARE(panel->value(), 0);
        QCOMPARE(panel->maximum(), int(preview->preloadPaths().size()));
        QVERIFY(panel->maximum() > 0);
        save(overMainWindow(panel), QStringLiteral("preparing"));
        gate.open();
        int highest = 0;
        while (preview->preparingPanel()) {
            highest = std::max(highest, preview->preparingPanel()->value());
            QTest::qWait(1);
        }
        QVERIFY(highest > 0 || preview->isFullScreen());
    }
    QTRY_VERIFY_WITH_TIMEOUT(preview->isFullScreen(), 60000);
    BRBookPreviewContentView *content = preview->contentView();
    QCOMPARE(content->bookView()->pageType(), int(BRBookPreviewView::FrontCover));
    clock.advance(BRFullscreenWindow::FadeMs + 50);
    QWidget *window = preview->window();
    QCOMPARE(window->geometry().size(), QSize(1440, 900));
    savePreview(QStringLiteral("front-cover"));

    // Page with Right to the back cover; Escape hands n to the editor.
    QTest::keyClick(content, Qt::Key_Right);
    QTRY_VERIFY_WITH_TIMEOUT(!content->progressIndicator()->isVisible(), 30000);
    savePreview(QStringLiteral("inner-spread"));
    QTest::mouseMove(content, QPoint(10, 10));
    clock.advance(BRBookPreviewContentView::HideAfterMs + BRBookPreviewContentView::FadeMs);
    QCOMPARE(content->controlsOpacity(), 0.0);
    savePreview(QStringLiteral("controls-faded"));
    for (int i = 1; i < n + 2; ++i)
        QTest::keyClick(content, Qt::Key_Right);
    QCOMPARE(preview->currentPage(), n);
    QTest::mouseMove(content, QPoint(20, 20));
    clock.advance(BRBookPreviewContentView::FadeMs);
    QTRY_VERIFY_WITH_TIMEOUT(!content->progressIndicator()->isVisible(), 30000);
    savePreview(QStringLiteral("back-cover"));
    QTest::keyClick(content, Qt::Key_Escape);
    QCOMPARE(ends.indexes, QList<int>{n});
    clock.advance(BRFullscreenWindow::FadeMs + 50);

    // Closing the main window during a preview ends it where it stood.
    QTest::mouseClick(harness.previewButton, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(preview->isFullScreen(), 60000);
    QTest::keyClick(preview->contentView(), Qt::Key_Right);
    QTest::keyClick(preview->contentView(), Qt::Key_Right);
    QVERIFY(m_controller->windowShouldClose());
    QCOMPARE(ends.indexes, (QList<int>{n, 2}));
    QVERIFY(!BRBookPreview::hasSharedPreview());

    // Print the book through the dialog into a PDF file.
    QTest::mouseClick(harness.printButton, Qt::LeftButton);
    QPrintDialog *dialog = harness.printer.printDialog();
    QVERIFY(dialog);
    QTest::qWait(50);
    save(overMainWindow(dialog), QStringLiteral("print-dialog"));
    dialog->accept();
    QTRY_COMPARE_WITH_TIMEOUT(harness.printed, QList<bool>{true}, 120000);
    checkPrintedPages(*book, harness.pdfPath);
}

void tst_BookPreviewEndToEnd::checkPrintedPages(const BRBook &book, const QString &pdf)
{
    const int expected = std::max(1, book.printPageRange().length);
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY(info.waitForFinished(60000));
    QVERIFY2(QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("Pages:           %1\n").arg(expected)),
             "as many pages as the book prints");
    const QString prefix = m_dir->path() + QStringLiteral("/printed");
    QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("12"),
                                                            QStringLiteral("-png"), pdf, prefix}),
             0);
    const QStringList pages = QDir(m_dir->path()).entryList({QStringLiteral("printed-*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(int(pages.size()), expected);
    const QList<BRDPhotoElementPtr> photos = book.photoBookElement()->allPhotoElements();
    for (int page = 0; page < expected; ++page) {
        const BRDPrintElementPtr side = book.printPageAtIndex(book.printPageRange().location + page);
        const QImage image(m_dir->path() + u'/' + pages.at(page));
        if (!side)
            continue;
        for (const BRDPhotoElementPtr &photo : side->allPhotoElements()) {
            const int index = int(photos.indexOf(photo));
            if (index < 0 || index >= kPictures)
                continue;
            const QColor colour = pictureColour(index);
            int near = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    near += qAbs(qRed(pixel) - colour.red()) < 40 && qAbs(qGreen(pixel) - colour.green()) < 40
                        && qAbs(qBlue(pixel) - colour.blue()) < 40;
                }
            QVERIFY2(near > 4, qPrintable(QStringLiteral("printed page %1 shows photo %2").arg(page + 1).arg(index)));
        }
    }
}

QTEST_MAIN_ON_DESKTOP_SCREEN(tst_BookPreviewEndToEnd)
#include "tst_BookPreviewEndToEnd.moc"
