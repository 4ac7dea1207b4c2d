#include "DocumentsTestSupport.h"

#include "designer/BRDPageElement.h"

#include <QProcess>

#include "documents/BRBookPDFCreator.h"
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

    // The front cover alone: no spine, no back, no wing.
    void coverPreviewShowsTheFrontCover()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 0);
        const QList<BRDPhotoElementPtr> photos = book->coverPageElement()->allPhotoElements();
        QVERIFY(photos.size() >= 2);
        // The back frame green, the front frame blue.
        photos[0]->setImagePath(writePicture(m_dir->path() + QStringLiteral("/back.jpg"), Qt::green), true);
        photos[1]->setImagePath(writePicture(m_dir->path() + QStringLiteral("/front.jpg"), Qt::blue), true);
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
        // The red cover colour of the front; no green of the back's frame anywhere.
        QVERIFY(isNear(preview.pixel(preview.width() / 2, preview.height() / 2), Qt::red));
        for (int x = 0; x < preview.width(); x += 4)
            QVERIFY(!isNear(preview.pixel(x, preview.height() / 2), Qt::green));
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
    }

    void packageCarriesItsPreviews()
    {
        const BRBookPtr book = demoBook(m_dir->path() + QStringLiteral("/pictures"), 2);
        const QString path = m_dir->path() + QStringLiteral("/Shown.pbf");
        QVERIFY(book->saveAtPath(path, true, nullptr));
        QVERIFY(QFileInfo(path + QStringLiteral("/QuickLook/Preview.pdf")).size() > 0);
        QVERIFY(!QImage(path + QStringLiteral("/Shown-Data/CoverPreview.jpg")).isNull());
        QVERIFY(book->saveAtPath(m_dir->path() + QStringLiteral("/Plain.pbf"), false, nullptr));
        QVERIFY(!QImage(m_dir->path() + QStringLiteral("/Plain-Data/CoverPreview.jpg")).isNull());
    }

private:
    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(tst_BookPreviews)
#include "tst_BookPreviews.moc"
