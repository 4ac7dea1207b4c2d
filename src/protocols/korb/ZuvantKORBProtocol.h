#pragma once

#include "protocols/korb/KORBProtocol.h"

#include <QUrl>

class ZuvantLoginResponse;

// Edition keys of our own: the password every derived KORB account shares,
// and the domain suffix of their e-mail addresses.
inline const QString LMBundleZuvantAccountPassword = QStringLiteral("LMBundleZuvantAccountPassword");
inline const QString LMBundleZuvantEmailSuffix = QStringLiteral("LMBundleZuvantEmailSuffix");

// The KORB protocol of a lab that logs its customers in on a server of its
// own ("divurodu"): the customer logs in there, the KORB service is used
// with an account derived from the lab's user name (registered on first
// use), and a finished upload hands the lab's cart page to the wizard.
class ZuvantKORBProtocol : public KORBProtocol
{
public:
    ~ZuvantKORBProtocol() override;
    // The order wizard's log-in thread.
    void loginUser(const QVariantMap &login, Error *error) override;
    // Main thread.
    void uploadFinishedSuccessfully(const QVariant &info) override;

    // The cart page template and the lab session of the answer; an empty
    // template (error 9993 set) when either is missing or the template is
    // no http or https address.
    QString readURLFromLoginResponse(const ZuvantLoginResponse &response, Error *error);
    QString uploadFinishedURL() const { return m_uploadFinishedURL; }
    void setUploadFinishedURL(const QString &url) { m_uploadFinishedURL = url; }
    QString zuvantSessionID() const { return m_zuvantSessionID; }
    void setZuvantSessionID(const QString &sessionID) { m_zuvantSessionID = sessionID; }
    // The template with the order number and the lab session filled in.
    QUrl replacePlaceholderInURL(const QString &url) const;

private:
    QString m_uploadFinishedURL;
    QString m_zuvantSessionID;
};
