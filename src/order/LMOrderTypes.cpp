/*
 * Maps the lab's and edition's values to an order type, and the type to what the wizard shows.
 * orderType picks the type, flagsForType expands it into flags, and interfaceInformation branches
 * on those flags to fill the window's values. The size warning and the expiry years stand apart
 * from this chain. Results depend on the arguments alone; the one shared object is a constant list
 * of names.
 */
#include "order/LMOrderTypes.h"

// A name's index is its enum value, so both must change together: nameForType(6) gives
// "LMOnlineOrderWebProcessing", while -1 and 8 give an empty string.
const QStringList &LMOrderTypes::allOrderMethods()
{
    static const QStringList names{
        QStringLiteral("LMOfflineCDOrder"),
        QStringLiteral("LMOnlineCDOrder"),
        QStringLiteral("LMOnlineOrder"),
        QStringLiteral("LMOnlineOrderPickup"),
        QStringLiteral("LMOnlineOrderPickupVariablePayment"),
        QStringLiteral("LMOnlineOrderExternalProcessing"),
        QStringLiteral("LMOnlineOrderWebProcessing"),
        QStringLiteral("LMOfflineOrderInvoiceOnly"),
    };
    return names;
}

QString LMOrderTypes::nameForType(int type)
{
    return type >= 0 && type < allOrderMethods().size() ? allOrderMethods().at(type) : QString();
}

int LMOrderTypes::orderType(const Inputs &in)
{
    // Must come before the general disc case, which returns for every disc order and would leave
    // this type unreachable.
    if (in.cdOrder && in.uploadDirectlyAfterOrderLogin)
        return OfflineOrderInvoiceOnly;
    if (in.cdOrder) {
        // Each delivery way has its own key. With shipping method 2, only the mail key makes the
        // disc order online; the pickup key alone leaves it offline. A method outside 0 to 3 is
        // always offline.
        const bool pickup = in.shippingMethod == 0;
        const bool mail = in.shippingMethod >= 1 && in.shippingMethod <= 3;
        if ((in.cdOrderWithPickupShippingIsOnline && pickup) || (in.cdOrderWithMailDeliveryShippingIsOnline && mail))
            return OnlineCDOrder;
        return OfflineCDOrder;
    }
    // webBanking matters only together with uploadDirectlyAfterOrderLogin, and neither is looked
    // at for a pickup order further down.
    if (in.shippingMethod != 0) {
        if (in.uploadDirectlyAfterOrderLogin)
            return in.webBanking ? OnlineOrderWebProcessing : OnlineOrderExternalProcessing;
        return OnlineOrder;
    }
    // One code 1 anywhere in the list is enough: {0, 1} gives the variable payment type, {0, 2} or
    // an empty list the plain pickup type.
    for (const QVariant &code : in.paymentTypes)
        if (code.toInt() == 1)
            return OnlineOrderPickupVariablePayment;
    return OnlineOrderPickup;
}

LMOrderTypes::Flags LMOrderTypes::flagsForType(int type, int shippingMethod)
{
    Flags f;
    // Used only for the two disc types below; the other types settle pickup by themselves,
    // whatever the shipping method.
    const bool pickup = shippingMethod == 0;
    switch (type) {
    case OfflineCDOrder:
        f.cdOrder = f.offlineCDOrder = true;
        f.pickup = pickup;
        break;
    case OnlineCDOrder:
        f.cdOrder = f.onlineCDOrder = true;
        f.pickup = pickup;
        break;
    case OnlineOrder:
        f.onlineOrder = true;
        break;
    case OnlineOrderPickup:
    case OnlineOrderPickupVariablePayment:
        f.onlineOrder = f.pickup = true;
        break;
    // These two share the same flags, so code that must tell them apart needs the type itself.
    case OnlineOrderExternalProcessing:
    case OnlineOrderWebProcessing:
        f.onlineOrder = f.onlineOrderWithExternalProcessing = true;
        break;
    case OfflineOrderInvoiceOnly:
        // Counts as an offline disc order too, so the upload burns it instead of starting a
        // transfer.
        f.cdOrder = f.offlineCDOrder = f.invoiceOnly = f.pickup = true;
        break;
    // An unknown type leaves all flags false, and interfaceInformation then treats it as an order
    // without a disc.
    default:
        break;
    }
    return f;
}

QVariantMap LMOrderTypes::interfaceInformation(const InterfaceInputs &in)
{
    const Flags flags = flagsForType(in.type, in.shippingMethod);
    QVariantMap info{
        {QStringLiteral("invoiceTotalHidden"), in.invoiceTotalHidden},
        {QStringLiteral("termsAccepted"), false},
        {QStringLiteral("termsHidden"), false},
    };
    if (!flags.cdOrder) {
        info.insert(QStringLiteral("CDOrder"), false);
        info.insert(QStringLiteral("AllowRememberAddress"), false);
        info.insert(QStringLiteral("uploadBackground"), in.uploadImagePath);
        // For pickup the two address captions are left out of the map, so a reader must cope with
        // missing keys.
        if (in.shippingMethod != 0) {
            info.insert(QStringLiteral("AddressButtonCaption"), QStringLiteral("Alternate Shipping Address"));
            info.insert(QStringLiteral("AddressTextCaption"), QStringLiteral("Alternate Shipping Address Text"));
        }
        info.insert(QStringLiteral("BackButtonCaption"), QStringLiteral("Back"));
        info.insert(QStringLiteral("UploadAndOrderCaption"), QStringLiteral("Upload And Order"));
        info.insert(QStringLiteral("UploadAndOrderText"), QStringLiteral("Upload Text"));
        return info;
    }
    info.insert(QStringLiteral("CDOrder"), true);
    info.insert(QStringLiteral("uploadBackground"), in.discImagePath);
    info.insert(QStringLiteral("BackButtonCaption"), QStringLiteral("Cancel"));
    info.insert(QStringLiteral("UploadAndOrderText"), QStringLiteral("Burn CD Text"));
    if (flags.onlineCDOrder) {
        // An absent setting becomes false, so the key always holds a valid value; a stored one is
        // passed on unchanged.
        info.insert(QStringLiteral("AllowRememberAddress"),
                    in.allowRememberAddress.isValid() ? in.allowRememberAddress : QVariant(false));
        info.insert(QStringLiteral("AddressButtonCaption"), QStringLiteral("Alternate Shipping Address"));
        info.insert(QStringLiteral("AddressTextCaption"), QStringLiteral("Alternate Shipping Address Text"));
        info.insert(QStringLiteral("UploadAndOrderCaption"), QStringLiteral("Burn CD"));
    } else {
        // Offline disc orders, invoice-only ones included, ignore the edition's setting.
        info.insert(QStringLiteral("AllowRememberAddress"), true);
        info.insert(QStringLiteral("AddressButtonCaption"), QStringLiteral("Shipping Address"));
        info.insert(QStringLiteral("AddressTextCaption"), QStringLiteral("Shipping Address Text"));
        info.insert(QStringLiteral("UploadAndOrderCaption"), QStringLiteral("Burn And Order"));
    }
    return info;
}

std::optional<LMOrderTypes::SizeWarning> LMOrderTypes::sizeWarning(qint64 bytes, bool supportsDVD)
{
    constexpr qint64 dvdBytes = 4294967296LL;
    constexpr qint64 cdBytes = 670000000LL;
    // Only the limit of the supported medium counts, and a size equal to it passes. For example,
    // 1000000000 bytes warn without DVD support but not with it.
    if (supportsDVD && bytes > dvdBytes)
        return SizeWarning{QStringLiteral("The estimated amount of data is too large to be burned to DVD"),
                           QStringLiteral("Burning your order onto DVD might fail. Continue anyway?")};
    if (!supportsDVD && bytes > cdBytes)
        return SizeWarning{QStringLiteral("The estimated amount of data is too large to be burned to CD"),
                           QStringLiteral("Burning your order onto CD might fail. Continue anyway?")};
    return std::nullopt;
}

QStringList LMOrderTypes::expiryYears(int currentYear, const QVariant &validYears)
{
    // An absent or non-numeric setting converts to 0 and so gives six years. From 2030, a setting
    // of 8 lists 2030 to 2037, and a setting of 3 lists 2030 to 2035.
    const int count = std::max(6, validYears.toInt());
    QStringList years;
    for (int i = 0; i < count; ++i)
        years << QString::number(currentYear + i);
    return years;
}
