#include "documents/BookQuickLook.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "designer/BRBook.h"
#include "documents/BRBookPDFCreator.h"
#include "helpers/LMLog.h"
#include "images/BRImageLoadingSystem.h"
#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"
#include "platform/ParallelMap.h"

namespace bookquicklook {

namespace {

const QString kQuickLookFolderBookQuickLook = QStringLiteral("QuickLook");
const QString kQuickLookFileBookQuickLook = QStringLiteral("Preview.pdf");
constexpr int kIdleCheckMs = 100; // how soon a cancel ends the wait for the loader

// One preview drawn at a time, on the writer's one thread: a newer one waits
// there behind an older one, which was cancelled and stops after its current
// page. The copy a drawing draws is made and dropped on the main thread,
// where the book's notifications reach it.
struct Drawing
{
    BRBookPtr book;
    std::atomic<bool> cancelled = false;
};

struct QuickLookWriter
{
    QThreadPool pool;
    // The drawings not yet dropped; held while a preview is put in place, so
    // that a cancel that returned is never followed by the cancelled preview.
    std::mutex mutex;
    std::vector<std::shared_ptr<Drawing>> drawings;
    std::function<void()> drawnHook;

    QuickLookWriter()
    {
        pool.setMaxThreadCount(1);
        backgroundwork::addStopper([this](std::chrono::milliseconds timeout) {
            cancelAll();
            const bool stopped = pool.waitForDone(int(timeout.count()));
            if (stopped)
                platform::waitForPool(pool);
            return stopped;
        });
    }

    void cancelAll()
    {
        std::lock_guard lock(mutex);
        for (const std::shared_ptr<Drawing> &drawing : drawings)
            drawing->cancelled = true;
    }

    // Main thread.
    void drop(const std::shared_ptr<Drawing> &drawing)
    {
        {
            std::lock_guard lock(mutex);
            std::erase(drawings, drawing);
        }
        drawing->book.reset();
    }
};

QuickLookWriter &writer()
{
    // Lives for the run: the stop of the background work ends its preview.
    static QuickLookWriter *shared = new QuickLookWriter;
    return *shared;
}

QString previewPath(const QString &package)
{
    return package + u'/' + kQuickLookFolderBookQuickLook + u'/' + kQuickLookFileBookQuickLook;
}

bool writePreview(Drawing &drawing, const QString &package, QuickLookWriter &state)
{
    // The pictures being shown come first: the preview asks for its own
    // from the same two loading workers.
    while (!drawing.cancelled && !BRImageLoadingSystem::sharedLoadingSystem()->waitUntilIdle(kIdleCheckMs)) {
    }
    if (drawing.cancelled)
        return false;
    const QString folder = package + u'/' + kQuickLookFolderBookQuickLook;
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(folder + u'/' + kQuickLookFileBookQuickLook);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    BRBookPDFCreator creator;
    creator.setBook(drawing.book.get());
    creator.setCancelFlag(&drawing.cancelled);
    // On the disk before the lock, so that a cancel waits for a rename at most.
    if (!creator.savePDFToDevice(&file) || !file.flush() || ::fdatasync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    if (state.drawnHook)
        state.drawnHook();
    std::lock_guard lock(state.mutex);
    if (drawing.cancelled) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void writeLater(const BRBook &book, const QString &package, std::function<void()> written)
{
    // A save on the saving thread: the main thread waits for it in an event loop.
    if (!platform::isMainThread()) {
        platform::runOnMainThread([&] { writeLater(book, package, std::move(written)); }, true);
        return;
    }
    QuickLookWriter &state = writer();
    const auto drawing = std::make_shared<Drawing>();
    drawing->book = book.copy();
    state.cancelAll();
    {
        std::lock_guard lock(state.mutex);
        state.drawings.push_back(drawing);
    }
    platform::startOnPool(state.pool, [drawing, package, written = std::move(written), &state] {
        QElapsedTimer timer;
        timer.start();
        if (writePreview(*drawing, package, state)) {
            if (written)
                written();
        } else if (!drawing->cancelled) {
            // A preview that cannot be written does not fail the save.
            LMLogError("could not write the Quick Look preview of %@", package);
        }
        LMLogDebug("Quick Look preview of %@ took %.2fs", package, timer.elapsed() / 1000.0);
        // The preview would become the package's icon; this desktop keeps no icons in files.
        platform::runOnMainThread([&state, drawing] { state.drop(drawing); });
    });
}

void cancel()
{
    writer().cancelAll();
}

void keepPrevious(const QString &oldPackage, const QString &newPackage)
{
    const QString previous = previewPath(oldPackage);
    if (!QFileInfo(previous).isFile() || !QDir().mkpath(newPackage + u'/' + kQuickLookFolderBookQuickLook))
        return;
    // A link costs nothing and keeps the file's time; a copy is given it back.
    const QString kept = previewPath(newPackage);
    if (::link(QFile::encodeName(previous).constData(), QFile::encodeName(kept).constData()) == 0)
        return;
    QFile copy(kept);
    if (!QFile::copy(previous, kept) || !copy.open(QIODevice::ReadWrite)
        || !copy.setFileTime(QFileInfo(previous).lastModified(), QFileDevice::FileModificationTime))
        LMLogWarn("the previous Quick Look preview was not kept for %@", newPackage);
}

bool isOutdated(const QString &package)
{
    const QFileInfo preview(previewPath(package));
    if (!preview.isFile())
        return true;
    const QFileInfoList books = QDir(package).entryInfoList({QStringLiteral("*.pbf")}, QDir::Files, QDir::Time);
    return !books.isEmpty() && books.first().lastModified() > preview.lastModified();
}

void waitUntilWritten()
{
    QuickLookWriter &state = writer();
    platform::waitForPool(state.pool);
    std::vector<std::shared_ptr<Drawing>> done;
    {
        std::lock_guard lock(state.mutex);
        done = state.drawings;
    }
    for (const std::shared_ptr<Drawing> &drawing : done)
        state.drop(drawing);
}

void setDrawnHookForTests(std::function<void()> hook)
{
    writer().drawnHook = std::move(hook);
}

} // namespace bookquicklook
