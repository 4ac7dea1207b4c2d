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

// leakedSecrets over the log and the folders, with the stretch of the log
// around each one found, to tell which call leaked it.
inline QStringList leakedSecrets(const QString &log, const QStringList &folders)
{
    const QStringList secrets = reliability::PlantedSecrets::all();
    QStringList found = reliability::leakedSecrets(secrets, log, folders);
    for (const QString &secret : secrets)
        if (const qsizetype at = reliability::indexOfSecret(log, secret); at >= 0)
            found << log.mid(std::max<qsizetype>(at - 300, 0), 600);
    return found;
}

} // namespace savefaults
