/*
 * Prepares the demo edition for tests of books and gives them ready-made books, pictures and
 * scripted answers. A DemoEdition comes first: it resets the shared preferences and product model,
 * and demoBook() and softcoverVariant() read that model. ScriptedQuestions and ScriptedAlerts
 * install themselves as the shared object when made and clear it when destroyed, so code that asks
 * the shared one reaches them. They keep what they were asked for the test to compare.
 */
#pragma once

#include <QtTest>

#include <QTemporaryDir>

#include <sys/stat.h>

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "documents/BRBookManager.h"
#include "documents/BRBookManagerDelegate.h"
#include "helpers/LMAlertPresenter.h"
#include "images/BRImagePool.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

namespace documentstest {

// Counted from the root product; softcoverVariant() appends the variant's name to it.
inline const QString DemoProductPath = QStringLiteral("PhotoBooks.Softcover");

// The demo edition's book resource package, as the application finds it.
inline QString demoPackagePath()
{
    return Bundle::main().resourcePath() + QStringLiteral("/Catalogue/Books/Softcover.tms_pb");
}

// A picture of one colour, saved as JPEG.
inline QString writePicture(const QString &path, QColor colour, QSize size = {64, 48})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    image.save(path, "JPG", 90);
    return path;
}

// Gives 0 when stat() fails. A changed number for the same path shows that another file took its
// place, where writing into the file would have kept it.
inline ino_t inode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline QList<std::shared_ptr<BRDTextElement>> labelsOf(const BRBook &book)
{
    // Label-type elements of another class are left out, so the list holds no null.
    QList<std::shared_ptr<BRDTextElement>> labels;
    for (const BRDElementPtr &element : book.photoBookElement()->childrenWithType(BRDElement::LabelType, true))
        if (auto label = std::dynamic_pointer_cast<BRDTextElement>(element))
            labels.append(label);
    return labels;
}

// A new book of the demo product with a generated picture in each of its
// first pictureCount frames, its first label filled and the red cover.
inline BRBookPtr demoBook(const QString &pictureFolder, int pictureCount)
{
    // Needs a living DemoEdition for the product model. A null book means that the package could
    // not be opened.
    Error error;
    BRBookPtr book = BRBook::bookWithPath(demoPackagePath(), &error);
    if (!book)
        return nullptr;
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(DemoProductPath);
    book->configureWithProduct(BRProductBookAdapter::adapterForProduct(product));
    // Inner pages until every picture has a frame.
    while (book->photoBookElement()->allPhotoElements().size() < pictureCount)
        book->insertPage(std::dynamic_pointer_cast<BRDPageElement>(book->defaultInnerPage()->copy()),
                         int(book->pages().size()) - 1);
    // Fetched once the pages are in, so that the frames of the added ones are included.
    const QList<BRDPhotoElementPtr> photos = book->photoBookElement()->allPhotoElements();
    // With fewer pictures than frames the rest are left as they are. Steps of 37 degrees keep
    // neighbouring hues apart: 0, 37, 74, and 10 for the eleventh (370 - 360).
    for (int i = 0; i < std::min<int>(pictureCount, photos.size()); ++i)
        photos[i]->setImagePath(writePicture(pictureFolder + QStringLiteral("/picture%1.jpg").arg(i),
                                             QColor::fromHsv((i * 37) % 360, 200, 200)),
                                true);
    if (!labelsOf(*book).isEmpty())
        labelsOf(*book).first()->setContents(QStringLiteral("Our summer"));
    // Colours are matched by their stored text; if none fits, the book keeps the cover it has.
    for (const QVariant &colour : book->availableCoverBackgroundColors())
        if (colour.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName) == QLatin1String("$ff0000"))
            book->setSelectedCoverBackgroundColor(colour.toMap());
    return book;
}

// The demo variants of the Softcover book (24, 48 and 96 pages).
inline BRProductPtr softcoverVariant(int pages)
{
    // For example, 24 gives PhotoBooks.Softcover.A4Landscape24.
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(
        QStringLiteral("%1.A4Landscape%2").arg(DemoProductPath).arg(pages));
}

// Gives the Softcover variants their page limits ("book_pages_max"), as a lab
// that sends them does: the demo's own lab sends none.
inline void giveSoftcoverVariantsTheirPageLimits()
{
    for (int pages : {24, 48, 96}) {
        const BRProductPtr variant = softcoverVariant(pages);
        if (!variant)
            continue;
        if (!variant->protocolData())
            variant->setProtocolData(std::make_shared<BRProtocolData>());
        // This is a copy, so the changed map has to be set back; the parameters already in it are
        // kept.
        QVariantMap parameters = variant->protocolData()->parameters();
        parameters.insert(QStringLiteral("book_pages_max"), pages);
        variant->protocolData()->setParameters(parameters);
    }
}

// Starts a test on the demo edition with the manager registered.
class DemoEdition
{
public:
    // m_home is built before this body runs, so the preferences and the model are created anew
    // with the temporary home in place.
    DemoEdition()
    {
        BRPreferences::resetForTests();
        LMProductModel::resetForTests();
        BRPreferences::preferences();
        LMProductModel::sharedModel();
        BRBookFileService::setShared(BRBookManager::defaultManager());
    }
    // The manager is unregistered before the pool, model and preferences are reset; m_home goes
    // only after this body.
    ~DemoEdition()
    {
        BRBookFileService::setShared(nullptr);
        BRImagePool::pool()->removeAllImagesForTests();
        LMProductModel::resetForTests();
        BRPreferences::resetForTests();
    }

private:
    TemporaryHome m_home;
};

// Answers the manager's questions from a script.
class ScriptedQuestions : public BRBookManagerDelegate
{
public:
    // The destructor clears the shared delegate and does not bring back an earlier one, so keep
    // one alive at a time.
    ScriptedQuestions() { setShared(this); }
    ~ScriptedQuestions() override { setShared(nullptr); }

    bool fontIsAvailableForTextElement(const QString &fontName, double) override
    {
        asked.append(fontName);
        return !missingFonts.contains(fontName);
    }
    std::optional<QMap<QString, QFont>> fontsForUnavailablePhotobookFontNames(const QStringList &names) override
    {
        replacementsAskedFor = names;
        return replacements;
    }
    bool proceedToLoadPrintReadyPhotobook() override
    {
        ++printReadyQuestions;
        return openPrintReady;
    }

    QStringList missingFonts;
    // Unset means that no replacement is given, which is not the same as an empty map.
    std::optional<QMap<QString, QFont>> replacements;
    bool openPrintReady = true;
    QStringList asked;
    QStringList replacementsAskedFor;
    int printReadyQuestions = 0;
};

// Answers alerts from a script and remembers them.
class ScriptedAlerts : public LMAlertPresenter
{
public:
    // Answers are used up in order, one for each alert; when they run out, run() gives Default.
    explicit ScriptedAlerts(QList<LMAlertButton> answers = {}) : answers(std::move(answers)) { setShared(this); }
    ~ScriptedAlerts() override { setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        shown.append(alert);
        return answers.isEmpty() ? LMAlertButton::Default : answers.takeFirst();
    }
    QList<LMAlertButton> answers;
    QList<LMAlert> shown;
};

} // namespace documentstest
