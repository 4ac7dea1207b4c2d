#include "model/cart/LMCartFullAlert.h"

#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"

namespace cartfullalert {

QString messageForAllowance(int allowance)
{
    return allowance == -1 ? OrderValueReached : CountReached;
}

void run(int allowance)
{
    // The panel looks the message up itself.
    LMRunAlertPanel(LMLocalizedString(Title), messageForAllowance(allowance), LMLocalizedString(QStringLiteral("OK")));
}

} // namespace cartfullalert
