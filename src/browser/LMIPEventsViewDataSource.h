#pragma once

#include <QVariantMap>

class LMIPEventsView;

// The modifier that asks for an event's key picture.
inline constexpr int LMIPEventsKeyPictureModifier = -666;

// What the events grid asks beyond a grid's data source: event records and
// whether a search narrows the pictures. Main thread only.
class LMIPEventsViewDataSource
{
public:
    virtual ~LMIPEventsViewDataSource() = default;

    // The record of picture `modifier` of event `index` with the event's
    // "name", "Keywords" and "Date2"; LMIPEventsKeyPictureModifier asks for
    // the key picture. Empty for none.
    virtual QVariantMap eventsViewNeedsImageAtIndex(LMIPEventsView *view, int index, int modifier) = 0;
    // While a filter is active the grid shows the plain pictures.
    virtual bool eventsViewIsFiltered(LMIPEventsView *view) = 0;
};
