#include "editors/BRBookPreview.h"

#include <QGuiApplication>
#include <QProgressDialog>
#include <QScreen>
#include <QVBoxLayout>

#include "designer/BRDPhotoElement.h"
#include "editors/BRBookPreviewContentView.h"
#include "editors/BRBookPreviewView.h"
#include "editors/BRFullscreenWindow.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "images/BRImagePool.h"
#include "images/BRPreviewBudget.h"
#include "platform/NotificationCenter.h"
#include "platform/MainThread.h"
#include "renderer/BRRenderer.h"

#include <QToolButton>

namespace {
BRBookPreview *g_shared = nullptr;
QPointer<QWidget> g_mainWindow;
std::function<void(int)> g_preloadGate;

// What one 1200 px preview may take at most: the preload plans by it so
// that what it loads stays within the preview budget.
constexpr qint64 kLargestPreviewBytes = qint64(1200) * 1200 * 4;
// Pictures the preload has asked the loader for at once: enough to keep
// its workers busy, few enough that Stop leaves little loading.
constexpr std::size_t kPicturesAsked = 4;

// A photo whose picture was never fitted has no size yet: its frame's is what shows.
bool isShownLarge(const BRDPhotoElement &photo, double scalingFactor)
{
    QSizeF size = photo.size();
    if (size.isEmpty() && photo.parent())
        size = photo.parent()->size();
    return size.width() * scalingFactor > BRBookPreview::LargePhotoPoints
        || size.height() * scalingFactor > BRBookPreview::LargePhotoPoints;
}
} // namespace

BRBookPreview *BRBookPreview::preview()
{
    if (!g_shared)
        g_shared = new BRBookPreview;
    return g_shared;
}

bool BRBookPreview::hasSharedPreview()
{
    return g_shared != nullptr;
}

void BRBookPreview::releaseSharedPreview()
{
    if (!g_shared)
        return;
    g_shared->exitPreview();
    delete std::exchange(g_shared, nullptr);
}

void BRBookPreview::setMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

void BRBookPreview::setPreloadGateForTests(std::function<void(int)> gate)
{
    g_preloadGate = std::move(gate);
}

BRBookPreview::BRBookPreview() : m_contentView(new BRBookPreviewContentView)
{
    m_contentView->progressIndicator()->hide();
    connect(m_contentView, &BRBookPreviewContentView::cancelOperation, this, &BRBookPreview::exitPreview);
    connect(m_contentView, &BRBookPreviewContentView::moveRight, this, &BRBookPreview::showNextPage);
    connect(m_contentView, &BRBookPreviewContentView::moveLeft, this, &BRBookPreview::showPreviousPage);
    NotificationCenter::defaultCenter()->addObserver(this, BRImageLoadedNotification, [this](const Notification &) {
        if (m_isFullScreen)
            updateLoadingSpinner();
    });
}

BRBookPreview::~BRBookPreview()
{
    NotificationCenter::defaultCenter()->removeObserver(this);
    stopWorker();
    delete m_preparingPanel.data();
    delete m_contentView.data();
    delete m_screenWindow.data();
    for (const QPointer<BRFullscreenWindow> &window : std::as_const(m_fadingWindows))
        delete window.data();
}

BRBookPreviewContentView *BRBookPreview::contentView() const
{
    return m_contentView;
}

BRFullscreenWindow *BRBookPreview::window() const
{
    return m_screenWindow;
}

// ---- Starting

void BRBookPreview::runPreviewForBook(const BRBookPtr &book, int page)
{
    // One worker at a time: a stopped one still finishing its picture is waited for.
    stopWorker();
    closePreparingPanel();
    ++m_run;
    if (!book)
        return;
    // 1. Show the book from the page asked for.
    setBook(book);
    BRBookPreviewView *view = m_contentView->bookView();
    view->setBook(book);
    m_pageCount = int(book->pages().size());
    m_currentPage = std::clamp(page, 0, m_pageCount);
    BR_showCurrentPageInBookPreview();
    view->renderer()->setDrawsLargePreview(true);
    // 2. and 3. The scale of the screen.
    m_scale = screenScale();
    // 4. The pictures from the shown page on.
    const int start = m_currentPage == m_pageCount ? 0 : m_currentPage;
    collectPictures(start);
    // 5. Load their large images on a worker.
    if (m_images.empty()) {
        pictureLoadFinished(m_run, true);
        return;
    }
    m_loadImagesSwitch = true;
    std::vector<std::pair<QString, std::shared_ptr<BRImage>>> images;
    for (std::size_t i = 0; i < m_images.size(); ++i)
        images.emplace_back(m_imagePaths.at(int(i)), m_images[i]);
    m_worker = std::thread([this, run = m_run, images = std::move(images)]() mutable {
        loadImagesThread(run, std::move(images));
    });
    // 6. Show the progress, with a way to stop.
    auto *panel = new QProgressDialog(LMLocalizedString(QStringLiteral("previewPreparing")),
                                      LMLocalizedString(QStringLiteral("previewStop")), 0, int(m_images.size()),
                                      g_mainWindow);
    panel->setObjectName(QStringLiteral("bookPreviewPreparingPanel"));
    panel->setWindowTitle(LMLocalizedString(QStringLiteral("previewPreparingTitle")));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAutoClose(false);
    panel->setAutoReset(false);
    panel->setMinimumDuration(0);
    panel->setValue(0);
    connect(panel, &QProgressDialog::canceled, this, &BRBookPreview::stopPictureLoad);
    m_preparingPanel = panel;
    panel->open();
}

void BRBookPreview::collectPictures(int startElement)
{
    m_imagePaths.clear();
    m_images.clear();
    // The first page shown first, then on through the book and round.
    const QList<BRDPageElementPtr> pages = m_book->pages();
    for (int i = 0; i < pages.size(); ++i)
        updatePictureLoadForRootElement(*pages.at((startElement + i) % pages.size()), m_scale);
    // Only as many as the preview budget holds; later ones load as their page shows.
    const qint64 room = BRPreviewBudget::shared()->limit() / kLargestPreviewBytes;
    if (qint64(m_images.size()) > room) {
        m_images.resize(std::size_t(std::max<qint64>(room, 0)));
        m_imagePaths = m_imagePaths.mid(0, int(m_images.size()));
    }
}

void BRBookPreview::updatePictureLoadForRootElement(const BRDElement &root, double scalingFactor)
{
    for (const BRDPhotoElementPtr &photo : root.allPhotoElements()) {
        const QString path = photo ? photo->imagePath() : QString();
        if (path.isEmpty() || m_imagePaths.contains(path) || !isShownLarge(*photo, scalingFactor))
            continue;
        if (const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path)) {
            m_imagePaths << path;
            m_images.push_back(image);
        }
    }
}

QScreen *BRBookPreview::previewScreen() const
{
    QScreen *screen = g_mainWindow ? g_mainWindow->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

double BRBookPreview::screenScale() const
{
    const QScreen *screen = previewScreen();
    const double bookHeight = m_book->documentElementsSize().height();
    if (!screen || bookHeight <= 0.0)
        return 0.0;
    return 0.75 * screen->availableGeometry().height() / bookHeight;
}

// ---- The preload

void BRBookPreview::loadImagesThread(quint64 run, std::vector<std::pair<QString, std::shared_ptr<BRImage>>> images)
{
    int done = 0;
    std::size_t requested = 0;
    for (const auto &[path, image] : images) {
        if (!m_loadImagesSwitch.load())
            break;
        if (g_preloadGate)
            g_preloadGate(done);
        if (!m_loadImagesSwitch.load())
            break;
        // The loader decodes on two workers: a few pictures are asked for
        // ahead of the one waited for, so that neither worker idles while
        // this thread waits for one; they come in page order.
        const std::size_t ahead = std::min(images.size(), std::size_t(done) + kPicturesAsked);
        for (; requested < ahead; ++requested) {
            const std::shared_ptr<BRImage> &picture = images[requested].second;
            if (picture && !picture->hasImage(BRImage::Slot::VeryBig) && !picture->failedToLoad())
                picture->veryBigImage();
        }
        // 1. Load the large image once.
        if (path.isEmpty()) {
            LMLogError("Path should be not be nil");
        } else if (!image) {
            LMLogError("Image %@ not in pool", path);
        } else if (!image->hasImage(BRImage::Slot::VeryBig)) {
            LMLogDebug("Loading image %@", path);
            image->synchron_loadVeryBigImage();
        }
        // 2. Report the count reached.
        ++done;
        platform::invokeQueued(this, [this, run, done] { pictureLoadReachedImageCount(run, done); });
    }
    // 3. Report whether every picture was loaded.
    const bool completed = m_loadImagesSwitch.load();
    platform::invokeQueued(this, [this, run, completed] { pictureLoadFinished(run, completed); });
}

void BRBookPreview::stopPictureLoad()
{
    m_loadImagesSwitch = false;
    // The worker ends after its current picture; the panel goes at once.
    closePreparingPanel();
}

void BRBookPreview::pictureLoadReachedImageCount(quint64 run, int count)
{
    if (run == m_run && m_preparingPanel)
        m_preparingPanel->setValue(count);
}

void BRBookPreview::pictureLoadFinished(quint64 run, bool completed)
{
    if (run != m_run)
        return;
    closePreparingPanel();
    if (m_worker.joinable())
        m_worker.join();
    if (!completed || !m_book)
        return;
    updateButtons();
    BR_goFullScreen();
}

void BRBookPreview::stopWorker()
{
    m_loadImagesSwitch = false;
    if (m_worker.joinable())
        m_worker.join();
}

void BRBookPreview::closePreparingPanel()
{
    if (QProgressDialog *panel = m_preparingPanel.data()) {
        m_preparingPanel = nullptr;
        panel->disconnect(this);
        panel->hide();
        panel->deleteLater();
    }
}

// ---- Full screen

void BRBookPreview::BR_prepareFullScreen()
{
    if (m_isFullScreen || m_screenWindow)
        return;
    auto *window = new BRFullscreenWindow(previewScreen());
    new QVBoxLayout(window);
    window->layout()->setContentsMargins(0, 0, 0, 0);
    QPointer<BRFullscreenWindow> guarded(window);
    connect(window, &BRFullscreenWindow::orderedOut, this, [this, guarded] { windowOrderedOut(guarded); });
    m_screenWindow = window;
    m_isFullScreen = true;
}

void BRBookPreview::BR_goFullScreen()
{
    // 1. The full-screen window.
    BR_prepareFullScreen();
    if (!m_screenWindow)
        return;
    // 2. The preview moves into it and starts.
    m_screenWindow->layout()->addWidget(m_contentView);
    m_contentView->show();
    m_contentView->start();
    // 3. Bring it forward with the keys.
    m_screenWindow->orderFront();
    m_contentView->setFocus(Qt::OtherFocusReason);
}

void BRBookPreview::BR_exitFullScreen()
{
    if (BRFullscreenWindow *window = m_screenWindow.data()) {
        m_screenWindow = nullptr;
        m_fadingWindows << window;
        window->orderOut();
    }
}

void BRBookPreview::windowOrderedOut(BRFullscreenWindow *window)
{
    if (!window)
        return;
    m_fadingWindows.removeAll(window);
    // A new run may have taken the content already.
    if (m_contentView && m_contentView->parentWidget() == window)
        m_contentView->setParent(nullptr);
    if (!m_isFullScreen && !m_screenWindow) {
        m_contentView->bookView()->setBook(nullptr);
        m_contentView->bookView()->setPage(nullptr);
        m_book.reset();
    }
    window->deleteLater();
}

// ---- Pages

void BRBookPreview::BR_showCurrentPageInBookPreview()
{
    BRBookPreviewView *view = m_contentView->bookView();
    if (m_currentPage == 0) {
        view->setPageType(BRBookPreviewView::FrontCover);
        view->setPage(m_book->coverPageElement());
    } else if (m_currentPage == m_pageCount) {
        view->setPageType(BRBookPreviewView::BackCover);
        view->setPage(m_book->coverPageElement());
    } else {
        view->setPageType(BRBookPreviewView::InnerPage);
        view->setPage(m_book->pageAtIndex(m_currentPage));
    }
    view->update();
    updateLoadingSpinner();
}

void BRBookPreview::showNextPage()
{
    if (m_book && m_currentPage < m_pageCount)
        changePage(+1);
}

void BRBookPreview::showPreviousPage()
{
    if (m_book && m_currentPage > 0)
        changePage(-1);
}

void BRBookPreview::changePage(int step)
{
    // The page draws at once while the spinner turns.
    LMSpinner *spinner = m_contentView->progressIndicator();
    spinner->show();
    spinner->startAnimation();
    m_currentPage += step;
    BR_showCurrentPageInBookPreview();
    m_contentView->repaint();
    updateButtons();
    updateLoadingSpinner();
}

void BRBookPreview::updateButtons()
{
    m_contentView->previousButton()->setEnabled(m_currentPage != 0);
    m_contentView->nextButton()->setEnabled(m_currentPage != m_pageCount);
}

bool BRBookPreview::currentPageWaitsForPictures() const
{
    const BRBookPreviewView *view = m_contentView->bookView();
    if (!view->page())
        return false;
    bool waits = false;
    BRImagePool *pool = BRImagePool::pool();
    const QVariantMap request{{QStringLiteral("sender"), view->imageRequestSender()},
                              {QStringLiteral("redrawRect"), QRectF()}};
    for (const BRDPhotoElementPtr &photo : view->page()->allPhotoElements()) {
        const QString path = photo ? photo->imagePath() : QString();
        if (path.isEmpty() || !pool->containsImageForPath(path) || !isShownLarge(*photo, m_scale))
            continue;
        const std::shared_ptr<BRImage> image = pool->imageForPath(path);
        if (image->hasImage(BRImage::Slot::VeryBig) || image->failedToLoad())
            continue;
        // Asks for it, too: a page past the preload loads while it is shown.
        image->veryBigImage(request);
        waits = true;
    }
    return waits;
}

void BRBookPreview::updateLoadingSpinner()
{
    LMSpinner *spinner = m_contentView->progressIndicator();
    if (m_isFullScreen && currentPageWaitsForPictures()) {
        spinner->show();
        spinner->startAnimation();
    } else {
        spinner->stopAnimation();
        spinner->hide();
    }
}

// ---- Leaving

void BRBookPreview::exitPreview()
{
    const bool shown = m_isFullScreen;
    // A preload still running ends, and its report changes nothing.
    ++m_run;
    m_loadImagesSwitch = false;
    closePreparingPanel();
    // 1. Only a run that was on the screen tells the editor where it ended.
    if (shown)
        NotificationCenter::defaultCenter()->post(DidEndNotification, this, {{PageIndexKey, m_currentPage}});
    // 2. Stop the full-screen run.
    if (m_isFullScreen) {
        m_contentView->stop();
        m_isFullScreen = false;
    }
    // 3. Leave full screen.
    BR_exitFullScreen();
    // 4. Without a window fading out, at once; else once it is gone.
    if (m_fadingWindows.isEmpty()) {
        m_contentView->bookView()->setBook(nullptr);
        m_contentView->bookView()->setPage(nullptr);
        m_book.reset();
    }
}
