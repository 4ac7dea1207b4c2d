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
} // namespace TMSProtocolErrors
