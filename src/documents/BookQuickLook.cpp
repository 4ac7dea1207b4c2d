#include "documents/BookQuickLook.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <unistd.h>

#include "designer/BRBook.h"
#include "documents/BRBookPDFCreator.h"
#include "helpers/LMLog.h"
#include "platform/BackgroundWork.h"
#include "platform/MainThread.h"
#include "platform/ParallelMap.h"

namespace bookquicklook {

namespace {

const QString kQuickLookFolderBookQuickLook = QStringLiteral("QuickLook");
const QString kQuickLookFileBookQuickLook = QStringLiteral("Preview.pdf");

// One preview at a time. The copy being drawn is made and dropped on the
// main thread, where the book's notifications reach it.
struct QuickLookWriter
{
    QThreadPool pool;
    std::atomic<bool> cancelled = false;
    BRBookPtr drawn;
    quint64 generation = 0; // of the copy in drawn

    QuickLookWriter()
    {
        pool.setMaxThreadCount(1);
        backgroundwork::addStopper([this](std::chrono::milliseconds timeout) {
            cancelled = true;
            const bool stopped = pool.waitForDone(int(timeout.count()));
            if (stopped)
                platform::waitForPool(pool);
            cancelled = false;
            return stopped;
        });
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

bool writePreview(const BRBook &book, const QString &package, const std::atomic<bool> &cancelled)
{
    const QString folder = package + u'/' + kQuickLookFolderBookQuickLook;
    if (!QDir().mkpath(folder))
        return false;
    QSaveFile file(folder + u'/' + kQuickLookFileBookQuickLook);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    BRBookPDFCreator creator;
    creator.setBook(&book);
    creator.setCancelFlag(&cancelled);
    if (!creator.savePDFToDevice(&file)) {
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
    cancel();
    state.drawn = book.copy();
    const BRBook *drawn = state.drawn.get();
    const quint64 generation = ++state.generation;
    platform::startOnPool(state.pool, [drawn, generation, package, written = std::move(written), &state] {
        QElapsedTimer timer;
        timer.start();
        if (writePreview(*drawn, package, state.cancelled)) {
            if (written)
                written();
        } else if (!state.cancelled) {
            // A preview that cannot be written does not fail the save.
            LMLogError("could not write the Quick Look preview of %@", package);
        }
        LMLogDebug("Quick Look preview of %@ took %.2fs", package, timer.elapsed() / 1000.0);
        // The preview would become the package's icon; this desktop keeps no icons in files.
        platform::runOnMainThread([&state, generation] {
            if (state.generation == generation)
                state.drawn.reset();
        });
    });
}

void cancel()
{
    if (!platform::isMainThread()) {
        platform::runOnMainThread([] { cancel(); }, true);
        return;
    }
    QuickLookWriter &state = writer();
    state.cancelled = true;
    platform::waitForPool(state.pool);
    state.cancelled = false;
    state.drawn.reset();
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
    state.drawn.reset();
}

} // namespace bookquicklook
