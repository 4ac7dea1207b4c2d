/*
 * Keeps the cart's contents in two lists: prints items, which are emptied here rather than taken
 * out, and the other items, which come and go. A group restricts which kinds of items may share
 * the cart. addItem does not check it, so allowChangeToGroup has to be asked first; a cart that
 * becomes empty through a removal gives its group up. Changes to the lists are announced with
 * itemsChanged and picture changes arrive as imagesChanged; both end in contentsChanged, which
 * marks the cart modified. The lookup, limit and product tree methods work from the same lists
 * without changing them.
 */
#include "model/cart/BRShoppingCart.h"
#include "platform/BackgroundWork.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/LMBookCartItem.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/TMSProtocol.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

const QString kOtherItemsTitle = QStringLiteral("There are other items in your shopping cart");
const QString kOneKindMessage =
    QStringLiteral("You can only order items of one kind in the shopping cart. If you add this item the others will "
                   "be removed from the shopping cart. Do you want to proceed?");
const QString kOffendingMessage = QStringLiteral(
    "This product cannot be ordered together with some of the products in your cart.\nDo you want to delete "
    "offending products?");
const QString kConvertibilityActionKey = QStringLiteral("group_convertibility_action");
const QString kConvertibilityIdKey = QStringLiteral("group_convertibility_id");
const QString kForbid = QStringLiteral("forbid");
const QString kCountKey = QStringLiteral("count");
const QString kPriceKey = QStringLiteral("price");
constexpr int kDefaultCountLimit = 9999;
// Stands for "the price is fine" when just the price is checked. It is not a remaining count and
// must not be used as one.
constexpr int kOnlyPriceAnswer = 100000;

BRShoppingCart *g_sharedCart = nullptr;

void consoleLog(const QString &line)
{
    qInfo().noquote() << line;
}

// Empty for a missing item or an item without a product, so callers need no null check of their
// own.
QString categoryOf(const BRCartItemPtr &item)
{
    const BRProductPtr product = item ? item->product() : nullptr;
    return product ? product->categoryName() : QString();
}

// The id path of the product's root. Formats below one root share it, which is how the prints of a
// product are found whichever of its formats is asked for.
QString familyOf(const BRProductPtr &product)
{
    const BRProductPtr root = product ? product->productRoot() : nullptr;
    return root ? root->productIDPath() : QString();
}

// LM_cartItemSort
bool cartItemLessThan(const BRCartItemPtr &a, const BRCartItemPtr &b)
{
    // Case is ignored, and an item without a product has an empty category and sorts to the front.
    return categoryOf(a).compare(categoryOf(b), Qt::CaseInsensitive) < 0;
}

} // namespace

BRShoppingCart *BRShoppingCart::sharedShoppingCart()
{
    if (!g_sharedCart) {
        g_sharedCart = new BRShoppingCart;
        // LMShoppingCartAccess gets the same object, so code that goes through it and code that
        // calls this method see one cart.
        LMShoppingCartAccess::setShared(g_sharedCart);
    }
    return g_sharedCart;
}

void BRShoppingCart::resetForTests()
{
    // Background work has to stop before the cart is deleted, or it could still be using it.
    backgroundwork::stopAllBeforeReset("BRShoppingCart");
    // The registered pointer is cleared before the delete so that it never dangles; a different
    // cart registered there is left alone.
    if (LMShoppingCartAccess::shared() == g_sharedCart)
        LMShoppingCartAccess::setShared(nullptr);
    delete g_sharedCart;
    g_sharedCart = nullptr;
}

BRShoppingCart::BRShoppingCart()
{
    // With this connection an emit of itemsChanged is enough to mark the cart modified; the
    // methods below do not set the flag themselves.
    connect(this, &BRShoppingCart::itemsChanged, this, &BRShoppingCart::contentsChanged);
}

BRShoppingCart::~BRShoppingCart() = default;

void BRShoppingCart::contentsChanged()
{
    m_isModified = true;
    // Sent on each change, even when the cart was not empty before and is not empty now. Receivers
    // have to read isEmpty() for the actual state.
    emit isEmptyChanged();
}

// ---- Contents

BRPrintsCartItemPtr BRShoppingCart::printsCartItemForProduct(const BRProductPtr &product) const
{
    // Looks for the same product object, unlike printsItemForFormat, which compares id paths and
    // falls back to the product's family.
    for (const BRPrintsCartItemPtr &item : m_prints)
        if (item->product() == product)
            return item;
    return nullptr;
}

// A product with children gets one prints item per child; a product without children is its own
// format and gets a single item.
void BRShoppingCart::addPrintObject(const BRProductPtr &product)
{
    if (!product)
        return;
    // 1. Take the product's formats.
    const BRProductList formats = product->children().isEmpty() ? BRProductList{product} : product->children();
    // 2. Add an item for each.
    for (const BRProductPtr &format : formats)
        addPrintsItemForFormat(format);
}

BRPrintsCartItemPtr BRShoppingCart::addPrintsItemForFormat(const BRProductPtr &format)
{
    const BRPrintsCartItemPtr item = BRPrintsCartItem::create();
    item->setProduct(format);
    item->setPrice(0);
    // Connected to contentsChanged directly, so editing pictures marks the cart modified without
    // sending itemsChanged.
    connect(item.get(), &BRPrintsCartItem::imagesChanged, this, &BRShoppingCart::contentsChanged);
    m_prints.append(item);
    return item;
}

void BRShoppingCart::addItem(const BRCartItemPtr &item)
{
    if (!item)
        return;
    m_items.append(item);
    emit itemsChanged();
}

void BRShoppingCart::removeItemAtIndex(int index)
{
    if (index >= 0 && index < m_items.size())
        m_items.removeAt(index);
    // A cart with no other items and no prints to order gives up its group, so the next item may
    // be of a different kind. If a group was set, setupForGroup also removes the pictures that
    // were not marked to order.
    if (isEmpty())
        setupForGroup(QString());
    // Needed even after setupForGroup, which returns without a signal when there was no group to
    // clear.
    emit itemsChanged();
}

// A prints item stays in the cart and loses just the entries marked to order; its other pictures
// remain for the prints screen. Other items leave the list, along with repeated pointers to the
// same item.
void BRShoppingCart::removeItem(const BRCartItemPtr &item)
{
    if (const auto prints = std::dynamic_pointer_cast<BRPrintsCartItem>(item)) {
        prints->removeImages(prints->imagesToOrder());
        prints->setWillOrder(false);
    } else {
        m_items.removeAll(item);
    }
    // Index -1 removes nothing; the call is made for the empty check and the signal that follow
    // the removal.
    removeItemAtIndex(-1);
}

void BRShoppingCart::resetPrintsItem(BRPrintsCartItem &item)
{
    item.removeAllImages();
    item.setPrice(0);
    item.setOffset(0);
}

void BRShoppingCart::removeAllPrints()
{
    for (const BRPrintsCartItemPtr &item : std::as_const(m_prints))
        resetPrintsItem(*item);
}

// Sends no signal. The caller has to emit itemsChanged, as resetCart does once both lists are
// cleared.
void BRShoppingCart::removeAllItems()
{
    m_items.clear();
}

void BRShoppingCart::resetCart()
{
    removeAllItems();
    removeAllPrints();
    if (isEmpty())
        setupForGroup(QString());
    emit itemsChanged();
}

BRPrintsCartItemPtr BRShoppingCart::printsItemForProductID(const QString &idPath) const
{
    // An item whose product has no root has an empty family, so an empty path would match it by
    // accident.
    if (idPath.isEmpty())
        return nullptr;
    for (const BRPrintsCartItemPtr &item : m_prints)
        if (familyOf(item->product()).compare(idPath, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

BRPrintsCartItemPtr BRShoppingCart::printsItemForProduct(const BRProductPtr &product) const
{
    return printsItemForProductID(familyOf(product));
}

// Prefers the item with exactly this format, ignoring case, and otherwise takes the first item of
// the same product family. The answer can therefore have a different format from the one asked
// for.
BRPrintsCartItemPtr BRShoppingCart::printsItemForFormat(const BRProductPtr &format) const
{
    const QString idPath = format ? format->productIDPath() : QString();
    if (idPath.isEmpty())
        return nullptr;
    for (const BRPrintsCartItemPtr &item : m_prints) {
        const BRProductPtr own = item->product();
        if (own && own->productIDPath().compare(idPath, Qt::CaseInsensitive) == 0)
            return item;
    }
    return printsItemForProduct(format);
}

QString BRShoppingCart::description() const
{
    QStringList lines;
    for (const BRCartItemPtr &item : m_items) {
        const BRProductPtr product = item->product();
        lines << QStringLiteral("%1 x %2").arg(item->count()).arg(product ? product->productIDPath() : QString());
    }
    return QStringLiteral("(") + lines.join(QStringLiteral(", ")) + QStringLiteral(")");
}

qint64 BRShoppingCart::estimatedSizeInBytes() const
{
    qint64 total = 0;
    for (const BRCartItemPtr &item : m_items)
        total += item->estimatedSizeInBytes();
    LMLogTrace("total estimated size: %d bytes", total);
    return total;
}

bool BRShoppingCart::isEmpty() const
{
    if (!m_items.isEmpty())
        return false;
    // count() covers the prints to order, so a cart that holds nothing but unmarked pictures
    // counts as empty.
    return std::none_of(m_prints.cbegin(), m_prints.cend(), [](const BRPrintsCartItemPtr &p) { return p->count() > 0; });
}

// ---- Groups

bool BRShoppingCart::canAddGroup(const QString &group) const
{
    if (m_group.isNull() || m_group == group || !m_mixableGroups)
        return true;
    return m_mixableGroups->contains(group);
}

void BRShoppingCart::setupForGroup(const QString &group)
{
    // A null group means "no group yet", but Qt treats null and empty strings as equal. Comparing
    // isNull() as well keeps a change between the two from being skipped.
    if (group == m_group && group.isNull() == m_group.isNull())
        return;
    m_items.clear();
    removeAllPrints();
    m_group = group;
    emit itemsChanged();
}

// Removes just the items and prints of the listed categories, then takes the new group. Unlike the
// other setupForGroup it has no early return, so the signal is sent even when the group stays the
// same.
void BRShoppingCart::setupForGroup(const QString &group, const QStringList &removingOnly)
{
    for (const QString &removed : removingOnly) {
        // Runs from the back so that removeAt does not shift the items still to be looked at.
        for (qsizetype index = m_items.size() - 1; index >= 0; --index) {
            if (categoryOf(m_items.at(index)) == removed) {
                consoleLog(QStringLiteral("rm %1").arg(removed));
                m_items.removeAt(index);
            }
        }
        for (const BRPrintsCartItemPtr &item : std::as_const(m_prints)) {
            if (categoryOf(item) == removed) {
                consoleLog(QStringLiteral("reset %1").arg(removed));
                resetPrintsItem(*item);
            }
        }
    }
    m_group = group;
    emit itemsChanged();
}

// Maps each group marked "forbid" to its conversion id and keeps the result for later calls. Two
// groups conflict when both are in the table with the same id: with A and B under "1" and C under
// "2", A conflicts with B but not with C.
QHash<QString, QString> BRShoppingCart::convertibilityTable()
{
    if (!m_convertibility) {
        QHash<QString, QString> table;
        const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
        for (const BRProductPtr &group : root ? root->children() : BRProductList()) {
            if (group->attribute(kConvertibilityActionKey) == kForbid)
                table.insert(group->categoryName(), group->attribute(kConvertibilityIdKey));
        }
        m_convertibility = table;
    }
    return *m_convertibility;
}

bool BRShoppingCart::allowChangeToGroup(const QString &group)
{
    // 1. A cart without a group takes this one.
    if (m_group.isNull())
        m_group = group;
    // 2. Ask before mixing kinds of items.
    if (!canAddGroup(group)) {
        const int answer = LMRunAlertPanel(LMLocalizedString(kOtherItemsTitle), kOneKindMessage,
                                           LMLocalizedString(QStringLiteral("Yes")),
                                           LMLocalizedString(QStringLiteral("No")));
        // Refusing leaves the contents as they were, and the caller must not add the item.
        // Agreeing clears both lists before the group changes.
        if (answer != LMAlertDefaultReturn)
            return false;
        setupForGroup(group);
        return true;
    }
    // 3. Read which groups share a conversion.
    const QHash<QString, QString> table = convertibilityTable();
    // 4. Collect the groups in the cart that share one with the new group.
    QStringList offending;
    // The iterators point into the local copy of the table, which outlives the loop.
    const auto newEntry = table.constFind(group);
    for (const QString &inCart : groupsInCart()) {
        if (inCart == group)
            break;
        const auto entry = table.constFind(inCart);
        if (newEntry != table.constEnd() && entry != table.constEnd() && entry.value() == newEntry.value()) {
            consoleLog(QStringLiteral("offending: %1").arg(inCart));
            offending.append(inCart);
        }
    }
    // 5. None shares one: nothing to remove.
    if (offending.isEmpty())
        return true;
    // 6. Ask before removing their items.
    const int answer = LMRunAlertPanel(LMLocalizedString(kOtherItemsTitle), kOffendingMessage,
                                       LMLocalizedString(QStringLiteral("Delete Shoppingcart")),
                                       LMLocalizedString(QStringLiteral("Cancel")));
    if (answer != LMAlertDefaultReturn)
        return false;
    setupForGroup(group, offending);
    return true;
}

// Merges a category just with the item directly before it, so items of A, A, B, A give A, B, A.
// Prints items with marked entries follow at the end, without being compared.
QStringList BRShoppingCart::groupsInCart() const
{
    QStringList groups;
    QString previous;
    // Needed because an item without a product has an empty name, which would equal the initial
    // value of previous and be left out.
    bool first = true;
    for (const BRCartItemPtr &item : m_items) {
        const QString name = categoryOf(item);
        if (first || name != previous)
            groups.append(name);
        previous = name;
        first = false;
    }
    for (const BRPrintsCartItemPtr &item : m_prints)
        if (item->numberOfImages() > 0)
            groups.append(categoryOf(item));
    LMLogDebug("groups in cart :: %@", groups.join(QStringLiteral(", ")));
    return groups;
}

// Compares book paths rather than objects, because a cart item holds its own copy of the book.
bool BRShoppingCart::containsBook(const BRBook &book) const
{
    for (const BRCartItemPtr &item : m_items) {
        const auto bookItem = std::dynamic_pointer_cast<LMBookCartItem>(item);
        if (bookItem && bookItem->book() && bookItem->book()->bookPath() == book.bookPath())
            return true;
    }
    return false;
}

// ---- Limits

int BRShoppingCart::productCountLimit()
{
    // A missing or non-numeric setting reads as 0 and so gives the default limit.
    const int limit = BRPreferences::preferences()->bundlekeyValue(BRBundleOrderProductCount).toInt();
    return limit == 0 ? kDefaultCountLimit : limit;
}

// Answers -1 when one more unit would break the value limit, otherwise how many more fit. With a
// limit of 9999 and two items of the product counting 3 and 4, that is 9992; asked for the design
// of the first, it is 9996.
int BRShoppingCart::maxMoreToAddToProduct(const BRProductPtr &product, const BRDElementPtr &design,
                                          bool checkingOnlyPrice) const
{
    BRPreferences *preferences = BRPreferences::preferences();
    // 1. The limit is in whole currency units, the lab's total in cents.
    const qint64 valueLimit = preferences->bundlekeyValue(BRBundleOrderMaxValue).toLongLong();
    // Zero or a missing value switches the price check off. With a limit of 500, a total of 49000
    // cents and a price of 19.99, the sum is 50999, above 50000, so the answer is -1. Reaching the
    // limit exactly is still allowed.
    if (valueLimit > 0) {
        const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
        const qint64 total = m_priceInfo.value(TMSCartTotal).toLongLong();
        // Rounded because a price such as 19.99 may be stored slightly too low, and cutting off
        // the fraction would lose a cent.
        const qint64 price = data ? std::llround(double(data->defaultPrice()) * 100.0) : 0;
        if (total + price > valueLimit * 100)
            return -1;
    }
    // 2. A price check needs no more.
    if (checkingOnlyPrice)
        return kOnlyPriceAnswer;
    // 3. Read the count limit.
    const int countLimit = productCountLimit();
    // 4. and 5. Every item keeps a copy of its design (a photo book item a
    // copy of its book), so a design narrows the count only to the item that
    // holds that very design. Otherwise all items of the product take from
    // the one limit: several books of one product are that product's count.
    if (design)
        for (const BRCartItemPtr &item : m_items)
            if (item->product() == product && item->design() == design)
                return countLimit - item->count();
    int counted = 0;
    for (const BRCartItemPtr &item : m_items)
        if (item->product() == product)
            counted += item->count();
    return countLimit - counted;
}

// Builds a temporary tree of root, category and item. The nodes are new and carry copies of the
// attributes, so writing count and price into them leaves the product model untouched.
BRProductPtr BRShoppingCart::fakeProductTree() const
{
    // 1. Collect the prints items with pictures.
    BRCartItemList list;
    for (const BRPrintsCartItemPtr &item : m_prints)
        if (item->numberOfImages() != 0)
            list.append(item);
    list.append(m_items);
    // Brings items of one category together, since the loop below opens a new group node whenever
    // the category changes. The stable sort keeps the cart order within a category, with prints
    // first.
    std::stable_sort(list.begin(), list.end(), cartItemLessThan);
    // 2. and 3. Gather the items' products under one root.
    const BRProductPtr root = BRProduct::create();
    BRProductPtr groupNode;
    for (const BRCartItemPtr &item : std::as_const(list)) {
        const BRProductPtr productRoot = item->product() ? item->product()->productRoot() : nullptr;
        if (!productRoot)
            continue;
        const QString category = categoryOf(item);
        if (!groupNode || groupNode->categoryName() != category) {
            groupNode = BRProduct::create();
            groupNode->setCategoryName(category);
            if (const BRProductPtr parent = productRoot->parent())
                groupNode->setAttributes(parent->attributes());
            root->addChild(groupNode);
        }
        QVariantMap attributes = productRoot->attributes();
        if (const auto prints = std::dynamic_pointer_cast<BRPrintsCartItem>(item)) {
            attributes.insert(kCountKey, printentries::countPrints(prints->imagesToOrder()));
            // A prints item holds its price in cents, so 1250 becomes 12.5; the price of other
            // items is passed on as it is.
            attributes.insert(kPriceKey, prints->price() / 100);
        } else {
            attributes.insert(kCountKey, item->count());
            attributes.insert(kPriceKey, item->price());
        }
        const BRProductPtr leaf = BRProduct::create();
        leaf->setAttributes(attributes);
        groupNode->addChild(leaf);
        LMLogTrace("%@ -> %@", groupNode->attribute(BRProduct::IDKey), attributes.value(QStringLiteral("dispname")).toString());
    }
    // 4. Hand back the root.
    return root;
}

// "only" turns false as soon as something of another family is found. In an empty cart it stays
// true while the result is false, so callers need to look at both.
bool BRShoppingCart::containsProduct(const BRProductPtr &product, bool *only, bool ordered) const
{
    // 1. Start from the product's family.
    if (only)
        *only = true;
    bool contains = false;
    const QString family = familyOf(product);
    // 2. Look through the prints.
    for (const BRPrintsCartItemPtr &item : m_prints) {
        // Marked entries count when the caller asks for ordered ones or the item is set to order;
        // otherwise the prints not yet marked do. The two numbers differ in kind, but here they
        // are just tested for zero.
        const qint64 amount = (ordered || item->willOrder()) ? item->numberOfImages()
                                                              : printentries::countPrints(item->notOrderedImages());
        if (amount == 0)
            continue;
        if (familyOf(item->product()) == family)
            contains = true;
        else if (only)
            *only = false;
    }
    // 3. Look through the other items.
    for (const BRCartItemPtr &item : m_items) {
        if (familyOf(item->product()) == family)
            contains = true;
        else if (only)
            *only = false;
    }
    return contains;
}

int BRShoppingCart::quantityOfProduct(const BRProductPtr &product) const
{
    // 1. Count the prints of the product.
    if (const BRPrintsCartItemPtr prints = printsItemForProduct(product)) {
        // The stored total is as of the item's last updateCount, while the unmarked prints are
        // counted afresh. A result of zero falls through to the other items.
        const qint64 quantity = prints->willOrder() ? prints->numberOfActualPrints()
                                                    : printentries::countPrints(prints->notOrderedImages());
        if (quantity != 0)
            return printentries::clampedCount(quantity);
    }
    // 2. Otherwise count the items of the product.
    const QString idPath = product ? product->productIDPath() : QString();
    // Added up in 64 bits so that many large counts cannot overflow before clampedCount turns the
    // sum into the int answer. These items must match the exact id path, not just the family.
    qint64 sum = 0;
    for (const BRCartItemPtr &item : m_items)
        if (item->product() && item->product()->productIDPath() == idPath)
            sum += item->count();
    return printentries::clampedCount(sum);
}

void BRShoppingCart::prepareForOrder()
{
    for (const BRCartItemPtr &item : std::as_const(m_items))
        item->prepareForOrder();
    // Prints items are prepared as well when they have no pictures, so their prepareForOrder has
    // to cope with an empty list.
    for (const BRPrintsCartItemPtr &item : std::as_const(m_prints))
        item->prepareForOrder();
}
