#pragma once

#include <QVariantList>

// Where the product editor reaches up: the photo book editor for pictures
// handed to a photo book row. The application controller serves it.
class ProductDisplayHost
{
public:
    virtual ~ProductDisplayHost() = default;
    virtual void showPhotoBookDesignerWithImages(const QVariantList &images) = 0;
};
