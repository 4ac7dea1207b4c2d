#include "editors/LMBookOrderChecks.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "editors/LMBookOrderHost.h"
#include "editors/LMBookPrintController.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"

namespace {

const QString kIllegalCharactersTitle = QStringLiteral("Book contains illegal characters");
const QString kIllegalCharactersMessage =
    QStringLiteral("Please correct the marked text elements before you can continue your order!");
const QString kOnlyEmptyTitle = QStringLiteral("Only empty fields in mask");
const QString kOnlyEmptyMessage = QStringLiteral("There are only empty fields in your mask. Can't put in cart!");
const QString kEmptyTitle = QStringLiteral("Empty fields in mask");
const QString kEmptyMessage = QStringLiteral("There are still empty fields in your mask. Put in cart anyway?");
const QString kSaveTitle = QStringLiteral("Save Photobook");
const QString kSaveMessage =
    QStringLiteral("If you leave the photobook designer without saving, your changes will be lost.");
const QString kCartFullTitle = QStringLiteral("The cart is full");
const QString kPriceLimitMessage = QStringLiteral("Maximal price of order reached.");
const QString kCountLimitMessage =
    QStringLiteral("No more products of this kind can be added without removing some first.");
const QString kOKButtonOrder = QStringLiteral("OK");
const QString kSaveButtonOrder = QStringLiteral("Save");
const QString kCancelButtonOrder = QStringLiteral("Cancel");

int orderAlert(const QString &title, const QString &message, const QString &defaultButton,
          const QString &alternateButton = {})
{
    return LMRunAlertPanel(LMLocalizedString(title), message, LMLocalizedString(defaultButton),
                           alternateButton.isEmpty() ? QString() : LMLocalizedString(alternateButton));
}

} // namespace

LMBookOrderChecks::LMBookOrderChecks(LMBookOrderHost *host, QObject *parent) : QObject(parent), m_host(host)
{
}

LMBookOrderChecks::~LMBookOrderChecks() = default;

LMBookOrderChecks::Outcome LMBookOrderChecks::addToCart()
{
    if (!m_host->book())
        return Outcome::Stopped;
    // 1. Put into the cart unless the edition prints instead.
    const bool useCart = !BRPreferences::preferences()->bundleBoolValue(BRBundleDisableShoppingCart);
    // 2. to 4. Printable texts, a picture, and empty frames only when accepted.
    if (!textsCanBePrinted() || !hasAPicture() || (useCart && !emptyFramesAccepted()))
        return Outcome::Stopped;
    // 5. Save a changed book first.
    if (m_host->book()->isModified() && !saveModifiedBook())
        return Outcome::Stopped;
    // 6. and 7. Into the cart, or to the printer.
    return useCart ? putIntoCart() : print();
}

bool LMBookOrderChecks::textsCanBePrinted() const
{
    if (!m_host->book()->photoBookElement()->hasIllegalTextElements())
        return true;
    orderAlert(kIllegalCharactersTitle, kIllegalCharactersMessage, kOKButtonOrder);
    return false;
}

// A book without any photo frame counts as one with only empty frames.
bool LMBookOrderChecks::hasAPicture() const
{
    if (!m_host->book()->photoBookElement()->hasOnlyEmptyPhotoElements())
        return true;
    orderAlert(kOnlyEmptyTitle, kOnlyEmptyMessage, kOKButtonOrder);
    return false;
}

bool LMBookOrderChecks::emptyFramesAccepted() const
{
    if (!m_host->book()->photoBookElement()->hasEmptyPhotoElements())
        return true;
    return orderAlert(kEmptyTitle, kEmptyMessage, kOKButtonOrder, kCancelButtonOrder) == LMAlertDefaultReturn;
}

bool LMBookOrderChecks::saveModifiedBook()
{
    const std::shared_ptr<BRBook> book = m_host->book();
    if (!book->isModified())
        return true;
    if (orderAlert(kSaveTitle, kSaveMessage, kSaveButtonOrder, kCancelButtonOrder) != LMAlertDefaultReturn)
        return false;
    Error error;
    const bool saved =
        !book->bookPath().isEmpty() ? m_host->saveBookWithError(&error) : m_host->savePhotoBookAs(&error);
    // What the save wrote is the book the customer asked for: a change that
    // came in while it was written (a picture arriving, a layout settling) must
    // not stop the order without a word, and the cart takes a copy anyway.
    if (saved || !book->isModified())
        return true;
    if (!error.isNull())
        m_host->presentError(error);
    return false;
}

bool LMBookOrderChecks::returnToCart(const std::shared_ptr<LMBookCartItem> &item)
{
    // 3. Save a changed book first.
    if (!saveModifiedBook())
        return false;
    // 4. The item takes the edited book, and keeps its old one if the editor stays.
    const std::shared_ptr<BRBook> oldBook = item->book();
    item->setBook(m_host->book());
    if (m_host->revertPhotoBookDesignerViewsToCategory(CartCategory))
        return true;
    item->setBook(oldBook);
    return false;
}

bool LMBookOrderChecks::cartTakesBook()
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    // a. Ask the lab whether groups may mix.
    if (TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol())
        cart->setMixableGroups(protocol->canMixGroup(cart->group()));
    // b. The cart must accept the product's group.
    const std::shared_ptr<BRProduct> product = m_host->currentProduct();
    if (!product || !cart->allowChangeToGroup(product->categoryName()))
        return false;
    // c. Refuse more than the cart has room for, and say why.
    const int more = cart->maxMoreToAddToProduct(product, m_host->book()->photoBookElement());
    if (more > 0)
        return true;
    orderAlert(kCartFullTitle, more == -1 ? kPriceLimitMessage : kCountLimitMessage, kOKButtonOrder);
    return false;
}

LMBookOrderChecks::Outcome LMBookOrderChecks::putIntoCart()
{
    if (!cartTakesBook())
        return Outcome::Stopped;
    // d. One copy of the book goes into the cart.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const std::shared_ptr<LMBookCartItem> item = LMBookCartItem::create();
    item->setBook(m_host->book());
    item->setCount(1);
    cart->addItem(item);
    if (m_host->revertPhotoBookDesignerViewsToCategory(CartCategory))
        return Outcome::AddedToCart;
    // The cart holds the book only when the editor was left.
    cart->removeItem(item);
    return Outcome::Stopped;
}

LMBookOrderChecks::Outcome LMBookOrderChecks::print()
{
    if (!BRPreferences::preferences()->bundleBoolValue(BRBundleEnablePrinting))
        return Outcome::Nothing;
    if (m_printController) {
        LMLogDebug("the book is being printed already");
        return Outcome::Stopped;
    }
    m_printController = std::make_unique<LMBookPrintController>();
    m_printController->setBook(m_host->book());
    if (m_preparePrint)
        m_preparePrint(*m_printController);
    m_printController->print(this, m_host->window());
    return Outcome::Printing;
}

void LMBookOrderChecks::printOperationDidRun(QPrinter *, bool, void *contextInfo)
{
    if (!m_printController || contextInfo != m_printController.get())
        return;
    // Called from inside the controller: it goes once its call has returned.
    m_printController.release()->deleteLater();
}
