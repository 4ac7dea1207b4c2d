// The index print sheet: its window, and the pages made one per turn of the
// event loop, encoded and written on a worker.
#include "prints/IndexPrintController.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/printing/BRPrintProduct.h"
#include "platform/AtomicFile.h"
#include "platform/MainThread.h"
#include "prints/LMIndexTitleView.h"
#include "prints/LMIndexView.h"

namespace {
// ImagePath is read from the incoming picture records and also written into the page records; the
// other two keys are only written here.
const QString kIndexImagePathKey = QStringLiteral("ImagePath");
const QString kIndexIndexPrintKey = QStringLiteral("IndexPrint");
const QString kIndexTitleKey = QStringLiteral("IndexTitle");
// How often a page waiting for its previews looks again.
constexpr int kIndexPreviewPollMs = 20;

// Encodes and writes one page; any thread. The page appears under its name
// whole, but is not synced to disk: it lives in this run's own temporary
// folder, which the next start removes after a crash, so a sync would buy
// nothing and only make each page wait for every other program's writes.
bool writeIndexPage(const QImage &page, const QString &path)
{
    // The JPEG is encoded in memory first, so a failed encoding leaves no file behind.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(IndexPrintController::JpegQuality);
    if (!writer.write(page))
        return false;
    // The data goes to a ".part" name and is renamed only after the write and the flush succeeded.
    // If any of these steps fails, the partial file is removed and the caller gets false.
    QFile file(path + QStringLiteral(".part"));
    const bool written = file.open(QIODevice::WriteOnly) && atomicfile::writeAll(file, jpeg) && file.flush();
    file.close();
    if (written && file.rename(path))
        return true;
    file.remove();
    return false;
}
} // namespace

IndexPrintController *IndexPrintController::sharedController()
{
    static IndexPrintController *shared = new IndexPrintController;
    return shared;
}

IndexPrintController::IndexPrintController() : m_pool(std::make_unique<QThreadPool>())
{
    // One thread keeps the pages in order. A run can be aborted while its last page is still on
    // the worker; pages of a following run then queue behind that one.
    m_pool->setMaxThreadCount(1);
}

IndexPrintController::~IndexPrintController()
{
    // The worker's task holds this object's pointer, so it must end before any member goes. The
    // window is deleted here too, while the members its destroyed handler touches still exist.
    m_pool->waitForDone();
    delete m_window;
}

void IndexPrintController::buildWindow()
{
    m_window = new QDialog;
    m_window->setObjectName(QStringLiteral("IndexPrints"));
    m_window->setWindowTitle(LMLocalizedString(QStringLiteral("Index Print")));
    m_window->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(m_window);
    auto *intro = new QLabel(LMLocalizedString(QStringLiteral("The pictures are laid on contact sheets, which are printed with them.")),
                             m_window);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto *row = new QHBoxLayout;
    auto *label = new QLabel(LMLocalizedString(QStringLiteral("Title:")), m_window);
    m_titleField = new QLineEdit(m_window);
    m_titleField->setObjectName(QStringLiteral("_titleField"));
    m_titleField->setPlaceholderText(LMLocalizedString(QStringLiteral("No title")));
    label->setBuddy(m_titleField);
    row->addWidget(label);
    row->addWidget(m_titleField, 1);
    layout->addLayout(row);
    m_progressIndicator = new QProgressBar(m_window);
    m_progressIndicator->setObjectName(QStringLiteral("_progressIndicator"));
    m_progressIndicator->hide();
    layout->addWidget(m_progressIndicator);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(LMLocalizedString(QStringLiteral("Cancel")), m_window);
    m_cancelButton->setObjectName(QStringLiteral("_cancelButton"));
    m_okButton = new QPushButton(LMLocalizedString(QStringLiteral("OK")), m_window);
    m_okButton->setObjectName(QStringLiteral("_okButton"));
    m_okButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    layout->addLayout(buttons);
    m_window->resize(440, m_window->sizeHint().height());
    // A window closed under a running sheet takes it along: the run stops and lays nothing.
    connect(m_window, &QObject::destroyed, this, [this] {
        if (m_running)
            m_cancelled = true;
    });
    connect(m_okButton, &QPushButton::clicked, this, [this] { okButtonClicked(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancelButtonClicked(); });
    // Escape and the window's close button are Cancel too.
    connect(m_window, &QDialog::rejected, this, [this] {
        if (m_running)
            cancelButtonClicked();
        else if (m_delegate)
            didEndSheet(-1);
    });
}

bool IndexPrintController::isVisible() const
{
    return m_window && m_window->isVisible();
}

// ---- Opening

void IndexPrintController::showAsSheet(QWidget *parent, const QList<QVariantMap> &records, LMIndexPrintDelegate *delegate)
{
    // 1. Open once, and only with pictures to print.
    if (isVisible() || m_running || records.isEmpty())
        return;
    // The window is built on first use, and again when it was destroyed together with the parent
    // it had been attached to; the QPointer is null in both cases.
    if (!m_window)
        buildWindow();
    // 2. The title field keeps the text of its last use.
    m_progressIndicator->hide();
    m_okButton->setEnabled(true);
    m_titleField->setEnabled(true);
    // The delegate is kept as a plain pointer and used until didEndSheet, so it must outlive the
    // sheet.
    m_delegate = delegate;
    m_images = records;
    // 3. Open as a sheet on the caller's window.
    if (parent && m_window->parentWidget() != parent->window())
        m_window->setParent(parent->window(), m_window->windowFlags());
    m_window->open();
}

void IndexPrintController::okButtonClicked()
{
    if (m_running)
        return;
    // Title and OK are locked for the run, while Cancel stays usable. didEndSheet unlocks them.
    m_okButton->setEnabled(false);
    m_titleField->setEnabled(false);
    processImages();
}

void IndexPrintController::cancelButtonClicked()
{
    if (!m_running) {
        didEndSheet(-1);
        return;
    }
    // The page being written finishes first; its end handler sees this.
    m_cancelled = true;
    m_cancelButton->setEnabled(false);
    // With a page on the worker, pageWritten brings control back to processNextPage, which does
    // the clean-up. Otherwise a turn is queued here, so that the cancel need not wait for the next
    // preview poll; whichever turn comes first ends the run, and the later one fails the run
    // check.
    if (!m_writing)
        QTimer::singleShot(0, this, [this, run = m_run] {
            if (run == m_run && m_running)
                processNextPage();
        });
}

// ---- Pages

QString IndexPrintController::temporaryFileNameWithExtension(const QString &extension)
{
    // Without a temporary folder the name is empty, which writePage counts as a page that failed
    // to write.
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty())
        return {};
    return folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u'.' + extension;
}

QSizeF IndexPrintController::pageSizeForWidth(double width)
{
    // The height is rounded down to whole pixels: a width of 1000 gives 666. A width of 0 gives an
    // empty size, which processImages refuses.
    return QSizeF(width, std::floor(width / 3.0 * 2.0));
}

int IndexPrintController::picturesPerPageForPageSize(const QSizeF &page, bool titled)
{
    // A throwaway view does the counting, with the same title band as a run. A page of 1800 x 1200
    // has cells of 200 x 200, so 9 x 6 = 54 pictures; with a title 1000 of the height remain, so 9
    // x 5 = 45.
    LMIndexView view;
    view.setPageSize(QSizeF(page.width(), titled ? page.height() - page.height() / 6.0 : page.height()));
    return view.picturesPerPage();
}

void IndexPrintController::processImages()
{
    // 1. Show the progress over the pictures.
    m_progressIndicator->setRange(0, int(m_images.size()));
    m_progressIndicator->setValue(0);
    m_progressIndicator->show();
    // 2. Lay the pages out at the width of the selected format.
    const BRProductPtr format = m_delegate ? m_delegate->selectedProduct() : nullptr;
    const LMPrintProductPtr printFormat = BRPrintProduct::forProduct(format);
    // A missing format leaves the width at 0 and ends in the abort below.
    const double width = printFormat ? std::floor(printFormat->sizeInPixel().width()) : 0;
    m_title = m_titleField->text().trimmed();
    m_page = pageSizeForWidth(width);
    m_indexPrints.clear();
    m_failedPages.clear();
    if (m_page.width() < 1 || m_page.height() < 1) {
        LMLogError("index print: the format has no pixel size");
        abort(QString());
        return;
    }
    // 3. The band takes the top sixth when there is a title.
    m_indexView = std::make_unique<LMIndexView>();
    const double band = m_title.isEmpty() ? 0 : m_page.height() / 6.0;
    m_indexView->setPageSize(QSizeF(m_page.width(), m_page.height() - band));
    // 5. A page too small for one cell still takes one picture.
    m_perPage = m_indexView->picturesPerPage();
    m_start = 0;
    m_writtenPictures = 0;
    m_drawnPage = QImage();
    // Rounds up so that a partly filled last page counts: 100 pictures at 45 a page give 144 / 45
    // = 3. picturesPerPage returns at least 1, so the division is valid.
    m_pages = int((m_images.size() + m_perPage - 1) / m_perPage);
    m_cancelled = false;
    m_running = true;
    m_writing = false;
    // Each queued callback carries the run number it was made under and does nothing once the
    // number has moved on. didEndSheet raises it as well, so leftovers of an ended run cannot act
    // on the next one.
    ++m_run;
    m_pageWait.start();
    // 6. One page a turn, so that progress and Cancel stay live.
    QTimer::singleShot(0, this, [this, run = m_run] {
        if (run == m_run)
            processNextPage();
    });
}

// Returns true when each picture of the page has its mid-size preview. False with a path in failed
// means that picture cannot be loaded; false with failed left empty makes the caller poll again
// until the timeout. The loop goes on past a preview that is not there yet, so one pass requests
// the loads for the whole page.
bool IndexPrintController::previewsReady(int start, int count, QString *failed)
{
    bool ready = true;
    for (int i = start; i < start + count; ++i) {
        const QString path = m_images.at(i).value(kIndexImagePathKey).toString();
        const std::shared_ptr<BRImage> image = path.isEmpty() ? nullptr : BRImagePool::pool()->imageForPath(path);
        if (!image || image->failedToLoad()) {
            *failed = path;
            return false;
        }
        if (image->hasImage(BRImage::Slot::Mid))
            continue;
        // Asking queues the load; the page waits for it.
        image->midImage();
        ready = false;
    }
    return ready;
}

QImage IndexPrintController::drawPage(int start, int count)
{
    // The size is already whole, since width and height were both rounded down. The white fill is
    // required: LMIndexView::drawPage does not clear the background itself.
    QImage page(m_page.toSize(), QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const double band = m_title.isEmpty() ? 0 : m_page.height() / 6.0;
    if (band > 0)
        LMIndexTitleView::drawTitle(painter, QRectF(0, 0, m_page.width(), band), m_title);
    m_indexView->setImages(m_images.mid(start, count));
    // The grid view knows nothing of the band; it was given the reduced height and draws from its
    // own origin, so the painter is moved down below the title.
    painter.translate(0, band);
    m_indexView->drawPage(painter);
    return page;
}

// One step of the run, entered from timers. It handles a cancel first, then hands over a waiting
// page, then finishes or draws the next page. Where it returns because of m_writing it sets no
// timer: pageWritten queues the next step.
void IndexPrintController::processNextPage()
{
    if (!m_running)
        return;
    if (m_cancelled) {
        // The page on the worker finishes first; its end comes back here.
        if (m_writing)
            return;
        m_drawnPage = QImage();
        removeWrittenPages();
        m_running = false;
        didEndSheet(-1);
        return;
    }
    // The page drawn while the worker was busy goes first.
    if (!m_drawnPage.isNull()) {
        if (m_writing)
            return;
        // std::exchange empties m_drawnPage, which frees the single waiting place for the page
        // drawn further down in this same step.
        writePage(std::exchange(m_drawnPage, QImage()), m_drawnPictures);
    }
    const int total = int(m_images.size());
    if (m_start >= total) {
        // All pictures are drawn, but the last page may still be on the worker; finishing now
        // would leave it out of the result.
        if (!m_writing)
            finish();
        return;
    }
    const int chunk = std::min(m_perPage, total - m_start);
    QString failed;
    if (!previewsReady(m_start, chunk, &failed)) {
        if (!failed.isEmpty() || m_pageWait.elapsed() > PreviewTimeoutMs) {
            // The path is passed as a copy, because abort ends in didEndSheet, which clears
            // m_images. On a timeout the page's first picture is named, which need not be the one
            // that was late.
            abort(failed.isEmpty() ? m_images.at(m_start).value(kIndexImagePathKey).toString() : failed);
            return;
        }
        QTimer::singleShot(kIndexPreviewPollMs, this, [this, run = m_run] {
            if (run == m_run)
                processNextPage();
        });
        return;
    }
    // The next page is drawn while the worker encodes the one before, so
    // that drawing and encoding overlap; one page waits at most.
    const QImage page = drawPage(m_start, chunk);
    m_start += chunk;
    // The timeout is counted per page, from the moment the page before it was drawn.
    m_pageWait.restart();
    if (m_writing) {
        m_drawnPage = page;
        m_drawnPictures = chunk;
        return;
    }
    writePage(page, chunk);
    // This turn draws the following page while the worker encodes the one just handed over.
    QTimer::singleShot(0, this, [this, run = m_run] {
        if (run == m_run)
            processNextPage();
    });
}

void IndexPrintController::writePage(const QImage &page, int pictures)
{
    const QString path = temporaryFileNameWithExtension(QStringLiteral("jpg"));
    m_writing = true;
    // The page is captured by value, so the worker has its own reference to the pixels. The run
    // number is compared only in the queued reply, not on the worker thread.
    m_pool->start([this, page, path, pictures, run = m_run] {
        const bool written = !path.isEmpty() && writeIndexPage(page, path);
        platform::invokeQueued(this, [this, path, pictures, written, run] {
            if (run == m_run)
                pageWritten(path, pictures, written);
            else if (written)
                QFile::remove(path); // the run ended meanwhile and laid nothing
        });
    });
}

void IndexPrintController::pageWritten(const QString &path, int pictures, bool written)
{
    // Must be cleared before the next step runs, since processNextPage neither hands over a page
    // nor finishes while it is set. A page that failed to write does not stop the run; it is
    // counted, and finish reports it.
    m_writing = false;
    if (written) {
        QVariantMap record{{kIndexImagePathKey, path}, {kIndexIndexPrintKey, true}};
        if (!m_title.isEmpty())
            record.insert(kIndexTitleKey, m_title);
        m_indexPrints.append(record);
    } else {
        LMLogError("can't write data to file: %@", QFileInfo(path).fileName());
        m_failedPages << path;
    }
    m_writtenPictures += pictures;
    // The progress bar is gone if the window was destroyed during the run.
    if (m_progressIndicator)
        m_progressIndicator->setValue(m_writtenPictures);
    emit progressed(int(m_indexPrints.size() + m_failedPages.size()), m_pages);
    QTimer::singleShot(0, this, [this, run = m_run] {
        if (run == m_run)
            processNextPage();
    });
}

void IndexPrintController::removeWrittenPages()
{
    for (const QVariant &record : std::as_const(m_indexPrints))
        QFile::remove(record.toMap().value(kIndexImagePathKey).toString());
    m_indexPrints.clear();
}

void IndexPrintController::finish()
{
    // 7. Close the sheet and tell which pages could not be saved.
    if (m_progressIndicator)
        m_progressIndicator->setValue(int(m_images.size()));
    m_running = false;
    m_indexView.reset();
    // Counted before didEndSheet, whose delegate call could open the sheet again. The delegate
    // receives only the pages that were saved, which may be none.
    const int failed = int(m_failedPages.size());
    didEndSheet(1);
    if (failed > 0)
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("Some index pages could not be saved")),
                        QStringLiteral("%@ of the index pages could not be written to the temporary folder. Check the free space on the disk."),
                        LMLocalizedString(QStringLiteral("OK")), {}, {}, QVariant(QVariantList{failed}));
}

void IndexPrintController::abort(const QString &failedPicture)
{
    // The files must go first: didEndSheet clears m_indexPrints, and with it the only list of
    // their paths.
    removeWrittenPages();
    m_running = false;
    m_indexView.reset();
    didEndSheet(-1);
    if (failedPicture.isEmpty())
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("The index print could not be made")),
                        QStringLiteral("The format has no size in pixels to lay the pages out."), LMLocalizedString(QStringLiteral("OK")));
    else
        LMRunAlertPanel(LMLocalizedString(QStringLiteral("The index print could not be made")),
                        QStringLiteral("The picture “%@” could not be loaded, so no index page was laid."),
                        LMLocalizedString(QStringLiteral("OK")), {}, {}, QVariant(QVariantList{QFileInfo(failedPicture).fileName()}));
}

// ---- Closing

void IndexPrintController::didEndSheet(int code)
{
    ++m_run;
    m_running = false;
    m_writing = false;
    m_drawnPage = QImage();
    if (m_window) {
        // Without the blocker, done would emit rejected, and its handler would enter didEndSheet
        // again because m_delegate is still set.
        const QSignalBlocker blocker(m_window.data());
        m_window->done(code == 1 ? QDialog::Accepted : QDialog::Rejected);
        m_progressIndicator->hide();
        m_okButton->setEnabled(true);
        m_cancelButton->setEnabled(true);
        m_titleField->setEnabled(true);
    }
    // Delegate and pages are moved to locals and the state is cleared before the call, so the
    // delegate finds the controller idle and may open the sheet again from inside it.
    LMIndexPrintDelegate *delegate = m_delegate;
    const QVariantList pages = m_indexPrints;
    m_delegate = nullptr;
    m_images.clear();
    m_indexPrints.clear();
    m_indexView.reset();
    if (code == 1 && delegate)
        delegate->didCreateIndexPrints(pages);
}

QDialog *IndexPrintController::window() const
{
    return m_window;
}

QLineEdit *IndexPrintController::titleField() const
{
    return m_titleField;
}

QProgressBar *IndexPrintController::progressIndicator() const
{
    return m_progressIndicator;
}

QPushButton *IndexPrintController::okButton() const
{
    return m_okButton;
}

QPushButton *IndexPrintController::cancelButton() const
{
    return m_cancelButton;
}
