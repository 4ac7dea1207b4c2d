#pragma once

#include <QVariantList>

// Arranges the picture-source entries of the Preferences window: library
// sources first (in reverse), then "other" sources, then the rest.
class LMSourcesController
{
public:
    // Entries with "configurable" NO are left out; each copy gets a "title"
    // with the localized text of its "name".
    QVariantList arrangeObjects(const QVariantList &entries) const;
};
