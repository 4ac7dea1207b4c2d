/*
 * Keeps a tree of nodes with keyed attributes and ordered children. A node holds its children by
 * shared pointer, while a child points back with a plain parent pointer, which the add, insert and
 * remove methods and the destructor keep up to date. images() is empty here, and keyImage() takes
 * the first record of what images() gives.
 */
#include "images/LMImageNode.h"

#include "platform/Format.h"

#include <cxxabi.h>

#include <cstdlib>

namespace {
QString className(const std::type_info &type)
{
    int status = 0;
    // The demangled name is allocated with malloc and must be freed by the caller. On failure the
    // raw type name is used, and freeing null does nothing.
    char *name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString text = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return text;
}
} // namespace

LMImageNode::~LMImageNode()
{
    for (const Ptr &child : std::as_const(m_children)) {
        // A child held elsewhere can outlive this node and must not point to it any more; one that
        // has since got another parent keeps that one.
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
}

QVariant LMImageNode::attributeForKey(const QString &key) const
{
    return m_attributes.value(key);
}

void LMImageNode::setAttribute(const QVariant &value, const QString &key)
{
    // An invalid value removes the key, so no stored attribute is ever invalid.
    if (value.isValid())
        m_attributes.insert(key, value);
    else
        m_attributes.remove(key);
}

LMImageNode::Ptr LMImageNode::childWithValue(const QVariant &value, const QString &key)
{
    // Looks at direct children only and takes the first match. An invalid value matches the first
    // child that lacks the key.
    for (const Ptr &child : m_children) {
        if (child->attributeForKey(key) == value)
            return child;
    }
    return nullptr;
}

int LMImageNode::indexOfChild(const Ptr &node)
{
    return int(m_children.indexOf(node));
}

LMImageNode::Ptr LMImageNode::childAtIndex(int index)
{
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return m_children.at(index);
}

int LMImageNode::childrenCount()
{
    return int(m_children.size());
}

const QList<LMImageNode::Ptr> &LMImageNode::children()
{
    return m_children;
}

QString LMImageNode::descriptionWithLevel(int level) const
{
    const QString indent(level, QLatin1Char(' '));
    QString text = platform::format("%@--> %@ / %d", indent, className(typeid(*this)),
                                    qulonglong(quintptr(this)));
    text += platform::format("\n%@  Attributes: {\n ", indent);
    for (auto it = m_attributes.cbegin(); it != m_attributes.cend(); ++it)
        text += platform::format("%@ %@=%@\n", indent, it.key(), it.value());
    text += platform::format("%@}\n", indent);
    return text;
}

void LMImageNode::addChild(const Ptr &node)
{
    if (!node)
        return;
    node->setParent(this);
    // Adding a child again keeps its place and makes no second entry.
    if (!m_children.contains(node))
        m_children.append(node);
}

void LMImageNode::insertChild(const Ptr &node, int index)
{
    if (!node)
        return;
    node->setParent(this);
    // The index is brought into range: with three children, -1 inserts at the front and 99 at the
    // end.
    m_children.insert(qBound(0, index, int(m_children.size())), node);
}

void LMImageNode::removeChild(const Ptr &node)
{
    if (!node || !m_children.contains(node))
        return;
    m_children.removeAll(node);
    node->setParent(nullptr);
}

void LMImageNode::removeAllChildren()
{
    // Parents are cleared first, since emptying the list can destroy children that nobody else
    // holds.
    for (const Ptr &child : std::as_const(m_children))
        child->setParent(nullptr);
    m_children.clear();
}

QVariantList LMImageNode::images()
{
    return {};
}

std::optional<QVariantMap> LMImageNode::keyImage()
{
    const QVariantList records = images();
    if (records.isEmpty())
        return std::nullopt;
    return records.first().toMap();
}

QVariant LMImageNode::variantForNode(const Ptr &node)
{
    // The weak pointer lets a node be passed in a QVariant without keeping it alive.
    return QVariant::fromValue(std::weak_ptr<LMImageNode>(node));
}

LMImageNode::Ptr LMImageNode::nodeFromVariant(const QVariant &value)
{
    if (!value.canConvert<std::weak_ptr<LMImageNode>>())
        return nullptr;
    // Gives null when the node has been destroyed in the meantime, so callers must test the
    // result.
    return value.value<std::weak_ptr<LMImageNode>>().lock();
}
