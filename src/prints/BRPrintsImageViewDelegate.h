#pragma once

#include <QVariantMap>

#include "browser/BRImageViewDelegate.h"
#include "model/product/BRProduct.h"

class QMimeData;
class QObject;

// What the prints grid asks of the prints screen beyond a grid's delegate:
// pastes and drops of pictures, removing a picture from the format, and
// Return's debugging aid. Main thread only.
class BRPrintsImageViewDelegate : public BRImageViewDelegate
{
public:
    virtual bool listTableViewReceivedPaste(QObject *sender) = 0;
    virtual bool listTableViewReceivedDrag(const QMimeData *data) = 0;
    // attributes: the picture's grid record; product none: the shown format.
    // refreshingAll: the last of a series, after which everything is shown anew.
    virtual void removeImageWithAttributes(const QVariantMap &attributes, const BRProductPtr &product,
                                           bool onlyRemoveOneCopy, bool refreshingAll) = 0;
    virtual void dumpCuttedImage(QObject *sender) = 0;
};
