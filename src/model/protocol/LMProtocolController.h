#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QVariant>

class TMSProtocol;

// The shared owner of the run's one lab protocol: builds the protocol the
// edition's bundle key "protocol" names, and runs the dialog that fetches new
// lab data and, when products or transfer options changed, offers to save the
// cart and restarts the client.
class LMProtocolController
{
public:
    enum class ProtocolKind { KORB, ZuvantKORB, DODI };
    // Builds the protocol object of a kind. The lab protocols register theirs
    // at start-up, before the first sharedController(); until then every kind
    // is served by the neutral TMSProtocol.
    using ProtocolFactory = std::function<std::unique_ptr<TMSProtocol>(ProtocolKind kind)>;
    // Saves the cart before a restart; false when it was not written (the
    // customer cancelled the save panel, or the save failed).
    using SaveAction = std::function<bool()>;

    // The localization keys of the update dialog's three kinds.
    struct UpdateTexts
    {
        QString priceUpdateTitle, priceUpdateText;
        QString extraUpdateTitle, extraUpdateText;
        QString productUpdateTitle, productUpdateText;
    };

    // Created on first use (main thread at start-up), kept for the run.
    static LMProtocolController *sharedController();
    static void resetForTests();
    static void setProtocolFactory(ProtocolFactory factory);
    // The cart saving offered by updateProtocolData() (the application's "save cart as").
    static void setDefaultSaveAction(SaveAction action);

    // "korb" or no value: KORB; "divurodu": the KORB variant; else DODI; case ignored.
    static ProtocolKind protocolKindForBundleValue(const QVariant &value);

    LMProtocolController();
    ~LMProtocolController();

    TMSProtocol *networkProtocol() const { return m_protocol.get(); }
    ProtocolKind protocolKind() const { return m_kind; }

    // Fetches new lab data and tells the user what changed; with products or
    // transfer options changed it offers saveAction (while the cart is not
    // empty) and restarts the client. True when data changed or the check
    // failed. Any thread: the dialog runs on the main thread, a worker waits.
    bool updateProtocolData(const UpdateTexts &texts, const SaveAction &saveAction);
    // The same with the standard texts and the default save action.
    bool updateProtocolData();

    static UpdateTexts standardUpdateTexts();

private:
    void runUpdateDialog(int result, bool failed, const UpdateTexts &texts, const SaveAction &saveAction);

    std::unique_ptr<TMSProtocol> m_protocol;
    ProtocolKind m_kind = ProtocolKind::KORB;
};
