#pragma once

#include <QColor>
#include <QString>

#include <memory>

class BRDElement;
class BRDPhotoElement;
class BRDTextElement;
class BRProduct;

// What the order declaration and the disc order text both say of a photo
// book: its product, its labels and its backgrounds. The order thread.
namespace dodiorder {

// The product a book is ordered as, its cover colour ("$" and six hex
// digits, empty without one) and how the lab positions its pages.
struct BookProduct
{
    std::shared_ptr<BRProduct> product;
    QString coverColor;
    int positioning = 2;
};
BookProduct bookProductOf(const std::shared_ptr<BRProduct> &itemProduct);

// The label's lines joined by the two characters backslash and "n", without
// carriage returns and without the blank a line may end with. Not escaped.
QString labelText(BRDTextElement &label);
// The foreground colour of the label's first character.
QColor labelColor(BRDTextElement &label);
// The lab's id of a side's background: small numbers are its own ids, larger
// ones tell the right half (number + 1000) from the left one (number + 2000).
int backgroundCode(const BRDPhotoElement &photo, const BRDElement &side);
// Whole numbers toward zero, as the lab takes millimetres and degrees.
qint64 truncated(double value);
// Escaped once for an attribute value (&, <, > and "), so that a quote in a
// text, font, file or street name cannot end the attribute early.
QString attributeEscaped(const QString &value);

// Whether the lab takes the group's items as designed products: each item's
// order images as the parts of one position. Cards and canvas are designed
// products as much as the gifts are.
bool isDesignedProductGroup(const QString &group);

} // namespace dodiorder
