#include "documents/BRBookPDFCreator.h"

#include <QElapsedTimer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "documents/BRBookPagePainter.h"
#include "helpers/LMLog.h"
#include "layouts/LMBookBindingView.h"
#include "renderer/BRRenderer.h"

bool BRBookPDFCreator::savePDFToFile(const QString &path)
{
    return savePDF(path);
}

bool BRBookPDFCreator::savePDFToDevice(QIODevice *device)
{
    return savePDF(device);
}

template <typename Target>
bool BRBookPDFCreator::savePDF(Target target)
{
    if (!m_book)
        return false;
    // 1. Time the export.
    QElapsedTimer timer;
    timer.start();
    // 2. Work out the page size from the book.
    const QSizeF size = m_book->documentElementsSize();
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    const double pageHeight = PageWidth * size.height() / size.width();
    const QRectF mediaBox(0, 0, PageWidth, pageHeight);
    // 3. One bitmap for every page, at least 1024 pixels tall.
    QImage bitmap(int(PageWidth), std::max(1024, int(std::ceil(pageHeight))), QImage::Format_RGB32);
    // 4. Set up the PDF writer.
    QPdfWriter pdf(target);
    pdf.setResolution(72);
    pdf.setPageSize(QPageSize(mediaBox.size(), QPageSize::Point));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter pdfPainter;
    if (!pdfPainter.begin(&pdf))
        return false;
    // 5. Set up the renderer.
    BRRenderer renderer;
    renderer.setDrawsLargePreview(true);
    renderer.setLoadsPicturesSynchronously(true);
    // A page as the full-screen preview shows it: an empty frame is paper,
    // not the editor's placeholder inviting a picture.
    renderer.setDrawsEmptyElements(false);
    renderer.setScalesBackgroundImages(true);
    // The pages as the full-screen preview shows them, with their binding
    // images (their controller draws for any thread).
    LMBookBindingView bindingView(m_book, QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"), &renderer);
    bindingView.setPreviewPageType(BRBookPagePainter::WholePage);
    BRBookPagePainter pages(renderer);
    pages.setBook(m_book);
    pages.setBindingView(&bindingView);
    pages.setBackgroundColor(Qt::white);
    pages.setPageType(BRBookPagePainter::WholePage);
    // 6. Draw each page, stopping on Cancel.
    const QList<BRDPageElementPtr> bookPages = m_book->pages();
    for (int i = 0; i < bookPages.size(); ++i) {
        if (m_cancelled && m_cancelled->load())
            return false;
        if (i > 0)
            pdf.newPage();
        pages.setPage(bookPages[i]);
        bitmap.fill(Qt::white);
        {
            QPainter painter(&bitmap);
            pages.paint(painter, mediaBox);
        }
        pdfPainter.save();
        pdfPainter.setClipRect(mediaBox);
        pdfPainter.drawImage(mediaBox, bitmap, QRectF(0, 0, PageWidth, pageHeight));
        pdfPainter.restore();
    }
    // 7. Finish the file.
    const bool written = pdfPainter.end();
    // 8. Say how long it took.
    LMLogWarn("%s: %s took %.2fs", "-[BRBookPDFCreator savePDFToFile:]", "pdfCreator", timer.elapsed() / 1000.0);
    return written;
}
