#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The eight kinds of order, how the kind of an order is chosen from the lab
// protocol and the edition, and what the wizard's window shows for each
// kind. No widgets: the wizard asks and shows.
class LMOrderTypes
{
public:
    enum Type : int {
        OfflineCDOrder = 0,
        OnlineCDOrder = 1,
        OnlineOrder = 2,
        OnlineOrderPickup = 3,
        OnlineOrderPickupVariablePayment = 4,
        OnlineOrderExternalProcessing = 5,
        OnlineOrderWebProcessing = 6,
        OfflineOrderInvoiceOnly = 7,
    };

    // What decides the type: the protocol's state and the edition's keys.
    struct Inputs
    {
        bool cdOrder = false;
        int shippingMethod = 0;
        bool uploadDirectlyAfterOrderLogin = false;
        bool cdOrderWithPickupShippingIsOnline = false;
        bool cdOrderWithMailDeliveryShippingIsOnline = false;
        bool webBanking = false;
        // The lab's payment types (asked only for online orders).
        QVariantList paymentTypes;
    };

    struct Flags
    {
        bool cdOrder = false;
        bool onlineCDOrder = false;
        bool offlineCDOrder = false;
        bool onlineOrderWithExternalProcessing = false;
        bool invoiceOnly = false;
        bool pickup = false;
        bool onlineOrder = false;
        bool operator==(const Flags &) const = default;
    };

    // The names in code order: the keys of the edition's step lists.
    static const QStringList &allOrderMethods();
    static QString nameForType(int type);

    static int orderType(const Inputs &inputs);
    static Flags flagsForType(int type, int shippingMethod);

    // The values the window shows for a kind of order, as localization keys
    // (and an image path the caller resolves): see interfaceInformation().
    struct InterfaceInputs
    {
        int type = OnlineOrder;
        int shippingMethod = 0;
        bool invoiceTotalHidden = false;
        // The edition's "AllowRememberAddress" as stored; invalid when absent.
        QVariant allowRememberAddress;
        QString uploadImagePath;
        QString discImagePath;
    };
    static QVariantMap interfaceInformation(const InterfaceInputs &inputs);

    // The warning for a disc order too large for its medium; none when it fits.
    struct SizeWarning
    {
        QString message;
        QString informative;
    };
    static std::optional<SizeWarning> sizeWarning(qint64 estimatedBytes, bool supportsDVD);

    // The expiry years offered for a card: this year and the following ones,
    // as many as the edition's "creditcardValidYears", at least six.
    static QStringList expiryYears(int currentYear, const QVariant &validYears);
};
