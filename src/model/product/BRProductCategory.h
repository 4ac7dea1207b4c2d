#pragma once

#include <QString>

// The product categories of the catalogue and how a name maps to one.
inline const QString BRProductCategoryPrints = QStringLiteral("Prints");
inline const QString BRProductCategoryPocketPhoto = QStringLiteral("PocketPhoto");
inline const QString BRProductCategoryPosters = QStringLiteral("Poster");
inline const QString BRProductCategoryCalendars = QStringLiteral("Calendars");
inline const QString BRProductCategoryRivozovo = QStringLiteral("Rivozovo");
inline const QString BRProductCategoryVoriraza = QStringLiteral("Voriraza");
inline const QString BRProductCategoryPhotoBooks = QStringLiteral("PhotoBooks");
inline const QString BRProductCategoryFolioPhotoBooks = QStringLiteral("FolioPhotoBooks");

enum BRProductCategoryNumber : int {
    BRCategoryPrints = 0,     // prints, pocket photos, posters
    BRCategoryCalendars = 1,
    BRCategoryPhotoFun = 2,   // gifts, cards, canvas
    BRCategoryPhotoBooks = 3,
    BRCategoryNone = 9,
};

namespace LMProductModelExtensions {
// The category a group id, category name or "edit" value stands for. A null
// string (an absent value) counts as prints; comparisons are case-sensitive
// except the one for posters.
int categoryOfProduct(const QString &name);
} // namespace LMProductModelExtensions
