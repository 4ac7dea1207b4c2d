#pragma once

#include "layouts/BRBackgroundGroup.h"

#include <QList>
#include <QString>

#include <memory>

class Error;

// The edition's page backgrounds in groups, in file order, with the loose
// backgrounds as the last group. Start-up loads it once on the main thread;
// the editors only read it. Main thread only.
class BackgroundInventoryController
{
public:
    static std::shared_ptr<BackgroundInventoryController> sharedController();

    // The start-up load: reads the edition's backgrounds file once per run
    // when it exists, presents a failure once in an alert, and registers the
    // replacement of missing saved backgrounds with the photo elements.
    // Later calls answer the first one's result without reading again.
    static bool loadBackgroundInventory();

    // Appends the file's groups; the failure only through error (5131 when
    // the file is unreadable or has neither root). Groups read before a
    // failing group or background stay.
    bool loadBackgroundInventoryFromFile(const QString &path, Error *error);

    QList<BRBackgroundGroupPtr> availableBackgroundGroups() const { return m_groups; }
    // Without a product id every background; with one, those whose
    // "exclusive_product_ids" the id contains (ignoring case).
    QList<BRBackgroundPtr> availableBackgroundsForProductId(const QString &productId) const;
    // The name of the first background that ends with the stored path's file
    // name (the part after its last "\" or "/"); empty when none does.
    QString replacementForBackgroundPath(const QString &storedPath) const;

    // Tests load other editions: forget the groups and the start-up load.
    static void resetForTests();

private:
    BackgroundInventoryController() = default;

    QList<BRBackgroundGroupPtr> m_groups;
};
