#pragma once

#include <QString>

class BRBook;
class Error;

// What a book needs of the book file manager, which reads and writes book
// packages and plain book files. The file manager registers itself; until
// then a book can neither be loaded from nor saved to a path.
class BRBookFileService
{
public:
    virtual ~BRBookFileService() = default;

    static BRBookFileService *shared();
    // Registers the service used from now on; null unregisters. Not owned.
    static void setShared(BRBookFileService *service);

    // Fills the book from a book package or an old book folder.
    virtual bool initBookWithDirectory(BRBook &book, const QString &path, Error *error) = 0;
    // Fills the book from a plain book file.
    virtual bool initBookWithFile(BRBook &book, const QString &path, Error *error) = 0;
    virtual bool saveBook(BRBook &book, const QString &path, bool asPackage, Error *error) = 0;
};
