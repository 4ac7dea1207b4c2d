#pragma once

#include "designer/BRDElement.h"

#include <QString>
#include <QVariant>

#include <functional>

class BRDPhotoElement;

// Writes element trees in the design XML dialect: one XML element per design
// element, its attributes as held (numbers the elements set themselves in
// their general form, a label's centre with six decimals), the kind's own
// content, then the children. No declaration and no indentation; lines end
// in a line feed. Writing places background photos on their sides, and that
// change stays. Main thread, or the one thread that owns the tree.
class BRDXMLWriter
{
public:
    // allChildren false leaves out empty children except app_info and cut_area
    // (the lab's design descriptions); saved documents write every child.
    static QString xmlTreeString(BRDElement &element, bool allChildren);
    // A book file: empty children left out as for the lab, except empty
    // picture frames and text boxes, which are written whole: they are the
    // layout the customer chose and must still be there to fill after
    // reopening (a cover's title is often written last).
    static QString bookXmlTreeString(BRDElement &root);

    // The five predefined entities.
    static QString escapeXML(const QString &text);
    // The text form of an attribute value: texts as held, numbers in their
    // general form with at most seven significant digits.
    static QString attributeValueText(const QVariant &value);
    // Only the plain background picture is left out of written designs.
    static bool isPlainBackgroundPath(const QString &path);

    // What the renderer registers: whether a side shares its background with the facing side.
    using EqualBackgroundTest = std::function<bool(const BRDElement &photo)>;
    static void setEqualBackgroundTest(EqualBackgroundTest test);

private:
    enum class Children { All, NonEmpty, NonEmptyAndPlaceholders };
    static QString treeString(BRDElement &element, Children children);
    static QString elementXmlString(BRDElement &element, Children children, const QString &content);
    static QString photoXmlTreeString(BRDPhotoElement &photo, Children children);
    static void placeBackgroundPhoto(BRDPhotoElement &photo);
    // withSource: a book file names the picture the customer chose beside its copy.
    static QString photoFileElement(const BRDPhotoElement &photo, bool withSource);
};
