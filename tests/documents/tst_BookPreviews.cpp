#include "DocumentsTestSupport.h"

#include "documents/BookQuickLook.h"

#include "designer/BRDPageElement.h"

#include <QProcess>

#include "documents/BRBookPDFCreator.h"
#include "documents/BRBookPagePainter.h"
#include "helpers/XMLTree.h"
#include "images/BRImagePool.h"
#include "images/BRImageLoadingSystem.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMBookBindingView.h"
#include "renderer/BRRenderer.h"
#include "renderer/LMCoverPreview.h"

using namespace documentstest;

namespace {

// What pdfinfo says of a file: its page count and each page's size in points.
QStringList pdfPageSizes(const QString &path, int *pages)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                             QStringLiteral("999"), path});
    info.waitForFinished(60000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    QStringList sizes;
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QLatin1String("Pages:")))
            *pages = line.section(u':', 1).trimmed().toInt();
        else if (line.startsWith(QLatin1String("Page ")) && line.contains(QLatin1String("size:")))
            sizes << line.section(QStringLiteral("size:"), 1).trimmed();
    }
    return sizes;
}

// One page of a PDF as pdftoppm draws it at 72 dpi; null when it could not.
QImage pdfPage(const QString &pdf, int page, const QString &stem)
{
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                              QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                              QString::number(page), QStringLiteral("-singlefile"), pdf, stem});
    if (!render.waitForFinished(60000))
        return {};
    return QImage(stem + QStringLiteral(".png"));
}

bool isNear(QRgb colour, QColor expected)
{
    return qAbs(qRed(colour) - expected.red()) < 60 && qAbs(qGreen(colour) - expected.green()) < 60
        && qAbs(qBlue(colour) - expected.blue()) < 60;
}

} // namespace

class tst_BookPreviews : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        m_dir.reset();
        m_edition.reset();
    }

    // The front cover alone: no spine, no back, no wing; the customer's
    // photo in its frame, though no preview of it was loaded before.
    void coverPreviewShowsTheFrontCover()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        const QList<BRDPhotoElementPtr> photos = book->coverPageElement()->allPhotoElements();
        QVERIFY(photos.size() >= 2);
        // The back frame green, the front frame blue.
        photos[0]->setImagePath(writePicture(m_dir->path() + QStringLiteral("/back.jpg"), Qt::green, {640, 480}), true);
        photos[1]->setImagePath(writePicture(m_dir->path() + QStringLiteral("/front.jpg"), Qt::blue, {640, 480}), true);
        Error error;
        const QImage page = photobookextensions::saveImageOfCover(*book->coverPageElement(), *book, m_dir->path(),
                                                                  false, &error);
        QVERIFY2(!page.isNull(), qPrintable(error.localizedRecoverySuggestion()));
        const QImage preview(m_dir->path() + QStringLiteral("/CoverPreview.jpg"));
        QVERIFY(!preview.isNull());
        preview.save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("cover-preview.png")));
        // 210 x 297 mm: the front half without the 10 mm spine.
        QVERIFY(qAbs(double(preview.width()) / preview.height() - 210.0 / 297.0) < 0.02);
        QVERIFY(page.width() > preview.width() * 2);
        // The front frame, 170 mm square, 20 mm from the spine and 45 mm
        // from the top, is blue from corner to corner; the printed side
        // around it white.
        const auto at = [&](double x, double y) { return preview.pixel(int(x / 210 * preview.width()), int(y / 297 * preview.height())); };
        for (const QPointF &inFrame : {QPointF(105, 130), QPointF(25, 50), QPointF(185, 210), QPointF(25, 210)})
            QVERIFY2(isNear(at(inFrame.x(), inFrame.y()), Qt::blue), qPrintable(QColor(at(inFrame.x(), inFrame.y())).name()));
        QVERIFY(isNear(at(105, 30), Qt::white));
        QVERIFY(isNear(at(105, 232), Qt::white));
        // No green of the back's frame anywhere.
        for (int x = 0; x < preview.width(); x += 4)
            QVERIFY(!isNear(preview.pixel(x, preview.height() / 2), Qt::green));
    }

    // A photo whose picture went missing is left out; the preview does not
    // wait for it.
    void coverPreviewWithAMissingPicture()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        const QList<BRDPhotoElementPtr> photos = book->coverPageElement()->allPhotoElements();
        QVERIFY(photos.size() >= 2);
        const QString gone = writePicture(m_dir->path() + QStringLiteral("/gone.jpg"), Qt::blue);
        photos[1]->setImagePath(gone, true);
        QVERIFY(QFile::remove(gone));
        Error error;
        QVERIFY(!photobookextensions::saveImageOfCover(*book->coverPageElement(), *book, m_dir->path(), false, &error)
                     .isNull());
        const QImage preview(m_dir->path() + QStringLiteral("/CoverPreview.jpg"));
        QVERIFY(!isNear(preview.pixel(preview.width() / 2, preview.height() * 130 / 297), Qt::blue));
    }

    // Error 8202, with its texts and the reason.
    void coverPreviewErrors_data()
    {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no folder to write into") << "noFolder" << "%1/missing/CoverPreview.jpg could not be written";
        QTest::newRow("a cover of no size") << "noSize" << "the cover page rendered no picture";
    }
    void coverPreviewErrors()
    {
        QFETCH(QString, setUp);
        QFETCH(QString, reason);
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 1);
        if (setUp == QLatin1String("noSize"))
            book->coverPageElement()->setSize(QSizeF(0, 0));
        const QString folder = m_dir->path() + (setUp == QLatin1String("noFolder") ? QStringLiteral("/missing") : QString());
        Error error;
        QVERIFY(photobookextensions::saveImageOfCover(*book->coverPageElement(), *book, folder, false, &error).isNull());
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.code(), 8202);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Could not save the photo book"));
        QCOMPARE(error.localizedRecoverySuggestion(),
                 QStringLiteral("The cover preview could not be created. Internal message: ") + reason.arg(m_dir->path()));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/CoverPreview.jpg")));
    }

    void quickLookHasOnePagePerBookPage()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 3);
        // A book of 400 x 300 mm.
        const BRDElementPtr elements = book->documentElementsElement();
        elements->setSize(QSizeF(400, 300));
        elements->setCenter(QPointF(200, 150));
        BRBookPDFCreator creator;
        creator.setBook(book.get());
        const QString pdf = m_dir->path() + QStringLiteral("/Preview.pdf");
        QVERIFY(creator.savePDFToFile(pdf));
        int pages = 0;
        const QStringList sizes = pdfPageSizes(pdf, &pages);
        QCOMPARE(pages, int(book->pages().size()));
        QCOMPARE(sizes.size(), pages);
        for (const QString &size : sizes)
            QVERIFY2(size.startsWith(QLatin1String("512 x 384 pts")), qPrintable(size));
        // The cover page shows the front photo (the second picture's colour),
        // though no preview of it had loaded.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                  QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                  QStringLiteral("1"), QStringLiteral("-singlefile"), pdf,
                                                  m_dir->path() + QStringLiteral("/cover")});
        QVERIFY(render.waitForFinished(60000));
        const QImage cover(m_dir->path() + QStringLiteral("/cover.png"));
        QVERIFY(!cover.isNull());
        int photoPixels = 0;
        for (int y = 0; y < cover.height(); y += 2)
            for (int x = 0; x < cover.width(); x += 2)
                photoPixels += isNear(cover.pixel(x, y), QColor::fromHsv(37, 200, 200)) ? 1 : 0;
        QVERIFY2(photoPixels > cover.width() * cover.height() / 4 / 50, qPrintable(QString::number(photoPixels)));
    }

    // Empty frames are paper in the preview, as in the full-screen preview:
    // the page looks the same as with its frames taken out, not the editor's
    // grey placeholder with its cross and arrow.
    void quickLookLeavesEmptyFramesBlank()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        constexpr int kSpread = 2;
        QVERIFY(!book->pageAtIndex(kSpread)->childrenWithType(BRDElement::PictureType, true).isEmpty());
        const auto pageOfPdf = [&](const QString &name) {
            BRBookPDFCreator creator;
            creator.setBook(book.get());
            const QString pdf = m_dir->path() + u'/' + name + QStringLiteral(".pdf");
            return creator.savePDFToFile(pdf) ? pdfPage(pdf, kSpread + 1, m_dir->path() + u'/' + name) : QImage();
        };
        const QImage withFrames = pageOfPdf(QStringLiteral("frames"));
        for (const BRDElementPtr &frame : book->pageAtIndex(kSpread)->childrenWithType(BRDElement::PictureType, true))
            frame->parent()->removeChildAtIndex(frame->parent()->indexOfElement(frame.get()));
        QVERIFY(book->pageAtIndex(kSpread)->childrenWithType(BRDElement::PictureType, true).isEmpty());
        const QImage withoutFrames = pageOfPdf(QStringLiteral("noframes"));
        QVERIFY(!withFrames.isNull());
        QCOMPARE(withFrames.size(), withoutFrames.size());
        int differing = 0;
        for (int y = 0; y < withFrames.height(); ++y)
            for (int x = 0; x < withFrames.width(); ++x) {
                const QRgb a = withFrames.pixel(x, y);
                const QRgb b = withoutFrames.pixel(x, y);
                differing += std::max({qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))}) > 24;
            }
        withFrames.save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("quicklook-empty-frames.png")));
        QVERIFY2(differing < withFrames.width() * withFrames.height() / 200, qPrintable(QString::number(differing)));
    }

    // A whole page lies on the inside of the cover board, 430 mm wide around
    // the 420 mm of a spread, which shows white beside the page.
    void wholePageLiesOnTheCoverBoard()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        QVERIFY(book->pages().size() >= 3);
        BRRenderer renderer;
        renderer.setDrawsLargePreview(true);
        BRBookPagePainter pages(renderer);
        pages.setBook(book.get());
        pages.setPage(book->pages()[2]);
        pages.setPageType(BRBookPagePainter::WholePage);
        pages.setBackgroundColor(Qt::darkGray);
        pages.setDrawsShadow(false);
        QImage image(1000, 800, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            pages.paint(painter, QRectF(image.rect()));
        }
        image.save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("whole-page.png")));
        // 1000 / 430 points a millimetre: the board reaches 5 mm past each side.
        const QRectF page = renderer.pageDefRect();
        QVERIFY(qAbs(page.width() - 420 * 1000.0 / 430) < 2);
        const int middle = int(page.center().y());
        QVERIFY(isNear(image.pixel(int(page.left()) - 6, middle), Qt::white));
        QVERIFY(isNear(image.pixel(int(page.right()) + 6, middle), Qt::white));
        QVERIFY(isNear(image.pixel(int(page.center().x()), int(page.top()) - 20), Qt::darkGray));
        QCOMPARE(BRBookPagePainter::insideCoverBindingTargetForBook(*book, false), BRDElementPtr(book->coverPageElement()));
    }

    void packageCarriesItsPreviews()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
        const QString path = m_dir->path() + QStringLiteral("/Shown.pbf");
        QStringList steps;
        BRBookManager::setSaveStepHookForTests([&steps](const QString &step) { steps << step; });
        QVERIFY(book->saveAtPath(path, true, nullptr));
        // Saved again at once: the first save's preview, still being drawn, gives way.
        book->setIsModified(true);
        QVERIFY(book->saveAtPath(path, true, nullptr));
        bookquicklook::waitUntilWritten();
        BRBookManager::setSaveStepHookForTests(nullptr);
        // The preview is written once the save is done, not as part of it.
        QCOMPARE(steps.last(), QStringLiteral("quick look written"));
        QVERIFY(steps.indexOf(QStringLiteral("done")) < steps.indexOf(QStringLiteral("quick look written")));
        QVERIFY(testsupport::readFile(path + QStringLiteral("/QuickLook/Preview.pdf")).startsWith("%PDF"));
        QCOMPARE(QDir(path + QStringLiteral("/QuickLook")).entryList(QDir::Files | QDir::Hidden), QStringList{"Preview.pdf"});
        QVERIFY(!QImage(path + QStringLiteral("/Shown-Data/CoverPreview.jpg")).isNull());
        QVERIFY(book->saveAtPath(m_dir->path() + QStringLiteral("/Plain.pbf"), false, nullptr));
        QVERIFY(!QImage(m_dir->path() + QStringLiteral("/Plain-Data/CoverPreview.jpg")).isNull());
    }

    // A preview waits while the picture loader works for what is shown, and
    // a save's cancel ends that wait; it is written once the loader is idle.
    void previewWaitsForTheLoader()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
        const QString path = m_dir->path() + QStringLiteral("/Busy.pbf");
        QVERIFY(book->saveAtPath(path, true, nullptr));
        bookquicklook::waitUntilWritten();
        QVERIFY(QFile::remove(path + QStringLiteral("/QuickLook/Preview.pdf")));
        BRImageLoadingSystem *loader = BRImageLoadingSystem::sharedLoadingSystem();
        loader->setWorkersHeldForTests(true);
        const QString shown = writePicture(m_dir->path() + QStringLiteral("/shown.jpg"), Qt::red);
        BRImagePool::pool()->imageForPath(shown)->bigImage();
        std::atomic<int> drawn = 0;
        bookquicklook::setDrawnHookForTests([&drawn] { ++drawn; });
        bookquicklook::writeLater(*book, path);
        bookquicklook::cancel();
        bookquicklook::waitUntilWritten();
        const int drawnWhileBusy = drawn;
        const bool outdatedWhileBusy = bookquicklook::isOutdated(path);
        bookquicklook::writeLater(*book, path);
        loader->setWorkersHeldForTests(false);
        bookquicklook::waitUntilWritten();
        bookquicklook::setDrawnHookForTests(nullptr);
        QCOMPARE(drawnWhileBusy, 0);
        QVERIFY(outdatedWhileBusy);
        QCOMPARE(drawn.load(), 1);
        QVERIFY(!bookquicklook::isOutdated(path));
    }

    // Saved again while the last save's preview is still on its worker: the
    // save does not wait for it, and that preview, drawn whole but cancelled,
    // is never put in place over the new save's own.
    void saveDoesNotWaitForTheLastPreview()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
        const QString path = m_dir->path() + QStringLiteral("/Again.pbf");
        QSemaphore drawn, released;
        std::atomic<int> previews = 0;
        std::atomic<bool> held = false;
        bookquicklook::setDrawnHookForTests([&] {
            if (previews++ > 0)
                return;
            held = true;
            drawn.release();
            released.tryAcquire(1, 20000);
            held = false;
        });
        std::atomic<int> written = 0;
        BRBookManager::setSaveStepHookForTests([&written](const QString &step) {
            if (step == QLatin1String("quick look written"))
                ++written;
        });
        QVERIFY(book->saveAtPath(path, true, nullptr));
        QVERIFY(drawn.tryAcquire(1, 60000));
        book->setIsModified(true);
        QVERIFY(book->saveAtPath(path, true, nullptr));
        const bool savedWhileHeld = held;
        released.release();
        bookquicklook::waitUntilWritten();
        bookquicklook::setDrawnHookForTests(nullptr);
        BRBookManager::setSaveStepHookForTests(nullptr);
        QVERIFY(savedWhileHeld);
        QCOMPARE(previews.load(), 2);
        QCOMPARE(written.load(), 1);
        QVERIFY(!bookquicklook::isOutdated(path));
        int pages = 0;
        pdfPageSizes(path + QStringLiteral("/QuickLook/Preview.pdf"), &pages);
        QCOMPARE(pages, int(book->pages().size()));
        QCOMPARE(QDir(path + QStringLiteral("/QuickLook")).entryList(QDir::Files | QDir::Hidden), QStringList{"Preview.pdf"});
    }

    // A saved demo book's Quick Look preview, drawn on its worker, shows its
    // binding pictures: an inner spread lies on the inside of the cover board,
    // the printed cover wrapped around it, with the gutter's shadow darkening
    // its middle.
    void quickLookShowsBindingImages()
    {
        BookBindingImagesController::resetForTests();
        Error error;
        QVERIFY(BookBindingImagesController::sharedController()->loadBookBindingImagesFromBookPackagesWithError(&error));
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        const QString path = m_dir->path() + QStringLiteral("/Bound.pbf");
        QVERIFY(book->saveAtPath(path, true, nullptr));
        // Drawn after the save, on the preview's worker.
        bookquicklook::waitUntilWritten();
        const QString pdf = path + QStringLiteral("/QuickLook/Preview.pdf");
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"),
                                                  QStringLiteral("-f"), QStringLiteral("3"), QStringLiteral("-l"),
                                                  QStringLiteral("3"), QStringLiteral("-singlefile"), pdf,
                                                  m_dir->path() + QStringLiteral("/spread")});
        QVERIFY(render.waitForFinished(60000));
        const QImage spread(m_dir->path() + QStringLiteral("/spread.png"));
        QVERIFY(!spread.isNull());
        spread.save(QDir(qEnvironmentVariable("LUMARO_SCREENSHOT_DIR", QDir::tempPath())).filePath(QStringLiteral("quicklook-spread.png")));
        BookBindingImagesController::resetForTests();
        // Beside the page's outer edges the cover's own edge, wrapped around
        // the board, with its dark trim line (a white board without binding images).
        const int y = spread.height() / 2;
        const auto darkest = [&spread, y](int from, int to) {
            int value = 255;
            for (int x = from; x < to; ++x)
                value = std::min(value, qRed(spread.pixel(x, y)));
            return value;
        };
        QVERIFY2(darkest(0, 6) < 100, qPrintable(QString::number(darkest(0, 6))));
        QVERIFY2(darkest(spread.width() - 6, spread.width()) < 100,
                 qPrintable(QString::number(darkest(spread.width() - 6, spread.width()))));
        // In the top margin of the pages: white paper, darker in the gutter.
        const int top = spread.height() / 25;
        const int middle = spread.width() / 2;
        QVERIFY2(qRed(spread.pixel(middle - spread.width() / 8, top)) > 235,
                 qPrintable(QColor(spread.pixel(middle - spread.width() / 8, top)).name()));
        QVERIFY2(qRed(spread.pixel(middle, top)) + 40 < qRed(spread.pixel(middle - spread.width() / 8, top)),
                 qPrintable(QColor(spread.pixel(middle, top)).name()));
    }

    // A whole page with a book: the board's inside from its binding picture
    // (white without one), the page on it, the cover's overlay over both.
    void wholePageBindingSteps()
    {
        BookBindingImagesController::resetForTests();
        BookBindingImagesController &bindings = *BookBindingImagesController::sharedController();
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        BRRenderer renderer;
        renderer.setDrawsLargePreview(true);
        LMBookBindingView view(book.get(), QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"), &renderer);
        view.setPreviewPageType(BRBookPagePainter::WholePage);
        BRBookPagePainter pages(renderer);
        pages.setBook(book.get());
        pages.setPage(book->pages()[2]);
        pages.setPageType(BRBookPagePainter::WholePage);
        pages.setBackgroundColor(Qt::darkGray);
        pages.setDrawsShadow(false);
        pages.setBindingView(&view);
        const auto paint = [&]() {
            QImage image(1000, 800, QImage::Format_RGB32);
            QPainter painter(&image);
            pages.paint(painter, QRectF(image.rect()));
            return image;
        };
        // No description for the book: the board is white.
        QImage image = paint();
        const QRectF page = renderer.pageDefRect();
        const int middle = int(page.center().y());
        QVERIFY(isNear(image.pixel(int(page.left()) - 3, middle), Qt::white));
        // The board's picture beside the page, a translucent overlay over the page.
        QVERIFY(bindings.addNewPhotobookBindings(
            XMLTree::treeWithData("<b><photobook id=\"PBSoftcover\"><g id=\"cover\">"
                                  "<i id=\"inside\" name=\"binding_board\" location=\"any\"/>"
                                  "<i id=\"innerOverlay\" name=\"binding_spine_red\" location=\"any\" scale_y=\"0.1\"/>"
                                  "</g></photobook></b>"),
            nullptr));
        image = paint();
        const int high = int(page.top()) + 40;
        QVERIFY2(isNear(image.pixel(int(page.left()) - 3, high), QColor(0xb8, 0xb0, 0xa2)),
                 qPrintable(QColor(image.pixel(int(page.left()) - 3, high)).name()));
        const QRgb overlay = image.pixel(int(page.center().x()) + 100, middle);
        QVERIFY2(qRed(overlay) > 100 && qGreen(overlay) < 60, qPrintable(QColor(overlay).name()));
        QVERIFY(isNear(image.pixel(int(page.center().x()) + 100, high), Qt::white));
        BookBindingImagesController::resetForTests();
    }

private:
    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_BookPreviews)
#include "tst_BookPreviews.moc"
