#include "editors/LMBookSaveJob.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <thread>

#include "designer/BRBook.h"
#include "documents/BRBookManager.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMStatusViewController.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

namespace {

const QString kSavingPhotobookStatus = QStringLiteral("Saving Photobook");
const QString kCancelButtonSaveJob = QStringLiteral("Cancel");

// The steps of a save in their order; the sheet's bar counts them.
const QStringList kSaveStepsInOrder{QStringLiteral("folders made"),     QStringLiteral("cover preview written"),
                             QStringLiteral("pictures written"), QStringLiteral("book file written"),
                             QStringLiteral("switched"),         QStringLiteral("done")};
const QString kSwitchedStep = QStringLiteral("switched");

int g_savesRunning = 0;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

LMBookSaveJob::LMBookSaveJob(QWidget *window, QWidget *statusView)
    : m_window(window ? window : QApplication::activeWindow()), m_statusView(statusView)
{
}

LMBookSaveJob::~LMBookSaveJob()
{
    delete m_sheet.data();
}

bool LMBookSaveJob::isSaving()
{
    return g_savesRunning > 0;
}

bool LMBookSaveJob::save(BRBook &book, Error *error)
{
    if (book.bookPath().isEmpty())
        return book.save(error); // fails with its own error: there is nothing to write on a thread
    return run(book, book.bookPath(), !book.savedInOldFormat(), error);
}

bool LMBookSaveJob::saveAtPath(BRBook &book, const QString &path, bool asPackage, Error *error)
{
    return run(book, path, asPackage, error);
}

bool LMBookSaveJob::run(BRBook &book, const QString &path, bool asPackage, Error *error)
{
    m_cancelRequested = false;
    m_cancelled = false;
    m_switched = false;
    m_step = 0;
    // The saving thread writes a copy. The window goes on drawing the book,
    // and previews arriving go on reaching its pictures, while the copy's
    // pictures move into a package that is not in place yet; the book takes
    // where they went once the save is in.
    const BRBookPtr saving = book.copy();
    // The question about missing pictures comes before any progress: asked
    // from the saving thread, it would stand under the progress sheet, each
    // waiting for the other.
    if (!BRBookManager::defaultManager()->askToIgnoreMissingPictures(*saving)) {
        m_cancelled = true;
        LMLogDebug("saving the photo book was cancelled at the missing pictures");
        return false;
    }
    ++g_savesRunning;
    m_running = true;
    LMStatusViewController::sharedController()->startLongRunAction(kSavingPhotobookStatus, m_statusView);
    // The window takes no input until the save has ended, the sheet or not.
    qApp->installEventFilter(this);
    QTimer sheetTimer;
    sheetTimer.setSingleShot(true);
    connect(&sheetTimer, &QTimer::timeout, this, &LMBookSaveJob::showSheet);
    sheetTimer.start(SheetDelayMilliseconds);

    QEventLoop loop;
    bool saved = false;
    Error saveError;
    std::thread saver([&] {
        BRBookManager::setSaveProgressForThisThread([this](const QString &step) {
            const int index = kSaveStepsInOrder.indexOf(step);
            if (index >= 0)
                platform::invokeQueued(this, [this, index, switched = step == kSwitchedStep] {
                    stepReached(index + 1, switched);
                });
            return !m_cancelRequested.load();
        });
        saved = saving->saveAtPath(path, asPackage, &saveError);
        BRBookManager::setSaveProgressForThisThread(nullptr);
        platform::invokeQueued(&loop, [&loop] { loop.quit(); });
    });
    loop.exec();
    saver.join();
    if (saved)
        book.adoptSavedCopy(*saving);

    sheetTimer.stop();
    m_running = false;
    qApp->removeEventFilter(this);
    delete m_sheet.data();
    LMStatusViewController::sharedController()->stopLongRunAction();
    --g_savesRunning;
    m_cancelled = !saved && m_cancelRequested && saveError.isNull();
    if (m_cancelled)
        LMLogDebug("saving the photo book was cancelled; the old files are kept");
    if (!saved && error && !saveError.isNull())
        *error = saveError;
    return saved;
}

void LMBookSaveJob::showSheet()
{
    if (m_sheet)
        return;
    // A question of the save (a picture gone meanwhile) stands: the sheet
    // over it would block its buttons and wait for it in turn.
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(SheetDelayMilliseconds, this, [this] {
            if (m_running)
                showSheet();
        });
        return;
    }
    auto *sheet = new QProgressDialog(m_window);
    sheet->setObjectName(QStringLiteral("bookSaveProgress"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(LMLocalizedString(kSavingPhotobookStatus));
    sheet->setLabelText(LMLocalizedString(kSavingPhotobookStatus));
    sheet->setAutoClose(false);
    sheet->setAutoReset(false);
    sheet->setMinimumDuration(0);
    sheet->setRange(0, int(kSaveStepsInOrder.size()));
    sheet->setValue(m_step);
    if (m_switched)
        sheet->setCancelButton(nullptr);
    else
        sheet->setCancelButtonText(LMLocalizedString(kCancelButtonSaveJob));
    // Cancel keeps the sheet up until the save has stopped.
    disconnect(sheet, &QProgressDialog::canceled, sheet, nullptr);
    connect(sheet, &QProgressDialog::canceled, this, &LMBookSaveJob::cancelRequested);
    m_sheet = sheet;
    sheet->open();
    emit progressSheetShown(sheet);
}

void LMBookSaveJob::stepReached(int step, bool switched)
{
    m_step = std::max(m_step, step);
    m_switched = m_switched || switched;
    if (!m_sheet)
        return;
    m_sheet->setValue(m_step);
    // Past the switch the new book is in place: the save can only be finished.
    if (m_switched)
        m_sheet->setCancelButton(nullptr);
}

void LMBookSaveJob::cancelRequested()
{
    if (m_switched)
        return;
    m_cancelRequested = true;
    if (m_sheet)
        if (auto *button = m_sheet->findChild<QPushButton *>())
            button->setEnabled(false);
}

bool LMBookSaveJob::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window || !watched->isWidgetType() || !isUserInput(event->type()))
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->window() != m_window->window())
        return false; // the sheet, the alerts of the save and other windows go on
    if (event->type() == QEvent::Close)
        event->ignore();
    return true;
}
