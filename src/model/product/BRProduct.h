#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

class BRDElement;
class BRProduct;
class Error;
class BRProductDesign;
class BRProtocolData;

using BRProductPtr = std::shared_ptr<BRProduct>;
using BRProductList = QList<BRProductPtr>;
using BRProductDesignPtr = std::shared_ptr<BRProductDesign>;
using BRProtocolDataPtr = std::shared_ptr<BRProtocolData>;

// One node of the lab's product catalogue: the root (depth 0), a top-level
// group (1), a product as listed to the user (2), and its formats, variants
// and options below. A node owns its children; a child refers back to its
// parent without owning it. The tree is built once and then touched on the
// main thread only.
class BRProduct : public std::enable_shared_from_this<BRProduct>
{
public:
    static inline const QString IDKey = QStringLiteral("id"); // BRProductIDKey

    static BRProductPtr create();
    // The catalogue read from the product definitions and the product
    // information; nullptr when the definitions cannot be read or parsed.
    // null when the definitions cannot be read; error then says which file and why.
    static BRProductPtr productWithContentsOfFile(const QString &definitionsPath, const QString &infoPath,
                                                  Error *error = nullptr);
    // A deep copy, not attached: attributes, protocol data (shared), a copy
    // of the design as design() answers it, the category name and copies of
    // the children. Info attributes, flags and parent are not copied.
    BRProductPtr copy();

    // Attributes of the element the node was read from (text values).
    const QVariantMap &attributes() const { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) { m_attributes = attributes; }
    QString attribute(const QString &key) const { return m_attributes.value(key).toString(); }
    void setAttribute(const QString &key, const QString &value) { m_attributes.insert(key, value); }
    QString productID() const { return attribute(IDKey); }

    const QVariantMap &infoAttributes() const { return m_infoAttributes; }
    void setInfoAttributes(const QVariantMap &infoAttributes) { m_infoAttributes = infoAttributes; }

    // The own design, else the nearest ancestor's, which is then kept here as a
    // shared reference (later changes of the ancestor's design do not reach
    // it). nullptr at the root.
    BRProductDesignPtr design();
    // Stores a copy.
    void setDesign(const BRProductDesignPtr &design);
    // Gives the node a design of its own whose element tree is the edited one
    // (not copied); nothing without a design to start from.
    void setDesignElement(const std::shared_ptr<BRDElement> &element);
    // Stores the design itself (the reader hands over designs it just made).
    void adoptDesign(const BRProductDesignPtr &design) { m_design = design; }
    bool hasOwnDesign() const { return m_design != nullptr; }
    void finishedLoadingDesign() {}

    // Tree
    void addChild(const BRProductPtr &child);
    void removeChild(const BRProductPtr &child);
    // nullptr (and a console line) for an index outside the children.
    BRProductPtr childAtIndex(int index) const;
    const BRProductList &children() const { return m_children; }
    BRProductPtr parent() const { return m_parent.lock(); }
    void setParent(const BRProductPtr &parent) { m_parent = parent; }
    void removeFromParent();
    // The ancestor at depth 2; a node at depth 2 or less answers itself.
    BRProductPtr productRoot();
    // The ids from the top-level group down joined by "."; "root.<id>" for a
    // top-level group and "root" for the root.
    QString productIDPath() const;
    // This node or the first descendant (depth first) whose ID path equals
    // path ignoring case.
    BRProductPtr childForProductIDPath(const QString &path);
    // This node and its descendants by their lowered ID paths, each path
    // naming the node childForProductIDPath finds: for many lookups in a tree
    // that does not change meanwhile (each of those walks the tree).
    QHash<QString, BRProductPtr> productsByLowerIDPath();

    // Lab data: the own, else the nearest ancestor's.
    void setProtocolData(const BRProtocolDataPtr &data) { m_protocolData = data; }
    BRProtocolDataPtr protocolData() const;
    bool hasOwnProtocolData() const { return m_protocolData != nullptr; }

    QString categoryName() const { return m_categoryName; }
    void setCategoryName(const QString &name) { m_categoryName = name; }
    // Product categories: 0 prints, pocket photos and posters, 1 calendars,
    // 2 photo fun, 3 photo books, 9 none.
    int categoryOfProduct() const;
    bool isSameCategory(int category) const { return categoryOfProduct() == category; }

    bool isEdited() const { return m_isEdited; }
    void setEdited(bool edited) { m_isEdited = edited; }
    bool useParentProductInProtocol() const { return m_useParentProductInProtocol; }
    void setUseParentProductInProtocol(bool use) { m_useParentProductInProtocol = use; }

    // Price extremes over the children of productRoot(), prices in currency units.
    BRProductPtr lowPricedProduct();
    BRProductPtr highPricedProduct();
    float maximumPrice();
    // The three at once from one reading of the prices, for callers that ask
    // them of every product of a large catalogue. low and high are null where
    // the two above answer this product itself.
    struct PriceExtremes
    {
        BRProductPtr low;
        BRProductPtr high;
        float maximum = 0.0f;
    };
    PriceExtremes priceExtremes();
    // The "quantity" of the first entry of the protocol data's "prices" list
    // above quantity; 0 when there is none.
    int nextQuantityForQuantity(int quantity) const;

    // Diagnostic text of the subtree.
    QString description() const { return descriptionWithLevel(0, false); }
    QString descriptionWithIdOnly() const { return descriptionWithLevel(0, true); }
    QString descriptionWithLevel(int level, bool onlyId) const;

private:
    BRProduct() = default;
    int depth() const;

    QVariantMap m_attributes;
    QVariantMap m_infoAttributes;
    BRProductList m_children;
    std::weak_ptr<BRProduct> m_parent; // not owned
    BRProtocolDataPtr m_protocolData;  // may be shared by several nodes
    BRProductDesignPtr m_design;
    QString m_categoryName = QStringLiteral("");
    bool m_isEdited = false;
    bool m_useParentProductInProtocol = false;
};
