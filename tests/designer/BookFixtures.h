/*
 * Builds photo books, pages, sides, frames and labels in memory for the designer tests, with a
 * fake catalogue product beside them. The small builders nest: side() goes into spreadPage(),
 * which plainBook() repeats behind a cover, while frameWithPhoto() and label() give content to put
 * on a side. newBook() instead goes through createPagesWithCover() with templates read from XML
 * fixtures. FakeBookProduct nodes form a tree in which parents own their children and children
 * only watch their parent, so a test must hold the top node.
 */
#pragma once

#include <QtTest>

#include "designer/BRBook.h"
#include "designer/BRBookProduct.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "support/TestSupport.h"

// A catalogue node in memory, with the attributes and lab parameters a book reads.
class FakeBookProduct : public BRBookProduct, public std::enable_shared_from_this<FakeBookProduct>
{
public:
    // Nodes have to be made here or by add(): addChild() calls shared_from_this(), which needs a
    // shared_ptr as owner.
    static std::shared_ptr<FakeBookProduct> make(const QVariantMap &attributes, const QVariantMap &parameters = {})
    {
        auto product = std::make_shared<FakeBookProduct>();
        product->m_attributes = attributes;
        product->m_parameters = parameters;
        return product;
    }
    // Adds a child and answers it, for building trees.
    std::shared_ptr<FakeBookProduct> add(const QVariantMap &attributes, const QVariantMap &parameters = {})
    {
        auto child = make(attributes, parameters);
        addChild(child);
        return child;
    }

    QVariantMap attributes() const override { return m_attributes; }
    void setAttributes(const QVariantMap &attributes) override { m_attributes = attributes; }
    QList<BRBookProductPtr> children() const override { return m_children; }
    BRBookProductPtr parent() const override { return m_parent.lock(); }
    void addChild(const BRBookProductPtr &child) override
    {
        // The parent link is kept in the fake's own field, so a child must itself be a
        // FakeBookProduct.
        auto fake = std::dynamic_pointer_cast<FakeBookProduct>(child);
        fake->m_parent = shared_from_this();
        m_children.append(child);
    }
    BRBookProductPtr copy() const override
    {
        // The copy is deep: children are copied in turn and linked to their new parent. The top of
        // the copy has no parent, so its productIDPath() is just its own id.
        auto result = make(m_attributes, m_parameters);
        for (const BRBookProductPtr &child : m_children)
            result->addChild(child->copy());
        return result;
    }
    bool useParentProductInProtocol() const override { return m_useParent; }
    void setUseParentProductInProtocol(bool use) override { m_useParent = use; }
    QString productIDPath() const override
    {
        QString path = m_attributes.value(QStringLiteral("id")).toString();
        // Ids are put in front while walking up, and the topmost node is left out: for root,
        // PhotoBooks, A4hard, 24 the leaf answers PhotoBooks.A4hard.24. A node without a parent
        // answers its own id.
        for (auto up = m_parent.lock(); up && up->m_parent.lock(); up = up->m_parent.lock())
            path = up->m_attributes.value(QStringLiteral("id")).toString() + u'.' + path;
        return path;
    }
    BRBookProductPtr productRoot() const override
    {
        QList<std::shared_ptr<const FakeBookProduct>> chain;
        for (auto node = shared_from_this(); node; node = node->m_parent.lock())
            chain.prepend(node);
        // The chain runs from the top down to this node, so index 2 is the second level below the
        // top: A4hard in root, PhotoBooks, A4hard, 24. With one or two nodes in the chain the node
        // itself is the answer.
        auto root = chain.size() > 2 ? chain.at(2) : chain.last();
        return std::const_pointer_cast<FakeBookProduct>(root);
    }
    QVariantMap labParameters() const override
    {
        // A node's own parameters hide the parent's as a whole; the two are never merged.
        if (!m_parameters.isEmpty())
            return m_parameters;
        const auto up = m_parent.lock();
        return up ? up->labParameters() : QVariantMap();
    }

private:
    QVariantMap m_attributes;
    QVariantMap m_parameters;
    QList<BRBookProductPtr> m_children;
    std::weak_ptr<FakeBookProduct> m_parent;
    bool m_useParent = false;
};

namespace bookfixtures {

inline BRDElementPtr readDesign(const QString &name)
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("book/") + name));
    return BRDXMLReader::elementWithXMLData(data, nullptr);
}

inline BRDElementPtr definition(const QVariantMap &attributes = {})
{
    BRDElementPtr element = readDesign(QStringLiteral("definition.xml"));
    // setAttribute() takes the value first and the name second.
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        element->setAttribute(it.value(), it.key());
    return element;
}

// Null when the element is null or of another type.
template <typename T>
std::shared_ptr<T> as(const BRDElementPtr &element)
{
    return std::dynamic_pointer_cast<T>(element);
}

// A book made the way a new book is: from the package's templates and layouts.
inline BRBookPtr newBook(const QVariantMap &definitionAttributes = {})
{
    BRBookPtr book = BRBook::create();
    book->setPhotoBookDefinitionElement(definition(definitionAttributes));
    const BRDElementPtr templates = readDesign(QStringLiteral("templates.xml"));
    // The order in templates.xml matters: children 0 to 3 must be page elements and 4 to 6 print
    // elements, because as() turns another type into null.
    book->createPagesWithCover(as<BRDPageElement>(templates->childAtIndex(0)), as<BRDPageElement>(templates->childAtIndex(1)),
                      nullptr, as<BRDPageElement>(templates->childAtIndex(2)),
                      as<BRDPageElement>(templates->childAtIndex(3)), as<BRDPrintElement>(templates->childAtIndex(4)),
                      as<BRDPrintElement>(templates->childAtIndex(5)), as<BRDPrintElement>(templates->childAtIndex(6)));
    return book;
}

inline BRDPrintElementPtr side(int position, QSizeF size = {150, 210}, QPointF center = {75, 105})
{
    auto print = BRDPrintElement::create();
    print->setSize(size);
    print->setCenter(center);
    print->setPagePosition(position);
    return print;
}

inline BRDPageElementPtr spreadPage(bool doubleSided = false)
{
    auto page = BRDPageElement::create();
    page->setSize({300, 210});
    page->setCenter({150, 105});
    if (doubleSided) {
        page->addChild(side(BRDPrintElement::DoubleSided, {300, 210}, {150, 105}));
    } else {
        // The sides meet at 150: the left one spans 0 to 150 and the right one, centred on 225,
        // spans 150 to 300.
        page->addChild(side(BRDPrintElement::LeftSide, {150, 210}, {75, 105}));
        page->addChild(side(BRDPrintElement::RightSide, {150, 210}, {225, 105}));
    }
    return page;
}

// A book of pageCount pages: a cover with one double-sided side, then spreads of two sides.
inline BRBookPtr plainBook(int pageCount, const QVariantMap &definitionAttributes = {})
{
    BRBookPtr book = BRBook::create();
    book->setPhotoBookDefinitionElement(definition(definitionAttributes));
    auto cover = BRDPageElement::create();
    cover->setIsCover(true);
    cover->setSize({310, 210});
    cover->setCenter({155, 105});
    cover->addChild(side(BRDPrintElement::DoubleSided, {310, 210}, {155, 105}));
    book->photoBookElement()->addChild(cover);
    // Starts at 1 because the cover is page 0: a pageCount of 3 gives the cover and two spreads.
    for (int index = 1; index < pageCount; ++index)
        book->photoBookElement()->addChild(spreadPage());
    return book;
}

inline BRDPictureElementPtr frameWithPhoto(const QString &path, QPointF center = {75, 105}, QSizeF size = {100, 150})
{
    auto frame = BRDPictureElement::create();
    frame->setCenter(center);
    frame->setSize(size);
    auto photo = BRDPhotoElement::create();
    frame->addChild(photo);
    // Without a path the frame still has its photo element, which is how tests get an empty frame.
    if (!path.isEmpty())
        photo->setImagePath(path, false);
    return frame;
}

inline std::shared_ptr<BRDTextElement> label(const QString &text)
{
    auto label = BRDTextElement::create();
    label->setCenter({75, 185});
    label->setSize({100, 10});
    if (!text.isEmpty())
        label->setContents(text);
    return label;
}

// A mark that follows a printed side through copies.
inline void mark(const BRDPrintElementPtr &side, const QString &name)
{
    side->setAttribute(name, QStringLiteral("test_mark"));
}

inline QString markOf(const BRDElementPtr &side)
{
    // A null side gets a text of its own, so a failed comparison tells a missing side from one
    // without a mark.
    return side ? side->attributeForKey(QStringLiteral("test_mark")).toString() : QStringLiteral("<none>");
}

} // namespace bookfixtures
