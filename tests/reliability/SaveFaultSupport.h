#pragma once

// What the kill-during-save and full-disk tests share: the lines their child
// processes report on, the payment data planted beside the documents, and a
// scan of the log for the planted secrets that a long number (an address in
// a trace, a size) cannot match by chance.
#include "ReliabilitySupport.h"

#include "model/protocol/TMSProtocol.h"

#include <algorithm>

#include <cstdio>

namespace savefaults {

// One line on standard output, at once: the parent acts on it.
inline void say(const QString &line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

// The card and bank data the application holds beside the documents it saves.
inline void plantPaymentData(TMSProtocol &protocol)
{
    using reliability::PlantedSecrets;
    protocol.setPaymentType(TMSPaymentCreditCard);
    protocol.setPaymentData({{"brand", "VISA"}, {"holder", "Anna Berger"}, {"number", PlantedSecrets::cardNumber()},
                             {"month", "7"}, {"year", "2027"}, {"cvv", PlantedSecrets::cvv()},
                             {"accountNumber", PlantedSecrets::bankAccount()}, {"bankCode", "21050170"}});
}

// leakedSecrets over the log and the folders, where a secret of digits counts
// in the log only as a whole number: the four digits of the CVV inside a
// pointer of a trace are no leak.
inline QStringList leakedSecrets(const QString &log, const QStringList &folders)
{
    const QStringList secrets = reliability::PlantedSecrets::all();
    QString masked = log;
    for (qsizetype start = 0; start < masked.size();) {
        if (!masked.at(start).isDigit()) {
            ++start;
            continue;
        }
        qsizetype end = start;
        while (end < masked.size() && masked.at(end).isDigit())
            ++end;
        if (!secrets.contains(masked.mid(start, end - start)))
            std::fill(masked.begin() + start, masked.begin() + end, u'#');
        start = end;
    }
    QStringList found = reliability::leakedSecrets(secrets, masked, folders);
    // Where in the log, to tell which call leaked it.
    for (const QString &secret : secrets)
        if (const qsizetype at = masked.indexOf(secret); at >= 0)
            found << log.mid(std::max<qsizetype>(at - 300, 0), 600);
    return found;
}

} // namespace savefaults
