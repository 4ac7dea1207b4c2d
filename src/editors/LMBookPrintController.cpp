/*
 * Prints a copy of a book, one page per turn of the event loop, behind a print dialog and a
 * progress dialog. A book must be set before print(), which builds a hidden window with the print
 * view and opens the dialog. Accepting it leads to runPrintJob, then to printNextPage, which
 * schedules itself until the pages run out or the user cancels. These ends, like a rejected dialog
 * or a failed start, meet in printOperationDidRun, which drops the window and tells the asker. The
 * page counters, the painter and the two file paths carry the job between turns.
 */
#include "editors/LMBookPrintController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QScrollArea>
#include <QTimer>

#include "designview/BRDViewDelegate.h"
#include "editors/LMBookPrintView.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "renderer/BRRenderer.h"

#include <cmath>

namespace {
// Ends the process. Being noreturn, it also lets printView() finish without a return value.
[[noreturn]] void consistencyFailure(const char *what, const char *file, int line)
{
    qFatal("%s (%s:%d)", what, file, line);
}
#define LM_REQUIRE(condition, what)                                                                                    \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            consistencyFailure(what, __FILE__, __LINE__);                                                              \
    } while (false)

constexpr int kPrintResolution = 300;
} // namespace

LMBookPrintController::LMBookPrintController() = default;

LMBookPrintController::~LMBookPrintController()
{
    // A job still running is ended while its printer exists, because a painter must not outlive
    // its device. The asker is not told here.
    if (m_painter.isActive())
        cancelPrintJob();
    delete m_printDialog.data();
    delete m_progress.data();
    delete m_printWindow.data();
}

void LMBookPrintController::setBook(const BRBookPtr &book)
{
    // The copy keeps later edits in the editor out of a running print. A null book clears the old
    // one.
    m_book = book ? book->copy() : nullptr;
    if (!m_book)
        return;
    const QSizeF size = m_book->documentElementsSize();
    // The document size covers a spread, so half its width is one page: 400 x 300 has pages of 200
    // x 300 and prints upright, 800 x 300 has pages of 400 x 300 and prints across. A printer set
    // afterwards keeps its own orientation.
    printInfo()->setPageOrientation(size.height() > size.width() / 2 ? QPageLayout::Portrait
                                                                       : QPageLayout::Landscape);
}

QPrinter *LMBookPrintController::printInfo()
{
    if (!m_printInfo) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setResolution(kPrintResolution);
        // Goes through the setter so that the default printer gets the same page setup as one
        // handed in.
        setPrintInfo(std::move(printer));
    }
    return m_printInfo.get();
}

void LMBookPrintController::setPrintInfo(std::unique_ptr<QPrinter> printer)
{
    m_printInfo = std::move(printer);
    if (!m_printInfo)
        return;
    // The print view lays out whole sheets.
    m_printInfo->setFullPage(true);
    // Must follow setFullPage: in the standard mode Qt refuses margins below the printer's
    // minimum.
    m_printInfo->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QSizeF LMBookPrintController::paperSize()
{
    return printInfo()->pageLayout().fullRectPoints().size();
}

QRectF LMBookPrintController::pageBounds()
{
    const QPageLayout layout = printInfo()->pageLayout();
    const QSizeF paper = layout.fullRectPoints().size();
    const QMarginsF margins = layout.margins(QPageLayout::Point);
    // Margins are rounded up as a sum, so the area never exceeds the room left: 10.2 + 10.2 points
    // take 21 off the width. With zero margins it is the whole sheet.
    return QRectF(0, 0, paper.width() - std::ceil(margins.left() + margins.right()),
                  paper.height() - std::ceil(margins.top() + margins.bottom()));
}

void LMBookPrintController::configPrintView()
{
    // 1. A book to print.
    LM_REQUIRE(m_book, "no book given to print");
    // 2. One page's frame.
    const QRectF frame(QPointF(0, 0), pageBounds().size());
    // 3. The view that draws the pages for the printer.
    auto *view = new LMBookPrintView;
    view->setObjectName(QStringLiteral("bookPrintView"));
    view->setGeometry(frame.toAlignedRect());
    view->setBackgroundColor(Qt::white);
    view->setBook(m_book);
    view->setDrawsManipulator(false);
    BRRenderer *renderer = view->renderer();
    const QSizeF size = m_book->documentElementsSize();
    // The renderer draws single pages, hence half the spread's width.
    renderer->setDocumentElementsSize(QSizeF(size.width() / 2, size.height()));
    renderer->setDrawsPreview(true);
    renderer->setDrawsPrintDefsInPreview(false);
    renderer->setDrawsEmptyBackgroundImages(false);
    renderer->setDrawsQualityIndicator(false);
    renderer->setAntiAliased(false);
    renderer->setDrawsCutAreas(false);
    renderer->setDrawsPrintDefRect(true);
    renderer->setPrinting(true);
    // A page is drawn once, so a picture that arrived later would be missing on paper.
    renderer->setLoadsPicturesSynchronously(true);
    // 4. A window of its own that is never shown.
    delete m_printWindow.data();
    // The window owns the scroll area and that owns the view, so deleting the window frees all
    // three.
    m_printWindow = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    m_printWindow->setObjectName(QStringLiteral("bookPrintWindow"));
    m_printWindow->setGeometry(frame.toAlignedRect());
    auto *clip = new QScrollArea(m_printWindow);
    clip->setGeometry(frame.toAlignedRect());
    clip->setWidget(view);
}

// Finds the view through the window's children instead of a pointer of its own, so it may be
// called only between configPrintView() and the end of the run.
LMBookPrintView *LMBookPrintController::printView() const
{
    LM_REQUIRE(m_printWindow, "no print window found");
    const QObjectList children = m_printWindow->children();
    LM_REQUIRE(!children.isEmpty(), "print window has no contentView");
    for (auto child = children.crbegin(); child != children.crend(); ++child)
        if (auto *clip = qobject_cast<QScrollArea *>(*child))
            if (auto *view = qobject_cast<LMBookPrintView *>(clip->widget()))
                return view;
    consistencyFailure("no print view in print window found", __FILE__, __LINE__);
}

void LMBookPrintController::print(LMBookPrintProtocol *sender, QWidget *window)
{
    // 1. Who asked, and over which window.
    m_delegate = sender;
    m_window = window ? window : QApplication::activeWindow();
    // 2. Build the print view.
    configPrintView();
    // 3. The asker serves the view.
    printView()->setDelegate(dynamic_cast<BRDViewDelegate *>(sender));
    // 4. Ask for the printer, as a sheet on the window.
    auto *dialog = new QPrintDialog(printInfo(), m_window);
    dialog->setObjectName(QStringLiteral("bookPrintDialog"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so that the job starts after the dialog has finished handling its acceptance.
    connect(dialog, &QDialog::accepted, this, &LMBookPrintController::runPrintJob, Qt::QueuedConnection);
    connect(dialog, &QDialog::rejected, this, [this] { printOperationDidRun(printInfo(), false, m_printWindow); });
    m_printDialog = dialog;
    dialog->open();
}

// ---- The pages

void LMBookPrintController::runPrintJob()
{
    QPrinter *printer = printInfo();
    LMBookPrintView *view = printView();
    view->setPrintOperation(printer);
    BRBook::PrintPageRange range;
    view->knowsPageRange(range);
    m_nextPage = range.location;
    m_lastPage = range.location + range.length - 1;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        // The dialog counts pages from 1 within the book's range. With location 1 and length 20, a
        // choice of 18 to 30 prints 18 to 20, and 25 to 30 leaves nothing to print.
        m_nextPage = std::max(m_nextPage, range.location + printer->fromPage() - 1);
        m_lastPage = std::min(m_lastPage, range.location + printer->toPage() - 1);
    }
    if (m_nextPage > m_lastPage) {
        printOperationDidRun(printer, false, m_printWindow);
        return;
    }
    // A PDF file is replaced only by a whole one.
    m_finalPath.clear();
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        m_finalPath = printer->outputFileName();
        const QFileInfo target(m_finalPath);
        // Beside the target, so the final rename stays within one folder: book.pdf is written as
        // .book.pdf.printing.
        m_partialPath = target.dir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".printing"));
        printer->setOutputFileName(m_partialPath);
    }
    m_cancelled = false;
    m_printedPages = 0;
    if (!m_painter.begin(printer)) {
        if (!m_finalPath.isEmpty())
            printer->setOutputFileName(m_finalPath);
        LMLogError("The printer did not start printing");
        LMAlertPresenter::shared()->run({LMLocalizedString(QStringLiteral("printFailedTitle")),
                                         LMLocalizedString(QStringLiteral("printFailedMessage")),
                                         LMLocalizedString(QStringLiteral("OK"))});
        printOperationDidRun(printer, false, m_printWindow);
        return;
    }
    auto *progress = new QProgressDialog(QString(), LMLocalizedString(QStringLiteral("Cancel")), 0,
                                         m_lastPage - m_nextPage + 1, m_window);
    progress->setObjectName(QStringLiteral("bookPrintProgress"));
    progress->setWindowTitle(LMLocalizedString(QStringLiteral("printingBookTitle")));
    progress->setWindowModality(Qt::WindowModal);
    // The dialog would otherwise reset and hide itself at the last page; endPrintJob and
    // cancelPrintJob remove it.
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    // Only sets a flag, since the signal can arrive while a page is being handled; printNextPage
    // acts on it at its next turn.
    connect(progress, &QProgressDialog::canceled, this, [this] { m_cancelled = true; });
    m_progress = progress;
    progress->open();
    QTimer::singleShot(0, this, &LMBookPrintController::printNextPage);
}

void LMBookPrintController::printNextPage()
{
    if (!m_painter.isActive())
        return;
    // Tested before the end of the pages, so a cancel during the last page still discards the job.
    if (m_cancelled) {
        cancelPrintJob();
        printOperationDidRun(printInfo(), false, m_printWindow);
        return;
    }
    if (m_nextPage > m_lastPage) {
        endPrintJob(true);
        return;
    }
    m_progress->setLabelText(
        LMLocalizedString(QStringLiteral("printingBookPage"), m_printedPages + 1, m_progress->maximum()));
    // begin() has already opened the first page; another one here would leave a blank sheet in
    // front.
    if (m_printedPages > 0)
        printInfo()->newPage();
    drawPrintedPage(m_nextPage++);
    // A window modal progress dialog handles events inside setValue, so the next turn is scheduled
    // only after it and cannot run nested in this one.
    m_progress->setValue(++m_printedPages);
    // One page a turn, so that Cancel is heard between pages.
    QTimer::singleShot(0, this, &LMBookPrintController::printNextPage);
}

void LMBookPrintController::drawPrintedPage(int n)
{
    LMBookPrintView *view = printView();
    const QRectF part = view->rectForPage(n);
    const QRectF sheet = printInfo()->paperRect(QPrinter::DevicePixel);
    // From view units to printer pixels: a view 600 wide on a sheet of 2400 pixels gives 4, used
    // for both axes. The shift below comes after the scaling and is therefore in view units.
    const qreal scale = sheet.width() / std::max(1, view->width());
    m_painter.save();
    m_painter.scale(scale, scale);
    m_painter.translate(-part.topLeft());
    m_painter.setClipRect(part);
    view->drawRect(m_painter, part);
    m_painter.restore();
}

void LMBookPrintController::endPrintJob(bool success)
{
    // end() stands first so that the painter is closed even when success is false. The file is
    // complete only after it.
    const bool written = m_painter.end() && success;
    delete m_progress.data();
    if (!m_finalPath.isEmpty()) {
        printInfo()->setOutputFileName(m_finalPath);
        if (written) {
            QFile::remove(m_finalPath);
            if (!QFile::rename(m_partialPath, m_finalPath))
                LMLogError("The printed file could not be put in place");
        }
        QFile::remove(m_partialPath);
    }
    printOperationDidRun(printInfo(), written, m_printWindow);
}

void LMBookPrintController::cancelPrintJob()
{
    // The job is aborted before the painter ends, so that ending it does not send the pages. A
    // file already at the final path stays untouched, and reporting is left to the caller.
    printInfo()->abort();
    m_painter.end();
    delete m_progress.data();
    if (!m_finalPath.isEmpty()) {
        QFile::remove(m_partialPath);
        printInfo()->setOutputFileName(m_finalPath);
    }
}

void LMBookPrintController::printOperationDidRun(QPrinter *printOperation, bool success, void *contextInfo)
{
    // 5. Only the dialog that ran; tell the asker how it went.
    if (!m_printWindow || contextInfo != m_printWindow.data())
        return;
    delete m_printWindow.data();
    m_printWindow = nullptr;
    if (m_delegate)
        m_delegate->printOperationDidRun(printOperation, success, this);
}
