/*
 * Turns an Error into what the customer reads in an alert, and marks errors that leave an order's
 * outcome open. displayErrorPanel logs the error, then isShortMessage decides between the error's
 * own words and a general title with the text of localizedDescriptionString. The unconfirmed order
 * travels inside the error's user info under one private key, written by withUnconfirmedOrder and
 * read back by the two functions after it.
 */
#include "model/protocol/TMSProtocolError.h"

#include <QDebug>

#include "helpers/LMConfiguration.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Error.h"
#include "platform/Format.h"

namespace TMSProtocolErrors {
namespace {
const QString DescriptionKeyFormat = QStringLiteral("DODIError_%d");
const QString ErrorTitleKey = QStringLiteral("An error occured");
const QString OKKey = QStringLiteral("OK");
const QString UnknownCodeKey = QStringLiteral("The lab reported an error (code %d).");
const QString UnconfirmedOrderKey = QStringLiteral("TMSUnconfirmedOrder");

QString localizedProtocolError(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}
} // namespace

bool isShortMessage(const Error &error)
{
    if (error.domain() != TMSErrorDomain)
        return false;
    return error.userInfo().isEmpty() || !error.userInfo().contains(Error::LocalizedRecoverySuggestionKey);
}

QString localizedDescriptionString(const Error &error)
{
    // Code 12 gives the key DODIError_12; a lookup that hands the key back unchanged counts as no
    // translation.
    const QString key = platform::format(DescriptionKeyFormat, error.code());
    const QString text = localizedProtocolError(key);
    if (text != key)
        return text;
    const QString suggestion = error.localizedRecoverySuggestion();
    // The suggestion is itself used as a localization key.
    if (!suggestion.isEmpty())
        return localizedProtocolError(suggestion);
    // Never the key itself: the words the error carries, else what happened.
    if (error.userInfo().contains(Error::LocalizedDescriptionKey))
        return error.localizedDescription();
    return platform::format(localizedProtocolError(UnknownCodeKey), error.code());
}

void displayErrorPanel(const Error &error)
{
    // Logged before the alert, so the domain and code, which the short alert leaves out, are on
    // record.
    qWarning().noquote() << platform::format(QStringLiteral("tms error is: %@"),
                                             platform::format(QStringLiteral("%@ %d %@"), error.domain(),
                                                              error.code(), error.localizedDescription()));
    if (isShortMessage(error)) {
        // The standard presentation: the description, its suggestion, one button.
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(), localizedProtocolError(OKKey));
        return;
    }
    LMRunAlertPanel(localizedProtocolError(ErrorTitleKey), localizedDescriptionString(error), localizedProtocolError(OKKey));
}

Error withUnconfirmedOrder(const Error &error, const QString &orderNumber)
{
    QVariantMap userInfo = error.userInfo();
    // Goes into a copy, so the other entries survive; an order number already there is replaced.
    userInfo.insert(UnconfirmedOrderKey, orderNumber);
    return Error(error.domain(), error.code(), userInfo);
}

bool leavesOrderUnconfirmed(const Error &error)
{
    // Tests for the key, not its value: an empty order number still marks the order as
    // unconfirmed.
    return error.userInfo().contains(UnconfirmedOrderKey);
}

QString unconfirmedOrder(const Error &error)
{
    return error.userInfo().value(UnconfirmedOrderKey).toString();
}

} // namespace TMSProtocolErrors
