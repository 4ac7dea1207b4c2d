/*
 * Maps a product id, category name or "edit" value to its category number by testing names in a
 * fixed order, where the first match wins.
 */
#include "model/product/BRProductCategory.h"

namespace LMProductModelExtensions {

int categoryOfProduct(const QString &name)
{
    // A missing attribute arrives here as a null string and counts as prints; an empty but
    // non-null string is compared like other text.
    if (name.isNull())
        return BRCategoryPrints;
    // Prints match anywhere in the name with exact case, posters in any case.
    if (name.contains(BRProductCategoryPrints) || name == BRProductCategoryPocketPhoto
        || name == BRProductCategoryPosters || name.toLower().contains(BRProductCategoryPosters.toLower())
        || name == QLatin1String("prints"))
        return BRCategoryPrints;
    if (name == BRProductCategoryCalendars)
        return BRCategoryCalendars;
    if (name == BRProductCategoryRivozovo || name == BRProductCategoryVoriraza
        || name == QLatin1String("PhotoCards") || name == QLatin1String("Cards")
        || name == QLatin1String("Canvas"))
        return BRCategoryPhotoFun;
    if (name == BRProductCategoryPhotoBooks || name == BRProductCategoryFolioPhotoBooks
        || name == QLatin1String("PhotoAlbums") || name == QLatin1String("books")
        || name.contains(BRProductCategoryPhotoBooks) || name.contains(QLatin1String("Photobooks")))
        return BRCategoryPhotoBooks;
    return BRCategoryNone;
}

} // namespace LMProductModelExtensions
