/*
 * Holds a photo book as a tree of elements, beside a second tree, the definition, that carries
 * settings such as how pages are counted. Loading and saving are handed to the shared file
 * service; the page children of the tree then serve for inserting and removing pages and for
 * working out what is to be printed. Page indexes count page children only, with the cover at 0,
 * so they can differ from child indexes. The book counts as modified when its own flag or the
 * tree's edited flag is set; page notifications set the first, except during loading or while the
 * book marks the tree itself.
 */
#include "designer/BRBook.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "designer/BRBookFileService.h"
#include "designer/BRDAttributeValue.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "designer/SynchronizedPictureElements.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMError.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/LMRunAlertPanel.h"
#include "images/LMImageUseTracker.h"
#include "platform/NotificationCenter.h"


namespace {

// These three are attributes of the definition tree, not of the book's own tree; they are read
// through definitionIntValue().
const QString kCountCoverAsPagesKey = QStringLiteral("count_cover_as_pages");
const QString kSinglePrintDefKey = QStringLiteral("single_print_def");
const QString kEditableInnerCoverBackKey = QStringLiteral("editable_inner_cover_back");
const QString kDataPathPrefix = QStringLiteral("{Data");
const QString kFolderPrefix = QStringLiteral("PB");

// Program information element
const QString kExeVersionKey = QStringLiteral("exe_version");
const QString kProductVersionKey = QStringLiteral("product_version");
const QString kProductNameKey = QStringLiteral("product_name");
const QString kOriginalFilenameKey = QStringLiteral("original_filename");
const QString kExeNameKey = QStringLiteral("exe_name");
const QString kLongVersionBundleKey = QStringLiteral("BRBundleLongAppVersion");
const QString kVersionBundleKey = QStringLiteral("CFBundleVersion");
const QString kExecutableBundleKey = QStringLiteral("CFBundleExecutable");

// Error texts (localized keys)
const QString kLoadErrorTitle = QStringLiteral("Could not load photobook");
const QString kLoadErrorDetail = QStringLiteral("Data of photobook could no be read.");
const QString kSaveErrorTitle = QStringLiteral("Could not save  Photobook");
const QString kSaveErrorDetail = QStringLiteral("Photobook could no be saved without a path.");

// One provider serves all books. Being a local static, it is constructed at the first call, so it
// can be set or asked for during the start of the program whatever the order of static
// initialisation.
std::function<QString()> &productTitleProvider()
{
    static std::function<QString()> provider;
    return provider;
}

const char *yesNo(bool value)
{
    return value ? "Yes" : "No";
}

QString bundleText(const QString &key)
{
    return LMConfiguration::shared()->bundleKeyValue(key).toString();
}

// A picture of the product's own data: its path is a "{Data" path, or the
// resource a stored "{Data" path resolves to; a stored path left over from an
// earlier picture does not make the customer's picture one.
bool isProductDataPicture(const BRDPhotoElement &photo)
{
    if (photo.imagePath().startsWith(kDataPathPrefix))
        return true;
    // The stored path alone doesn't decide. If it resolves to /app/frame.png while the picture in
    // use is /home/cat.jpg, the last line gives false and the picture counts as the customer's.
    const QString stored = photo.imagePathForStorage();
    if (!stored.startsWith(kDataPathPrefix))
        return false;
    // A product picture that could not be found has no path in use.
    return photo.imagePath().isEmpty() || photo.imagePath() == LMFileFormats::pathForImageWithPath(stored);
}

// The photos the edited-page search looks at: all of the cover, else those of the first side.
QList<BRDPhotoElementPtr> searchedPhotos(const BRDPageElement &page, bool isCover)
{
    // On an inner page the right side is looked at only when there is no left side, so the frames
    // of both sides are never searched together.
    if (isCover)
        return page.allPhotoElements();
    if (const BRDPrintElementPtr left = page.leftPrintElement())
        return left->allPhotoElements();
    if (const BRDPrintElementPtr right = page.rightPrintElement())
        return right->allPhotoElements();
    return {};
}

// A child of the photo book that is one of its pages, or null.
BRDPageElementPtr asPage(const BRDElementPtr &child)
{
    // The type is compared first, so the cast is tried only for children that claim to be pages;
    // one that claims it without being a BRDPageElement gives null too. The child itself must not
    // be null.
    return child->type() == BRDElement::PageType ? std::dynamic_pointer_cast<BRDPageElement>(child) : nullptr;
}

} // namespace

// ---- Creation, copying, saving

BRBook::BRBook()
    : m_photoBookElement(BRDElement::create())
{
    m_photoBookElement->setType(BRDElement::PhotobookType);
}

// The page observers capture this, so they have to be gone before the book is. The tree can be
// null here, as after a failed load, hence the check in the log line.
BRBook::~BRBook()
{
    BR_stopObservingPages();
    LMLogDebug("Dealloc %@", m_photoBookElement ? m_photoBookElement->typeName() : QString());
}

BRBookPtr BRBook::create()
{
    return BRBookPtr(new BRBook());
}

// Null means that no book was opened, but not always that something went wrong: the error stays
// null when the loading was declined, so callers must test the result and not the error.
BRBookPtr BRBook::bookWithPath(const QString &path, Error *error)
{
    BRBookPtr book(new BRBook());
    if (!book->initWithBookPath(path, error))
        return nullptr;
    return book;
}

BRBookPtr BRBook::bookWithPath(const QString &path)
{
    Error error;
    BRBookPtr book = bookWithPath(path, &error);
    // A book the customer chose not to open leaves nothing to tell.
    if (!book && !error.isNull())
        LMRunAlertPanel(error.localizedDescription(), error.localizedRecoverySuggestion(), QStringLiteral("OK"));
    return book;
}

// Chooses the directory or the file reader by what the path is on disk. An empty or nonexistent
// path, or no registered service, ends in the same "could not load" error. Success needs both a
// true result and no error object; a reader that returns true but fills in an error counts as
// failed.
bool BRBook::initWithBookPath(const QString &path, Error *error)
{
    // While this is set, pageWasEdited() ignores notifications, so that building up the tree
    // doesn't mark a freshly opened book as modified.
    m_isLoading = true;
    Error failure;
    bool succeeded = false;
    const QFileInfo info(path);
    BRBookFileService *service = BRBookFileService::shared();
    if (!path.isEmpty() && info.exists() && service) {
        succeeded = info.isDir() ? service->initBookWithDirectory(*this, path, &failure)
                                 : service->initBookWithFile(*this, path, &failure);
    } else {
        if (!service && info.exists())
            LMLogError("No book file manager registered to read %@", path);
        failure = LMError::errorWithTitle(LMError::Domain, LMErrorBookDataUnreadable, kLoadErrorTitle,
                                          kLoadErrorDetail);
    }
    m_isLoading = false;
    if (succeeded && failure.isNull()) {
        locateAndHideWings();
        return true;
    }
    // A manager that ends without an error object was told No (a print-ready
    // book, fonts without replacement): the loading ends without one too.
    setError(error, failure);
    // A failed load drops the tree, which may be half filled. Methods that need it check for null
    // and then return an empty result or do nothing.
    m_photoBookElement.reset();
    return false;
}

// The trees and default pages are copied by their setters, so edits in one book don't reach the
// other, while the product and the resource manager are handed on as they are.
BRBookPtr BRBook::copy() const
{
    LMLogDebug("Copying photobook with book path %@", m_bookPath);
    BRBookPtr book = create();
    // Not setProduct(), which would also run BR_configureForProduct() on a book that takes its
    // settings from this one.
    book->BR_setProduct(m_product);
    book->setResourceManager(m_resourceManager);
    book->setCoverBackgroundMode(m_coverBackgroundMode);
    book->setPhotoBookElement(m_photoBookElement);
    book->setPhotoBookDefinitionElement(m_photoBookDefinitionElement);
    // Assigned directly because setIsModified() would also mark the copied tree, whose edited flag
    // the setter above has just cleared.
    book->m_isModified = m_isModified;
    book->setBookPath(m_bookPath);
    book->setBindingImage(m_bindingImage);
    book->setAvailableCoverBackgroundColors(m_availableCoverBackgroundColors);
    book->setSelectedCoverBackgroundColor(m_selectedCoverBackgroundColor);
    book->setDefaultInnerPage(m_defaultInnerPage);
    book->setDefaultDoubleInnerPage(m_defaultDoubleInnerPage);
    book->setSavedInOldFormat(m_savedInOldFormat);
    book->locateAndHideWings();
    return book;
}

// Writes back to the path and in the format the book came from: a book saved in the old format is
// not turned into a package. A book without a path fails with an error and has to go through
// saveAtPath().
bool BRBook::save(Error *error)
{
    if (m_bookPath.isEmpty()) {
        setError(error, LMError::errorWithTitle(LMError::Domain, LMErrorBookSavedWithoutPath, kSaveErrorTitle,
                                                kSaveErrorDetail));
        return false;
    }
    return saveAtPath(m_bookPath, !m_savedInOldFormat, error);
}

bool BRBook::saveAtPath(const QString &path, bool asPackage, Error *error)
{
    BRBookFileService *service = BRBookFileService::shared();
    if (!service) {
        LMLogError("No book file manager registered to save %@", path);
        setError(error, LMError::errorWithTitle(LMError::Domain, LMErrorBookSavedWithoutPath, kSaveErrorTitle,
                                                kSaveErrorDetail));
        return false;
    }
    if (!service->saveBook(*this, path, asPackage, error))
        return false;
    // Reached only after a successful save, so a failed one leaves the book modified and still
    // tied to its former path.
    setIsModified(false);
    m_bookPath = path;
    return true;
}

// Takes over the picture paths, sizes and positions of a saved copy, along with its root
// attributes and path, without replacing this book's elements, so pointers to them stay valid.
// False means that nothing was changed.
bool BRBook::adoptSavedCopy(const BRBook &saved)
{
    if (!m_photoBookElement || !saved.m_photoBookElement)
        return false;
    // Pictures are paired by their position in the two recursive lists, so both trees must have
    // the same structure. The counts are compared before anything is written; equal counts with a
    // different order would not be noticed.
    const BRDElementList mine = m_photoBookElement->childrenWithType(BRDElement::PhotoType, true);
    const BRDElementList theirs = saved.m_photoBookElement->childrenWithType(BRDElement::PhotoType, true);
    if (mine.size() != theirs.size()) {
        LMLogError("the saved copy of %@ has %d pictures where the book has %d", saved.m_bookPath,
                   int(theirs.size()), int(mine.size()));
        return false;
    }
    for (qsizetype i = 0; i < mine.size(); ++i) {
        auto *photo = dynamic_cast<BRDPhotoElement *>(mine.at(i).get());
        const auto *stored = dynamic_cast<const BRDPhotoElement *>(theirs.at(i).get());
        if (!photo || !stored)
            continue;
        if (photo->imagePath() != stored->imagePath())
            photo->setImagePath(stored->imagePath(), false);
        photo->setImagePathForStorage(stored->imagePathForStorage());
        photo->setSourceImagePath(stored->sourceImagePath());
        // A lab's visible-part copy is placed anew in its frame.
        if (photo->size() != stored->size())
            photo->setSize(stored->size());
        if (photo->center() != stored->center())
            photo->setCenter(stored->center());
    }
    // This replaces the root's attributes only. The children stay this book's own, which is why
    // the application record is stamped anew right after.
    m_photoBookElement->setAttributes(saved.m_photoBookElement->attributes());
    verifyAppInfoElement();
    m_savedInOldFormat = saved.m_savedInOldFormat;
    m_bookPath = saved.m_bookPath;
    // Comes last because the setters above may mark elements as edited, and the book now matches
    // what was saved.
    setIsModified(false);
    return true;
}

void BRBook::setProductTitleProvider(std::function<QString()> provider)
{
    productTitleProvider() = std::move(provider);
}

void BRBook::verifyAppInfoElement()
{
    if (!m_photoBookElement)
        return;
    // 1. Look for the book's application record.
    const BRDElementList found = m_photoBookElement->childrenWithType(BRDElement::AppInfoType, true);
    // 2. Reuse a single record, else start a fresh one.
    BRDElementPtr appInfo;
    // With no record or with several, a new one is added and any old ones stay in place. It goes
    // in as the first child, which shifts the child index of each page by one but leaves the page
    // indexes alone.
    if (found.size() == 1) {
        appInfo = found.first();
    } else {
        appInfo = BRDElement::create();
        appInfo->setType(BRDElement::AppInfoType);
        if (m_photoBookElement->numberOfChildren() > 0)
            m_photoBookElement->insertChild(appInfo, 0);
        else
            m_photoBookElement->addChild(appInfo);
    }
    // 3. Stamp it with this program's version and name.
    appInfo->setAttribute(bundleText(kLongVersionBundleKey), kExeVersionKey);
    appInfo->setAttribute(bundleText(kVersionBundleKey), kProductVersionKey);
    // The first pair of parentheses fetches the stored function, the second calls it. With no
    // provider or an empty title, the name of the executable is used.
    const QString title = productTitleProvider() ? productTitleProvider()() : QString();
    appInfo->setAttribute(title.isEmpty() ? bundleText(kExecutableBundleKey) : title, kProductNameKey);
    appInfo->setAttribute(bundleText(kExecutableBundleKey), kOriginalFilenameKey);
    appInfo->setAttribute(QCoreApplication::applicationFilePath(), kExeNameKey);
}

// ---- Modified state

bool BRBook::isModified() const
{
    const bool edited = m_photoBookElement && m_photoBookElement->isEdited();
    LMLogDebug("Book isModified: %@ %@=%@", yesNo(m_isModified),
               m_photoBookElement ? m_photoBookElement->typeName() : QString(), yesNo(edited));
    return m_isModified || edited;
}

// Sets both sources that isModified() reads. Clearing only the member would leave the book
// modified for as long as the tree is still marked as edited.
void BRBook::setIsModified(bool modified)
{
    m_isModified = modified;
    if (m_photoBookElement && m_photoBookElement->isEdited() != modified) {
        // Marking the tree posts the pages' own notifications, which lead back here.
        m_markingModified = true;
        m_photoBookElement->setEdited(modified);
        m_markingModified = false;
    }
    LMLogDebug("set book modified = %@", yesNo(isModified()));
}

void BRBook::BR_observePages()
{
    // Without a context the book hears an edit on the thread that made it, while its loading flag still counts.
    NotificationCenter *center = NotificationCenter::defaultCenter();
    // Each observer is tied to one page object of this moment and its token is kept, since
    // BR_stopObservingPages() can remove only what is listed in m_observations.
    for (const BRDPageElementPtr &page : pages()) {
        m_observations.append(center->addObserver(
            nullptr, BRDElement::WasEditedNotification,
            [this](const Notification &notification) { pageWasEdited(notification); }, page.get()));
    }
}

void BRBook::BR_stopObservingPages()
{
    NotificationCenter *center = NotificationCenter::defaultCenter();
    for (int token : std::as_const(m_observations))
        center->removeObserver(token);
    // Emptying the list makes a second call harmless, so the destructor can call this whether or
    // not pages were ever observed.
    m_observations.clear();
}

void BRBook::pageWasEdited(const Notification &notification)
{
    if (m_isLoading || m_markingModified)
        return;
    // Only a page becoming edited counts. A page whose flag is cleared doesn't make the book
    // unmodified, since other changes may remain.
    if (notification.userInfo.value(BRDElement::EditedKey).toBool())
        setIsModified(true);
}

// ---- Accessors

void BRBook::setProduct(const BRBookProductPtr &product)
{
    m_product = product;
    BR_configureForProduct();
}

// The missing manager is only logged; null is still returned, and callers must be ready for it.
std::shared_ptr<LMResourceManager> BRBook::resourceManager() const
{
    if (!m_resourceManager)
        LMLogError("asked for resourceManager but don't have one");
    return m_resourceManager;
}

// Keeps a copy with its edited flag cleared, so the caller's tree is neither shared nor changed.
// Given the element the book already holds, it copies nothing and keeps the flag, but still
// switches the synchronised pictures off and on again. Null empties the book.
void BRBook::setPhotoBookElement(const BRDElementPtr &element)
{
    if (element != m_photoBookElement) {
        m_photoBookElement = element ? element->copy() : nullptr;
        if (m_photoBookElement)
            m_photoBookElement->setEdited(false);
    }
    if (m_photoBookElement) {
        synchronizedpictureelements::disableSynchronizedPictureElements(*m_photoBookElement);
        synchronizedpictureelements::enableSynchronizedPictureElements(*m_photoBookElement);
    }
}

void BRBook::setPhotoBookDefinitionElement(const BRDElementPtr &element)
{
    if (element != m_photoBookDefinitionElement)
        m_photoBookDefinitionElement = element ? element->copy() : nullptr;
    if (m_photoBookDefinitionElement) {
        synchronizedpictureelements::disableSynchronizedPictureElements(*m_photoBookDefinitionElement);
        synchronizedpictureelements::enableSynchronizedPictureElements(*m_photoBookDefinitionElement);
    }
}

void BRBook::setDefaultInnerPage(const BRDPageElementPtr &page)
{
    // The book keeps its own copy, so later changes to the page passed in don't alter the
    // template. Null clears it.
    m_defaultInnerPage = page ? std::dynamic_pointer_cast<BRDPageElement>(page->copy()) : nullptr;
}

void BRBook::setDefaultDoubleInnerPage(const BRDPageElementPtr &page)
{
    m_defaultDoubleInnerPage = page ? std::dynamic_pointer_cast<BRDPageElement>(page->copy()) : nullptr;
}

// Only a single document element is taken as the answer. With none or several, the first page of
// the definition stands in, and without one the result is null. The book's own tree isn't searched
// but must exist, so a book whose load failed gets null.
BRDElementPtr BRBook::documentElementsElement() const
{
    if (!m_photoBookElement || !m_photoBookDefinitionElement)
        return nullptr;
    const BRDElementList documents =
        m_photoBookDefinitionElement->childrenWithType(BRDElement::DocumentElementsType, true);
    if (documents.size() == 1)
        return documents.first();
    const BRDElementList pageDefs = m_photoBookDefinitionElement->childrenWithType(BRDElement::PageType, true);
    if (!pageDefs.isEmpty())
        return pageDefs.first();
    LMLogWarn("Found no or more than one BRDocumentElementsElement and no page def elements in "
              "_photoBookDefinitionElement %@",
              m_photoBookDefinitionElement->description());
    return nullptr;
}

QSizeF BRBook::documentElementsSize() const
{
    const BRDElementPtr element = documentElementsElement();
    return element ? element->size() : QSizeF(0.0, 0.0);
}

QString BRBook::photoBookFolderName() const
{
    const BRBookProductPtr root = m_product ? m_product->productRoot() : nullptr;
    const QString path = root ? root->productIDPath() : QString();
    // Takes what follows the last dot: "a.b.1234" gives "1234" and then "PB1234", while "a.PB12"
    // stays "PB12". Without a dot lastIndexOf() returns -1, so mid(0) keeps the whole path; an
    // empty path ends as just "PB".
    QString name = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1);
    if (!name.startsWith(kFolderPrefix))
        name.prepend(kFolderPrefix);
    return name;
}

// ---- Pages

QList<BRDPageElementPtr> BRBook::pages() const
{
    QList<BRDPageElementPtr> result;
    if (!m_photoBookElement)
        return result;
    const auto &children = m_photoBookElement->children();
    result.reserve(children.size());
    for (const BRDElementPtr &child : children) {
        if (BRDPageElementPtr page = asPage(child))
            result.append(page);
    }
    return result;
}

QList<BRDPageElementPtr> BRBook::pages(int first, int count) const
{
    // The page list draws a handful of a book's pages at every frame.
    QList<BRDPageElementPtr> result;
    if (first < 0 || count <= 0 || !m_photoBookElement)
        return result;
    // The order of the two tests matters: first is lowered only for page children. With first = 2
    // and the children record, P0, P1, P2, the record is passed over, P0 and P1 bring first to 0,
    // and P2 is the first page taken.
    for (const BRDElementPtr &child : m_photoBookElement->children()) {
        // The pages before the range are only counted.
        if (child->type() != BRDElement::PageType || first-- > 0)
            continue;
        if (BRDPageElementPtr page = asPage(child))
            result.append(std::move(page));
        if (result.size() == count)
            break;
    }
    return result;
}

BRDPageElementPtr BRBook::pageAtIndex(int index) const
{
    // Asked for at every drawing of a page: the pages are counted, not listed.
    if (index < 0 || !m_photoBookElement)
        return nullptr;
    for (const BRDElementPtr &child : m_photoBookElement->children()) {
        // The index is lowered only when the child is a page, so other children, such as the
        // application record, don't count.
        if (BRDPageElementPtr page = asPage(child); page && index-- == 0)
            return page;
    }
    return nullptr;
}

void BRBook::insertPage(const BRDPageElementPtr &page, int index)
{
    if (!page || !m_photoBookElement)
        return;
    // An index beyond the last page, or a negative one, finds no page, and the new page is then
    // appended after all children. Otherwise the page found is translated to its child index,
    // since the tree counts children that are not pages as well.
    const BRDPageElementPtr before = pageAtIndex(index);
    if (before)
        m_photoBookElement->insertChild(page, m_photoBookElement->indexOfElement(before.get()));
    else
        m_photoBookElement->insertChild(page, m_photoBookElement->numberOfChildren());
    page->setEdited(true);
}

void BRBook::removePageAtIndex(int index)
{
    const BRDPageElementPtr page = pageAtIndex(index);
    if (!page)
        return;
    LMImageUseTracker *tracker = LMImageUseTracker::sharedTracker();
    const QString productPath = productIDPathForUses();
    // The uses are given back while the page's pictures can still be reached through the tree. The
    // key is made of product path and image path, so it depends on the product the book has at
    // this moment.
    for (const BRDPhotoElementPtr &photo : page->allPhotoElements()) {
        if (photo)
            tracker->unuseForKey(LMImageUseTracker::keyForProduct(productPath, photo->imagePath()));
    }
    m_photoBookElement->removeChildAtIndex(m_photoBookElement->indexOfElement(page.get()));
}

QString BRBook::productIDPathForUses() const
{
    return m_product ? m_product->productIDPath() : QString();
}

BRDPrintElementPtr BRBook::coverPrintElement() const
{
    const BRDPageElementPtr cover = coverPageElement();
    return cover ? cover->doubleSidedPrintElement() : nullptr;
}

// Without a definition this gives 0, so the three questions below are then all answered with no.
int BRBook::definitionIntValue(const QString &key) const
{
    return m_photoBookDefinitionElement
        ? attributevalue::intValue(m_photoBookDefinitionElement->attributeForKey(key))
        : 0;
}

bool BRBook::isSinglePageBook() const
{
    return definitionIntValue(kSinglePrintDefKey) == 1;
}

bool BRBook::isInnerCoverBackEditable() const
{
    return definitionIntValue(kEditableInnerCoverBackKey) == 1;
}

bool BRBook::countsCoverAsPages() const
{
    // Unlike the two flags above, which must be exactly 1, any value other than 0 counts here.
    return definitionIntValue(kCountCoverAsPagesKey) != 0;
}

// The page list includes the cover. For 12 pages, a single-page book has 12 printed pages if the
// cover counts and 11 if not. Otherwise each page stands for two: 22 when the cover counts and its
// inner back isn't editable, else 20.
int BRBook::printPagesCount() const
{
    const int n = int(pages().size());
    const bool c = countsCoverAsPages();
    if (isSinglePageBook())
        return c ? n : n - 1;
    return c && !isInnerCoverBackEditable() ? 2 * n - 2 : 2 * n - 4;
}

BRDPrintElementPtr BRBook::printPageAtIndex(int index) const
{
    if (index < 0)
        return nullptr;
    // Two printed pages share one page, after the cover and, if the inner cover back is editable,
    // one page more. Index 5 gives 5 / 2 + 1 = 3, or 4 with the editable back, and being odd asks
    // for the right side. A page without that side gives its double-sided element.
    const BRDPageElementPtr page = pageAtIndex(index / 2 + (isInnerCoverBackEditable() ? 2 : 1));
    if (!page)
        return nullptr;
    const BRDPrintElementPtr side = index % 2 == 0 ? page->leftPrintElement() : page->rightPrintElement();
    return side ? side : page->doubleSidedPrintElement();
}

BRBook::PrintPageRange BRBook::printPageRange() const
{
    PrintPageRange range;
    // This is one more than the index of the last edited page, so last - 1 below is that page. If
    // only the cover is edited, last is 1 and page 1 is looked at instead of the cover.
    const int last = indexOfLastPhotoElementPageIsNotEdited(true);
    if (last == -1)
        return range;
    const bool c = countsCoverAsPages();
    if (isSinglePageBook()) {
        range.length = c ? last : last - 1;
    } else {
        const BRDPageElementPtr page = pageAtIndex(last == 1 ? 1 : last - 1);
        const BRDPrintElementPtr right = page ? page->rightPrintElement() : nullptr;
        const int r = right && hasEditedPhotoElements(*right) ? 1 : 0;
        range.length = c && !isInnerCoverBackEditable() ? 2 * last - 2 + r : 2 * last - 4 + r;
    }
    // Only the cover edited leaves no printed page to print, not a negative count.
    range.length = std::max(range.length, 0);
    return range;
}

// ---- Edited pages

bool BRBook::hasEditedPhotoElements(const BRDElement &element)
{
    for (const BRDPhotoElementPtr &photo : element.allPhotoElements()) {
        if (photo && !photo->imagePath().isEmpty() && !isProductDataPicture(*photo))
            return true;
    }
    return false;
}

bool BRBook::hasEditedLabels(const BRDElement &element)
{
    for (const BRDElementPtr &child : element.childrenWithType(BRDElement::LabelType, true)) {
        const auto label = std::dynamic_pointer_cast<BRDTextElement>(child);
        if (label && !label->contents().isEmpty())
            return true;
    }
    return false;
}

bool BRBook::isEditedPage(const BRDElement &page)
{
    return hasEditedPhotoElements(page) || hasEditedLabels(page);
}

// Returns the index, from 0, of the first page with a frame for the customer's pictures. With
// wantEmpty the frame must also be empty; without it a filled one will do. Labels play no part
// here, unlike in the search from the end.
int BRBook::indexOfFirstPhotoElementPageIsNotEdited(bool wantEmpty) const
{
    const QList<BRDPageElementPtr> list = pages();
    for (int index = 0; index < list.size(); ++index) {
        for (const BRDPhotoElementPtr &photo : searchedPhotos(*list.at(index), index == 0)) {
            // Skipping these also keeps a product picture that could not be found, and so has no
            // path in use, from being taken for an empty frame.
            if (!photo || isProductDataPicture(*photo))
                continue;
            if (!wantEmpty || photo->imagePath().isEmpty()) {
                LMLogDebug("indexOfFirstPhotoElementPageIsNotEdited:%@ -> %d", yesNo(wantEmpty), index);
                return index;
            }
        }
    }
    LMLogDebug("indexOfFirstPhotoElementPageIsNotEdited:%@ -> %d", yesNo(wantEmpty), NotFound);
    return NotFound;
}

// Searches from the back for a page whose state equals the argument and returns its position
// counted from 1, not its index: a match on the page at index 4 gives 5. Without a match the
// result is -1.
int BRBook::indexOfLastPhotoElementPageIsNotEdited(bool edited) const
{
    const QList<BRDPageElementPtr> list = pages();
    for (int index = int(list.size()) - 1; index >= 0; --index) {
        if (isEditedPage(*list.at(index)) == edited)
            return index + 1;
    }
    return -1;
}
