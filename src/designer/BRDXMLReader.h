#pragma once

#include "designer/BRDElement.h"

#include <QByteArray>
#include <QHash>
#include <QString>

class Error;

// Template designs by name ("mid"), as the product catalogue collects them.
using BRDMasterDictionary = QHash<QString, XMLTreePtr>;

// Reads the design XML dialect into an element tree: one element per XML
// element named after its type, master and link templates merged, "xxx"
// elements re-used by overrides, "file" elements giving photos their
// pictures. Outside input: a damaged design is answered with nothing and an
// error, never half-read. Any thread; the tree belongs to the caller.
class BRDXMLReader
{
public:
    // The element tree of a design's top element, without parent. The masters
    // are read, never changed; without them links come to nothing.
    static BRDElementPtr elementWithXMLTree(const XMLTreePtr &tree, const BRDMasterDictionary *masters,
                                            Error *error = nullptr);
    // The same for the first element of a design document's text.
    static BRDElementPtr elementWithXMLData(const QByteArray &data, const BRDMasterDictionary *masters,
                                            Error *error = nullptr);

    // Element trees nested deeper than this are refused, whichever form they are read from.
    static constexpr int MaximumDepth = 100;

    // The five predefined entities and character references resolved.
    static QString unescapeXML(const QString &text);

private:
    explicit BRDXMLReader(const BRDMasterDictionary *masters);
    bool createElementsForRoot(const BRDElementPtr &root, const XMLTreePtr &tree, int depth);
    bool createElementForNode(const BRDElementPtr &root, XMLTreePtr node, int depth);
    XMLTreePtr mergeXML(const XMLTreePtr &link, const XMLTreePtr &master);
    void setPictureFromFileNode(const BRDElementPtr &root, const XMLTreePtr &node) const;
    void placeOverride(const BRDElementPtr &root, const XMLTreePtr &node);
    void attach(const BRDElementPtr &parent, const BRDElementPtr &element);
    bool fail(const QString &detail);

    BRDMasterDictionary m_masters;
    bool m_collectsMasters = false;
    BRDElementPtr m_keptElement;
    int m_elementCount = 0;
    qsizetype m_mergedLength = 0;
    QString m_failure;
    // The elements that took a decoration, to put their decorations last
    // once all is read.
    QHash<const BRDElement *, BRDElementPtr> m_parentsWithDecorations;
};
