#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

#include "model/product/BRProduct.h"

class LMIndexView;
class QDialog;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QThreadPool;
class QWidget;

// Who receives the index pages: the prints screen.
class LMIndexPrintDelegate
{
public:
    virtual ~LMIndexPrintDelegate() = default;
    // One record per page ("ImagePath", "IndexPrint", and "IndexTitle" with a title).
    virtual void didCreateIndexPrints(const QVariantList &pages) = 0;
    // The format whose pixel width sets the page.
    virtual BRProductPtr selectedProduct() const = 0;
};

// The index print sheet: the customer types an optional title and confirms;
// the pictures of the prints grid are laid on 3:2 contact sheets as wide as
// the format's pixel width, under the title, and each page is saved as a
// JPEG in the temporary folder and handed to the delegate. Pages are drawn
// one per turn of the event loop once their previews are loaded, and
// encoded and written on a worker while the next page is drawn; progress
// shows per page and Cancel removes the pages already written and lays none. A window-modal dialog; one shared
// instance. Main thread only.
class IndexPrintController : public QObject
{
    Q_OBJECT
public:
    static constexpr int JpegQuality = 90;
    // How long one page's previews may take to load.
    static constexpr int PreviewTimeoutMs = 60000;

    static IndexPrintController *sharedController();
    IndexPrintController();
    ~IndexPrintController() override;

    // records: the print cells' grid records. Nothing happens while the
    // sheet is shown or without records.
    void showAsSheet(QWidget *parent, const QList<QVariantMap> &records, LMIndexPrintDelegate *delegate);
    bool isVisible() const;
    bool isMakingPages() const { return m_running; }
    void okButtonClicked();
    void cancelButtonClicked();
    // A file in the temporary folder under a new unique name.
    static QString temporaryFileNameWithExtension(const QString &extension);
    // The page's size for a format pixel width: w x (w / 3 x 2).
    static QSizeF pageSizeForWidth(double width);
    // Pictures on one page for that page size and title (computed as the run does).
    static int picturesPerPageForPageSize(const QSizeF &page, bool titled);

    QDialog *window() const;
    QLineEdit *titleField() const;
    QProgressBar *progressIndicator() const;
    QPushButton *okButton() const;
    QPushButton *cancelButton() const;

signals:
    // After each page written, and at the end (made pages, all pages).
    void progressed(int pages, int total);

private:
    void buildWindow();
    void processImages();
    void processNextPage();
    // Whether the page's previews are all loaded; fills failed with a picture that cannot be.
    bool previewsReady(int start, int count, QString *failed);
    QImage drawPage(int start, int count);
    // Hands a drawn page to the worker, which encodes and writes it.
    void writePage(const QImage &page, int pictures);
    void pageWritten(const QString &path, int pictures, bool written);
    void finish();
    void abort(const QString &failedPicture);
    void removeWrittenPages();
    void didEndSheet(int code);

    QPointer<QDialog> m_window;
    // The sheet goes with the window it was opened on: its controls are watched.
    QPointer<QLineEdit> m_titleField;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QPushButton> m_okButton;
    QPointer<QPushButton> m_cancelButton;
    LMIndexPrintDelegate *m_delegate = nullptr;
    QList<QVariantMap> m_images;
    QVariantList m_indexPrints;
    QStringList m_failedPages;
    std::unique_ptr<LMIndexView> m_indexView;
    std::unique_ptr<QThreadPool> m_pool;
    QSizeF m_page;
    QString m_title;
    int m_start = 0; // the first picture of the next page to draw
    int m_writtenPictures = 0;
    QImage m_drawnPage; // drawn while the worker was busy, not yet handed over
    int m_drawnPictures = 0;
    int m_perPage = 1;
    int m_pages = 0;
    int m_run = 0;
    bool m_running = false;
    bool m_writing = false;
    bool m_cancelled = false;
    QElapsedTimer m_pageWait;
};
