#include "editors/BookDisplay.h"

#include <QLabel>
#include <QScopeGuard>
#include <QPushButton>
#include <QScrollArea>

#include "chrome/BRBackgroundView.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMResizableTitleView.h"
#include "core/BRPreferences.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/BRBookPreview.h"
#include "editors/BRDBookView.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BRDesignDisplay.h"
#include "editors/BookSidePanel.h"
#include "editors/LMBookTextSheet.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "layouts/BackgroundInventoryController.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/DecoInventoryController.h"
#include "layouts/LMAutoFillController.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/QuilletDesigner.h"
#include "editors/LMBookAutoSave.h"
#include "editors/LMBookOrderChecks.h"
#include "model/cart/LMBookCartItem.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"
#include "platform/NotificationCenter.h"

namespace {
const QString kDispNameKey = QStringLiteral("dispname");
const QString kSplitterImage = QStringLiteral("ui_splitter_book");

void presentBookDisplayError(const Error &error)
{
    LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(),
                    LMLocalizedString(QStringLiteral("OK")));
}
} // namespace

// The page list's questions, answered by the editor. A class of its own, as
// the list's bookView() and the designer's differ in kind. Of the list's
// design-view questions only the drop it does not take itself (a strip's
// background or layout on a row) and the current product, which its quality
// marks are worked out for, go to the editor; the others keep their
// defaults, so the list selects and draws as it always did.
class BookDisplay::PageListDelegate : public BRBookListViewDelegate, public BRDViewDelegate
{
public:
    explicit PageListDelegate(BookDisplay &display) : m_display(display) {}

    QString className() const override { return QStringLiteral("BookDisplay"); }
    bool answersCurrentProduct() const override { return true; }
    std::shared_ptr<BRProduct> currentProduct() const override { return m_display.currentProduct(); }
    bool receivedPasteboard(BRDView &view, const QMimeData *pasteboard) override
    {
        return m_display.receivedPasteboard(view, pasteboard);
    }

    void bookListViewSelectedPageAtIndex(int index, bool right) override
    {
        m_display.bookListViewSelectedPageAtIndex(index, right);
    }
    bool bookListViewMovePageAt(int source, int destination, bool doubleSided) override
    {
        return m_display.bookListViewMovePageAt(source, destination, doubleSided);
    }
    bool bookListViewMovePrintDefOfPage(int source, int pagePosition, int destination, bool rightSided) override
    {
        return m_display.bookListViewMovePrintDefOfPage(source, pagePosition, destination, rightSided);
    }
    const QObject *bookView() const override { return m_display.designView(); }

private:
    BookDisplay &m_display;
};

BookDisplay::BookDisplay(QObject *parent)
    : QObject(parent),
      m_window(std::make_unique<BookDisplayWindow>()),
      m_pageListDelegate(std::make_unique<PageListDelegate>(*this)),
      m_choosers(std::make_unique<LMQuilletChoosers>())
{
    m_ownSidePanel = std::make_unique<BRDesignDisplay>(*this);
    m_sidePanel = m_ownSidePanel.get();
    m_autoSave = new LMBookAutoSave(this, this);
    m_orderChecks = new LMBookOrderChecks(this, this);
    m_window->mDesignView->setBookDelegate(this);
    m_window->mBookListView->setBookDisplay(m_pageListDelegate.get());
    m_window->mBookListView->setDelegate(m_pageListDelegate.get());
    m_window->mBookOptionsView->setDelegate(this);
    m_window->mSplitter->setDelegate(this);
    m_window->mDesignerTitleView->setDelegate(this);
    connect(m_window->mOrderButton, &QPushButton::clicked, this, [this] { addToCart(); });
    connect(m_window->mBackButton, &QPushButton::clicked, this, [this] { showListView(); });
    connect(m_window->mPreviewButton, &QPushButton::clicked, this, [this] { showBookPreview(); });
    connect(m_window->mLayoutButton, &QPushButton::clicked, this, [this] { setUseQuillet(!useQuillet()); });
}

BookDisplay::~BookDisplay()
{
    m_pendingLoad.reset();
    ++m_loadGeneration;
    joinLoadThread();
    NotificationCenter::defaultCenter()->removeObserver(this);
    deactivate();
    delete m_textSheet;
    delete m_rightLoadingView;
    m_editingCartItem.reset();
}

void BookDisplay::setSidePanel(BookSidePanel *panel)
{
    m_sidePanel = panel ? panel : m_ownSidePanel.get();
}

QWidget *BookDisplay::mainView() const
{
    return m_window->mMainView;
}

QWidget *BookDisplay::rightView() const
{
    return m_window->mRightView;
}

BRDBookView *BookDisplay::designView() const
{
    return m_window->mDesignView;
}

BRBookListView *BookDisplay::bookListView() const
{
    return m_window->mBookListView;
}

QWidget *BookDisplay::rightLoadingView() const
{
    return m_rightLoadingView;
}

BRDView *BookDisplay::bookView() const
{
    return m_window->mDesignView;
}

LMAutoFillController &BookDisplay::autoFillController()
{
    if (!m_autoFillController)
        m_autoFillController = new LMAutoFillController(this);
    return *m_autoFillController;
}

void BookDisplay::awakeFromNib()
{
    if (m_awake)
        return;
    m_awake = true;
    BookDisplayWindow &w = *m_window;
    // 1. and 2. (the autosave follows the settings itself)
    m_quilletAvailable = true;
    // 3. The layouts, backgrounds and effects.
    loadInventories();
    // 4. The top view and the titles.
    w.mTopView->setDrawsBorder(false);
    w.mTopView->setBackgroundColor(QColor::fromRgbF(0.6, 0.6, 0.6, 1.0));
    // 5. The choosers exist with the editor. 6. and 7.
    w.mDesignerTitleView->setTitle(LMLocalizedString(QStringLiteral("Book Editor")));
    w.mBookListTitleView->setTitle(LMLocalizedString(QStringLiteral("Pages")));
    // 8. The design view.
    w.mDesignView->setAllowsEmptySelection(true);
    w.mDesignView->setDrawsManipulator(true);
    w.mDesignView->setBorder(QSizeF(10, 10));
    w.mDesignView->setBackgroundColor(Qt::white);
    w.mPageNumberDisplay->clear();
    // 9. Follow the split views and the editor's notifications.
    observeSplitViews();
    observeEditorNotifications();
    updateCutAreaInfoLabel();
    // 10. The page list's background.
    w.mBookListScrollArea->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: #808080; }"));
    // 12. The splitter.
    w.mSplitter->setBackgroundColor(Qt::white);
    w.mSplitter->setImage(LMChromeImages::image(kSplitterImage));
    splitViewResizeSubviewsWithOldSize(w.mSplitter, w.mSplitter->size());
}

void BookDisplay::loadInventories()
{
    if (BRPreferences::preferences()->bundleBoolValue(ContainsEffectsKey)
        || !BRPreferences::preferences()->hasBundleKey(ContainsEffectsKey)) {
        m_decoInventoryController = DecoInventoryController::sharedController();
        DecoInventoryController::loadDecoEffects();
    }
    BookBindingImagesController::loadBookBindingImagesOnce();
    m_backgroundInventoryController = BackgroundInventoryController::sharedController();
    const QString backgrounds = LMFileFormats::backgroundsFilePath();
    if (QFileInfo::exists(backgrounds)) {
        Error backgroundError;
        if (!m_backgroundInventoryController->loadBackgroundInventoryFromFile(backgrounds, &backgroundError))
            presentBookDisplayError(backgroundError);
    }
}

// ---- Entry points

void BookDisplay::updateOrderButtonForActivation()
{
    m_window->mOrderButton->setEnabled(!m_returnToCartView);
    m_window->mOrderButton->update();
}

void BookDisplay::activateForProduct(const BRProductPtr &product, const QVariantList &images)
{
    awakeFromNib();
    // 1. The order button for the way the editor was opened.
    if (!m_returnToCartView)
        updateOrderButtonForActivation();
    // 2. and 3. Load the product's book.
    const QString path = BRBookManager::resourcePackagePathForProduct(BRProductBookAdapter::adapterForProduct(product));
    if (path.isEmpty()) {
        LMLogError("bookPath of product %@ was nil => could not load book", product ? product->productIDPath() : QString());
        return;
    }
    LM_loadBookAtPath(path, product, images);
}

void BookDisplay::loadBookAtPath(const QString &path)
{
    awakeFromNib();
    m_returnToCartView = false;
    updateOrderButtonForActivation();
    m_window->mOrderButton->show();
    LM_loadBookAtPath(path, nullptr, {});
}

void BookDisplay::showDetailViewForCartItem(const std::shared_ptr<LMBookCartItem> &item)
{
    // 1. Returning to the cart, the order button waits.
    m_returnToCartView = true;
    m_window->mOrderButton->setEnabled(false);
    m_window->mOrderButton->update();
    // 2. Both the hand-over and the finish run on the main thread. The editor
    // works on a copy: the item keeps its book until the editor is left
    // towards the cart.
    m_bookToEdit = item && item->book() ? item->book()->copy() : nullptr;
    m_editingCartItem = item;
}

void BookDisplay::deactivate()
{
    // An effect run ends before the views it draws into go.
    m_sidePanel->editorWillClose();
    // A preview ending while the editor is left finds it so.
    m_deactivating = true;
    const auto leaving = qScopeGuard([this] { m_deactivating = false; });
    // A load still running is abandoned: its finish finds the editor left.
    m_pendingLoad.reset();
    ++m_loadGeneration;
    BookDisplayWindow &w = *m_window;
    // 1. Forget the book's pictures.
    if (m_book && !m_book->bookPath().isEmpty()) {
        const QString folder = m_book->savedInOldFormat() ? QFileInfo(m_book->bookPath()).absolutePath()
                                                          : m_book->bookPath();
        BRImagePool::pool()->removeImagesContainingKeyPath(folder);
    }
    // 2. Forget the product's picture uses.
    if (m_currentProduct)
        LMImageUseTracker::sharedTracker()->removeImages(std::nullopt, m_currentProduct->productIDPath());
    // 3. No more autosave.
    m_autoSave->releaseAutoSaveTimer();
    // 4. Take the editor's views out of the window.
    for (QWidget *view : {w.mEditorView.data(), w.mMainView.data(), m_centerLoadingView.data(),
                          static_cast<QWidget *>(m_rightLoadingView.data()), w.mRightView.data()}) {
        if (view && view->parentWidget()) {
            view->hide();
            view->setParent(nullptr);
        }
    }
    // 5. (At the end of the run the main window may have taken the views with it.)
    if (w.mBookListView) {
        w.mBookListView->selectPageAtIndex(-1);
        w.mBookListView->setBook(nullptr);
    }
    if (w.mDesignView) {
        w.mDesignView->selectElement(nullptr);
        w.mDesignView->selectPrintDef(nullptr);
        w.mDesignView->setRootElement(nullptr);
        w.mDesignView->setBook(nullptr);
    }
    m_showingIndex = 0;
    // 6. Release the preview.
    BRBookPreview::releaseSharedPreview();
    // 7. Release the book.
    if (m_book) {
        m_quilletDesigner.reset();
        m_book.reset();
    }
    // 8. Release the binding pictures.
    BookBindingImagesController::sharedController()->flushImageCache();
}

// ---- Title and spreads

void BookDisplay::BR_updateDetailViewForCurrentProduct()
{
    BookDisplayWindow &w = *m_window;
    if (!m_currentProduct) {
        const QString loading = LMLocalizedString(LoadingTitleKey);
        w.mDesignerTitleView->setTitle(loading);
        w.setBookNameAndPrice(loading, {});
    } else {
        const BRProductPtr root = m_currentProduct->productRoot();
        const QString name = LMLocalizedString((root ? root : m_currentProduct)->attribute(kDispNameKey));
        QString title = name;
        QString price;
        if (!BRPreferences::preferences()->bundleBoolValue(NoPricesKey)) {
            const BRProtocolDataPtr data = m_currentProduct->protocolData();
            price = extensions::currencyFormatter().stringFromNumber(data ? data->defaultPrice() : 0.0);
            title = QStringLiteral("%1 (%2)").arg(name, price);
        }
        w.setBookNameAndPrice(name, price);
        w.mDesignerTitleView->setTitle(title);
    }
}

void BookDisplay::setIndexOfPage(int index)
{
    if (!m_book || index < 0 || index >= m_book->pages().size())
        return;
    m_showingIndex = index;
    BR_showCurrentBookPage();
}

// ---- LMBookEditorHost

BRDElementPtr BookDisplay::selectedPrintDef() const
{
    return m_window->mDesignView->selectedPrintDef();
}

void BookDisplay::selectPrintDef(const BRDElementPtr &printDefinition)
{
    m_window->mDesignView->selectPrintDef(printDefinition);
}

void BookDisplay::redisplaySpreadView()
{
    m_window->mDesignView->update();
}

void BookDisplay::redisplayPageList()
{
    m_window->mBookListView->setNeedsDisplay();
}

void BookDisplay::setOptionsProduct(const std::shared_ptr<BRBookProduct> &product)
{
    if (const BRProductPtr catalogueProduct = BRProductBookAdapter::productOf(product)) {
        m_window->mBookOptionsView->setSelectedProduct(catalogueProduct);
        m_currentProduct = catalogueProduct;
        BR_updateDetailViewForCurrentProduct();
    }
}
