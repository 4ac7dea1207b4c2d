// Opening and saving the two kinds of document: photo books and carts.
#include "app/AppController.h"
#include "editors/LMProductEditor.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QWidget>

#include "helpers/HandedFiles.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "documents/BRBookManager.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/LMProductModel.h"
#include "app/AppControllerSupport.h"
#include "app/LMMainWindow.h"
#include "chrome/LMButtonsController.h"
#include "platform/Error.h"
#include "platform/Format.h"

using namespace appsupport;

namespace {
const QStringList &openableTypes()
{
    static const QStringList types{QStringLiteral("tms_pb"), QStringLiteral("pbf"), QStringLiteral("vkt"),
                                   QStringLiteral("vktp")};
    return types;
}
const QString BookFileType = QStringLiteral("pbf");
const QString CartFileType = QStringLiteral("vkt");
constexpr int PackageFormatTag = 0;
constexpr int OldFormatTag = 1;

const QString CannotOpenTitle = QStringLiteral("The document could not be opened");
const QString DocumentMissing = QStringLiteral("%@ does not exist.");
const QString DocumentOfUnknownKind = QStringLiteral("%@ is neither a photo book nor a shopping cart.");
const QString PackageWithoutDocument = QStringLiteral("%@ holds no photo book or shopping cart.");
const QString FileIsNoBook = QStringLiteral("%@ is not a photo book file, or it is damaged.");
const QString EditionWithoutBooks = QStringLiteral("%@ is a photo book, and this edition offers no photo books.");

// Why the document at path cannot be opened, in the customer's words; empty
// when it can. Books and carts come as single files ("pbf", "vkt") or as
// package folders.
QString documentProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString shown = QDir::toNativeSeparators(path);
    if (!info.exists())
        return LMLocalizedString(DocumentMissing, shown);
    const QString extension = info.suffix().toLower();
    if (!openableTypes().contains(extension))
        return LMLocalizedString(DocumentOfUnknownKind, shown);
    // A book or cart is a plain file or a package folder of the same name;
    // the package-only kinds are always folders.
    const bool packageOnly = extension == QLatin1String("tms_pb") || extension == QLatin1String("vktp");
    const bool package = info.isDir();
    if (packageOnly && !package)
        return LMLocalizedString(DocumentOfUnknownKind, shown);
    // A pipe or a device under a document's name is said to be one.
    if (!package)
        if (const QString refused = handedfiles::refusal(path); !refused.isEmpty())
            return refused;
    // A pipe in a package still counts: opening it says what it is.
    if (package && QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        return LMLocalizedString(PackageWithoutDocument, shown);
    // A text (or any other) file named like a photo book is none.
    if (!package && extension == BookFileType && !BRBookManager::defaultManager()->isBookFile(path))
        return LMLocalizedString(FileIsNoBook, shown);
    return {};
}

bool isCartPath(const QString &path)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("vkt") || extension == QLatin1String("vktp");
}
} // namespace

void AppController::openDocument()
{
    // 1. Ask for the file.
    const std::optional<QString> path =
        m_screens.services->runOpenPanel(m_mainWindow, localized(QStringLiteral("Open Document")), openableTypes());
    if (!path)
        return;
    // 2. Unsaved book changes are saved, dropped or kept by the user's answer.
    if (bookEditorHasUnsavedChanges()) {
        const bool cart = isCartPath(*path);
        const int answer =
            cart ? runAlert(localized(QStringLiteral("Leave Editor")),
                            localized(QStringLiteral("If you load a shopping cart you will leave this editor. You can save your photobook in the next dialog if you continue loading the shopping cart.")),
                            localized(QStringLiteral("Load Shopping Cart")), localized(QStringLiteral("Cancel")))
                 : runAlert(localized(QStringLiteral("Lose changes")),
                            localized(QStringLiteral("If you load a new book without saving your current book, your changes will be lost.")),
                            localized(QStringLiteral("Load Book")), localized(QStringLiteral("Cancel")));
        if (answer != LMAlertDefaultReturn)
            return;
    }
    // 3. Open it.
    applicationOpenFile(*path);
}

bool AppController::canOpenDocumentAtPath(const QString &path) const
{
    const QString problem = documentProblem(path);
    if (problem.isEmpty())
        return true;
    LMLogError("Can't open a document: %@", problem);
    presentError(Error::withTexts(LMError::Domain, LMErrorBookFileMissingOrInvalid, localized(CannotOpenTitle), problem));
    return false;
}

void AppController::openFileAtPath(const QString &path)
{
    if (!isCartPath(path)) {
        m_changingSelection = true;
        m_buttonsController->setSelectionIndexes({buttonIndexForName(LMProductModel::nameForCategory(PhotoBooksCategoryNumber))});
        m_changingSelection = false;
        if (!m_screens.bookDisplay) {
            LMLogWarn("No photo book editor for %@", path);
            presentError(Error::withTexts(LMError::Domain, LMErrorBookFileMissingOrInvalid, localized(CannotOpenTitle),
                                          LMLocalizedString(EditionWithoutBooks, QDir::toNativeSeparators(path))));
            return;
        }
        // The category changes without its button's click: its use counts
        // must still be the ones shown, so the strip badges the book's pictures.
        m_screens.services->setUseCountFilters({LMProductModel::nameForCategory(PhotoBooksCategoryNumber)});
        m_screens.bigImageView->setDrawsUseCount(true);
        m_screens.smallImageView->setDrawsUseCount(true);
        if (m_displayMode == BookEditor)
            m_screens.bookDisplay->deactivate();
        else
            BR_loadPhotoBookView();
        m_screens.bookDisplay->loadBookAtPath(path);
        return;
    }
    m_changingSelection = true;
    m_buttonsController->setSelectionIndexes({buttonIndexForName(LMProductModel::nameForCategory(CartCategoryNumber))});
    m_changingSelection = false;
    if (m_displayMode != ShoppingCart)
        changeProductCategory(QStringLiteral("ShoppingCart"));
    Error error;
    if (!m_screens.cartDisplay->loadCartAtPath(path, &error) && !error.isNull())
        presentError(error);
}

void AppController::saveDocument()
{
    // Commit a pending text edit before saving.
    if (QWidget *focus = m_mainWindow->focusWidget())
        focus->clearFocus();
    switch (m_displayMode) {
    case BookEditor:
        savePhotoBook();
        break;
    case ShoppingCart:
        saveShoppingCart();
        break;
    case ProductEditor:
        saveProduct();
        break;
    default:
        break;
    }
}

void AppController::saveDocumentAs()
{
    if (QWidget *focus = m_mainWindow->focusWidget())
        focus->clearFocus();
    if (m_displayMode == BookEditor)
        savePhotoBookAs();
    else if (m_displayMode == ShoppingCart)
        saveShoppingCartAs();
}

void AppController::saveProduct()
{
    m_screens.productDisplay->saveProduct();
}

void AppController::savePhotoBook()
{
    // The second product editor saves its own book, not the photo book editor's.
    if (m_productEditorShown) {
        m_productEditor->saveProduct();
        return;
    }
    BookDisplayInterface *book = m_screens.bookDisplay.get();
    if (!book)
        return;
    if (book->bookPath().isEmpty()) {
        savePhotoBookAs();
        return;
    }
    if (!book->bookIsModified())
        return;
    Error error;
    if (book->saveBookWithError(&error))
        return;
    if (!error.isNull())
        presentError(error);
    else
        runAlert(localized(QStringLiteral("pbCouldNotSave")),
                 LMLocalizedString(QStringLiteral("pbUnableToSave"), QStringLiteral("Photobook")),
                 localized(QStringLiteral("OK")));
}

bool AppController::savePhotoBookWithError(Error *error)
{
    BookDisplayInterface *book = m_screens.bookDisplay.get();
    if (!book)
        return false;
    if (book->bookPath().isEmpty())
        return savePhotoBookAsWithError(error);
    return !book->bookIsModified() || book->saveBookWithError(error);
}

void AppController::savePhotoBookAs()
{
    if (m_displayMode != BookEditor)
        return;
    if (m_productEditorShown) {
        m_productEditor->saveProduct();
        return;
    }
    Error error;
    if (!savePhotoBookAsWithError(&error) && !error.isNull())
        presentError(error);
}

bool AppController::savePhotoBookAsWithError(Error *error)
{
    BookDisplayInterface *book = m_screens.bookDisplay.get();
    if (!book)
        return false;
    // 1. Ask where to save and in which format.
    int format = book->bookSavedInOldFormat() ? OldFormatTag : PackageFormatTag;
    const std::optional<QString> path =
        m_screens.services->runSavePanel(m_mainWindow, localized(QStringLiteral("Save Photobook")), BookFileType, &format);
    // 2. Cancelled.
    if (!path)
        return false;
    // 3. Save.
    if (book->saveBookAtPath(*path, format == PackageFormatTag, error))
        return true;
    // 4. A failure without an error to hand back is told at once.
    if (!error)
        runAlert(localized(QStringLiteral("Could not save Photobook")),
                 LMLocalizedString(QStringLiteral("Unable to save the Photobook file at %@"), *path),
                 localized(QStringLiteral("OK")));
    return false;
}

void AppController::saveShoppingCart()
{
    ShoppingCartDisplayInterface *cart = m_screens.cartDisplay.get();
    if (cart->cartFilePath().isEmpty()) {
        saveShoppingCartAs();
        return;
    }
    Error error;
    if (cart->saveShoppingCartWithError(&error))
        return;
    if (!error.isNull())
        presentError(error);
    else
        runAlert(localized(QStringLiteral("Could not save Shopping Cart")),
                 LMLocalizedString(QStringLiteral("Unable to save the Shopping Cart"), QStringLiteral("Shopping Cart")),
                 localized(QStringLiteral("OK")));
}

bool AppController::saveShoppingCartAs()
{
    if (m_displayMode != ShoppingCart)
        return false;
    Error error;
    if (saveShoppingCartAsWithError(&error))
        return true;
    if (!error.isNull())
        presentError(error);
    return false;
}

bool AppController::saveShoppingCartAsWithError(Error *error)
{
    // The menu's Save As and the quit question's Save Cart start alike: at
    // the cart's own file, else in the customer's documents, never in
    // whatever folder the program happened to be started from.
    QString start = m_screens.cartDisplay->cartFilePath();
    if (start.isEmpty()) {
        QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (documents.isEmpty() || !QFileInfo(documents).isDir())
            documents = QDir::homePath();
        start = documents + u'/' + localized(QStringLiteral("Shopping Cart")) + u'.' + CartFileType;
    }
    m_screens.services->setSavePanelStart(start);
    const auto forget = qScopeGuard([this] { m_screens.services->setSavePanelStart(QString()); });
    const std::optional<QString> path = m_screens.services->runSavePanel(
        m_mainWindow, localized(QStringLiteral("Save Shopping Cart")), CartFileType, nullptr);
    if (!path)
        return false;
    if (m_screens.cartDisplay->saveShoppingCartAtPath(*path, error))
        return true;
    if (!error)
        runAlert(localized(QStringLiteral("Could not save Shopping Cart")),
                 LMLocalizedString(QStringLiteral("Unable to save the Shopping Cart file at %@"), *path),
                 localized(QStringLiteral("OK")));
    return false;
}

bool AppController::proceedToLoadPrintReadyPhotobook()
{
    runAlert(localized(QStringLiteral("Print-Ready")),
             localized(QStringLiteral("The Photobook you're attempting to load has been optimized and been shrinked for order and cannot be edited. You should edit the original.")),
             localized(QStringLiteral("OK")));
    return false;
}
