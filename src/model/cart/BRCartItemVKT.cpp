// Writing and reading the items of the cart file.
#include "model/cart/BRCartItem.h"

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "designer/BRBook.h"
#include "designer/PhotobookExtensions.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/cart/LMCartFileErrors.h"
#include "model/cart/LMCartPackage.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <sstream>

using namespace cartfileerrors;

namespace {

// Element and attribute names are shared by the writers and readers below. Changing one here makes
// carts saved earlier unreadable for that value, because a missing attribute simply reads as an
// empty string.
const char *const kItem = "item";
const char *const kMultiPageDef = "multi_page_def";
const char *const kParamDeclarations = "param_declarations";
const QString kProductId = QStringLiteral("productid");
const QString kQuantity = QStringLiteral("quantity");
const QString kFilename = QStringLiteral("filename");
const QString kDocumentClass = QStringLiteral("document_class");
const QString kPictureFolderName = QStringLiteral("picture_foldername");
const QString kPrintFitting = QStringLiteral("printfitting");
const QString kOffset = QStringLiteral("offset");
const QString kOptimize = QStringLiteral("optimize");
const QString kPaperType = QStringLiteral("paperType");
// Optional: older cart files lack them and older readers pass them over.
const QString kIndexPrint = QStringLiteral("indexprint");
const QString kIndexTitle = QStringLiteral("indextitle");
// Written on each item and each "multi_page_def"; the reading code below does not look at it, so
// raising it changes nothing in how an item is read here.
const QString kVersion = QStringLiteral("1.1");
// Written for products of category 3 and matched again in initWithData, where an item with pages
// of this class is turned down.
const QString kPhotoBookDef = QStringLiteral("TPhotoBookDef");
const QString kBookExtension = QStringLiteral("pbf");
// The position in this list is the cut number: the writer stores kCutNames.at(cut) and the reader
// takes indexOf back, so "pfoVariable" stands for cut 2. Add new names at the end only; reordering
// would give the prints of existing cart files another cut.
const QStringList kCutNames{QStringLiteral("pfoCutPaper"), QStringLiteral("pfoClassic23"),
                            QStringLiteral("pfoVariable"), QStringLiteral("pfoFitIn"),
                            QStringLiteral("pfoCutOverlap")};

// The result must outlive any pointer taken from it. The helpers below use constData() within the
// same expression, while appendMultiPageDef keeps the bytes in a variable because it needs pointer
// and size together.
QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

// append_attribute adds without looking for an attribute of the same name, so set each name once
// per element. pugixml copies the value, which is why the temporary bytes may go away afterwards.
void setAttribute(pugi::xml_node &node, const char *name, const QString &value)
{
    node.append_attribute(name).set_value(utf8(value).constData());
}

// A missing attribute and an empty one both pass isEmpty(), and the readers rely on that to treat
// them alike. Use hasAttribute where the difference matters.
QString attribute(const pugi::xml_node &node, const QString &name)
{
    const pugi::xml_attribute found = node.attribute(utf8(name).constData());
    return found ? QString::fromUtf8(found.value()) : QString();
}

// An attribute with an empty value counts as present, so an item with filename="" still takes the
// book branch of initWithData and is refused there for its suffix.
bool hasAttribute(const pugi::xml_node &node, const QString &name)
{
    return bool(node.attribute(utf8(name).constData()));
}

QString documentClassForProduct(const BRProductPtr &product)
{
    // The 9 for a missing product matches none of the cases, so it ends in the default class like
    // any category other than 1 and 3.
    switch (product ? product->categoryOfProduct() : 9) {
    case 1:
        return QStringLiteral("TCalendarDocument");
    case 3:
        return kPhotoBookDef;
    default:
        return QStringLiteral("TMultiPageDef");
    }
}

// Fills the "id" attribute, which the reading code here does not use; reading finds the product
// through "productid" alone. Empty when there is no product or it has no root.
QString rootIDPath(const BRProductPtr &product)
{
    const BRProductPtr root = product ? product->productRoot() : nullptr;
    return root ? root->productIDPath() : QString();
}

// Quantity: a whole number from 1 up to the edition's limit; more is no
// cart of ours, and would overflow the sums of counts and prices.
std::optional<int> readQuantity(const pugi::xml_node &node, Error *error)
{
    // toInt reports failure for an empty string, so a missing attribute is refused the same way as
    // "abc", "0" or "-2". The limit itself is still accepted.
    bool ok = false;
    const int quantity = attribute(node, kQuantity).toInt(&ok);
    if (!ok || quantity < 1 || quantity > BRShoppingCart::productCountLimit()) {
        LMLogError("Quantity of product could not be read from XML : %@", attribute(node, kQuantity));
        setError(error, loadError(LMErrorCartItemUnreadable, QuantityUnreadable));
        return std::nullopt;
    }
    return quantity;
}

// Looks the saved path up in the product tree as it is loaded now. No tree, no "productid" and an
// unknown path all end in the same error, so a null result always comes with the error set.
BRProductPtr productForNode(const pugi::xml_node &node, Error *error)
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    const QString idPath = attribute(node, kProductId);
    const BRProductPtr product = root && !idPath.isEmpty() ? root->childForProductIDPath(idPath) : nullptr;
    if (!product)
        setError(error, loadError(LMErrorCartProductNotOffered, ProductNotSupported));
    return product;
}

// The one "page_def" below the item's "multi_page_def"s as a design tree.
BRDElementPtr readDesign(const pugi::xml_node &node, QString *storedName, Error *error)
{
    // Collects the "page_def" children of the "multi_page_def" elements at any depth below the
    // item. Two "multi_page_def"s with one page each therefore count as 2 and are refused below,
    // even when their document classes agree.
    const pugi::xpath_node_set pages = node.select_nodes("descendant::multi_page_def/page_def");
    if (pages.empty()) {
        setError(error, loadError(LMErrorCartItemUnreadable, NoMultiPageDefs));
        return nullptr;
    }
    if (pages.size() > 1) {
        LMLogError("setDesignArray must be implemented by cart item %@. DesignXMLNodes that failed %d",
                   attribute(node, kProductId), int(pages.size()));
        setError(error, loadError(LMErrorCartItemUnreadable, MultiPageDefs));
        return nullptr;
    }
    const pugi::xml_node page = pages.first().node();
    // Only prints ask for the stored name; it comes from the page's first "file" element and is
    // empty when there is none. It is taken from the XML here because findMovedPrint needs it
    // after the design has been built.
    if (storedName) {
        const pugi::xml_node file = page.select_node("descendant::file").node();
        *storedName = file ? QString::fromUtf8(file.attribute("filename").value()) : QString();
    }
    // The design reader takes bytes and not nodes, so the page is written out again as a document
    // of its own. format_raw adds no indentation or line breaks that could end up as extra text.
    std::ostringstream text;
    page.print(text, "", pugi::format_raw);
    Error designError;
    const BRDElementPtr design =
        BRDXMLReader::elementWithXMLData(QByteArray::fromStdString(text.str()), nullptr, &designError);
    // The reader's own explanation goes to the log only; the caller gets the cart's general
    // message for unreadable XML.
    if (!design) {
        LMLogError("design of cart item unreadable: %@", designError.localizedRecoverySuggestion());
        setError(error, loadError(LMErrorCartItemUnreadable, NotXMLConform));
    }
    return design;
}

// The picture folder beside the cart; a stored name that is not one plain
// folder name is not followed.
QString pictureFolder(const QVariantMap &options, const QString &storedName)
{
    // With the root path "/carts/a" and the stored name "pics" the result is "/carts/a/pics". A
    // name that is refused falls back to the standard storage folder, so the result stays directly
    // below the root path.
    const QString name = photobookextensions::isPlainFolderName(storedName) ? storedName
                                                                              : cartpackage::StorageFolderName;
    return options.value(BRVKTRootPathAttribute).toString() + u'/' + name;
}

// A print's picture that is not where it was saved from is its copy in the
// picture folder, under the name the cart's copying gave it.
void findMovedPrint(const BRDElementPtr &design, const QString &folder, const QString &storedName)
{
    // The stored name belongs to one picture, so it is used only when the design has exactly one
    // photo, that photo's file is gone, and the copy really exists. In other cases, including a
    // picture still in its old place, the general set-up for loaded photos decides.
    const QList<BRDPhotoElementPtr> photos = BRCartItem::photoElementsOfDesign(design);
    if (photos.size() == 1 && !QFileInfo::exists(photos.first()->imagePath())
        && photobookextensions::isPlainFolderName(storedName)
        && QFileInfo::exists(folder + u'/' + storedName)) {
        photos.first()->setImagePath(folder + u'/' + storedName, false);
        return;
    }
    photobookextensions::setUpLoadedPhotoElements(photos, folder);
}

// Reads an item of category 0. The result is the shopping cart's own prints item for the format,
// not a new one: two "item" elements of the same format return the same pointer, and the pictures
// are already in the shared cart when this returns. The caller must not take each result as a
// separate line of the cart.
BRCartItemPtr readPrint(const pugi::xml_node &node, const QVariantMap &options, const QString &storedFolder,
                        Error *error)
{
    const BRProductPtr product = productForNode(node, error);
    if (!product)
        return nullptr;
    const std::optional<int> quantity = readQuantity(node, error);
    if (!quantity)
        return nullptr;
    // indexOf gives -1 for a missing or unknown name and max turns that into 0, "pfoCutPaper";
    // "pfoFitIn" gives 3.
    const int cut = std::max<int>(0, int(kCutNames.indexOf(attribute(node, kPrintFitting))));
    const LMPrintProductPtr format = BRPrintProduct::forProduct(product);
    LMPrintInfoPtr printInfo = LMPrintsCutter::sharedCutter()->printInfoForProduct(format, cut);
    if (!printInfo) // A format without cut options still keeps the print's settings.
        printInfo = LMPrintInfo::printInfoWithName(QString(), format, LMPrintsCutter::printOperationForCutType(cut),
                                                   {{LMPrintInfoOptionKey, cut}});
    // Starts from the settings the print info already has and replaces just those the file names,
    // so an absent attribute leaves the value for this format and cut as it was.
    QVariantMap userInfo = printInfo->userInfo();
    // An attribute that is present decides either way: "1" switches optimization on, other text
    // switches it off. The writer leaves it out when optimization does not apply.
    if (const QString optimize = attribute(node, kOptimize); !optimize.isEmpty())
        userInfo.insert(LMPrintInfoOptimizationKey, optimize == QLatin1String("1"));
    if (const QString paperType = attribute(node, kPaperType); !paperType.isEmpty())
        userInfo.insert(LMPrintInfoPaperTypeKey, paperType);
    printInfo->setUserInfo(userInfo);
    if (const QString offset = attribute(node, kOffset); !offset.isEmpty())
        printInfo->setOffsetPercentage(extensions::pointFromString(offset));
    // Product, quantity and print settings are ready by now, and the design is read before a
    // picture is added, so an item that fails on one of these adds no picture to the cart.
    const BRPrintsCartItemPtr prints = BRShoppingCart::sharedShoppingCart()->printsItemForFormat(product);
    if (!prints) {
        LMLogError("No product for productIDPath : %@", product->productIDPath());
        setError(error, loadError(LMErrorCartItemUnreadable, ProductsNotAvailable));
        return nullptr;
    }
    QString storedName;
    const BRDElementPtr design = readDesign(node, &storedName, error);
    if (!design)
        return nullptr;
    findMovedPrint(design, pictureFolder(options, storedFolder), storedName);
    // Has to come before the pictures are added: addImage copies the item's order flag into each
    // new entry, and saving writes only entries with that flag.
    prints->setWillOrder(true);
    // Fails only when a picture's copies would pass the count limit, which is why a quantity error
    // is reported. That can happen though readQuantity accepted the number, because the copies of
    // a picture listed several times are added up.
    if (!prints->addImageWithDesign(design, *quantity, printInfo)) {
        setError(error, loadError(LMErrorCartItemUnreadable, QuantityUnreadable));
        return nullptr;
    }
    // The mark is looked up by path, so it can be set only once the pictures are in the list. An
    // item without the mark leaves an earlier one on the same picture alone.
    if (attribute(node, kIndexPrint) == QLatin1String("1"))
        for (const BRDPhotoElementPtr &photo : BRCartItem::photoElementsOfDesign(design))
            if (!photo->imagePath().isEmpty())
                prints->setIndexPrintForImageAtPath(true, attribute(node, kIndexTitle), photo->imagePath());
    return prints;
}

// Gives the item its "multi_page_def"; an item without one is taken out
// again, failing with 8003 unless the writer said why.
bool finishItem(pugi::xml_node &parent, pugi::xml_node &item, const BRDElementPtr &design,
                const BRProductPtr &product, const QVariantMap &options, Error *error)
{
    // A local error shows whether the writer gave a reason. It gives none when the design's text
    // cannot be parsed, and a null design does not reach the writer at all; both then get the
    // general message.
    Error failure;
    if (design && BRCartItem::appendMultiPageDef(item, *design, product, options, &failure))
        return true;
    // Removes the element with the attributes already set on it, so a failed item leaves no trace
    // in the file. The caller's handle is dead after this and must not be used again.
    parent.remove_child(item);
    setError(error, failure.isNull() ? cartfileerrors::error(LMErrorCartPicturesNotWritten, CouldNotSave,
                                                             CreatingDataFailed)
                                     : failure);
    return false;
}

} // namespace

// ---- Writing

bool BRCartItem::saveInFormat(int format, pugi::xml_node &parent, const QVariantMap &options, Error *error)
{
    if (format != 0)
        return true;
    // createVktData is virtual, so a designed product, a book and prints each write their own form
    // from here.
    return createVktData(parent, options, error);
}

// The folder name and the design are checked before anything is appended, so a failed call leaves
// the item as it was. The root element of the design must be a "page_def" right below the
// "multi_page_def", since readDesign looks for it there.
bool BRCartItem::appendMultiPageDef(pugi::xml_node &item, BRDElement &design, const BRProductPtr &product,
                                    const QVariantMap &options, Error *error)
{
    const QString folderName = options.value(BRVKTStorageFolderNameAttribute).toString();
    if (folderName.isEmpty()) {
        setError(error, cartfileerrors::error(LMErrorCartSavedWithoutStorageFolder, CouldNotSave, NoStorageFolder));
        return false;
    }
    // The design writer delivers text, so it is parsed into a document of its own and its root
    // copied over. append_copy copies the whole subtree, so nothing in the cart depends on that
    // document after the return.
    const QString designString = BRDXMLWriter::xmlTreeString(design, true);
    LMLogWarn("designString %@", designString);
    pugi::xml_document parsed;
    const QByteArray designData = utf8(designString);
    // The one failure that sets no error; finishItem relies on this to fill in its own message.
    if (!parsed.load_buffer(designData.constData(), size_t(designData.size())) || !parsed.document_element())
        return false;
    pugi::xml_node multiPageDef = item.append_child(kMultiPageDef);
    setAttribute(multiPageDef, "document_class", documentClassForProduct(product));
    setAttribute(multiPageDef, "version", kVersion);
    // Read back by initWithData, which joins it to the root path to find the copied pictures.
    setAttribute(multiPageDef, "picture_foldername", folderName);
    multiPageDef.append_child(kParamDeclarations);
    multiPageDef.append_copy(parsed.document_element());
    return true;
}

// The element is appended first and filled afterwards; finishItem takes it out again if the design
// cannot be written. The quantity comes from the virtual count(), so a subclass that counts
// differently is written with its own number.
bool BRCartItem::createVktData(pugi::xml_node &parent, const QVariantMap &options, Error *error)
{
    pugi::xml_node item = parent.append_child(kItem);
    setAttribute(item, "productid", m_product ? m_product->productIDPath() : QString());
    setAttribute(item, "id", rootIDPath(m_product));
    setAttribute(item, "quantity", QString::number(count()));
    setAttribute(item, "version", kVersion);
    return finishItem(parent, item, m_design, m_product, options, error);
}

// A book is stored by its path alone. Leave the element without children: initWithData knows a
// book by a "filename" together with no child, and would read anything else as a designed product.
// Neither the options nor the error are used, so this cannot fail.
bool LMBookCartItem::createVktData(pugi::xml_node &parent, const QVariantMap &, Error *)
{
    const BRProductPtr bookProduct = product();
    pugi::xml_node item = parent.append_child(kItem);
    setAttribute(item, "productid", bookProduct ? bookProduct->productIDPath() : QString());
    setAttribute(item, "id", rootIDPath(bookProduct));
    setAttribute(item, "quantity", QString::number(count()));
    setAttribute(item, "filename", m_book ? m_book->bookPath() : QString());
    setAttribute(item, "version", kVersion);
    setAttribute(item, "extended_editing_mode", QStringLiteral("True"));
    return true;
}

// Writes one picture as one "item". Cut, optimization and paper are the values in effect, found
// through the item's lookups by path, so a print info's own setting or a default is stored as a
// plain value. Offset, quantity and index print come straight from the entry.
bool BRPrintsCartItem::createItemElement(pugi::xml_node &parent, const LMPrintEntry &entry,
                                         const QVariantMap &options, Error *error)
{
    const BRProductPtr format = product();
    pugi::xml_node item = parent.append_child(kItem);
    setAttribute(item, "productid", format ? format->productIDPath() : QString());
    setAttribute(item, "id", rootIDPath(format));
    setAttribute(item, "version", kVersion);
    // A cut outside 0 to 4 has no name and is left out; the reader takes a missing name as 0.
    const int cut = appliedCutForImageAtPath(entry.path);
    if (cut >= 0 && cut < kCutNames.size())
        setAttribute(item, "printfitting", kCutNames.at(cut));
    // A null offset is not written, and the reader sets an offset only when the attribute is
    // there, so the two match.
    if (entry.printInfo && !entry.printInfo->offsetPercentage().isNull())
        setAttribute(item, "offset", extensions::stringFromPoint(entry.printInfo->offsetPercentage()));
    if (appliesOptimizationForImageAtPath(entry.path))
        setAttribute(item, "optimize", QStringLiteral("1"));
    if (const QString paper = paperTypeForImageAtPath(entry.path); !paper.isEmpty())
        setAttribute(item, "paperType", paper);
    setAttribute(item, "quantity", QString::number(entry.count));
    if (entry.indexPrint) {
        setAttribute(item, "indexprint", QStringLiteral("1"));
        if (!entry.indexTitle.isEmpty())
            setAttribute(item, "indextitle", entry.indexTitle);
    }
    // The print's own design, naming the entry's picture and its copy in the
    // picture folder. The item's estimate (the sum of its entries') stays.
    const BRDElementPtr design = designForImage(entry);
    // The map is keyed by the picture's full path as the entry holds it. A picture without a name
    // in it keeps the storage path that designForImage set, which is the full path itself.
    const QString storedName = options.value(BRVKTStorageNamesAttribute).toMap().value(entry.path).toString();
    if (!storedName.isEmpty())
        for (const BRDPhotoElementPtr &photo : design->allPhotoElements())
            photo->setImagePathForStorage(storedName);
    return finishItem(parent, item, design, format, options, error);
}

// Pictures not marked for ordering are left out of the file. Three pictures with 5, 1 and 2 copies
// become three elements with these quantities; no picture to order writes nothing and still
// succeeds. On a failure the elements of the pictures before it stay in parent.
bool BRPrintsCartItem::createVktData(pugi::xml_node &parent, const QVariantMap &options, Error *error)
{
    for (const LMPrintEntry &entry : imagesToOrder())
        if (!createItemElement(parent, entry, options, error))
            return false;
    return true;
}

// ---- Reading

BRCartItemPtr BRCartItem::initWithData(const pugi::xml_node &node, const QVariantMap &options, Error *error)
{
    // 1. Refuse a node that is no element.
    if (node.type() != pugi::node_element) {
        setError(error, loadError(LMErrorCartItemUnreadable, NotXMLConform));
        return nullptr;
    }
    // 2. A root path must be given.
    if (options.value(BRVKTRootPathAttribute).toString().isEmpty()) {
        // Checked before any kind of item is read, because both prints and designs build their
        // picture folder from this path.
        LMLogError("No BRVKTRootPathAttribute specified in options");
        setError(error, loadError(LMErrorCartItemUnreadable, InternalError));
        return nullptr;
    }
    // 3. Read a book by its file name.
    if (hasAttribute(node, kFilename) && !node.first_child()) {
        const QString filename = attribute(node, kFilename);
        // The comparison is exact and looks at the text after the last dot: "trip.pbf" passes,
        // "trip.PBF" and "trip" do not.
        if (QFileInfo(filename).suffix() != kBookExtension) {
            LMLogError("File name not supported : %@", filename);
            setError(error, loadError(LMErrorCartItemUnreadable, InternalError));
            return nullptr;
        }
        // Read before the book is opened, so an item with a bad quantity does not cost the loading
        // of a book.
        const std::optional<int> quantity = readQuantity(node, error);
        if (!quantity)
            return nullptr;
        // Whether the book could be read shows in the item having a book, not in the pointer.
        // Without one the item is dropped, and the error is whatever this call put there.
        const auto item = LMBookCartItem::initWithBookAtPath(filename, options, error);
        if (!item->book())
            return nullptr;
        item->setCount(*quantity);
        return item;
    }
    // 4. Read the pages' class and folder.
    QString documentClass;
    QString storedFolder;
    bool first = true;
    // The first "multi_page_def" sets class and folder, and later ones must agree in class while
    // their folder is not looked at. The flag is needed because the first class may be empty: an
    // empty one followed by "TMultiPageDef" is a mismatch, not a late first value. With no such
    // element both strings stay empty and a design fails later in readDesign.
    for (const pugi::xml_node &multiPageDef : node.children(kMultiPageDef)) {
        const QString own = attribute(multiPageDef, kDocumentClass);
        if (first) {
            documentClass = own;
            storedFolder = attribute(multiPageDef, kPictureFolderName);
            first = false;
        } else if (own != documentClass) {
            LMLogError("More than one documentClassNames in one item: %@ and %@", documentClass, own);
            setError(error, loadError(LMErrorCartItemUnreadable, FormatNotSupported));
            return nullptr;
        }
    }
    LMLogWarn("documentClassName %@", documentClass);
    // 5. Photo books are saved by their file name; a book's design alone
    // cannot be made into a book again.
    if (documentClass == kPhotoBookDef) {
        // Checked only for its error: an unreadable quantity is reported as such, before the
        // general refusal of the book.
        if (!readQuantity(node, error))
            return nullptr;
        setError(error, loadError(LMErrorCartItemUnreadable, ProductsNotAvailable));
        return nullptr;
    }
    // 6. Find the item's product.
    const BRProductPtr product = productForNode(node, error);
    if (!product)
        return nullptr;
    // 10. Prints are read apart from designs.
    if (product->categoryOfProduct() == 0)
        return readPrint(node, options, storedFolder, error);
    // 7. to 9. Read the design, its pictures and its quantity.
    const BRDElementPtr design = readDesign(node, nullptr, error);
    if (!design)
        return nullptr;
    // The picture paths must be put right before setDesign, which copies the design and estimates
    // the upload from its pictures. A picture found only afterwards would be missing from both the
    // copy and the estimate.
    photobookextensions::setUpLoadedPhotoElements(BRCartItem::photoElementsOfDesign(design), pictureFolder(options, storedFolder));
    const std::optional<int> quantity = readQuantity(node, error);
    if (!quantity)
        return nullptr;
    // The item is made only after product, design and quantity have been read, so a failure
    // returns nothing instead of a half-filled item.
    const BRCartItemPtr item = create();
    item->setProduct(product);
    item->setDesign(design);
    item->setCount(*quantity);
    return item;
}
