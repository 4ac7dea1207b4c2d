#pragma once

#include <memory>

#include <QMap>
#include <QString>
#include <QVariantMap>

class BRDElement;
class BRProductDesign;
class XMLTree;
using BRDElementPtr = std::shared_ptr<BRDElement>;
using BRProductDesignPtr = std::shared_ptr<BRProductDesign>;
using XMLTreePtr = std::shared_ptr<XMLTree>;

namespace pugi {
class xml_document;
}

// The template design of a catalogue product: its design XML (the "conf"
// element, masters and links already resolved) and, built on first request,
// its design element tree. The catalogue reader adjusts the XML (frame
// colours, picture paths, month pictures) before anyone asks for the tree.
// Main thread.
class BRProductDesign
{
public:
    using MasterDictionary = QMap<QString, XMLTreePtr>;

    // nullptr for a missing element. Links in the design are merged with the
    // masters given and those the design defines itself.
    static BRProductDesignPtr designWithXML(const XMLTreePtr &designElement, const MasterDictionary &masters = {});

    ~BRProductDesign();
    BRProductDesignPtr copy() const;

    // The design's top element, a fresh read-only view of the current XML.
    XMLTreePtr xmlTree() const;
    QString xml() const;
    // The top element's attributes, entities decoded.
    QVariantMap attributes() const;
    // The element tree, built on first request and again after the XML
    // changed; nullptr (logged) when the design reader refuses the XML.
    BRDElementPtr element();
    // An edited tree takes the place of the one read from the XML, until
    // the XML changes; the XML itself stays the catalogue's.
    void adoptElement(const BRDElementPtr &element) { m_element = element; }

    // Sets an attribute on every picture frame (picture_def) below the top.
    void setPictureFrameAttribute(const QString &key, const QString &value);
    // Replaces a text in the picture path of every photo (photo_def) below the
    // top that has one; answers how many paths changed (none for an empty oldPattern).
    int replaceInPhotoPaths(const QString &oldPattern, const QString &newPattern);
    // Pages are the top element's design children, page 0 the title page:
    // moves every month picture (page background) one page earlier, the first
    // month's picture to the last page, times times (none when not positive).
    // Fewer than three pages stay as they are.
    void rotateMonthPictures(int times = 1);
    // The picture of the design's own background photo, else that of its first
    // page's background photo (when there is one).
    void setTitlePicture(const QString &path);
    // The picture path of the background photo of page index (-1: the top's own).
    QString backgroundPicturePath(int pageIndex) const;
    int numberOfPages() const;

private:
    BRProductDesign();
    void changed();

    std::unique_ptr<pugi::xml_document> m_document;
    BRDElementPtr m_element;
};
