/*
 * Turns disk images away before the inherited path update runs, and makes removal an eject.
 */
#include "images/LMDeviceNode.h"

#include "images/DeviceType.h"

bool LMDeviceNode::updateWithPath(const QString &mountPath)
{
    if (devicetype::fileIsDiskImageAtPath(mountPath))
        return false;
    return LMSavedFolderNode::updateWithPath(mountPath);
}

void LMDeviceNode::remove()
{
    devicetype::ejectVolumeAtPath(path());
}
