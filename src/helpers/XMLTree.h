#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// A read-only view of one node of a parsed XML document. Every object shares
// the parsed document, so a node stays valid after the object that answered
// it (and the root) are gone. Lookups that find nothing answer nullptr or a
// null QString. A tree is used by one thread at a time.
//
// Element text is handed out decoded ("A &amp; B" reads "A & B"); attribute
// values are handed out exactly as written in the document, so a reader that
// needs their plain text unescapes it itself.
class XMLTree
{
public:
    // The node kinds answered by type().
    enum Type {
        Document = 1,
        Element = 2,
        Attribute = 3,
        ProcessingInstruction = 4, // also the XML declaration
        Comment = 5,
        Text = 6,
        CDATASection = 7,
        DocumentFragment = 8,
        Entity = 9,
        EntityReference = 10,
        DocumentType = 11,
        Whitespace = 12,
        Notation = 13,
        ElementTypeDeclaration = 14,
        AttributeListDeclaration = 15,
    };

    // The document node of the parsed data; nullptr when the data is null,
    // empty or not well-formed.
    static XMLTreePtr treeWithData(const QByteArray &data);
    // The same for the file at path; nullptr when it cannot be read.
    static XMLTreePtr treeWithFile(const QString &path);

    // nullptr at the document node.
    XMLTreePtr parent() const;
    // Child nodes of every kind.
    int count() const;
    // nullptr outside 0 .. count() - 1.
    XMLTreePtr childAtIndex(int index) const;
    // All children in document order (cheaper than childAtIndex in a loop).
    QList<XMLTreePtr> children() const;
    // The first child whose name() equals name exactly.
    XMLTreePtr childNamed(const QString &name) const;
    // The first child element named name whose attribute equals value as written.
    XMLTreePtr childNamed(const QString &name, const QString &attribute, const QString &value) const;
    // The last match in document order among matches with no matching
    // ancestor below this node (an outer match hides the ones inside it).
    XMLTreePtr descendentNamed(const QString &name) const;
    // The nodes an XPath query selects from this node, in document order;
    // empty for a query that does not parse (logged).
    QList<XMLTreePtr> nodesForXPath(const QString &query) const;

    // Tag name of an element, text of a text/CDATA/comment node, target of a
    // processing instruction, root element name of a document type; null for
    // the document node.
    QString name() const;
    Type type() const;
    // Attribute name -> value text (QString) as written; empty for other kinds.
    QVariantMap attributes() const;
    // The attribute's value as written; null when missing or not an element.
    QString attributeNamed(const QString &name) const;

    // The subtree serialised without indentation, as UTF-8.
    QByteArray xmlData() const;
    QString xml() const;
    // Document and element: the text of every text and CDATA node below, in
    // document order; other kinds: name().
    QString description() const;

    // Text with its predefined entities and character references replaced;
    // a reference to no valid XML character (a surrogate, say) stays as written.
    static QString decodedText(const QString &raw);

    XMLTree(std::shared_ptr<pugi::xml_document> document, pugi::xml_node_struct *node);

private:
    XMLTreePtr treeFor(pugi::xml_node_struct *node) const;

    std::shared_ptr<pugi::xml_document> m_document;
    pugi::xml_node_struct *m_node = nullptr;
};
