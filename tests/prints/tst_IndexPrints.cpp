// Index prints made from the prints screen through the real sheet: pages
// per picture count, the title band, page geometry, the files written, the
// pages laid on the format, Cancel and a picture that cannot be loaded.
#include <QtTest>

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>

#include "images/BRImageDataReader.h"
#include "support/OpenedFiles.h"
#include "images/BRImageLoadingSystem.h"
#include "model/printing/BRPrintProduct.h"
#include "prints/IndexPrintController.h"
#include "prints/LMIndexTitleView.h"
#include "prints/LMPrintIndexImageViewCell.h"

#include "PrintsScreenSupport.h"

using namespace printsscreen;

namespace {

// The orange of the test pictures, give or take the JPEG.
bool isPictureColour(QRgb pixel)
{
    return qRed(pixel) > 150 && qGreen(pixel) > 80 && qGreen(pixel) < 160 && qBlue(pixel) < 110;
}

bool hasPictureColourAbove(const QImage &page, int bottom)
{
    for (int y = 0; y < bottom; ++y)
        for (int x = 0; x < page.width(); ++x)
            if (isPictureColour(page.pixel(x, y)))
                return true;
    return false;
}

bool hasInkIn(const QImage &page, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(page.pixel(x, y)) < 100)
                return true;
    return false;
}

QAction *createEntry(QMenu *menu)
{
    for (QAction *action : menu->actions())
        if (!action->isSeparator() && action->data().toInt() == PrintsDisplay::CreateIndexPrintTag)
            return action;
    return nullptr;
}

} // namespace

class tst_IndexPrints : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void picturesPerPage();
    void pagesForPictureCounts_data();
    void pagesForPictureCounts();
    void titleBand_data();
    void titleBand();
    void squareFormatGetsLandscapePages();
    void longTitleStaysOneLine();
    void borderAndMarksOfIndexCells();
    void pagesGoOntoTheFormat();
    void sameTitleTwiceGivesOtherFiles();
    void cancelBeforeAndWhileMaking();
    void unloadablePictureLaysNoPage();

private:
    // A screen whose Prints group makes index prints, 10x15 priced as a
    // 20 x 30 mm format (200 pixels wide), with count pictures on it.
    QStringList makeScreen(int count, QSizeF millimetres = QSizeF(20, 30));
    // Chooses "Create index print" in the action menu, types the title and
    // confirms; the records laid, read from the cart.
    void runSheet(const QString &title);
    LMPrintEntryList indexPages() const;

    std::unique_ptr<Screen> m_screen;
};

void tst_IndexPrints::cleanup()
{
    IndexPrintController *controller = IndexPrintController::sharedController();
    if (controller->isVisible())
        controller->cancelButtonClicked();
    QTRY_VERIFY(!controller->isMakingPages());
    if (controller->titleField())
        controller->titleField()->clear();
    m_screen.reset();
}

QStringList tst_IndexPrints::makeScreen(int count, QSizeF millimetres)
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    QVariantMap attributes = s.catalogue->prints->attributes();
    attributes.insert(QStringLiteral("indexprint"), QStringLiteral("1"));
    s.catalogue->prints->setAttributes(attributes);
    price(s.catalogue->f10x15, 0.19f, millimetres);
    s.open(s.catalogue->f10x15);
    QStringList paths;
    QVariantList pictures;
    for (int i = 0; i < count; ++i) {
        paths << s.picture(QStringLiteral("p%1").arg(i), QSize(60, 40));
        pictures << paths.last();
    }
    s.display->addImagesWithAttributesToSelectedProduct(pictures);
    [&] { QCOMPARE(int(s.item(s.catalogue->f10x15)->images().size()), count); }();
    [&] { QVERIFY(s.show()); }();
    return paths;
}

void tst_IndexPrints::runSheet(const QString &title)
{
    Screen &s = *m_screen;
    // The grid took the focus and selected its first picture: the sheet takes all of them without a selection.
    s.display->imageView()->unselectAllCells();
    QMenu *menu = s.display->actionMenu();
    menu->popup(QPoint(20, 20));
    QTRY_VERIFY(menu->isVisible());
    QAction *entry = createEntry(menu);
    QVERIFY(entry && entry->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
    IndexPrintController *controller = IndexPrintController::sharedController();
    QTRY_VERIFY(controller->isVisible());
    controller->titleField()->clear();
    QTest::keyClicks(controller->titleField(), title);
    QTest::mouseClick(controller->okButton(), Qt::LeftButton);
    QVERIFY(!controller->okButton()->isEnabled());
    QVERIFY(controller->progressIndicator()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isVisible(), 60000);
}

LMPrintEntryList tst_IndexPrints::indexPages() const
{
    LMPrintEntryList pages;
    for (const LMPrintEntry &entry : m_screen->item(m_screen->catalogue->f10x15)->images())
        if (entry.indexPrint)
            pages << entry;
    return pages;
}

void tst_IndexPrints::picturesPerPage()
{
    // 200 pixels wide: thumbnails of 20 in cells of 40, five a row, three
    // rows on 133, two under a title band.
    QCOMPARE(IndexPrintController::pageSizeForWidth(200), QSizeF(200, 133));
    QCOMPARE(IndexPrintController::picturesPerPageForPageSize(QSizeF(200, 133), false), 15);
    QCOMPARE(IndexPrintController::picturesPerPageForPageSize(QSizeF(200, 133), true), 10);
    // Too small for one cell: still one a page, so that the run ends.
    QCOMPARE(IndexPrintController::picturesPerPageForPageSize(QSizeF(12, 8), false), 1);
}

void tst_IndexPrints::pagesForPictureCounts_data()
{
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("pages");
    QTest::newRow("P") << 15 << 1;
    QTest::newRow("P + 1") << 16 << 2;
    QTest::newRow("2P") << 30 << 2;
}

void tst_IndexPrints::pagesForPictureCounts()
{
    QFETCH(int, pictures);
    QFETCH(int, pages);
    makeScreen(pictures);
    QSignalSpy progress(IndexPrintController::sharedController(), &IndexPrintController::progressed);
    runSheet(QString());
    const LMPrintEntryList made = indexPages();
    QCOMPARE(made.size(), pages);
    QCOMPARE(progress.size(), pages);
    for (const LMPrintEntry &page : made) {
        QImageReader reader(page.path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), QSize(200, 133));
        QVERIFY(QFileInfo(page.path).absolutePath() == QFileInfo(LMFileFormats::temporaryDirectory()).absoluteFilePath());
    }
}

void tst_IndexPrints::titleBand_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("no title") << QString();
    QTest::newRow("title") << QStringLiteral("Summer");
}

void tst_IndexPrints::titleBand()
{
    QFETCH(QString, title);
    makeScreen(3);
    runSheet(title);
    const LMPrintEntryList made = indexPages();
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().indexTitle, title);
    const QImage page(made.first().path);
    const int band = page.height() / 6;
    // The band holds the title and no picture; without one the pictures start at the top.
    QCOMPARE(hasPictureColourAbove(page, band), title.isEmpty());
    QCOMPARE(hasInkIn(page, QRect(0, 0, page.width(), band)), !title.isEmpty());
}

void tst_IndexPrints::squareFormatGetsLandscapePages()
{
    makeScreen(2, QSizeF(30, 30));
    runSheet(QString());
    const LMPrintEntryList made = indexPages();
    QCOMPARE(made.size(), 1);
    QCOMPARE(QImage(made.first().path).size(), QSize(300, 200));
}

void tst_IndexPrints::longTitleStaysOneLine()
{
    const QString title = QStringLiteral("A") + QString(498, u'x') + QStringLiteral("Z");
    const QRectF band(0, 0, 600, 66);
    const QString line = LMIndexTitleView::titleLine(title, band);
    QVERIFY(line.startsWith(u'A'));
    QVERIFY(line.endsWith(u'Z'));
    QVERIFY(line.contains(QChar(0x2026)));
    QVERIFY(line.size() < title.size());
    // Drawn, its ink keeps within the band and one line's height.
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    LMIndexTitleView::drawTitle(painter, band, title);
    painter.end();
    QVERIFY(hasInkIn(image, band.toRect()));
    QVERIFY(!hasInkIn(image, QRect(0, 66, 600, 134)));
}

void tst_IndexPrints::borderAndMarksOfIndexCells()
{
    PrintsEdition edition;
    Catalogue catalogue;
    const LMPrintProductPtr format = BRPrintProduct::forProduct(catalogue.f10x15);
    for (const int cut : {1, 3}) {
        LMPrintIndexImageViewCell cell;
        cell.setPrintInfo(LMPrintsCutter::sharedCutter()->printInfoForProduct(format, cut));
        QImage preview(60, 40, QImage::Format_RGB32);
        preview.fill(Qt::red);
        cell.setPrintFromImage(preview);
        QVERIFY(cell.print());
        // Fit-in pictures get the paper border, crops none; never a paper mark.
        QCOMPARE(cell.drawPaperBorder(), cut == 3);
        QVERIFY(!cell.drawPaperType());
    }
}

void tst_IndexPrints::pagesGoOntoTheFormat()
{
    makeScreen(3);
    runSheet(QStringLiteral("Holiday"));
    Screen &s = *m_screen;
    const LMPrintEntryList made = indexPages();
    QCOMPARE(made.size(), 1);
    QVERIFY(s.gridPaths().contains(made.first().path));
    // A double click on the page opens it.
    OpenedFiles opened;
    BRPrintsImageView *grid = s.display->imageView();
    const int index = int(s.gridPaths().indexOf(made.first().path));
    grid->unselectAllCells();
    grid->selectCellAtIndex(index);
    s.display->imageViewDoubleClickedIndex(grid, index);
    QCOMPARE(opened.urls.size(), 1);
    QCOMPARE(QFileInfo(opened.urls.first().toLocalFile()).canonicalFilePath(),
             QFileInfo(made.first().path).canonicalFilePath());
}

void tst_IndexPrints::sameTitleTwiceGivesOtherFiles()
{
    makeScreen(2);
    runSheet(QStringLiteral("Twice"));
    runSheet(QStringLiteral("Twice"));
    const LMPrintEntryList made = indexPages();
    QCOMPARE(made.size(), 2);
    QVERIFY(made.at(0).path != made.at(1).path);
}

void tst_IndexPrints::cancelBeforeAndWhileMaking()
{
    makeScreen(40);
    Screen &s = *m_screen;
    IndexPrintController *controller = IndexPrintController::sharedController();
    const QStringList before = QDir(LMFileFormats::temporaryDirectory()).entryList(QDir::Files);
    s.display->imageView()->unselectAllCells();
    // Cancel on the open sheet.
    QVERIFY(s.display->createIndexPrint());
    QTRY_VERIFY(controller->isVisible());
    QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
    QVERIFY(!controller->isVisible());
    QVERIFY(indexPages().isEmpty());
    // Cancel after the first page: the written pages go again.
    QVERIFY(s.display->createIndexPrint());
    QTRY_VERIFY(controller->isVisible());
    QSignalSpy progress(controller, &IndexPrintController::progressed);
    // Clicked as the first page is reported: pages come faster than a poll would see them.
    bool makingAtFirstPage = false;
    const QMetaObject::Connection atFirstPage =
        connect(controller, &IndexPrintController::progressed, this, [&] {
            if (progress.size() != 1)
                return;
            makingAtFirstPage = controller->isMakingPages();
            QTest::mouseClick(controller->cancelButton(), Qt::LeftButton);
        });
    QTest::mouseClick(controller->okButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= 1, 60000);
    disconnect(atFirstPage);
    QVERIFY(makingAtFirstPage);
    QTRY_VERIFY(!controller->isVisible());
    QVERIFY(progress.size() <= 2);
    QVERIFY(!controller->isMakingPages());
    QVERIFY(indexPages().isEmpty());
    QCOMPARE(QDir(LMFileFormats::temporaryDirectory()).entryList(QDir::Files), before);
}

void tst_IndexPrints::unloadablePictureLaysNoPage()
{
    const QStringList paths = makeScreen(3);
    Screen &s = *m_screen;
    // The grid's previews and sizes are made on workers: one still under way
    // would read the file before it is damaged and hand a preview back.
    QVERIFY(BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(20000));
    BRImageDataReader::sharedReader()->waitUntilIdleForTests();
    QThreadPool::globalInstance()->waitForDone();
    // The file is damaged after it was laid: its preview cannot be made.
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(paths.at(1));
    testsupport::writeFile(paths.at(1), "not a picture");
    image->givePreviewBack(BRImage::Slot::Mid);
    s.alerts.alerts.clear();
    runSheet(QString());
    QVERIFY(indexPages().isEmpty());
    QCOMPARE(s.alerts.alerts.size(), 1);
    QVERIFY(s.alerts.alerts.first().message.contains(QFileInfo(paths.at(1)).fileName()));
}

QTEST_MAIN(tst_IndexPrints)
#include "tst_IndexPrints.moc"
