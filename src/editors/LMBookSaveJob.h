#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <memory>

class BRBook;
class Error;

class QWidget;

// Saves a photo book on a saving thread of its own, so that writing many
// large pictures never freezes the window. The caller waits in an event loop
// until the save has ended and gets its result; meanwhile the saving thread
// writes a copy of the book, the caller's views go on drawing the book itself,
// and the window takes no input. A window-modal progress sheet with Cancel shows once
// the save takes longer than a blink, and the status line says "Saving
// Photobook". Cancel ends the save before the new book is switched in and
// keeps the old files; once it is switched in, the save runs to its end.
// Main thread.
class LMBookSaveJob : public QObject
{
    Q_OBJECT
public:
    static constexpr int SheetDelayMilliseconds = 400;

    // window: the window the sheet belongs to and whose input waits (null: the
    // active window). statusView: the status line's place (null: where it is).
    explicit LMBookSaveJob(QWidget *window = nullptr, QWidget *statusView = nullptr);
    ~LMBookSaveJob() override;

    // As BRBook::save: at the book's own path, as a package unless it was read from a single file.
    bool save(BRBook &book, Error *error);
    // As BRBook::saveAtPath.
    bool saveAtPath(BRBook &book, const QString &path, bool asPackage, Error *error);

    // The last save ended through Cancel (false and no error).
    bool wasCancelled() const { return m_cancelled; }
    // Whether a save of any job runs: timers and edits wait for its end.
    static bool isSaving();
    // The progress sheet while it is shown, else null.
    QProgressDialog *progressSheet() const { return m_sheet; }

signals:
    // The sheet was shown (tests press its Cancel).
    void progressSheetShown(QProgressDialog *sheet);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool run(BRBook &book, const QString &path, bool asPackage, Error *error);
    void showSheet();
    void stepReached(int step, bool switched);
    void cancelRequested();

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_statusView;
    QPointer<QProgressDialog> m_sheet;
    std::atomic<bool> m_cancelRequested = false;
    bool m_cancelled = false;
    bool m_switched = false;
    bool m_running = false;
    int m_step = 0;
};
