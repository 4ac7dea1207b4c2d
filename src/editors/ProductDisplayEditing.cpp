// The product editor's work on the design: setting the designer up for the
// product shown, its price and picture, pictures handed in from outside,
// switching variants, leaving, and putting the design into the cart.
#include "editors/ProductDisplay.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

#include "editors/LMZoomSliderOverlay.h"
#include "core/BRPreferences.h"
#include "designer/BRDElement.h"
#include "designview/BRDView.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductCategory.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProtocolData.h"
#include "model/product/LMCalendarPageModel.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "prints/BRListTableView.h"
#include "prints/ListDisplayHost.h"
#include "renderer/BRRenderer.h"

namespace {
const QString kDispNameKey = QStringLiteral("dispname");
const QString kImageKey = QStringLiteral("image");
const QString kImagePathKey = QStringLiteral("ImagePath");
const QString kNoPricesProductsKey = QStringLiteral("noPricesProducts");
// Side of the square box the picture is scaled into with its proportions kept: 280 by 140 becomes
// 140 by 70.
constexpr int kProductPictureSide = 140;

QString editingText(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

// Null when the product or its design is missing, so callers test only the result.
BRDElementPtr designOfProduct(const BRProductPtr &product)
{
    const BRProductDesignPtr design = product ? product->design() : nullptr;
    return design ? design->element() : nullptr;
}

// The paths of picture paths, image records and picture objects.
QStringList picturePaths(const QVariantList &images)
{
    QStringList paths;
    for (const QVariant &image : images) {
        // Three forms are tried in turn, and a value of another kind adds nothing. A record
        // without the path key adds an empty string, which is removed after the loop.
        if (image.typeId() == QMetaType::QString)
            paths << image.toString();
        else if (image.typeId() == QMetaType::QVariantMap)
            paths << image.toMap().value(kImagePathKey).toString();
        else if (const auto object = image.value<std::shared_ptr<BRImage>>())
            paths << object->path();
    }
    // A null QString equals an empty one, so this removes both kinds.
    paths.removeAll(QString());
    return paths;
}

QVariantList picturePathsOfPlist(const QByteArray &data)
{
    // Data that cannot be read turns into an invalid variant, whose list is empty; callers need no
    // separate error case.
    return PropertyList::fromData(data).value_or(QVariant()).toList();
}
} // namespace

// ---- Detail pane

void ProductDisplay::showProductPicture()
{
    // The picture comes from the root product, so switching variants does not change it.
    const BRProductPtr root = selectedRootProduct();
    if (!root)
        return;
    const QString path = LMFileFormats::pathForImageWithPath(root->infoAttributes().value(kImageKey).toString());
    const QImage picture = cryptography::imageWithContentsOfEncryptedFile(path);
    // An unreadable picture leaves the one shown.
    if (picture.isNull())
        return;
    productImage()->setPixmap(QPixmap::fromImage(
        picture.scaled(kProductPictureSide, kProductPictureSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void ProductDisplay::updatePriceForProduct(const BRProductPtr &product)
{
    if (!product)
        return;
    const BRProtocolDataPtr data = product->protocolData();
    // Without protocol data the price counts as 0 and is still formatted and shown.
    const float price = data ? data->defaultPrice() : 0.0f;
    // The name belongs to the product's root while the price above is the variant's own, so a
    // switch of variant changes the amount but keeps the title's name.
    const QString name = LMLocalizedString(product->productRoot()->attribute(kDispNameKey));
    // With this preference set the title carries the name alone, and the price field is emptied so
    // that no earlier amount remains.
    if (BRPreferences::preferences()->bundleBoolValue(kNoPricesProductsKey)) {
        productTitle()->setTitle(name);
        productPrice()->setText(QString());
        return;
    }
    const QString formatted = priceFormatter().stringFromNumber(price);
    productPrice()->setText(formatted);
    productTitle()->setTitle(QStringLiteral("%1 (%2)").arg(name, formatted));
}

// ---- Designer set-up

void ProductDisplay::updateDesignerForCurrentProduct()
{
    const BRProductPtr product = ListDisplay::selectedProduct();
    // 1. The design to edit.
    const BRDElementPtr design = m_editMode && selectedCartItem() ? selectedCartItem()->design() : designOfProduct(product);
    if (design) {
        design->makeFixed(1);
        // The following pages take a drop's pictures too: every frame needs its photo.
        design->createPhotoElements();
    }
    LMLogTrace("setting root element %@", design ? design->description() : QString());
    // Read before the design goes into the view and the page controller; compared with the
    // design's own flag below.
    const bool productEdited = product && product->isEdited();
    m_rootDesign = design;
    m_designView->setRootElement(design);
    // The page list is detached from the previous product first. Only the calendar branch fills it
    // again, so for other products it stays without a model.
    m_pageController->setPageModel(nullptr);
    m_pageController->setProduct(nullptr);
    // The product's flag decides. A design still marked as edited under an unedited product is
    // reset, so that finishEditing, which tests the design's flag, reacts to edits made from now
    // on.
    if (design && design->isEdited() && !productEdited)
        design->setEdited(false);
    // The list row decides the category and thereby the branch below, but the page controller is
    // given the selected product, which can be a variant of that row.
    const BRProductPtr listed = selectedProductInListView() ? selectedProductInListView() : product;
    BRRenderer *renderer = m_designView->renderer();
    // 2. A calendar lists its months.
    if (listed && listed->categoryOfProduct() == BRCategoryCalendars) {
        m_pagesTitleView->setTitle(editingText("Months"));
        m_pageController->setPageModel(std::make_shared<LMCalendarPageModel>());
        // The model is set before the product, and the rows are counted only after both are in
        // place.
        m_pageController->setProduct(product, design);
        // A calendar with 0 or 1 rows has no use for a page list: its buttons go to the detail
        // toolbar and the page box is hidden, as for the other products.
        const bool pageList = m_pageController->numberOfRowsInTableView() >= 2;
        if (!pageList) {
            productTitle()->setDelegate(this);
            moveOrderButtonToView(detailToolbar());
        } else {
            if (appController())
                appController()->placeViewInPane(m_pagesView, appController()->mainRightView());
            // The title view has this object as its delegate only while no page list is shown;
            // both branches set it, so nothing carries over from the product before.
            productTitle()->setDelegate(nullptr);
            placeOrderAndBackButtons();
        }
        m_pageBox->setVisible(pageList);
        // optionsViewShouldChangeToProduct reads this flag to choose how a new design is shown, so
        // it must match the branch taken here.
        renderer->setRendersCalendars(true);
        m_designView->setAllowsElementExchange(true);
        renderer->setDrawsQualityIndicator(true);
        m_designView->setFitWidth(false);
    } else {
        // Two or more PrintType elements anywhere in the design count as several sides; such a
        // design is fitted to the width like the products of the special group.
        const bool severalSides = design && design->childrenWithType(BRDElement::PrintType, true).size() >= 2;
        const bool wholeWidth = (listed && listed->categoryName() == VorirazaCategory) || severalSides;
        productTitle()->setDelegate(this);
        moveOrderButtonToView(detailToolbar());
        m_pageBox->hide();
        // 3. or 4. At full zoom, or fitting the width.
        if (!wholeWidth)
            m_designView->setZoom(1.0f);
        // Also switches fitting off again when the product before needed it. Exchange of elements
        // follows the same condition here, whereas a calendar allows it without fitting the width.
        m_designView->setFitWidth(wholeWidth);
        m_designView->setAllowsElementExchange(wholeWidth);
        renderer->setDrawsQualityIndicator(true);
        renderer->setRendersCalendars(false);
    }
    // 5. Fit and draw.
    fitDesignViewToScrollArea();
    m_designView->setNeedsDisplay();
}

// ---- Leaving

void ProductDisplay::saveDesignForSelectedProduct()
{
    LMLogDebug("Saving changed design %@", m_rootDesign ? m_rootDesign->description() : QString());
    const BRProductPtr root = selectedRootProduct();
    // The design goes to the edited product registered under the root's ID path. Without a root or
    // such an entry nothing is stored.
    if (const BRProductPtr edited = root ? BR_editedProductForIDPath(root->productIDPath()) : nullptr)
        edited->setDesignElement(m_rootDesign);
}

void ProductDisplay::finishEditing()
{
    // The root is fetched and the design saved before the members are cleared below, because
    // saving reads m_rootDesign.
    const BRProductPtr root = selectedRootProduct();
    // Only an edited design in the detail view marks the root as edited. Leaving from another
    // display mode, or with an untouched design, clears the mark.
    if (displayMode() == DetailMode && m_rootDesign && m_rootDesign->isEdited()) {
        saveDesignForSelectedProduct();
        if (root)
            root->setEdited(true);
    } else if (root) {
        root->setEdited(false);
    }
    m_editMode = false;
    observeCalendarEdits(false);
    // The member, the design view and the page controller all let go of the design together, so
    // none keeps showing a product that was left.
    m_rootDesign = nullptr;
    m_designView->setRootElement(nullptr);
    m_pageController->setPageModel(nullptr);
    m_pageController->setProduct(nullptr);
}

void ProductDisplay::observeCalendarEdits(bool observe)
{
    // The token list doubles as the state: it is non-empty exactly while observing. Asking for the
    // state already in force returns here, so a second call with true does not register the
    // observers twice.
    if (observe == !m_calendarObservers.isEmpty())
        return;
    auto *center = NotificationCenter::defaultCenter();
    if (!observe) {
        for (const int token : std::as_const(m_calendarObservers))
            center->removeObserver(token);
        // Must follow the removal, or the next request to observe would be taken as already met.
        m_calendarObservers.clear();
        return;
    }
    // Both tokens go into one list, so they are registered and removed together.
    m_calendarObservers << center->addObserver(this, ElementWasEditedNotification,
                                               [this](const Notification &) { elementWasEdited(); })
                        << center->addObserver(this, PageNeedsDisplayNotification,
                                               [this](const Notification &) { pageNeedsDisplay(); });
}

void ProductDisplay::elementWasEdited()
{
    LMLogTrace("a calendar element was edited");
}

void ProductDisplay::pageNeedsDisplay()
{
    m_pageController->update();
}

void ProductDisplay::refreshPagesSoon(int delayMs)
{
    // Passing this object as context drops the pending call if the editor is destroyed first.
    // Calls are not merged: two requests lead to two updates.
    QTimer::singleShot(delayMs, this, [this] { m_pageController->update(); });
}

// ---- Pictures from outside

void ProductDisplay::addImagesWithAttributesToSelectedProduct(const QVariantList &images)
{
    const QStringList paths = picturePaths(images);
    const BRProductPtr listed = selectedProductInListView();
    // From the list, a photo book's pictures go to the host's own designer instead of this editor.
    // In the detail view the pictures go into the open design whatever the row is.
    if (listed && listed->categoryOfProduct() == BRCategoryPhotoBooks && displayMode() != DetailMode) {
        if (m_productHost) {
            QVariantList handed;
            for (const QString &path : paths)
                handed << path;
            m_productHost->showPhotoBookDesignerWithImages(handed);
        }
        return;
    }
    // The editor is opened only when it is not already showing, and a failure to open ends the
    // call before the design view is touched.
    if (displayMode() != DetailMode && !showDetailView())
        return;
    QVariantList pictures;
    for (const QString &path : paths)
        pictures << path;
    // The element selected at this moment goes along as the target of the pictures.
    m_designView->addImages(pictures, m_designView->selectedElement());
}

bool ProductDisplay::listTableViewReceivedPaste(QObject *)
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    const QVariantList paths = data && data->hasFormat(BRListTableView::PasteboardType)
        ? picturePathsOfPlist(data->data(BRListTableView::PasteboardType))
        : QVariantList();
    // False tells the caller that the paste held nothing usable here; a drag, by contrast, is
    // answered with true in every case.
    if (paths.isEmpty())
        return false;
    addImagesWithAttributesToSelectedProduct(paths);
    return true;
}

bool ProductDisplay::listTableViewReceivedDrag(const QMimeData *data)
{
    if (!data)
        return true;
    // The application's own format is tried first and ends the method, so a drag that carries it
    // and file URLs as well is not added twice.
    if (data->hasFormat(BRListTableView::PasteboardType)) {
        addImagesWithAttributesToSelectedProduct(picturePathsOfPlist(data->data(BRListTableView::PasteboardType)));
        return true;
    }
    QStringList files;
    for (const QUrl &url : data->urls()) {
        // Web addresses and other non-local URLs are left out, as only file paths can be handed to
        // the image pool.
        if (url.isLocalFile())
            files << url.toLocalFile();
    }
    QVariantList supported;
    for (const QString &path : BRImagePool::pool()->addSupportedImages(files))
        supported << path;
    // With no supported file the call is skipped, since even an empty list would open the detail
    // view from the product list.
    if (!supported.isEmpty())
        addImagesWithAttributesToSelectedProduct(supported);
    return true;
}

// ---- Variants

bool ProductDisplay::optionsViewShouldChangeToProduct(BRProductOptionsView &, const BRProductPtr &product)
{
    // 1. The new design has other frames: nothing stays selected.
    m_zoomSliderWindow->orderOut();
    // The old design's flag and content are read before the product changes; m_rootDesign itself
    // is replaced only further down.
    const bool wasEdited = m_rootDesign && m_rootDesign->isEdited();
    const BRDElementPtr copy = designCarriedOver(m_rootDesign, product);
    // 2. The new variant becomes the product.
    setSelectedProduct(product);
    // Registered right at the switch, which lets saveDesignForSelectedProduct look up an edited
    // product when the user leaves.
    BR_addEditedProduct(product);
    updatePriceForProduct(product);
    if (!copy)
        return true;
    // 3. The copy keeps the old design's edit and its cart item.
    if (wasEdited)
        copy->setEdited(true);
    // Otherwise the cart item would keep the design of the previous variant. Outside cart editing
    // the item is left alone.
    if (m_editMode && selectedCartItem())
        selectedCartItem()->setDesign(copy);
    // 4. Show the copy.
    copy->makeFixed(1);
    // From here on saving and ordering work with the copy.
    m_rootDesign = copy;
    // For a calendar the copy goes through the page controller, which needs the new product too;
    // other designs become the view's root directly.
    if (m_designView->renderer()->rendersCalendars()) {
        m_pageController->setProduct(product, copy);
    } else {
        m_designView->setRootElement(copy);
    }
    LMLogTrace("new design %@", copy->description());
    m_designView->setNeedsDisplay();
    return true;
}

// ---- Into the cart

void ProductDisplay::putProductInCart(const QString &sender)
{
    // 1. Nothing to put in the cart without a design.
    m_zoomSliderWindow->orderOut();
    if (!m_rootDesign)
        return;
    // 2. Refuse a design with only empty frames.
    if (m_rootDesign->hasOnlyEmptyPhotoElements()) {
        // A design without a single filled frame is refused outright, while one with some empty
        // frames only leads to a question further down.
        LMRunAlertPanel(editingText("Only empty fields in mask"),
                        editingText("There are only empty fields in your mask. Can't put in cart!"), editingText("OK"));
        return;
    }
    // 3. An edited cart item takes the design back.
    if (m_editMode && selectedCartItem()) {
        // The item is already in the cart, so the checks of group and room below do not apply and
        // no second item is made.
        selectedCartItem()->setDesign(m_rootDesign);
        m_editMode = false;
        showListView();
        return;
    }
    // 4. The cart must accept the product's group.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
    // Set before the group is asked about below. Without a protocol no mixable groups are given.
    cart->setMixableGroups(protocol ? protocol->canMixGroup(cart->group()) : std::nullopt);
    const BRProductPtr product = ListDisplay::selectedProduct();
    const QString group = BR_selectedProductcategoryName();
    // On refusal the user returns to the list with the sender passed on, and the design and the
    // cart's items are left as they are.
    if (!cart->allowChangeToGroup(group)) {
        showListView(sender);
        return;
    }
    // 5. Ask before putting in a design with empty frames.
    if (m_rootDesign->hasEmptyPhotoElements()
        && LMRunAlertPanel(editingText("Empty fields in mask"),
                           editingText("There are still empty fields in your mask. Put in cart anyway?"),
                           editingText("OK"), editingText("Cancel"))
            != LMAlertDefaultReturn)
        return;
    // 6. Put it in while the cart has room.
    const int more = cart->maxMoreToAddToProduct(product, m_rootDesign);
    // The group is asked about once more because the question above may have been open in between.
    // A count of 0 or -1 falls through to the message, where -1 stands for the price limit and
    // other values for the limit on products of this kind.
    if (cart->allowChangeToGroup(group) && more > 0) {
        // The marks on the design and its root are cleared before leaving, so an ordered design no
        // longer counts as unsaved work: finishEditing would otherwise store it again and mark the
        // root as edited.
        m_rootDesign->setEdited(false);
        if (const BRProductPtr root = selectedRootProduct())
            root->setEdited(false);
        const BRCartItemPtr item = BRCartItem::create();
        item->setProduct(product);
        item->setDesign(m_rootDesign);
        // Each order adds a new item with a count of 1; a matching item already in the cart is not
        // looked for here.
        item->setCount(1);
        cart->addItem(item);
        showContentView();
        if (appController())
            appController()->changeProductCategory(ShoppingCartCategory);
        if (const BRDElementPtr templateDesign = designOfProduct(product))
            templateDesign->stripPhotoElements();
        return;
    }
    // 7. Else say why the cart is full.
    LMRunAlertPanel(editingText("The cart is full"),
                    more == -1 ? editingText("Maximal price of order reached.")
                               : editingText("No more products of this kind can be added without removing some first."),
                    editingText("OK"));
}

void ProductDisplay::saveProduct()
{
    qInfo("Saving product");
}
