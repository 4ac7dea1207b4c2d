// Loading photo books: book files, package folders, old book folders and the
// edition's resource packages.
#include "documents/BRBookManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "designer/BRBook.h"
#include "designer/BRDArchiver.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/KeyedUnarchiver.h"
#include "designer/PhotobookExtensions.h"
#include "documents/BRBookManagerDelegate.h"
#include "documents/BookFileSwitch.h"
#include "helpers/ErrorObserver.h"
#include "helpers/HandedFiles.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "images/BRImageLoadingSystem.h"
#include "layouts/LMResourceManager.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BookPageCounts.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "platform/Format.h"
#include "platform/MainThread.h"

namespace {

const QString kBookExtension = QStringLiteral("pbf");
// Carries its own dot because it is appended straight to a folder path; kBookExtension has none
// because it is compared with QFileInfo::suffix() and placed behind "*." in a name filter.
const QString kResourcePackageExtension = QStringLiteral(".tms_pb");
const QString kPhotoBookDefName = QStringLiteral("photobook_def");
const QString kProductDefName = QStringLiteral("product_def");
const QString kPageDefName = QStringLiteral("page_def");
const QString kCoverBackgroundsName = QStringLiteral("pb_cover_bkgnds");
const QString kPhotoDefName = QStringLiteral("photo_def");
const QString kFileName = QStringLiteral("file");
const QString kProductIDKey = QStringLiteral("product_id");
const QString kPrintReadyKey = QStringLiteral("print_ready");
const QString kMinPageCountKey = QStringLiteral("min_page_count");
const QString kMaxPageCountKey = QStringLiteral("max_page_count");
const QString kPictureFolderNameKey = QStringLiteral("picture_foldername");
const QString kReducedDefKey = QStringLiteral("reduced_def");
const QString kResFolderKey = QStringLiteral("resfolder");
const QString kDataPlaceholder = QStringLiteral("{Data}");
const QString kBookPagesMaxParameter = QStringLiteral("book_pages_max");
const QString kEncKeyBundleKey = QStringLiteral("GenEncKey");

const QString kNoTemplates = QStringLiteral("Data of photobook could no be read.");
const QString kNoPages =
    QStringLiteral("Page information of photobook could no be found. The photobook data is incomplete.");
const QString kNoProduct =
    QStringLiteral("Product data of photobook could no be found. The photobook data is incomplete.");
const QString kPagesUnreadable =
    QStringLiteral("Page information of photobook could no be found. File %@ could not be loaded.");
const QString kProductFileMissing = QStringLiteral(
    "Product data of photobook could no be found. The product file on path %@ is missing or invalid.");
const QString kBookFileMissing =
    QStringLiteral("Data of photobook could no be found. The photobook file on path %@ is missing or invalid.");
const QString kCorrupt =
    QStringLiteral("Product data of photobook could no be read. The content of the file %@ seems to be corrupt.");
const QString kNoCoverBackgrounds = QStringLiteral("Cover backgrounds of photobook could no be read.");
const QString kNotSupported = QStringLiteral("This photobook is not supported in this client.");
// The placeholders take the path, the number of pages found and the largest allowed number, in
// that order. loadBookFile must pass its arguments the same way.
const QString kTooManyPages =
    QStringLiteral("The photobook %@ has %d pages; no photobook of this client has more than %d pages.");

// Counts the direct children of the root only, so a page_def nested deeper adds nothing. A root
// with three page_def elements, a text node and one other element gives 3.
int pageElementCount(const XMLTreePtr &root)
{
    int pages = 0;
    // The comparison yields a bool, which adds 1 for a page element and 0 for anything else.
    for (const XMLTreePtr &child : root->children())
        pages += child->type() == XMLTree::Element && child->name() == kPageDefName;
    return pages;
}

void systemLog(const QString &line)
{
    qWarning().noquote() << line;
}

// The application's answer, asked on the main thread.
template <typename Answer>
Answer askApplication(std::function<Answer(BRBookManagerDelegate &)> question, Answer unanswered)
{
    // The lambda below writes into this local by reference and the function returns it straight
    // afterwards, so the call on the main thread has to finish before runOnMainThread returns.
    // Without a delegate the value stays at what the caller gave as unanswered, which therefore
    // decides what happens when no application is there to ask.
    Answer answer = unanswered;
    platform::runOnMainThread(
        [&] {
            if (BRBookManagerDelegate *delegate = BRBookManagerDelegate::shared())
                answer = question(*delegate);
        },
        true);
    return answer;
}

// The order of the names counts before the order in the document: with photobook_def asked for
// first, it is returned even if a product_def stands above it. Only top-level nodes are searched;
// null means none matched.
XMLTreePtr firstElementNamed(const XMLTreePtr &document, const QStringList &names)
{
    for (const QString &name : names)
        for (const XMLTreePtr &child : document->children())
            if (child->type() == XMLTree::Element && child->name() == name)
                return child;
    return nullptr;
}

// Skips nodes such as comments that may stand before the root element. Null if the document holds
// no element at all.
XMLTreePtr firstElement(const XMLTreePtr &document)
{
    for (const XMLTreePtr &child : document->children())
        if (child->type() == XMLTree::Element)
            return child;
    return nullptr;
}

// Null when no catalogue is loaded. Callers must test the result: loadProductFromPath refuses the
// book on null, loadBookFile first tries other products.
BRBookProductPtr catalogueProduct(const QString &idPath)
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    return root ? BRProductBookAdapter::adapterForProduct(root->childForProductIDPath(idPath)) : nullptr;
}

// Accepts a positive whole number or, in any letter case, "yes" or "true". So "1", "2" and "Yes"
// count as print-ready, while "0", "-1", "1.5" and an empty value do not.
bool isPrintReady(const QString &value)
{
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    return (isNumber && number > 0) || value.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// A file of the book that was not read: the error of its code, naming it.
Error refusedPart(int code, const QString &path, const QString &why)
{
    // The title is looked up from the code, so a caller chooses code and title together and adds
    // only the path and the reason.
    return handedfiles::refused(LMError::Domain, code, LMError::titleKeyForCode(code), path, why);
}

// Preview loading waits while a book's element tree is built.
class SuspendedPreviews
{
public:
    // A scope guard: the destructor lifts the suspension on every way out of the scope, so the
    // early returns of loadBookFile for an unreadable design or refused fonts do not leave
    // previews switched off.
    SuspendedPreviews() { BRImageLoadingSystem::sharedLoadingSystem()->setSuspendLoading(true); }
    ~SuspendedPreviews() { BRImageLoadingSystem::sharedLoadingSystem()->setSuspendLoading(false); }
};

} // namespace

// One instance for the whole process, built at the first call and never replaced. The caller gets
// a pointer it must not delete.
BRBookManager *BRBookManager::defaultManager()
{
    static BRBookManager manager;
    return &manager;
}

// The key of the edition comes first, the general key stands in when none is configured.
// isBookFile and loadBookFile both take their key here, so a file is decoded the same way when it
// is recognised and when it is loaded.
QString BRBookManager::encryptionKey() const
{
    const QString key = LMConfiguration::shared()->bundleKeyValue(kEncKeyBundleKey).toString();
    if (!key.isEmpty())
        return key;
    LMLogWarn("no book key in the edition - using the default key");
    return LMConfiguration::shared()->generalKey();
}

// Works from the root of the product, so all variants under one root share a package. With
// resources in /app/res, both "{Data}\books\a4" and "books/a4" give /app/res/books/a4.tms_pb. An
// empty result means no usable folder, and initBookWithDirectoryForPBFReading then refuses the
// empty path with an error.
QString BRBookManager::resourcePackagePathForProduct(const BRBookProductPtr &product)
{
    const BRBookProductPtr root = product ? product->productRoot() : nullptr;
    QString folder = root ? root->attribute(kResFolderKey).toString() : QString();
    if (folder.isEmpty())
        return {};
    // As every stored path: "{Data}" stands for the resource folder (a path
    // without it is taken inside it), and nothing may lead out of it.
    const QString resources = Bundle::main().resourcePath();
    // Separators are unified before the resource path is put in, so only the stored text is
    // rewritten and never the real path of the resources.
    folder.replace(u'\\', u'/');
    if (folder.contains(kDataPlaceholder))
        folder.replace(kDataPlaceholder, resources);
    else
        folder = resources + u'/' + folder;
    // Cleaning resolves ".." steps before the check below. "../x" under /app/res becomes
    // /app/x.tms_pb, which is then seen to lie outside; an uncleaned path would still begin with
    // /app/res.
    const QString package = QDir::cleanPath(folder + kResourcePackageExtension);
    if (!isPathInside(package, resources)) {
        LMLogError("the resource folder of product %@ lies outside the edition's resources", root->productIDPath());
        return {};
    }
    return package;
}

// ---- Folders

bool BRBookManager::initBookWithDirectory(BRBook &book, const QString &path, Error *error)
{
    // Removes a trailing slash, without which fileName() would be empty below. "/a/Trip.pbf/"
    // becomes "/a/Trip.pbf", and the book file is looked for at /a/Trip.pbf/Trip.pbf. The recovery
    // of a cut-off save runs before that search, so the search sees the folder as the recovery
    // leaves it.
    const QString folder = QDir::cleanPath(path);
    bookfileswitch::recoverCutOffSave(folder);
    // 1. Find the book file inside the folder.
    QString bookFile = folder + u'/' + QFileInfo(folder).fileName();
    // A package renamed outside the program still holds its book under the old name: Holiday.pbf
    // may contain Trip.pbf. Then the first .pbf file by name is taken. Folders without the .pbf
    // suffix skip this and are read as a definition folder.
    if (!QFileInfo(bookFile).isFile() && QFileInfo(folder).suffix() == kBookExtension) {
        const QStringList inner = QDir(folder).entryList({QStringLiteral("*.") + kBookExtension}, QDir::Files, QDir::Name);
        if (!inner.isEmpty())
            bookFile = folder + u'/' + inner.first();
    }
    // 2. and 3. Read a folder without a book file as a definition, else load
    // the book file; a pipe or a device in its place is named.
    if (const QFileInfo found(bookFile); found.exists() && !found.isFile() && !found.isDir()) {
        setError(error, refusedPart(LMErrorBookFileMissingOrInvalid, bookFile, handedfiles::refusal(bookFile)));
        return false;
    }
    // Nothing at that path, or a folder there, both lead to reading the folder as a definition.
    if (!QFileInfo(bookFile).isFile())
        return initBookWithDirectoryForPBFReading(book, folder, error);
    if (!loadBookFile(book, bookFile, error))
        return false;
    // loadBookFile has set the path to the inner file; for a package the book's path is the
    // folder, so this has to come after it.
    book.setBookPath(folder);
    return true;
}

// Serves two callers: initBookWithDirectory for a folder without a book file, and loadBookFile for
// the resource package of the product. It fills the book with definition, resources and pages;
// loadBookFile later replaces those pages with the design it has read.
bool BRBookManager::initBookWithDirectoryForPBFReading(BRBook &book, const QString &path, Error *error)
{
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        LMLogError("no book folder at %@", path);
        setError(error, LMError::error(LMErrorBookDataUnreadable, kNoTemplates));
        return false;
    }
    // 1. Start from the cover colour mode of a loaded book.
    LMLogDebug("Loading book folder %@", QFileInfo(path).fileName());
    book.setCoverBackgroundMode(2);
    // 2. See which files the folder holds: an old book folder is handed
    // over whole, and any of them may be a pipe, a device or a folder.
    const QDir folder(path);
    // All five parts are checked before any of them is opened, so a refused part stops the load
    // before pages or product reach the book. A part that is absent is passed over here; the steps
    // below decide whether it was needed.
    for (const QString &part : {PhotoBookDefaultFile, PhotoBookProductFile, PhotoBookUserPagesFile,
                                PhotoBookCoverBackgroundFile, PhotoBookBookBindingFile}) {
        const QString partPath = folder.filePath(part);
        if (!QFileInfo(partPath).exists())
            continue;
        if (const QString why = handedfiles::refusal(partPath); !why.isEmpty()) {
            setError(error, refusedPart(LMErrorBookDataUnreadable, partPath, why));
            return false;
        }
    }
    // Product and pages belong together: both present make an old book folder, neither makes a
    // plain definition folder, and one alone is refused in step 4.
    const bool hasProduct = folder.exists(PhotoBookProductFile);
    const bool hasPages = folder.exists(PhotoBookUserPagesFile);
    const bool hasCoverColours = folder.exists(PhotoBookCoverBackgroundFile);
    if (folder.exists(PhotoBookBookBindingFile))
        book.setBindingImage(
            cryptography::imageWithContentsOfEncryptedPrivateFile(folder.filePath(PhotoBookBookBindingFile)));
    // 3. An old book folder brings its product and pages.
    const bool oldBookFolder = hasProduct && hasPages;
    if (oldBookFolder) {
        // The colours go into the book before the product is read, because loadProductFromPath
        // matches the stored cover colour against this list and refuses the book if a colour is
        // stored and the list is empty.
        if (hasCoverColours) {
            const std::optional<QVariantList> colours =
                loadCoverBackgroundColorsFromFile(folder.filePath(PhotoBookCoverBackgroundFile), error);
            if (!colours)
                return false;
            book.setAvailableCoverBackgroundColors(*colours);
        }
        if (!loadPagesFromFile(book, folder.filePath(PhotoBookUserPagesFile), error)
            || !loadProductFromPath(book, folder.filePath(PhotoBookProductFile), error))
            return false;
        book.setBookPath(path);
    } else if (hasProduct) {
        // 4. Refuse a folder that holds only half of them.
        setError(error, LMError::error(LMErrorBookPageInfoMissing, kNoPages));
        // The error names the half that is absent: a product without pages reports missing page
        // information, pages without a product report missing product data.
        return false;
    } else if (hasPages) {
        setError(error, LMError::error(LMErrorBookProductDataMissing, kNoProduct));
        return false;
    }
    // 5. Load the book.
    if (!loadBook(book, path, !oldBookFolder, hasCoverColours, error))
        return false;
    // 6. Copy the definition's attributes to the book.
    QVariantMap attributes = book.photoBookDefinitionElement()->attributes();
    // The map is a copy, so reduced_def is kept back from the book's own element while the
    // definition still has it.
    attributes.remove(kReducedDefKey);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        book.photoBookElement()->setAttribute(it.value(), it.key());
    book.verifyAppInfoElement();
    return true;
}

// createPages is false for an old book folder, whose pages were already read from its file; making
// them from templates as well would add a second set.
bool BRBookManager::loadBook(BRBook &book, const QString &folder, bool createPages,
                             bool hasCoverBackgroundInformation, Error *error)
{
    // 1. Read the book's definition.
    const QString definitionPath = folder + u'/' + PhotoBookDefaultFile;
    const QByteArray data = cryptography::dataWithContentsOfEncryptedPrivateFile(definitionPath);
    const XMLTreePtr document = XMLTree::treeWithData(data);
    // The definition may lie at any depth of the document, whereas loadBookFile accepts its root
    // only at the top level. Unreadable data, a missing element and a failed conversion all end in
    // the same error below.
    const XMLTreePtr root = document ? document->descendentNamed(kPhotoBookDefName) : nullptr;
    const BRDElementPtr definition = root ? BRDXMLReader::elementWithXMLTree(root, nullptr) : nullptr;
    if (!definition) {
        setError(error, LMError::error(LMErrorBookDataUnreadable, kNoTemplates));
        return false;
    }
    book.setPhotoBookDefinitionElement(definition);
    // Must be set before the pages are made, since the default cover, single and double layouts
    // are taken from this manager.
    book.setResourceManager(LMResourceManager::cachedManagerForPath(folder));
    // 2. Make the pages from the definition's templates.
    if (createPages) {
        // The role of a template follows from its position among the page children of the
        // definition, so their order in the file matters and must be kept while collecting.
        QList<BRDPageElementPtr> templates;
        for (const BRDElementPtr &child : book.photoBookDefinitionElement()->children())
            if (child->type() == BRDElement::PageType)
                templates.append(std::dynamic_pointer_cast<BRDPageElement>(child));
        BRDPageElementPtr cover, first, second, inner, last;
        if (templates.size() == 2) {
            cover = templates[0];
            inner = templates[1];
        } else if (templates.size() == 4) {
            // Four templates are cover, first, inner and last page; second stays null. A fifth
            // template moves in as the second page, behind the first.
            cover = templates[0], first = templates[1], inner = templates[2], last = templates[3];
        } else if (templates.size() == 5) {
            cover = templates[0], first = templates[1], second = templates[2], inner = templates[3],
            last = templates[4];
        } else {
            LMLogError("Could not interpret book with pagedef count %d in default file", int(templates.size()));
        }
        // second is left out of the test on purpose of the four-template case, where it is null
        // and is handed on as such. The other four roles are required.
        if (!cover || !first || !inner || !last) {
            setError(error, LMError::error(LMErrorBookDataUnreadable, kNoTemplates));
            return false;
        }
        const std::shared_ptr<LMResourceManager> layouts = book.resourceManager();
        book.createPagesWithCover(cover, first, second, inner, last,
                                  std::dynamic_pointer_cast<BRDPrintElement>(layouts->defaultCoverLayout()),
                                  std::dynamic_pointer_cast<BRDPrintElement>(layouts->defaultLayout()),
                                  std::dynamic_pointer_cast<BRDPrintElement>(layouts->defaultDoubleLayout()));
    }
    // 3. Load the cover colours.
    if (hasCoverBackgroundInformation) {
        const std::optional<QVariantList> colours =
            loadCoverBackgroundColorsFromFile(folder + u'/' + PhotoBookCoverBackgroundFile, error);
        if (!colours)
            return false;
        book.setAvailableCoverBackgroundColors(*colours);
        // A colour already chosen stays, as when loadProductFromPath matched the one stored with
        // an old book. Otherwise the first colour of the list becomes the selection.
        if (book.selectedCoverBackgroundColor().isEmpty() && !colours->isEmpty())
            book.setSelectedCoverBackgroundColor(colours->first().toMap());
    }
    return true;
}

// Gives either at least one colour or nullopt with the error set, so a caller never receives an
// empty list. An entry without a file element is kept with empty file name and transfer id.
std::optional<QVariantList> BRBookManager::loadCoverBackgroundColorsFromFile(const QString &path, Error *error)
{
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
    const XMLTreePtr root = document ? firstElementNamed(document, {kCoverBackgroundsName}) : nullptr;
    QVariantList colours;
    // Without a root the loop runs over an empty list, and the check after it reports the error.
    for (const XMLTreePtr &child : root ? root->children() : QList<XMLTreePtr>()) {
        if (child->type() != XMLTree::Element || child->name() != kPhotoDefName)
            continue;
        const QString tag = child->attributeNamed(QStringLiteral("tag"));
        const XMLTreePtr file = child->childNamed(kFileName);
        QVariantMap colour{
            {BRBook::CoverBackgroundColorHexColorAttributeName, tag},
            {BRBook::CoverBackgroundColorFileNameAttributeName,
             file ? file->attributeNamed(QStringLiteral("filename")) : QString()},
            {BRBook::CoverBackgroundColorTransferIdColorAttributeName,
             file ? file->attributeNamed(QStringLiteral("transferid")) : QString()},
        };
        // Null means the tag is unknown; the colour then stays in the list without its ALCOLOR
        // entry, and only a warning is logged.
        const QString alColor = BRBook::alColorStringForColorTag(tag);
        if (alColor.isNull())
            LMLogWarn("No ALCOLOR Tag for tag %@ found", tag);
        else
            colour.insert(BRBook::CoverBackgroundColorALCOLORAttributeName, alColor);
        colours.append(colour);
    }
    if (root && colours.isEmpty())
        systemLog(platform::format("No CoverBackgrounds found in file at path %@", path));
    if (!root || colours.isEmpty()) {
        setError(error, LMError::error(LMErrorBookCoverBackgroundsUnreadable, kNoCoverBackgrounds));
        return std::nullopt;
    }
    return colours;
}

// Takes the pages all or none: the archive is decoded and checked in full before the first page is
// attached, so a damaged file adds no page to the book.
bool BRBookManager::loadPagesFromFile(BRBook &book, const QString &path, Error *error)
{
    QString refused;
    const std::optional<QByteArray> data = handedfiles::read(path, regularfile::kLargestDocument, &refused);
    if (!data) {
        setError(error, refusedPart(LMErrorBookPagesUnreadable, path, refused));
        return false;
    }
    std::optional<KeyedUnarchiver> unarchiver = KeyedUnarchiver::fromData(*data);
    QVariantList pages;
    if (unarchiver) {
        // The element classes have to be known to the unarchiver before decoding, or it could not
        // turn the archived objects into page elements.
        BRDArchiver::registerElementClasses(*unarchiver);
        pages = unarchiver->decodeTopObject().toList();
    }
    QList<BRDElementPtr> elements;
    for (const QVariant &page : std::as_const(pages))
        if (BRDElementPtr element = page.value<BRDElementPtr>())
            elements.append(element);
    // The order of the tests matters. If no unarchiver could be made, pages and elements are empty
    // and the first test ends the condition before unarchiver is dereferenced. The size comparison
    // catches entries that are not elements: 12 decoded pages of which 11 convert are refused, not
    // loaded with a gap.
    if (elements.isEmpty() || elements.size() != pages.size() || unarchiver->isDamaged()
        || !BRDArchiver::isSoundKeyedTree(elements)) {
        setError(error, LMError::error(LMErrorBookPagesUnreadable, kPagesUnreadable, path));
        return false;
    }
    // Added one by one, each page would mark the whole book read before it
    // edited, a walk over every page for every page. Appended, and the book
    // marked once before the last: as adding them leaves them.
    const BRDElementPtr root = book.photoBookElement();
    for (qsizetype index = 0; index < elements.size(); ++index) {
        if (index == elements.size() - 1)
            root->setEdited(true);
        root->appendReadChild(elements.at(index));
    }
    root->moveDecorationsLast();
    return true;
}

// Tells two failures apart: no data gives the missing-or-invalid error, data without any XML
// element gives the corrupt error. The name of the element is not checked here.
XMLTreePtr BRBookManager::productXMLFromPath(const QString &path, Error *error)
{
    const QByteArray data = cryptography::dataWithContentsOfEncryptedFile(path);
    if (data.isEmpty()) {
        setError(error, LMError::error(LMErrorBookFileMissingOrInvalid, kProductFileMissing, path));
        return nullptr;
    }
    const XMLTreePtr document = XMLTree::treeWithData(data);
    const XMLTreePtr element = document ? firstElement(document) : nullptr;
    if (!element)
        setError(error, LMError::error(LMErrorBookProductDataCorrupt, kCorrupt, path));
    return element;
}

// Expects the available cover colours to be in the book already. It looks up the product in the
// catalogue, selects the stored colour, and then sets either the product itself or the variant
// that carries this colour.
bool BRBookManager::loadProductFromPath(BRBook &book, const QString &path, Error *error)
{
    // 1. Read the product of the book.
    const XMLTreePtr element = productXMLFromPath(path, error);
    if (!element)
        return false;
    const BRBookProductPtr product = catalogueProduct(element->attributeNamed(QStringLiteral("productID")));
    const QString colourTag = element->attributeNamed(QStringLiteral("backgroundColor"));
    // 2. Match the stored cover colour.
    bool failed = false;
    if (!colourTag.isEmpty()) {
        if (book.availableCoverBackgroundColors().isEmpty()) {
            LMLogException("Found background color, but we have no available colors. %@", path);
            failed = true;
        } else {
            // A tag that matches no entry is not refused at this point; the selection just stays
            // as it was. For a product with colour variants, step 4 then refuses the book if no
            // variant has the tag.
            for (const QVariant &entry : book.availableCoverBackgroundColors())
                if (entry.toMap().value(BRBook::CoverBackgroundColorHexColorAttributeName).toString() == colourTag)
                    book.setSelectedCoverBackgroundColor(entry.toMap());
        }
    }
    // 3. Refuse a product we do not offer.
    if (!product || failed) {
        setError(error, LMError::error(LMErrorBookNotSupported, kNotSupported));
        return false;
    }
    // 4. Set the product with its colour.
    // The book answers the colour variant itself where it made variants.
    const BRBookProductPtr attached = book.attachBackgroundColorsToProduct(product);
    // The attached product may already be a colour variant, so its own colour is compared before
    // its children are searched.
    const QVariantMap attachedColour = attached->attribute(BRBook::CoverBackgroundColorInformationAttributeName).toMap();
    // A product without variants is taken whatever the colour. The test for an empty tag is needed
    // because a product without colour information yields an empty string, which would otherwise
    // equal a missing tag and pass as a match.
    if (attached->children().isEmpty()
        || (!colourTag.isEmpty()
            && attachedColour.value(BRBook::CoverBackgroundColorHexColorAttributeName).toString() == colourTag)) {
        book.BR_setProduct(attached);
        return true;
    }
    for (const BRBookProductPtr &child : attached->children()) {
        const QVariantMap colour = child->attribute(BRBook::CoverBackgroundColorInformationAttributeName).toMap();
        if (colour.value(BRBook::CoverBackgroundColorHexColorAttributeName).toString() == colourTag) {
            book.BR_setProduct(child);
            return true;
        }
    }
    systemLog(platform::format("Coverbackground (%@) not found", colourTag));
    setError(error, LMError::error(LMErrorBookNotSupported, kNotSupported));
    return false;
}

// ---- Book files

bool BRBookManager::initBookWithFile(BRBook &book, const QString &path, Error *error)
{
    // A file named like its folder, such as /a/Trip.pbf/Trip.pbf, is the inside of a package and
    // is not recovered here; initBookWithDirectory does that for the folder. A plain
    // /docs/Trip.pbf is recovered before it is read.
    const QFileInfo info(path);
    // A plain book's save is switched in beside its file.
    if (QFileInfo(info.absolutePath()).fileName() != info.fileName())
        bookfileswitch::recoverCutOffSave(info.absoluteFilePath());
    return loadBookFile(book, info.absoluteFilePath(), error);
}

// Goes by content, not by suffix: the file is decrypted, parsed and its top-level element looked
// up as in loadBookFile. True does not promise that the book will load, since page count, product
// and design are tested only there.
bool BRBookManager::isBookFile(const QString &path) const
{
    // Book files are small; a file of hundreds of megabytes is something else.
    const std::optional<QByteArray> data = handedfiles::read(path);
    if (!data)
        return false;
    const XMLTreePtr document =
        XMLTree::treeWithData(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(*data, encryptionKey()));
    return document && firstElementNamed(document, {kPhotoBookDefName, kProductDefName});
}

// The book is changed from step 5 on, so a false return does not mean it was left untouched. False
// can also come without an error being set here, when the application declines a print-ready book
// or gives no replacement fonts.
bool BRBookManager::loadBookFile(BRBook &book, const QString &path, Error *error)
{
    // 1. Read the scrambled book file.
    QString refused;
    const std::optional<QByteArray> read = handedfiles::read(path, regularfile::kLargestDocument, &refused);
    if (!read) {
        setError(error, refusedPart(LMErrorBookFileMissingOrInvalid, path, refused));
        return false;
    }
    // A reference into the optional above, which lives to the end of the function, so the data is
    // not copied.
    const QByteArray &scrambled = *read;
    // An empty file can be read without a refusal, so it needs its own check before decryption.
    if (scrambled.isEmpty()) {
        setError(error, LMError::error(LMErrorBookFileMissingOrInvalid, kBookFileMissing, path));
        return false;
    }
    const XMLTreePtr document =
        XMLTree::treeWithData(LMFileCrypter::defaultDecrypter()->decryptedDataFromData(scrambled, encryptionKey()));
    // 2. Find the book's root.
    const XMLTreePtr root = document ? firstElementNamed(document, {kPhotoBookDefName, kProductDefName}) : nullptr;
    if (!root) {
        if (document)
            LMLogException("Corrupt data");
        setError(error, LMError::error(LMErrorBookProductDataCorrupt, kCorrupt, path));
        return false;
    }
    // A book's page elements hold one or two printed pages each, and the
    // cover: one more than the most printed pages of any of the catalogue's
    // books is a book no product prints, and each page costs loading time.
    const int pages = pageElementCount(root);
    // The limit is that of the whole catalogue because the book's own product is not known until
    // step 3. With a largest count of 100, a file with 101 page elements passes and one with 102
    // is refused. A result of 0 gives no limit, and the check is skipped.
    const int largest = bookpages::largestInCatalogue(LMProductModel::sharedModel()->rootProduct());
    if (largest > 0 && pages > largest + 1) {
        LMLogError("refusing a book of %d pages: the catalogue allows %d", pages, largest);
        setError(error, LMError::error(LMErrorBookProductDataCorrupt, kTooManyPages, path, pages, largest));
        return false;
    }
    // 3. Find the book's product, or say what is missing.
    const QString idPath = root->attributeNamed(kProductIDKey);
    // Three lookups in turn: the stored id, the same id with .PBIW and .IW exchanged, then the
    // compatibility products. An id with "A.PBIW.12" is tried again as "A.IW.12" and the other way
    // round; an id with neither part stays the same and simply misses twice.
    BRBookProductPtr product = catalogueProduct(idPath);
    if (!product) {
        const QString other = idPath.contains(QLatin1String(".PBIW"))
            ? QString(idPath).replace(QLatin1String(".PBIW"), QLatin1String(".IW"))
            : QString(idPath).replace(QLatin1String(".IW"), QLatin1String(".PBIW"));
        product = catalogueProduct(other);
    }
    if (!product) {
        systemLog(platform::format("could not find id path %@. trying compatibility products...", idPath));
        product = BRProductBookAdapter::adapterForProduct(
            LMProductModel::sharedModel()->compatibilityProductForIDPath(idPath));
    }
    if (!product) {
        LMLogError("no for productID: %@", idPath);
        setError(error, LMError::error(LMErrorBookNotSupported, kNotSupported));
        return false;
    }
    // 4. Ask before opening a print-ready book.
    const QString printReady = root->attributeNamed(kPrintReadyKey);
    // A file without the attribute is never asked about. If no delegate is set, the answer counts
    // as yes and loading goes on; a no from the application ends the load without an error.
    if (!printReady.isNull() && isPrintReady(printReady)
        && !askApplication<bool>([](BRBookManagerDelegate &d) { return d.proceedToLoadPrintReadyPhotobook(); }, true))
        return false;
    // 5. Load the product's resources.
    if (!initBookWithDirectoryForPBFReading(book, resourcePackagePathForProduct(product), error))
        return false;
    // 6. Set the product within the stored page counts.
    book.BR_setProduct(selectedBookProductWithRoot(product, root->attributeNamed(kMinPageCountKey).toInt(),
                                                   root->attributeNamed(kMaxPageCountKey).toInt()));
    // 7. Read the design.
    SuspendedPreviews suspended;
    ErrorObserver::sharedObserver()->setIgnoreErrors(false);
    Error readError;
    const BRDElementPtr tree = BRDXMLReader::elementWithXMLTree(root, nullptr, &readError);
    if (!tree) {
        setError(error, LMError::error(LMErrorBookProductDataCorrupt, kCorrupt, path));
        return false;
    }
    // 8. Point the photos at the picture folder.
    const QString storedFolder = root->attributeNamed(kPictureFolderNameKey);
    // A missing attribute is passed on as an empty string, and a stored name is unescaped first
    // because it comes from the raw XML attribute.
    const QString pictureFolder = photobookextensions::pictureFolderPath(
        path, storedFolder.isNull() ? QString() : BRDXMLReader::unescapeXML(storedFolder));
    // Works on the new tree before the book takes it over, so the book receives photo elements
    // that already have their picture folder.
    photobookextensions::setUpLoadedPhotoElements(tree->allPhotoElements(), pictureFolder);
    photobookextensions::forgetChangedChosenPictures(tree->allPhotoElements());
    // 10. Refuse fonts that could not be replaced.
    if (!checkFontsInPhotoBookElement(tree)) {
        LMLogError("Not replaced fonts");
        return false;
    }
    // 11. (the cover, step 9, is the first page of the tree the book takes)
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    // True for a plain file such as /docs/Trip.pbf. False inside a package, also after renaming:
    // /docs/Trip.pbf/Trip.pbf matches by name, /docs/Holiday.pbf/Trip.pbf by the folder's suffix.
    book.setSavedInOldFormat(folder.fileName() != info.fileName() && folder.suffix() != kBookExtension);
    // Replaces the pages that step 5 made from the templates of the resource package.
    book.setPhotoBookElement(tree);
    book.setBookPath(path);
    book.configureWithProduct(nullptr);
    // Comes after the setters above, so that a book just loaded does not count as modified because
    // of them.
    book.setIsModified(false);
    return true;
}

// Collects the unavailable font names of all labels, asks the application once for replacements
// and puts them into the labels. Returns false only when the application gives no answer map.
bool BRBookManager::checkFontsInPhotoBookElement(const BRDElementPtr &element)
{
    QList<std::shared_ptr<BRDTextElement>> labels;
    for (const BRDElementPtr &child : element->childrenWithType(BRDElement::LabelType, true))
        if (auto label = std::dynamic_pointer_cast<BRDTextElement>(child))
            labels.append(label);
    QStringList missing;
    for (const auto &label : std::as_const(labels)) {
        const QString name = label->fontName();
        const double size = label->fontSize();
        const bool available = askApplication<bool>(
            [&](BRBookManagerDelegate &d) { return d.fontIsAvailableForTextElement(name, size); }, true);
        // Availability is asked by name and size, but names are collected once each. Ten labels in
        // one missing font lead to a single entry in the question.
        if (!available && !missing.contains(name))
            missing.append(name);
    }
    if (missing.isEmpty())
        return true;
    const auto replacements = askApplication<std::optional<QMap<QString, QFont>>>(
        [&](BRBookManagerDelegate &d) { return d.fontsForUnavailablePhotobookFontNames(missing); }, std::nullopt);
    // No map at all refuses the book, while a map that lacks some of the names is accepted, and
    // those labels keep their font name.
    if (!replacements)
        return false;
    // Matches by name alone, so a label whose own size was available changes too if its font was
    // missing at another size. Only the family is taken from the replacement.
    for (const auto &label : std::as_const(labels))
        if (replacements->contains(label->fontName()))
            label->setFontName(replacements->value(label->fontName()).family());
    return true;
}

// Returns the first child that allows at least maxPages. With children for 40, 80 and 120 pages, a
// stored maximum of 72 gives the one for 80, and 130 falls back to the root. The children's order
// decides, so the closest fit depends on their being sorted upwards.
BRBookProductPtr BRBookManager::selectedBookProductWithRoot(const BRBookProductPtr &root, int minPages, int maxPages)
{
    for (const BRBookProductPtr &child : root->children()) {
        bool isNumber = false;
        // A child without the parameter, or with text that is no number, is passed over. A stored
        // maximum that was absent arrives as 0, and then the first child with a number of 0 or
        // more is taken.
        const int pagesMax = child->labParameters().value(kBookPagesMaxParameter).toString().toInt(&isNumber);
        if (isNumber && pagesMax >= maxPages)
            return child;
    }
    LMLogDebug("Returning default product for %d-%d pages", minPages, maxPages);
    return root;
}

// Returns false only if missing images remain in the book. With resettingInvalid their paths are
// cleared and the result is true, so a caller who wants to know what was cleared must pass names.
// A book without a root element counts as valid.
bool BRBookManager::checkForInvalidFilesInBook(BRBook &book, bool resettingInvalid, QStringList *names)
{
    bool allValid = true;
    const BRDElementPtr root = book.photoBookElement();
    for (const BRDElementPtr &element : root ? root->childrenWithType(BRDElement::PhotoType, true) : BRDElementList()) {
        const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(element);
        if (!photo || photo->validImagePath())
            continue;
        // The path is recorded before the reset below empties it.
        if (names)
            names->append(photo->imagePath());
        // The folders name the customer (home, albums); the file name is enough to find it.
        LMLogError("Missing image %@", QFileInfo(photo->imagePath()).fileName());
        if (resettingInvalid)
            photo->setImagePath(QString(), false);
        else
            allValid = false;
    }
    return allValid;
}
