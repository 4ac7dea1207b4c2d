// The load of a book: the loading views, the loading thread that builds
// the book, its layout designer and choosers in locals, and the finish on
// the main thread that swaps them in and shows the book.
#include "editors/BookDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLayout>
#include <QLabel>
#include <QPushButton>

#include <future>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMSplitView.h"
#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BookSidePanel.h"
#include "editors/LMBookAutoSave.h"
#include "documents/BRBookManager.h"
#include "documents/BookQuickLook.h"
#include "helpers/ErrorObserver.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMGuiExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "images/BRImageLoadingSystem.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/LMResourceManager.h"
#include "layouts/QuilletDesigner.h"
#include "model/product/BRProductBookAdapter.h"
#include "platform/MainThread.h"

namespace {
std::function<void()> &loadGate()
{
    static std::function<void()> gate;
    return gate;
}

} // namespace

// What the loading thread hands to the main thread.
struct BookDisplay::LoadResult
{
    LoadRequest request;
    int generation = 0;
    BRBookPtr book;
    Error error;
    BRProductPtr product;
    // Pictures the book uses that are not where it says.
    QStringList missingPictures;
    std::unique_ptr<QuilletDesigner> designer;
    std::unique_ptr<LMQuilletChoosers> choosers;
};

void BookDisplay::setLoadGateForTests(std::function<void()> gate)
{
    loadGate() = std::move(gate);
}

void BookDisplay::LM_loadBookAtPath(const QString &path, const BRProductPtr &product, const QVariantList &images)
{
    // An activation during a load waits for it; the last one wins.
    if (isLoading()) {
        m_pendingLoad = LoadRequest{path, product, images};
        return;
    }
    startLoad(LoadRequest{path, product, images});
}

void BookDisplay::startLoad(const LoadRequest &request)
{
    BookDisplayWindow &w = *m_window;
    // 1. Forget the product until the book is here.
    m_currentProduct = nullptr;
    LMLogDebug("Load book :: %@", request.path);
    // 2. Show the loading views.
    BR_updateDetailViewForCurrentProduct();
    BR_showLoadingProgressView();
    // 3. The editor in the top pane.
    // It is the top pane's content: it fills the pane and follows its size.
    if (!w.mEditorView->parentWidget()) {
        w.mTopView->layout()->addWidget(w.mEditorView);
        w.mEditorView->show();
    }
    // 4. Open the side panel on effects where there are some.
    if (m_decoInventoryController && !m_decoInventoryController->availableEffectGroups().isEmpty())
        m_sidePanel->selectEffectsTab();
    else
        m_sidePanel->selectBackgroundsTab();
    // 5. The main window shows both views in its panes; they wait hidden.
    if (m_host) {
        if (w.mMainView->parentWidget() != m_host->mainCenterView())
            extensions::fillPane(w.mMainView, m_host->mainCenterView());
        if (w.mRightView->parentWidget() != m_host->mainRightView())
            extensions::fillPane(w.mRightView, m_host->mainRightView());
    }
    followEnclosingSplitViews();
    w.mMainView->hide();
    w.mRightView->hide();
    // 6. Nothing selected.
    w.mDesignView->selectElement(nullptr);
    // 7. Load the book on a worker.
    const int generation = m_loadGeneration;
    auto done = std::make_shared<std::atomic<bool>>(false);
    m_loadThreadDone = done;
    m_loadThread = std::thread([this, request, generation, done] {
        std::shared_ptr<LoadResult> result = threadLoadBookAtPath(request);
        result->generation = generation;
        platform::invokeQueued(this, [this, result] { threadFinished(result); });
        done->store(true);
    });
}

void BookDisplay::BR_showLoadingProgressView()
{
    BookDisplayWindow &w = *m_window;
    w.mMainView->hide();
    w.mRightView->hide();
    delete m_centerLoadingView;
    QWidget *centre = m_host ? m_host->mainCenterView() : nullptr;
    const QSize size = centre ? centre->size() : w.mMainView->size();
    m_centerLoadingView = new QWidget;
    m_centerLoadingView->setObjectName(QStringLiteral("bookCenterLoadingView"));
    m_centerLoadingView->resize(size);
    auto *background = new BRBackgroundView(m_centerLoadingView);
    background->setDrawsBorder(false);
    background->setBackgroundColor(Qt::white);
    auto *spinner = new LMSpinner(m_centerLoadingView);
    spinner->setObjectName(QStringLiteral("bookLoadingSpinner"));
    spinner->setColor(Qt::darkGray);
    auto *label = new QLabel(LMLocalizedString(LoadingPhotobookKey), m_centerLoadingView);
    label->setObjectName(QStringLiteral("bookLoadingLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPointSize(11);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: black;"));
    // The spinner keeps the centre, the text its place above it, as the pane resizes.
    auto place = [background, spinner, label](QSize pane) {
        background->setGeometry(QRect(QPoint(0, 0), pane));
        spinner->setGeometry(pane.width() / 2 - 12, pane.height() / 2 - 12, 25, 25);
        label->setGeometry(5, pane.height() / 2 - 35 - label->sizeHint().height() / 2, pane.width() - 10,
                           label->sizeHint().height());
    };
    place(size);
    spinner->startAnimation();
    // The children follow the loading view's size.
    struct Follower : QObject
    {
        std::function<void(QSize)> place;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Resize)
                place(static_cast<QWidget *>(watched)->size());
            return false;
        }
    };
    auto *follower = new Follower;
    follower->setParent(m_centerLoadingView);
    follower->place = place;
    m_centerLoadingView->installEventFilter(follower);

    QWidget *right = m_host ? m_host->mainRightView() : nullptr;
    if (!m_rightLoadingView) {
        m_rightLoadingView = new BRBackgroundView;
        m_rightLoadingView->setObjectName(QStringLiteral("bookRightLoadingView"));
        m_rightLoadingView->setDrawsBorder(false);
        m_rightLoadingView->setBackgroundColor(Qt::white);
    }
    m_rightLoadingView->resize(right ? right->size() : w.mRightView->size());
    extensions::fillPane(m_centerLoadingView, centre);
    extensions::fillPane(m_rightLoadingView, right);
}

std::shared_ptr<BookDisplay::LoadResult> BookDisplay::threadLoadBookAtPath(const LoadRequest &request)
{
    QElapsedTimer clock;
    clock.start();
    if (loadGate())
        loadGate()();
    auto result = std::make_shared<LoadResult>();
    result->request = request;
    // 1. Gather the load's errors to show them at the end.
    ErrorObserver::sharedObserver()->clear();
    ErrorObserver::sharedObserver()->setIgnoreErrors(true);
    // The side panel's strips decode their pictures on another core meanwhile:
    // on the main thread at the hand-over they would hold up the first paint.
    std::future<void> stripPictures = std::async(std::launch::async, [this] {
        m_sidePanel->decodeStripPictures(m_decoInventoryController);
    });
    std::future<void> coverBackgrounds;
    // 2. Everything goes into the result; the editor's own fields stay as they are until the finish.
    result->book = BRBook::bookWithPath(request.path, &result->error);
    result->choosers = std::make_unique<LMQuilletChoosers>();
    result->designer = std::make_unique<QuilletDesigner>(*this);
    if (result->book) {
        BRBookProductPtr product = result->book->product();
        if (!product)
            product = BRProductBookAdapter::adapterForProduct(request.product);
        if (product) {
            result->book->configureWithProduct(product);
            product = result->book->product();
        }
        result->product = BRProductBookAdapter::productOf(product);
        // The first spread shown is the cover, whose background pictures its
        // first paint draws whole, waiting on the main thread for their
        // decode: they are decoded meanwhile, and this thread waits instead.
        if (request.images.isEmpty())
            coverBackgrounds = std::async(std::launch::async, [cover = result->book->coverPageElement()] {
                if (!cover)
                    return;
                QList<BRDPhotoElementPtr> backgrounds{cover->backgroundPhotoElement()};
                for (const BRDElementPtr &side : cover->children())
                    backgrounds << side->backgroundPhotoElement();
                for (const BRDPhotoElementPtr &photo : std::as_const(backgrounds))
                    if (photo && photo->isBackgroundImage())
                        if (const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(photo->imagePath()))
                            picture->synchron_loadVeryBigImage();
            });
        // 3. The layouts, choosers and missing pictures of the book.
        m_sidePanel->loadLayoutsForBook(result->book);
        if (const std::shared_ptr<LMResourceManager> manager = result->book->resourceManager())
            result->choosers->feedFromResourceManager(*manager);
        BRBookManager::defaultManager()->checkForInvalidFilesInBook(*result->book, false, &result->missingPictures);
        // The finish switches the automatic layout on as the book is here,
        // unless it fills the book with pictures first: its backups of every
        // side are made here, on two cores, instead of on the main thread.
        if (request.images.isEmpty())
            result->book->prepareQuilletBackups();
    }
    stripPictures.wait();
    if (coverBackgrounds.valid())
        coverBackgrounds.wait();
    // 4. The book is loaded.
    LMLogTrace("loading the book took %@ ms", clock.elapsed());
    return result;
}

void BookDisplay::joinLoadThread()
{
    if (!m_loadThread.joinable())
        return;
    // The thread may be waiting for an answer from the main thread: serve it meanwhile.
    while (m_loadThreadDone && !m_loadThreadDone->load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The finish may have joined it meanwhile.
    if (m_loadThread.joinable())
        m_loadThread.join();
}

void BookDisplay::threadFinished(const std::shared_ptr<LoadResult> &result)
{
    joinLoadThread();
    // 1. Errors count again; a newer request takes over.
    ErrorObserver::sharedObserver()->setIgnoreErrors(false);
    // A later activation replaces this load; a load the editor left is dropped.
    if (m_pendingLoad) {
        const LoadRequest next = *m_pendingLoad;
        m_pendingLoad.reset();
        startLoad(next);
        return;
    }
    if (result->generation != m_loadGeneration)
        return;
    const bool fromFile = !m_bookToEdit;
    // 2. and 3. A book from the cart is taken as it is.
    if (m_bookToEdit) {
        m_window->mDesignView->selectElement(nullptr);
        result->book = m_bookToEdit;
        result->designer = std::make_unique<QuilletDesigner>(*this);
        result->product = BRProductBookAdapter::productOf(m_bookToEdit->product());
        m_bookToEdit.reset();
    }
    // 4. A book that failed to load says why and goes back to the list.
    if (!result->book) {
        if (!result->error.isNull() && m_host)
            m_host->presentBookError(result->error);
        removeLoadingViews();
        showListView();
        emit bookLoaded(false);
        return;
    }
    applyLoadedBook(*result);
    // A package whose preview the program's end cut off (or a kill during its
    // save) gets it from the book as it was saved, after the first spread is
    // drawn: the preview draws the same pictures, and the spread's go first.
    const QString path = m_book->bookPath();
    m_outdatedPreviewPackage = fromFile && !m_book->isModified() && !path.isEmpty() && QFileInfo(path).isDir()
            && bookquicklook::isOutdated(path)
        ? path
        : QString();
    // 6. Show the load's problems and missing pictures.
    if (ErrorObserver::sharedObserver()->hasErrors())
        ErrorObserver::sharedObserver()->showErrorsWithTitle(LMLocalizedString(ProblemsLoadingKey), QString());
    if (!result->missingPictures.isEmpty())
        reportMissingPictures(result->missingPictures);
    emit bookLoaded(true);
}

void BookDisplay::applyLoadedBook(LoadResult &result)
{
    BookDisplayWindow &w = *m_window;
    m_quilletDesigner.reset();
    m_book = result.book;
    m_quilletDesigner = std::move(result.designer);
    m_choosers = std::move(result.choosers);
    m_showingIndex = 0;
    m_currentProduct = result.product;
    // 5a. Both views show the book.
    w.mBookListView->setBook(m_book);
    w.mDesignView->setBook(m_book);
    // 5b. The options show its product.
    if (m_currentProduct)
        w.mBookOptionsView->setSelectedProduct(m_currentProduct);
    // 5c. The side panel's effects and backgrounds.
    m_sidePanel->loadDecoEffectsFromController(m_decoInventoryController);
    m_sidePanel->loadBackgroundsFromController(m_backgroundInventoryController);
    // 5d. Show the first page and start saving automatically.
    BR_updateDetailViewForCurrentProduct();
    BR_showCurrentBookPage();
    m_autoSave->BR_setAutoSaveTimerDelayedWithGUI();
    countPicturesOfBook();
    // 5e. Pictures handed over fill the empty frames from the first page not yet edited.
    const QVariantList &images = result.request.images;
    if (!images.isEmpty()) {
        const int first = m_book->indexOfFirstPhotoElementPageIsNotEdited(true);
        if (first != BRBook::NotFound)
            m_showingIndex = first;
        fillEmptyFramesWithPictures(images);
    }
    // 5f. Every load starts in automatic layout mode; the file's flush to disk
    // would hold up the first paint, and only the next run reads it from there.
    BRPreferences::preferences()->setValueWrittenLater(true, DesignerViewUsesQuilletKey);
    // 5g. Automatic layout only while an inner page is shown.
    m_quilletAvailable = m_showingIndex > 0;
    w.mDesignView->setUseQuillet(m_quilletAvailable);
    // 5h. Switch automatic layout on for every page, loading no pictures meanwhile.
    BRImageLoadingSystem::sharedLoadingSystem()->setSuspendLoading(true);
    m_book->enableQuilletOnAllPages(false);
    BRImageLoadingSystem::sharedLoadingSystem()->setSuspendLoading(false);
    // 5i. A new book with pictures counts as changed.
    if (!images.isEmpty())
        m_book->setIsModified(m_book->bookPath().isEmpty());
    // 5j. The editor replaces the loading views.
    removeLoadingViews();
    w.mRightView->show();
    w.mMainView->show();
    moveOrderButtonToView(w.mOrderBackgroundView.data());
    w.mDesignView->update();
    w.mBookListView->setNeedsDisplay();
    // 5k. Show the page the pictures went to.
    if (m_showingIndex > 0)
        BR_showCurrentBookPage();
}

void BookDisplay::countPicturesOfBook()
{
    // A book opened from a file or from the cart holds pictures that no edit
    // of this session has counted: without them the strip would badge none
    // of them, and leaving the editor gives back only what was counted.
    if (!m_currentProduct)
        return;
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const QString product = m_currentProduct->productIDPath();
    for (const BRDPageElementPtr &page : m_book->pages())
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
            if (!photo->isBackgroundImage() && !photo->isBindingImage() && !photo->imagePath().isEmpty()) {
                tracker->useForKey(LMImageUseTracker::keyForProduct(product, photo->imagePath()));
                // The browser knows the picture by the one chosen, not by the book's copy of it.
                if (const QString chosen = photo->sourceImagePath(); !chosen.isEmpty())
                    tracker->useForKey(LMImageUseTracker::keyForProduct(product, chosen));
            }
}

void BookDisplay::fillEmptyFramesWithPictures(const QVariantList &pictures)
{
    QVariantList remaining = pictures;
    // Left to right within a page.
    for (const BRDPageElementPtr &page : m_book->pages()) {
        BRDElementList photos;
        for (const BRDPhotoElementPtr &photo : page->allPhotoElements())
            photos << photo;
        BRDElement::sortElements(photos, true);
        for (const BRDElementPtr &element : std::as_const(photos)) {
            auto photo = std::static_pointer_cast<BRDPhotoElement>(element);
            if (remaining.isEmpty())
                break;
            if (!photo->imagePath().isEmpty())
                continue;
            const QVariant picture = remaining.takeFirst();
            m_window->mDesignView->setImagePath(picture.toString(), *photo);
            remaining.removeAll(picture);
        }
    }
    if (!remaining.isEmpty())
        m_window->mDesignView->addImages(remaining, nullptr);
    m_book->setIsModified(true);
    redisplayPageList();
    redisplaySpreadView();
}

void BookDisplay::reportMissingPictures(const QStringList &paths)
{
    // The book opens as it is; the customer learns which pictures to bring back.
    LMAlert alert;
    alert.title = LMLocalizedString(MissingPicturesTitleKey);
    alert.message = LMLocalizedString(MissingPicturesMessageKey);
    alert.defaultButton = LMLocalizedString(QStringLiteral("OK"));
    alert.details = LMAlert::Details::Table;
    QStringList unique = paths;
    unique.removeDuplicates();
    for (const QString &path : std::as_const(unique))
        alert.tableItems << QDir::toNativeSeparators(path);
    LMAlertPresenter::shared()->run(alert);
}

void BookDisplay::removeLoadingViews()
{
    delete m_centerLoadingView;
    if (m_rightLoadingView) {
        m_rightLoadingView->hide();
        m_rightLoadingView->setParent(nullptr);
    }
}
