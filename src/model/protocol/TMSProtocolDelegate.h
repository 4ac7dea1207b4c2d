#pragma once

#include <QVariant>
#include <QVariantMap>

class Error;

// Receives the reports of an upload (the order wizard implements it). The
// protocol sends each report on the main thread; every report has an empty
// default.
class TMSProtocolDelegate
{
public:
    virtual ~TMSProtocolDelegate() = default;

    // The lab asks for payment on a web form before the order goes on.
    virtual void protocolNeedsFormPayment() {}
    // bytes: sent so far (bytes, not kilobytes); percent: 0 to 100.
    virtual void protocolUploadReachedKiloBytes(qint64 bytes, double percent)
    {
        Q_UNUSED(bytes);
        Q_UNUSED(percent);
    }
    // The upload has ended. info: the implementation's order information on
    // success (an order id, "CD", or a map with "openURL" and "orderID").
    virtual void protocolUploadFinishedSuccessfully(bool success, const Error *error, const QVariant &info)
    {
        Q_UNUSED(success);
        Q_UNUSED(error);
        Q_UNUSED(info);
    }
    // One picture's upload begins; "path" names its file.
    virtual void protocolUploadStartedForImage(const QVariantMap &image) { Q_UNUSED(image); }
};
