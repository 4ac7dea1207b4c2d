/*
 * Finds a printed side's quillet controller by asking the host's own layout choosers.
 */
#include "layouts/LMBookEditorHost.h"

#include "layouts/LMQuilletChoosers.h"

QuilletController &LMBookEditorHost::quilletControllerForPrintDef(const BRDElementPtr &printDefinition)
{
    return choosers().quilletControllerForPrintDef(printDefinition);
}
