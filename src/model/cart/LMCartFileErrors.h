/*
 * Gives the cart's save and load code one shared set of error titles and suggestions, and two
 * helpers that turn them into Error values. Callers that build an Error directly pass these
 * strings through LMLocalizedString first, so the wording also serves as the lookup key and a
 * changed letter or blank changes the key.
 */
#pragma once

#include "helpers/LMError.h"

// The texts of the cart file's errors, and the errors made of them.
namespace cartfileerrors {

inline const QString CouldNotSave = QStringLiteral("Could not save shopping cart");
// Two blanks, as the edition's strings have it.
inline const QString CouldNotSavePictures = QStringLiteral("Could not save  shopping cart");
inline const QString CouldNotLoad = QStringLiteral("Could not load shopping cart");
inline const QString ProblemsWhileLoading = QStringLiteral("Problems while loading shopping cart");
// Has no closing mark because readFromData adds it: a full stop when there is no detail, else a
// colon, a blank line and the detail.
inline const QString MaybeMovedOrDeleted = QStringLiteral("Maybe some cart items were moved or deleted");

inline const QString NoStorageFolderInternal = QStringLiteral("Internal Error: No storage folder specified in options");
inline const QString NoStorageFolder = QStringLiteral("No storage folder specified in options");
// Serves both directions: saveInFormat gives it for a format other than 0, readFromData for null
// data.
inline const QString FormatUnknown = QStringLiteral("Internal Error: File format for shopping cart unknown.");
// Also reported when a file has two or more cart elements, since readFromData accepts exactly one.
inline const QString NoCartElement = QStringLiteral("No cart element found in file.");
// The placeholder takes the storage folder; copyPictures gives this text also when that folder
// already exists.
inline const QString FolderNotCreated =
    QStringLiteral("The product images could not be copied. Creating folder at path %@ failed.");
inline const QString CreatingDataFailed = QStringLiteral("Internal Error: Creating vkt data failed");
inline const QString NotXMLConform = QStringLiteral("VKT data is not XML conform.");
inline const QString InternalError = QStringLiteral("Internal error. See logs for details.");
inline const QString FormatNotSupported = QStringLiteral("This client does not support these file format.");
inline const QString MultiPageDefs = QStringLiteral("Internal Error: Multi page defs not supported, yet.");
inline const QString NoMultiPageDefs = QStringLiteral("Internal Error: No multi page defs in XML.");
inline const QString QuantityUnreadable = QStringLiteral("Quantity of product could not be read.");
inline const QString ProductsNotAvailable = QStringLiteral("One or more products are not available in this client.");
inline const QString ProductNotSupported = QStringLiteral("A product was found that is not supported by this Client.");
inline const QString PackageNotCreated = QStringLiteral("Creating package at path %@ failed.");

// The args fill the suggestion's placeholders, so FolderNotCreated needs one and FormatUnknown
// none. Where a parameter is itself named error, the call must be qualified with the namespace.
template <typename... Args>
Error error(int code, const QString &title, const QString &suggestion, const Args &...args)
{
    return LMError::errorWithTitle(LMError::Domain, code, title, suggestion, args...);
}

inline Error loadError(int code, const QString &suggestion)
{
    return error(code, CouldNotLoad, suggestion);
}

} // namespace cartfileerrors
