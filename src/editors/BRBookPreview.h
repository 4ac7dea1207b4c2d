#pragma once

#include "designer/BRBook.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BRBookPreviewContentView;
class BRDElement;
class BRFullscreenWindow;
class BRImage;
#include <QProgressDialog>
class QScreen;

// The full-screen book preview: the front cover, every page or spread and
// the back cover of a book, one after the other, large on the whole screen.
// Before the screen switches, the large previews of the first pictures shown
// big are loaded on a worker behind a window-modal panel with a Stop button,
// as many as the preview budget holds, in page order from the first page
// shown; the others load while their page is shown. Leaving posts
// "bookPreviewDidEndNotification". One shared instance. Main thread.
class BRBookPreview : public QObject
{
    Q_OBJECT
public:
    static inline const QString DidEndNotification = QStringLiteral("bookPreviewDidEndNotification");
    // The notification's user info: the preview index shown last (an int).
    static inline const QString PageIndexKey = QStringLiteral("pageIndex");
    // A photo shown larger than this many points has its large preview loaded first.
    static constexpr double LargePhotoPoints = 400.0;

    static BRBookPreview *preview();
    static bool hasSharedPreview();
    // Leaves the shared preview and destroys it; the next preview() makes a new one.
    static void releaseSharedPreview();
    // The window the preparing panel is modal to and whose screen the preview covers. Not owned.
    static void setMainWindow(QWidget *window);

    ~BRBookPreview() override;

    BRBookPtr book() const { return m_book; }
    void setBook(const BRBookPtr &book) { m_book = book; }

    // Index 0 is the front cover, 1 to n - 1 the pages, n the back cover,
    // n being the number of page elements.
    void runPreviewForBook(const BRBookPtr &book, int page);
    void showNextPage();
    void showPreviousPage();
    // Posts the notification only when a run was on the screen.
    void exitPreview();
    void stopPictureLoad();

    // The preload's pictures for one page: each photo whose side at the
    // scaling factor (points per millimetre) is above LargePhotoPoints.
    void updatePictureLoadForRootElement(const BRDElement &root, double scalingFactor);

    int currentPage() const { return m_currentPage; }
    int pageCount() const { return m_pageCount; }
    bool isFullScreen() const { return m_isFullScreen; }
    bool isPreloading() const { return m_worker.joinable() && m_loadImagesSwitch.load(); }
    BRBookPreviewContentView *contentView() const;
    BRFullscreenWindow *window() const;
    QProgressDialog *preparingPanel() const { return m_preparingPanel; }
    QStringList preloadPaths() const { return m_imagePaths; }

    // Tests hold the worker before each picture (its index) until they let it go.
    static void setPreloadGateForTests(std::function<void(int)> gate);

private:
    BRBookPreview();

    void pictureLoadReachedImageCount(quint64 run, int count);
    void pictureLoadFinished(quint64 run, bool completed);
    void loadImagesThread(quint64 run, std::vector<std::pair<QString, std::shared_ptr<BRImage>>> images);
    void BR_showCurrentPageInBookPreview();
    void BR_prepareFullScreen();
    void BR_goFullScreen();
    void BR_exitFullScreen();
    void windowOrderedOut(BRFullscreenWindow *window);
    void changePage(int step);
    void updateButtons();
    void updateLoadingSpinner();
    bool currentPageWaitsForPictures() const;
    void stopWorker();
    void closePreparingPanel();
    void collectPictures(int startElement);
    QScreen *previewScreen() const;
    double screenScale() const;

    QPointer<BRFullscreenWindow> m_screenWindow;
    QPointer<BRBookPreviewContentView> m_contentView;
    QPointer<QProgressDialog> m_preparingPanel;
    std::atomic<bool> m_loadImagesSwitch{false};
    std::thread m_worker;
    quint64 m_run = 0;
    bool m_isFullScreen = false;
    int m_currentPage = 0;
    int m_pageCount = 0;
    BRBookPtr m_book;
    QStringList m_imagePaths; // pictures to preload, in the order they load
    std::vector<std::shared_ptr<BRImage>> m_images;
    QList<QPointer<BRFullscreenWindow>> m_fadingWindows;
    double m_scale = 0.0;
};
