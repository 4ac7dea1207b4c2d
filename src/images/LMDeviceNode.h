#pragma once

#include "images/LMSavedFolderNode.h"

// A mounted removable volume; the source list shows an eject button for it.
class LMDeviceNode : public LMSavedFolderNode
{
public:
    // Refuses a volume that is a mounted disk image.
    bool updateWithPath(const QString &path) override;
    bool isRemovable() const override { return true; }
    int nodeType() const override { return Device; }
    // Unmounts and ejects the volume.
    void remove() override;
};
