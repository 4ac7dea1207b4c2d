#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

// What the print model needs of a print format. The catalogue's products
// answer it through BRPrintProduct; tests use plain fakes. Sizes are in
// millimetres and pixels; a format whose lab data have not come answers zero
// sizes and resolution.
class LMPrintProduct
{
public:
    virtual ~LMPrintProduct() = default;

    // The format's ID path.
    virtual QString identifier() const = 0;
    virtual float minWidthInMillimeter() const = 0;
    // Above 0 marks a format of variable width.
    virtual float maxWidthInMillimeter() const = 0;
    virtual float dotsPerMillimeter() const = 0;
    virtual QSizeF sizeInMillimeter() const = 0;
    // An attribute of the format's family (its parent in the catalogue):
    // "default_fitting", "fill_in_support", "fit_in_support".
    virtual QString familyAttribute(const QString &key) const = 0;

    // sizeInMillimeter times dotsPerMillimeter, per axis.
    QSizeF sizeInPixel() const;
    // 1 for a 2:3 format, 2 for 3:4, 0 for a variable or any other one.
    int simplePrintRatio() const;
    // "2/3", "3/4" or "var".
    QString simplePrintRatioString() const;
};

using LMPrintProductPtr = std::shared_ptr<const LMPrintProduct>;
