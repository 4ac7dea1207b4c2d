#pragma once

#include "documents/DocumentsTestSupport.h"

#include "documents/BookQuickLook.h"
#include "helpers/LMLocalizedString.h"
#include "platform/PropertyList.h"

namespace booksavetest {

// The demo edition copied, with bundle keys of the test's own laid over it;
// the edition the application runs comes back at the end.
class EditionWithKeys
{
public:
    explicit EditionWithKeys(const QVariantMap &keys)
        : m_original(Bundle::main().bundlePath())
    {
        const QString copy = m_dir.path() + QStringLiteral("/Lumaro");
        if (!testsupport::copyFolder(m_original, copy))
            qFatal("the demo edition could not be copied");
        if (!keys.isEmpty()
            && !PropertyList::writeXmlFile(keys, copy + QStringLiteral("/Contents/Resources/zzTestKeys.plist")))
            qFatal("the test's bundle keys could not be written");
        Bundle::setMainBundlePath(copy);
        m_edition = std::make_unique<documentstest::DemoEdition>();
    }
    ~EditionWithKeys()
    {
        m_edition.reset();
        Bundle::setMainBundlePath(m_original);
    }

private:
    QString m_original;
    QTemporaryDir m_dir;
    std::unique_ptr<documentstest::DemoEdition> m_edition;
};

inline BRProductPtr demoProduct()
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath);
}

// Every photo frame of the book gets a picture.
inline void fillEveryFrame(BRBook &book, const QString &folder)
{
    const QString picture = documentstest::writePicture(folder + QStringLiteral("/filler.jpg"), Qt::darkCyan);
    for (const BRDPhotoElementPtr &photo : book.photoBookElement()->allPhotoElements())
        if (photo->isEmpty())
            photo->setImagePath(picture, true);
}

// The book a save replaces: "Book.pbf" in folder with pictures generated
// under "sources" and the title given, saved in the form given.
inline QString saveTitledBook(const QString &folder, const QString &title, int pictures, bool asPackage)
{
    const BRBookPtr book = documentstest::demoBook(folder + QStringLiteral("/sources"), pictures);
    documentstest::labelsOf(*book).first()->setContents(title);
    const QString path = folder + QStringLiteral("/Book.pbf");
    Error error;
    if (!book->saveAtPath(path, asPackage, &error))
        qFatal("the book was not saved: %s", qPrintable(error.localizedRecoverySuggestion()));
    bookquicklook::waitUntilWritten();
    BRImagePool::pool()->removeAllImagesForTests();
    return path;
}

} // namespace booksavetest
