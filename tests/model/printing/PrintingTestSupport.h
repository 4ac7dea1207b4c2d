#pragma once

#include "model/printing/LMPrintProduct.h"

#include <QVariantMap>

#include <memory>

// A print format without a catalogue behind it.
class FakeFormat : public LMPrintProduct
{
public:
    FakeFormat(QSizeF millimetres, float dotsPerMillimeter, QString id = QStringLiteral("Prints.fake"))
        : millimetres(millimetres), dots(dotsPerMillimeter), id(std::move(id))
    {
    }

    QString identifier() const override { return id; }
    float minWidthInMillimeter() const override { return minWidth; }
    float maxWidthInMillimeter() const override { return maxWidth; }
    float dotsPerMillimeter() const override { return dots; }
    QSizeF sizeInMillimeter() const override { return millimetres; }
    QString familyAttribute(const QString &key) const override { return family.value(key).toString(); }

    QSizeF millimetres;
    float dots = 0;
    QString id;
    float minWidth = 0;
    float maxWidth = 0;
    QVariantMap family;
};

inline std::shared_ptr<FakeFormat> fakeFormat(QSizeF millimetres, float dots, float minWidth = 0, float maxWidth = 0)
{
    auto format = std::make_shared<FakeFormat>(millimetres, dots);
    format->minWidth = minWidth;
    format->maxWidth = maxWidth;
    return format;
}
