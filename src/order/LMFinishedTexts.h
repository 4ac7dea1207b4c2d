#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>

// What the finished page says after an order went out or was burned, chosen
// by the kind of order, and what the lab's result holds. No widgets.
class LMFinishedTexts
{
public:
    // The result an upload or a burn reports: an order number, "CD" for a
    // burn, or a map with "orderID" (and "openURL" from labs with their own
    // log-in). The address is kept only when it is a web address (http or
    // https with a host); anything else is dropped, and said so in the log.
    struct Result
    {
        QString orderID;
        QUrl openURL;
        // A map without "orderID": the order has no number.
        bool incomplete = false;
    };
    static Result unpack(const QVariant &info);
    static bool isWebAddress(const QUrl &url);

    struct Inputs
    {
        int type = 2;
        bool pickup = false;
        // The lab offers store pickup for the cart (shipping method 0).
        bool storePickupOffered = false;
        // The edition's translated "staticAddress"; "noaddr" when it has none.
        QString staticAddress;
        // The summary's texts.
        QString address;
        QString billingAddress;
        bool billingLabelHidden = false;
        // The unpacked order number; "CD" for a burn.
        QString orderID;
    };

    struct Page
    {
        QString title;
        bool addressShown = false;
        QString address;
        bool billingShown = false;
        bool billingLabelShown = false;
        QString billingAddress;
        bool orderIDShown = false;
        bool orderIDLabelShown = false;
        QString orderID;
        bool confirmationShown = true;
    };
    static Page page(const Inputs &inputs);
};
