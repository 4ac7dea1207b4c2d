// The second product editor's life: activation, the loading worker and the
// hand-over of its result, saving and the toolbar actions.
#include "editors/LMProductEditor.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTimer>

#include <cstdio>

#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "documents/BRBookManager.h"
#include "editors/BRBookPreview.h"
#include "editors/LMImageOfDesignTransformer.h"
#include "editors/LMProductDesignView.h"
#include "editors/LMProductEditorHost.h"
#include "editors/LMProductPagesController.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "layouts/LMCollageCreator.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProductDesign.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "renderer/BRRenderer.h"

namespace {
const QString kEditorLifeHideCutAreasKey = QStringLiteral("Hide cut areas");
const QString kEditorLifeShowCutAreasKey = QStringLiteral("Show cut areas");

void editorConsoleLine(const char *line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

// The stored path of the cover's background picture: the first page's first background photo.
QString editorCoverBackgroundPath(const BRBook &book)
{
    const BRDElementPtr photoBook = book.photoBookElement();
    if (!photoBook)
        return {};
    const BRDElementList pages = photoBook->childrenWithType(BRDElement::PageType, false);
    if (pages.isEmpty())
        return {};
    for (const BRDPhotoElementPtr &photo : pages.first()->allPhotoElements())
        if (photo->isBackgroundImage())
            return photo->imagePathForStorage().isEmpty() ? photo->imagePath() : photo->imagePathForStorage();
    return {};
}
} // namespace

// What the worker hands to the main thread.
struct LMProductEditor::LoadResult
{
    int generation = 0;
    BRProductPtr product;
    BRBookPtr book;
    QVariantList pages;
};

LMProductEditor::LMProductEditor(QObject *parent) : QObject(parent) {}

LMProductEditor::~LMProductEditor()
{
    // A load still running is dropped on arrival; its worker may wait for
    // the main thread, which serves it while waiting here.
    ++m_loadGeneration;
    joinFinishedThreads(true);
    m_selectedProduct.reset();
    m_currentBook.reset();
    cleanGUI();
    if (m_registeredTransformer)
        LMImageOfDesignTransformer::unregisterTransformer();
    delete m_mainView;
    delete m_rightView;
    delete m_centerLoadingView;
    delete m_rightLoadingView;
}

BRProductPtr LMProductEditor::selectedProduct() const
{
    return m_selectedProduct;
}

void LMProductEditor::setSelectedProduct(const BRProductPtr &product)
{
    m_selectedProduct = product;
    // The page list's thumbnails are drawn for the product shown.
    if (product)
        LMImageOfDesignTransformer::setProduct(product);
    emit selectedProductChanged();
}

void LMProductEditor::setCurrentBook(const BRBookPtr &book)
{
    m_currentBook = book;
    emit currentBookChanged();
}

void LMProductEditor::setPages(const QVariantList &pages)
{
    m_pages = pages;
    emit pagesChanged();
}

// ---- Activation

void LMProductEditor::activateForProduct(const BRProductPtr &product)
{
    awakeFromNib();
    if (m_selectedProduct) {
        LMLogException("Not deactivated last time");
        deactivate();
    }
    beginLoadingProduct(product);
}

bool LMProductEditor::activateForSavedProductAtPath(const QString &path)
{
    Q_UNUSED(path)
    if (m_selectedProduct) {
        LMLogException("Not deactivated last time");
        deactivate();
    }
    editorConsoleLine("Not implemented");
    return false;
}

void LMProductEditor::beginLoadingProduct(const BRProductPtr &product)
{
    cleanGUI();
    initLoadGUI();
    joinFinishedThreads(false);
    const int generation = ++m_loadGeneration;
    ++m_loadsRunning;
    auto done = std::make_shared<std::atomic<bool>>(false);
    LMCollageCreator *collage = m_collageCreator;
    Worker worker;
    worker.done = done;
    worker.thread = std::thread([this, product, collage, generation, done] {
        std::shared_ptr<LoadResult> result = loadProductInThread(product, collage);
        result->generation = generation;
        platform::invokeQueued(this, [this, result] { didLoadProduct(result); }, true);
        done->store(true);
    });
    m_workers.push_back(std::move(worker));
}

BRBookPtr LMProductEditor::loadPhotobookForProduct(const BRProductPtr &product)
{
    const QString path = BRBookManager::resourcePackagePathForProduct(BRProductBookAdapter::adapterForProduct(product));
    if (path.isEmpty()) {
        LMLogError("no resource package for product %@", product ? product->productIDPath() : QString());
        return nullptr;
    }
    Error error;
    BRBookPtr book = BRBook::bookWithPath(path, &error);
    if (!book)
        LMLogError("the book of %@ could not be opened: %@", product->productIDPath(), error.localizedDescription());
    return book;
}

std::shared_ptr<LMProductEditor::LoadResult> LMProductEditor::loadProductInThread(const BRProductPtr &product,
                                                                                  LMCollageCreator *collage)
{
    auto result = std::make_shared<LoadResult>();
    if (!product)
        return result;
    if (categoryNameOf(product) == PhotoBooksCategory) {
        // 1. The book of the product, and the variant to edit.
        result->book = loadPhotobookForProduct(product);
        BRProductPtr chosen = product;
        if (BRBook *book = result->book.get()) {
            const BRProductPtr start =
                book->product() ? BRProductBookAdapter::productOf(book->product()) : product;
            // A family root is no book to edit: its default variant is.
            BRProductPtr leaf = defaultLeaf(start);
            if (!book->bookPath().isEmpty()) {
                const QString colourFile = editorCoverBackgroundPath(*book);
                LMLogDebug("Color file for covor background: %@", colourFile);
                const QVariantMap colour =
                    colourFile.isEmpty() || !QFileInfo::exists(LMFileFormats::pathForImageWithPath(colourFile))
                        ? QVariantMap()
                        : book->coverBackgroundColorForPath(colourFile);
                if (!colour.isEmpty() && leaf && leaf->parent()) {
                    book->setSelectedCoverBackgroundColor(colour);
                    const BRBookProductPtr parent = BRProductBookAdapter::adapterForProduct(leaf->parent());
                    const BRBookProductPtr variant = BRBook::childOfProduct(parent, colour);
                    // Without a variant of that colour the product stays: its parent is no product to edit.
                    if (variant && BRProductBookAdapter::productOf(variant) != leaf->parent())
                        leaf = BRProductBookAdapter::productOf(variant);
                }
            }
            book->setProduct(BRProductBookAdapter::adapterForProduct(leaf));
            chosen = BRProductBookAdapter::productOf(book->product());
            QList<BRDElementPtr> pages;
            for (const BRDPageElementPtr &page : book->pages())
                pages.append(page);
            result->pages = makeContainerForPageElements(pages);
        }
        result->product = chosen;
        return result;
    }
    // 2. Anything else edits its default variant's design.
    const BRProductPtr leaf = defaultLeaf(product);
    const std::shared_ptr<BRProductDesign> design = collage ? collage->designForProduct(leaf) : nullptr;
    result->product = leaf;
    // Empty frames get their photos now, so that the page list draws them as the design view does.
    if (design && design->element())
        design->element()->createPhotoElements();
    result->pages = loadPagesForProduct(leaf, design ? design->element() : nullptr);
    return result;
}

void LMProductEditor::didLoadProduct(const std::shared_ptr<LoadResult> &result)
{
    --m_loadsRunning;
    // A later activation, or leaving the editor, replaced this load.
    if (result->generation != m_loadGeneration) {
        LMLogDebug("an older load of the editor was dropped");
        return;
    }
    if (m_designView && m_designView->renderer())
        m_designView->renderer()->setDocumentElementsSize(result->book ? result->book->documentElementsSize() : QSizeF(0, 0));
    setCurrentBook(result->book);
    setSelectedProduct(result->product);
    LMLogDebug("editor for %@ loaded", result->product ? result->product->productIDPath() : QString());
    setPages(result->pages);
    cleanGUI();
    initEditGUI();
    // The worker ends once this returns: join it then.
    QTimer::singleShot(0, this, [this] { joinFinishedThreads(false); });
    emit productLoaded();
}

void LMProductEditor::joinFinishedThreads(bool all)
{
    // Serving the main thread below may run a finish that asks to join too.
    if (m_joiningThreads)
        return;
    const QScopedValueRollback joining(m_joiningThreads, true);
    const auto running = [this] {
        return std::any_of(m_workers.begin(), m_workers.end(), [](const Worker &worker) { return !worker.done->load(); });
    };
    // A worker may be waiting for the main thread: serve it meanwhile.
    while (all && running())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (!it->done->load()) {
            ++it;
            continue;
        }
        if (it->thread.joinable())
            it->thread.join();
        it = m_workers.erase(it);
    }
}

void LMProductEditor::deactivate()
{
    // A load still running is dropped when it arrives.
    ++m_loadGeneration;
    cleanGUI();
    if (m_listView)
        m_listView->hide();
    setPages({});
    setCurrentBook(nullptr);
    setSelectedProduct(nullptr);
}

void LMProductEditor::backToList()
{
    if (m_host)
        m_host->revertPhotoBookDesignerViews();
}

void LMProductEditor::addToCart()
{
    editorConsoleLine("Error:: cant order using the new editor");
}

// ---- Saving

bool LMProductEditor::saveProductAtPath(const QString &path, Error *error)
{
    if (!m_currentBook) {
        editorConsoleLine("Not implemented");
        return false;
    }
    return path.isEmpty() ? m_currentBook->save(error) : m_currentBook->saveAtPath(path, true, error);
}

bool LMProductEditor::saveProduct()
{
    if (!m_currentBook)
        return false;
    // This editor's own book: the photo book editor's save commands save the other editor's.
    QString path;
    // A book opened from the edition's resource package has that package's
    // path: saving there would overwrite the template, so it asks like a new book.
    const QString current = QFileInfo(m_currentBook->bookPath()).absoluteFilePath();
    const QString resources = QFileInfo(Bundle::main().resourcePath()).absoluteFilePath();
    if (m_currentBook->bookPath().isEmpty() || current.startsWith(resources + u'/')) {
        const std::optional<QString> chosen = m_host ? m_host->runProductBookSavePanel() : std::nullopt;
        if (!chosen)
            return false;
        path = *chosen;
    }
    Error error;
    if (saveProductAtPath(path, &error))
        return true;
    if (error.isNull())
        error = Error::withTexts(QStringLiteral("Lumaro"), 0, LMLocalizedString(QStringLiteral("Could not save Photobook")),
                                 LMLocalizedString(QStringLiteral("Unable to save the Photobook file at %@"), path));
    if (m_host)
        m_host->presentBookError(error);
    return false;
}

// ---- Toolbar actions

void LMProductEditor::toggleBookCutAreas(QAbstractButton *sender)
{
    BRRenderer *renderer = m_designView ? m_designView->renderer() : nullptr;
    if (!renderer)
        return;
    renderer->setDrawsCutAreas(!renderer->drawsCutAreas());
    m_designView->setNeedsDisplay();
    if (sender && !sender->text().isEmpty())
        sender->setText(LMLocalizedString(renderer->drawsCutAreas() ? kEditorLifeHideCutAreasKey : kEditorLifeShowCutAreasKey));
}

void LMProductEditor::showPreview()
{
    if (!m_currentBook)
        return;
    const int page = m_pagesController ? std::max(0, m_pagesController->selectionIndex()) : 0;
    BRBookPreview::preview()->runPreviewForBook(m_currentBook, page);
}
