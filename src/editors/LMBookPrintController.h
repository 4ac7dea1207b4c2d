#pragma once

#include "designer/BRBook.h"
#include "editors/LMBookPrintProtocol.h"

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QRectF>

#include <memory>

class LMBookPrintView;
#include <QPrintDialog>
class QPrinter;
#include <QProgressDialog>

// Prints a book on the user's printer: its own copy of the book, an
// off-screen print view in a window of its own, the print dialog as a
// window-modal sheet, then the pages one by one with a progress panel and
// Cancel. Its printer settings are its own, so other printing keeps its
// margins. A print to a PDF file is written beside the file and put in its
// place only when whole. Main thread.
class LMBookPrintController : public QObject, public LMBookPrintProtocol
{
    Q_OBJECT
public:
    LMBookPrintController();
    ~LMBookPrintController() override;

    // Keeps a copy; a book at least twice as wide as high prints in landscape.
    void setBook(const BRBookPtr &book);
    BRBookPtr book() const { return m_book; }
    // Made on first use, with no margins.
    QPrinter *printInfo();
    void setPrintInfo(std::unique_ptr<QPrinter> printer);
    // In points.
    QSizeF paperSize();
    QRectF pageBounds();

    void configPrintView();
    LMBookPrintView *printView() const;
    // The dialog and the panels are modal to window (null: the active window).
    void print(LMBookPrintProtocol *sender, QWidget *window = nullptr);
    void printOperationDidRun(QPrinter *printOperation, bool success, void *contextInfo) override;

    // What tests answer and look at.
    QWidget *printWindow() const { return m_printWindow; }
    QPrintDialog *printDialog() const { return m_printDialog; }
    QProgressDialog *progressPanel() const { return m_progress; }

private:
    void runPrintJob();
    void printNextPage();
    void drawPrintedPage(int n);
    void endPrintJob(bool success);
    void cancelPrintJob();

    BRBookPtr m_book;
    std::unique_ptr<QPrinter> m_printInfo;
    QPointer<QWidget> m_printWindow;
    QPointer<QWidget> m_window;
    QPointer<QPrintDialog> m_printDialog;
    QPointer<QProgressDialog> m_progress;
    LMBookPrintProtocol *m_delegate = nullptr;
    QPainter m_painter;
    QString m_finalPath;   // the PDF file asked for; the pages go to m_partialPath first
    QString m_partialPath;
    int m_nextPage = 0;
    int m_lastPage = 0;
    int m_printedPages = 0;
    bool m_cancelled = false;
};
