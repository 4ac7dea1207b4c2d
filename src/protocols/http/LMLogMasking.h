#pragma once

#include <QString>
#include <QStringList>

// Keeps secrets and the customer's personal data out of log lines and console
// output: every request or reply text is masked before it is written. Any thread.
namespace LMLogMasking {

// What the masked content of an element reads as.
inline const QString Mask = QStringLiteral("***");

// The secrets of the DODI requests and replies: passwords, security answers,
// session ids, card numbers, card validation codes, card holders, debit
// account numbers.
const QStringList &secretElementNames();

// The customer's personal data in the requests and replies of either lab:
// log-in names, names, addresses, phone numbers, e-mail addresses, birth
// dates, account or card holders, and a disc order's text (which holds the
// address). Attributes of these names are masked as elements are.
const QStringList &personalElementNames();

// Secrets and personal data: what no log line shows at any level.
const QStringList &maskedElementNames();

// The text with the content of every element whose local name (the part after
// any namespace prefix) is in names replaced by Mask, and so the value of every
// attribute so named; the elements and attributes themselves stay. An element cut off before its end tag is masked to the end of the text.
QString maskedText(const QString &text, const QStringList &names = maskedElementNames());

} // namespace LMLogMasking
