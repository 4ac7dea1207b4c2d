#pragma once

#include <memory>

#include <QMap>
#include <QString>

class BRProduct;
class Error;
class XMLTree;
using BRProductPtr = std::shared_ptr<BRProduct>;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// Reads the edition's product definitions ("productsdef") and product
// information ("productinfo") into a catalogue tree: masters and links,
// copies of items with their picture paths and month pictures adjusted, a
// placeholder product that later elements override, designs, and the
// calendars' title pictures. Both files may be stored plain or scrambled.
// One reader per read; main thread (or a thread that owns the new tree).
class BRProductReader
{
public:
    // The root node ("id" = "root"); nullptr when the definitions cannot be read.
    static BRProductPtr readProducts(const QString &definitionsPath, const QString &infoPath, Error *error = nullptr);

    // The link's master merged with the link (as XML element); nullptr when
    // the merged text does not parse.
    static XMLTreePtr mergeXML(const XMLTreePtr &link, const XMLTreePtr &master);
    // Gives node (at depth) and the nodes below it down to depth 2 their
    // information from a "productinfo" element.
    static void appendInfoXML(const XMLTreePtr &productInfo, const BRProductPtr &node, int depth);
    // Sets the title pictures of the calendars below node.
    static void setupCalendars(const BRProductPtr &node);

private:
    BRProductReader() = default;
    void createProductTreeFromXML(const XMLTreePtr &element, const BRProductPtr &node);
    void readNode(const XMLTreePtr &element, const BRProductPtr &node, bool isGroup);
    void readDesign(const XMLTreePtr &element, const BRProductPtr &node);
    void readSubgroup(const XMLTreePtr &element, const BRProductPtr &node);
    void readCopyItem(const XMLTreePtr &element, const BRProductPtr &node);
    void readOverride(const XMLTreePtr &element, const BRProductPtr &node);
    static void recursiveSetupCalendars(const BRProductPtr &node, const QString &title);

    QMap<QString, XMLTreePtr> m_masters;
    BRProductPtr m_placeholder;
};
