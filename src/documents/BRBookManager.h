#pragma once

#include "designer/BRBookFileService.h"
#include "designer/BRBookProduct.h"
#include "designer/BRDElement.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>

class BRBook;
class Error;
class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// Loads and saves photo books: the scrambled book file "*.pbf" with its
// picture folder beside it or inside a package folder, the folders of older
// client versions, and the edition's book resource packages new books are
// made from. Saving is atomic: the new files are built beside the old ones
// and switched in at one rename, so a save cut off at any moment leaves the
// old or the new book; a cut-off save found later is finished or undone
// first. Keeps no state between calls. Any one thread at a time per book
// (the editor's loading and saving threads); the questions to the
// application go to the main thread.
class BRBookManager : public BRBookFileService
{
public:
    static inline const QString PhotoBookProductFile = QStringLiteral("Product.xml");
    static inline const QString PhotoBookUserPagesFile = QStringLiteral("UserData.dat");
    static inline const QString PhotoBookCoverBackgroundFile = QStringLiteral("CoverBkgnds.pbc");
    static inline const QString PhotoBookBookBindingFile = QStringLiteral("BookBinding.png");
    static inline const QString PhotoBookDefaultFile = QStringLiteral("Default.pbd");

    static BRBookManager *defaultManager();

    // A book package, an old book folder or a book resource package.
    bool initBookWithDirectory(BRBook &book, const QString &path, Error *error) override;
    bool initBookWithFile(BRBook &book, const QString &path, Error *error) override;
    bool saveBook(BRBook &book, const QString &path, bool asPackage, Error *error) override;

    // An old book folder, or a resource package a new book is made from.
    bool initBookWithDirectoryForPBFReading(BRBook &book, const QString &path, Error *error);
    bool loadPagesFromFile(BRBook &book, const QString &path, Error *error);
    XMLTreePtr productXMLFromPath(const QString &path, Error *error);
    bool loadProductFromPath(BRBook &book, const QString &path, Error *error);
    // The definition, layouts and cover colours of a resource package.
    bool loadBook(BRBook &book, const QString &folder, bool createPages, bool hasCoverBackgroundInformation,
                  Error *error);
    std::optional<QVariantList> loadCoverBackgroundColorsFromFile(const QString &path, Error *error);
    static BRBookProductPtr selectedBookProductWithRoot(const BRBookProductPtr &root, int minPages, int maxPages);
    // Photos whose pictures are gone: reset clears them; names collects their paths.
    bool checkForInvalidFilesInBook(BRBook &book, bool resettingInvalid, QStringList *names);
    // Before a save: when pictures of the book are gone, asks whether to save
    // without them (and clears them) or not at all; false when not. A caller
    // that shows progress asks first, so that the two never stand together.
    bool askToIgnoreMissingPictures(BRBook &book);
    // The key books are scrambled with.
    QString encryptionKey() const;
    // Whether the file at path reads as a photo book file (scrambled or plain
    // XML with a photo book or product root), so that a file of another kind
    // carrying the photo book's extension is refused before an editor opens.
    bool isBookFile(const QString &path) const;
    // The resource package of a product ("resfolder" of its root product, "{Data}"
    // standing for the resource folder); empty without one or outside that folder.
    static QString resourcePackagePathForProduct(const BRBookProductPtr &product);

    // Told each step of the saves made on the calling thread from now on (null:
    // nothing is told), and "picture written" after each picture; answering
    // false before the new book is switched in ends that save with the old
    // files kept, false and no error.
    using SaveProgress = std::function<bool(const QString &step)>;
    static void setSaveProgressForThisThread(SaveProgress progress);

    // Tests see every step of a save (to cut it there); null removes the hook.
    using SaveStepHook = std::function<void(const QString &step)>;
    static void setSaveStepHookForTests(SaveStepHook hook);

private:
    BRBookManager() = default;
    bool checkFontsInPhotoBookElement(const BRDElementPtr &element);
    bool loadBookFile(BRBook &book, const QString &path, Error *error);
    bool saveBookFiles(BRBook &book, const QString &path, bool asPackage, Error *error);
};
