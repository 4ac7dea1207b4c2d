/*
 * Implements the catalogue tree: nodes own their children, refer weakly to their parent, and look
 * upwards for what they lack themselves. Design and lab data come from the nearest ancestor that
 * has them, while the category falls back through id, category name and "edit" value. ID paths are
 * built by climbing from a node and serve as the lookup key for searches from any node downwards.
 * Price questions first climb to the product at depth 2 and then compare its children. Nodes hand
 * out shared pointers to themselves, so they must be made through create().
 */
#include "model/product/BRProduct.h"

#include <functional>
#include <limits>

#include <QDebug>

#include "model/product/BRProductCategory.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProductReader.h"
#include "model/product/BRProtocolData.h"
#include "platform/Format.h"

namespace {
const QString EditKey = QStringLiteral("edit");
const QString PricesKey = QStringLiteral("prices");
const QString QuantityKey = QStringLiteral("quantity");
} // namespace

BRProductPtr BRProduct::create()
{
    // The constructor is private, which rules out std::make_shared.
    return BRProductPtr(new BRProduct);
}

BRProductPtr BRProduct::productWithContentsOfFile(const QString &definitionsPath, const QString &infoPath,
                                                 Error *error)
{
    return BRProductReader::readProducts(definitionsPath, infoPath, error);
}

BRProductPtr BRProduct::copy()
{
    BRProductPtr product = create();
    product->m_attributes = m_attributes;
    product->m_protocolData = m_protocolData;
    // Asks design() rather than the member, so a copy taken from below an ancestor keeps the
    // inherited design although it has no parent. The lookup also stores that design in the source
    // node.
    if (const BRProductDesignPtr own = design())
        product->m_design = own->copy();
    // Set before the children are added, because addChild passes the name on to children that have
    // none.
    product->m_categoryName = m_categoryName;
    for (const BRProductPtr &child : m_children)
        product->addChild(child->copy());
    return product;
}

// Climbs recursively, and each node on the way keeps the design found. After a successful lookup
// hasOwnDesign() therefore answers true for an inherited design as well.
BRProductDesignPtr BRProduct::design()
{
    if (!m_design) {
        if (const BRProductPtr up = parent())
            m_design = up->design();
    }
    return m_design;
}

void BRProduct::setDesign(const BRProductDesignPtr &design)
{
    // Passing null clears the design, so the next design() call looks to the parent again.
    m_design = design ? design->copy() : nullptr;
}

void BRProduct::setDesignElement(const std::shared_ptr<BRDElement> &element)
{
    const BRProductDesignPtr current = design();
    if (!current)
        return;
    // A design shared with the parent stays the siblings' own.
    m_design = current->copy();
    m_design->adoptElement(element);
}

void BRProduct::addChild(const BRProductPtr &child)
{
    if (!child)
        return;
    child->setParent(shared_from_this());
    // The name is filled in once, at this moment; a later setCategoryName on the parent does not
    // reach the child.
    if (child->m_categoryName.isEmpty())
        child->m_categoryName = m_categoryName;
    m_children.append(child);
}

void BRProduct::removeChild(const BRProductPtr &child)
{
    if (!child)
        return;
    child->m_parent.reset();
    m_children.removeAll(child);
}

BRProductPtr BRProduct::childAtIndex(int index) const
{
    if (index < 0 || index >= m_children.size()) {
        qWarning().noquote() << platform::format(QStringLiteral("childAtIndex invalid index: %d. Count is %d"), index,
                                                 int(m_children.size()));
        return nullptr;
    }
    return m_children.at(index);
}

void BRProduct::removeFromParent()
{
    // The temporary from shared_from_this keeps this node alive until the call ends. If the
    // parent's list held the last reference, the node is gone afterwards, so nothing may touch it
    // here.
    if (const BRProductPtr up = parent())
        up->removeChild(shared_from_this());
}

int BRProduct::depth() const
{
    int depth = 0;
    for (BRProductPtr up = parent(); up; up = up->parent())
        ++depth;
    return depth;
}

BRProductPtr BRProduct::productRoot()
{
    BRProductPtr node = shared_from_this();
    // Climbs one step for each level beyond 2: a node at depth 4 takes two steps, one at depth 2
    // or less takes none.
    for (int depth = this->depth(); depth > 2; --depth)
        node = node->parent();
    return node;
}

// For root > Prints > A > B, node B starts with "B", then becomes "A.B" and "Prints.A.B", where
// the climb stops before the root. For Prints itself the first ancestor is already the root, which
// gives "root.Prints".
QString BRProduct::productIDPath() const
{
    // 1. The own id.
    QString path = productID();
    // 2./3. Prefix the ancestors' ids up to the top-level group, whose path
    // keeps the root's id in front.
    BRProductPtr ancestor = parent();
    while (ancestor) {
        // An ancestor without an id attribute is passed over, so it leaves no empty part between
        // two dots.
        if (ancestor->m_attributes.contains(IDKey))
            path = ancestor->productID() + u'.' + path;
        const BRProductPtr next = ancestor->parent();
        // Stops once the next ancestor is the root. The test comes after the prefixing, which is
        // why a top-level group still gets the root's id.
        if (!next || !next->parent())
            break;
        ancestor = next;
    }
    return path;
}

// Compares whole paths from the top of the catalogue, not paths relative to this node, and builds
// each visited node's path afresh.
BRProductPtr BRProduct::childForProductIDPath(const QString &path)
{
    if (productIDPath().toLower() == path.toLower())
        return shared_from_this();
    for (const BRProductPtr &child : m_children) {
        if (BRProductPtr found = child->childForProductIDPath(path))
            return found;
    }
    return nullptr;
}

// The keys are lowered, so callers must lower a path before looking it up.
QHash<QString, BRProductPtr> BRProduct::productsByLowerIDPath()
{
    QHash<QString, BRProductPtr> products;
    // Depth first, the first node of a path kept, as childForProductIDPath finds it.
    const std::function<void(const BRProductPtr &)> add = [&](const BRProductPtr &product) {
        const QString path = product->productIDPath().toLower();
        if (!products.contains(path))
            products.insert(path, product);
        for (const BRProductPtr &child : product->m_children)
            add(child);
    };
    add(shared_from_this());
    return products;
}

BRProtocolDataPtr BRProduct::protocolData() const
{
    // Unlike design(), the inherited data is not kept here, so a later change on the ancestor is
    // seen by the next call.
    if (m_protocolData)
        return m_protocolData;
    const BRProductPtr up = parent();
    return up ? up->protocolData() : nullptr;
}

int BRProduct::categoryOfProduct() const
{
    using LMProductModelExtensions::categoryOfProduct;
    // 1. The id; 2. the category name.
    int category = categoryOfProduct(m_attributes.value(IDKey).toString());
    if (category != BRCategoryNone)
        return category;
    category = categoryOfProduct(m_categoryName);
    if (category != BRCategoryNone)
        return category;
    // 3. The own "edit" value, 4./5. else the parent's, where none counts as photo fun.
    const QString edit = attribute(EditKey);
    // An own "edit" value is final: if it is unknown the answer is none, whereas an unknown value
    // on the parent falls back to photo fun.
    if (!edit.isEmpty())
        return categoryOfProduct(edit);
    const BRProductPtr up = parent();
    const QString parentEdit = up ? up->attribute(EditKey) : QString();
    if (parentEdit.isEmpty())
        return BRCategoryPhotoFun;
    category = categoryOfProduct(parentEdit);
    return category == BRCategoryNone ? BRCategoryPhotoFun : category;
}

// Starts from productRoot(), so a product and everything below it give the same answer.
// Comparisons are strict and the first of equal prices stays: for 5, 3, 3 and 9 low is the second
// child, high the fourth and maximum 9. Without a price above 0, high stays null.
BRProduct::PriceExtremes BRProduct::priceExtremes()
{
    PriceExtremes extremes;
    // From infinity: a format at 100000 or more is still the cheapest when it is the only one.
    float lowest = std::numeric_limits<float>::infinity();
    float highest = 0.0f;
    for (const BRProductPtr &child : productRoot()->children()) {
        // A child without lab data of its own is priced with its nearest ancestor's; it is skipped
        // only when none of them has any.
        const BRProtocolDataPtr data = child->protocolData();
        if (!data)
            continue;
        const float price = data->defaultPrice();
        if (price < lowest) {
            extremes.low = child;
            lowest = price;
        }
        if (price > highest) {
            extremes.high = child;
            highest = price;
        }
        extremes.maximum = std::max(extremes.maximum, price);
    }
    return extremes;
}

BRProductPtr BRProduct::lowPricedProduct()
{
    const BRProductPtr low = priceExtremes().low;
    return low ? low : shared_from_this();
}

BRProductPtr BRProduct::highPricedProduct()
{
    const BRProductPtr high = priceExtremes().high;
    return high ? high : shared_from_this();
}

float BRProduct::maximumPrice()
{
    return priceExtremes().maximum;
}

// Takes the first larger entry in list order, not the smallest one, so the list has to ascend to
// give the next step. With 10, 25 and 50, a quantity of 10 gives 25 and 50 gives 0.
int BRProduct::nextQuantityForQuantity(int quantity) const
{
    const BRProtocolDataPtr data = protocolData();
    const QVariant prices = data ? data->parameters().value(PricesKey) : QVariant();
    if (prices.typeId() != QMetaType::QVariantList && prices.typeId() != QMetaType::QStringList)
        return 0;
    for (const QVariant &entry : prices.toList()) {
        const int next = entry.toMap().value(QuantityKey).toInt();
        if (next > quantity)
            return next;
    }
    return 0;
}

QString BRProduct::descriptionWithLevel(int level, bool onlyId) const
{
    const QString indent(level, u' ');
    QString text = platform::format(QStringLiteral("%@--> ProductIDPath: %@ (Adress: %d)"), indent, productIDPath(),
                                    qulonglong(quintptr(this)));
    if (!onlyId) {
        QStringList attributes;
        for (auto it = m_attributes.cbegin(); it != m_attributes.cend(); ++it)
            attributes.append(it.key() + QStringLiteral(" = ") + it.value().toString());
        text += platform::format(QStringLiteral("\n%@  Attributes:%@"), indent,
                                 u'{' + attributes.join(QStringLiteral("; ")) + u'}');
        text += platform::format(QStringLiteral("\n%@  InfoAttributes:%@"), indent,
                                 m_infoAttributes.value(QStringLiteral("image")).toString());
        // This and the design below look at the members only: "NO" means nothing is stored on this
        // node, though an ancestor may supply it. Calling design() would also store the inherited
        // design.
        text += platform::format(QStringLiteral("\n%@  ProtocolData:%@"), indent,
                                 m_protocolData ? QStringLiteral("YES") : QStringLiteral("NO"));
        text += platform::format(QStringLiteral("\n%@  Design:%@"), indent,
                                 m_design ? m_design->xml() : QStringLiteral("NO"));
    }
    text += platform::format(QStringLiteral("\n%@  Children: {\n "), indent);
    for (const BRProductPtr &child : m_children)
        text += child->descriptionWithLevel(level + 1, onlyId);
    text += platform::format(QStringLiteral("%@}\n"), indent);
    return text;
}
