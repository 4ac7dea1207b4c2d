#pragma once

// The bench's order as the DODI lab learns of it: a session, then one
// declaration naming every file of the folder, then the protocol told the
// order and its size, ready for its upload.
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"

#include "platform/Error.h"

#include <QString>
#include <QStringList>

namespace uploadbench {

// The order's total size as the lab declared it; -1 when the lab refused.
inline qint64 declareOrder(DODIProtocol &protocol, const QString &controller, const QString &folder,
                           const QStringList &names, qint64 size, Error *error)
{
    DODICore &core = protocol.core();
    core.setControllerURL(controller);
    if (core.dodi2_request(error) != 0 || core.session_request(error) != 0)
        return -1;
    core.setOrderImageFolder(folder);
    core.BR_resetTotalFilesize();
    QString body = taggedString(QStringLiteral("ocsid"), core.sessionID());
    for (const QString &name : names) {
        body += QStringLiteral("<orderposition quantity=\"1\" pos=\"0\" ><parts><part order_part_id=\"0\" type=\"file\" "
                               "filename=\"%1\" filesize=\"%2\"/></parts></orderposition>").arg(name).arg(size);
        core.BR_addDeclaredFileName(name);
        core.BR_addToTotalFilesize(size);
    }
    QString orderID;
    const qint64 total = core.orderdeclaration_request(body, &orderID, error);
    if (total < 0)
        return -1;
    protocol.setOrderID(orderID);
    protocol.setTotalUploadFilesize(total);
    return total;
}

struct WizardRun
{
    double seconds = 0;
    double longestStallMs = 0;
    int launcherSignals = 0;
    // The most launcher signals within any one second of the run.
    int busiestSecond = 0;
    bool sessionBus = false;
    bool ok = false;
    QString failure;
};

// The same order sent through the order wizard's upload step: its upload
// page (offscreen) from the summary's Next to the finished page.
WizardRun uploadWithWizard(const QString &controller, const QString &folder, const QStringList &names, qint64 size);

} // namespace uploadbench
