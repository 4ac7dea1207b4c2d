/*
 * Logs the requested state as 1 or 0 before QPushButton applies it.
 */
#include "chrome/NSLoggingButton.h"

#include <QDebug>

void NSLoggingButton::setEnabled(bool enabled)
{
    qInfo().noquote() << QStringLiteral("NSLoggingButton setEnabled: %1").arg(enabled ? 1 : 0);
    QPushButton::setEnabled(enabled);
}
