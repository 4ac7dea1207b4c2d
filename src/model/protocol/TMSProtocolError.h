#pragma once

#include <QString>

class Error;

// How the errors of the lab protocols are shown.
namespace TMSProtocolErrors {
// An error of TMSErrorDomain without a recovery suggestion: shown the
// standard way. Errors of other domains never are.
bool isShortMessage(const Error &error);
// The translation of "DODIError_<code>"; when there is none, the localized
// recovery suggestion, else the error's own description, else a sentence
// naming the code: never the key.
QString localizedDescriptionString(const Error &error);
// Shows the error in an alert (from any thread; a worker waits for it).
void displayErrorPanel(const Error &error);
// The error of an order's completion whose answer never came: the lab may
// have completed the order all the same. It names the order's number.
Error withUnconfirmedOrder(const Error &error, const QString &orderNumber);
// Whether the error leaves an order unconfirmed, and that order's number
// (empty where the lab never gave one).
bool leavesOrderUnconfirmed(const Error &error);
QString unconfirmedOrder(const Error &error);
} // namespace TMSProtocolErrors
