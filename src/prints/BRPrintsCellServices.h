#pragma once

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

#include "model/cart/LMPrintEntry.h"
#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintProduct.h"
#include "model/product/BRProduct.h"

class BRImage;

// What a print format's row asks of the program around it: the pictures it
// shows, the lab's price of the prints laid on a format, the format's prices
// before any are laid, the edition's switches and the cut of a picture for a
// print. The prints screen hands its cell these; a test hands it a fake.
// Main thread only.
class BRPrintsCellServices
{
public:
    virtual ~BRPrintsCellServices() = default;

    // Null when the pool holds no picture of the path.
    virtual std::shared_ptr<BRImage> imageForPath(const QString &path) = 0;
    // In cents, as the lab reckons it; 0 when no lab is chosen.
    virtual float priceOfPrints(const LMPrintEntryList &entries, const BRProductPtr &format) = 0;
    // The format's single price or its quantity levels, as the list shows them.
    virtual QVariantMap priceInfoForProduct(const BRProductPtr &format) = 0;
    virtual bool editionSwitch(const QString &key) = 0;
    // The print of a picture with the format's cut of the given type.
    virtual LMPrintPtr cutPrint(const QImage &image, const LMPrintProductPtr &product, int cutType) = 0;

    // The program's own: the shared picture pool, lab, product model,
    // preferences and cutter.
    static BRPrintsCellServices *shared();
};
