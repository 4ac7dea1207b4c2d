#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class BRBookProduct;
using BRBookProductPtr = std::shared_ptr<BRBookProduct>;

// The catalogue product variant as a photo book sees it. The catalogue sits
// above the design layer and implements this over its product nodes; the
// book reads ids, default children and lab page limits through it and adds
// cover colour variants. Main thread, or the thread that loads the book.
class BRBookProduct
{
public:
    virtual ~BRBookProduct() = default;

    virtual QVariantMap attributes() const = 0;
    // Replaces all attributes.
    virtual void setAttributes(const QVariantMap &attributes) = 0;
    QVariant attribute(const QString &key) const { return attributes().value(key); }
    void setAttribute(const QString &key, const QVariant &value);

    virtual QList<BRBookProductPtr> children() const = 0;
    // nullptr at the catalogue root.
    virtual BRBookProductPtr parent() const = 0;
    // Takes a product made by copy() of this catalogue as the last child.
    virtual void addChild(const BRBookProductPtr &child) = 0;
    // A deep, unattached copy.
    virtual BRBookProductPtr copy() const = 0;

    // A colour variant is ordered as its parent product.
    virtual bool useParentProductInProtocol() const = 0;
    virtual void setUseParentProductInProtocol(bool use) = 0;

    // The ids from the top-level group down, joined by ".".
    virtual QString productIDPath() const = 0;
    // The product whose editor is opened: the ancestor two levels below the root.
    virtual BRBookProductPtr productRoot() const = 0;
    // The lab's parameters ("book_pages_min", "book_pages_max", "node_attribues").
    virtual QVariantMap labParameters() const = 0;
};

inline void BRBookProduct::setAttribute(const QString &key, const QVariant &value)
{
    QVariantMap values = attributes();
    // A value already there leaves the stored attributes untouched: a preview
    // of an earlier book may be reading this catalogue product on a worker,
    // and storing new attributes frees the ones it reads.
    if (const auto found = values.constFind(key); found != values.cend() && *found == value)
        return;
    values.insert(key, value);
    setAttributes(values);
}
