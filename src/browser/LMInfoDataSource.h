#pragma once

#include <QList>

class LMInfo;

// A view whose selected objects the photo information panel shows: the
// grids (their selected cells) and the design view (its selected picture).
class LMInfoDataSource
{
public:
    virtual ~LMInfoDataSource() = default;
    // The selected objects that have info, first the one the panel shows.
    virtual QList<const LMInfo *> selectedInfoObjects() const = 0;
};
