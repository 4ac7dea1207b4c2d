/*
 * Builds the surroundings a cart test runs in and the things it puts into the cart. Catalogue
 * makes a product tree out of node(), group() and format(); CartEdition switches to a temporary
 * bundle, renews the shared objects, installs that tree and exposes the shared cart. The remaining
 * helpers write pictures and turn them into designs, cart items and ordered prints. FakeBookFiles
 * stands in for the shared book service for as long as it lives. A CartEdition has to exist before
 * its cart or catalogue is used, and its destructor puts the old bundle back.
 */
#pragma once

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMError.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace carttest {

// Lab data as a protocol attaches them: printed size, resolution, price.
class FixtureData : public BRProtocolData
{
public:
    // The parameters go to the base class; the other values are returned unchanged by the
    // overrides below.
    FixtureData(QSizeF millimetres, int dots, float price, QVariantMap parameters = {})
        : m_millimetres(millimetres), m_dots(dots), m_price(price)
    {
        setParameters(parameters);
    }
    QSizeF pictureSize() const override { return m_millimetres; }
    int dotsPerMm() const override { return m_dots; }
    // One price whatever product is asked about; the argument is not looked at.
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }

private:
    QSizeF m_millimetres;
    int m_dots;
    float m_price;
};

// Makes a product and hangs it below the parent. A null parent gives a product that stands alone,
// kept alive by the returned pointer.
inline BRProductPtr node(const BRProductPtr &parent, const QString &id, QVariantMap attributes = {})
{
    const BRProductPtr product = BRProduct::create();
    // Inserted last, so the id argument wins over an ID the caller may have put into the
    // attributes.
    attributes.insert(BRProduct::IDKey, id);
    product->setAttributes(attributes);
    if (parent)
        parent->addChild(product);
    return product;
}

// The name serves as ID, display name and category name at once. Only a convertibility ID that is
// not empty adds the two attributes that forbid mixing; in the catalogue Prints, Calendars and
// Rivozovo share the ID "paper", while Poster and PhotoBooks have none.
inline BRProductPtr group(const BRProductPtr &root, const QString &name, const QString &convertibilityId = {})
{
    QVariantMap attributes{{"dispname", name}};
    if (!convertibilityId.isEmpty())
        attributes.insert({{"group_convertibility_action", "forbid"}, {"group_convertibility_id", convertibilityId}});
    const BRProductPtr product = node(root, name, attributes);
    product->setCategoryName(name);
    return product;
}

// Each format has two papers below it, glossy being the default child. The data sits on the format
// and not on the papers. At 10 dots per millimetre, 89 × 127 mm comes to 890 × 1270 dots.
inline BRProductPtr format(const BRProductPtr &parent, const QString &id, QSizeF millimetres, float price = 0.29f,
                           QVariantMap parameters = {})
{
    const BRProductPtr product = node(parent, id, {{"dispname", id}, {"defchild", "glossy"}});
    node(product, QStringLiteral("glossy"), {{"dispname", "Glossy"}});
    node(product, QStringLiteral("matte"), {{"dispname", "Matte"}});
    auto data = std::make_shared<FixtureData>(millimetres, 10, price, parameters);
    // Product and data are linked both ways: the data learns its product here and the product gets
    // its data on the next line.
    data->setProduct(product);
    product->setProtocolData(data);
    return product;
}

// The catalogue of the cart tests: prints of two formats, posters with a
// format family below a product root, calendars and fun products whose
// groups may not share a cart, and a photo book.
struct Catalogue
{
    Catalogue()
    {
        root = BRProduct::create();
        root->setAttributes({{"id", "root"}});
        prints = group(root, QStringLiteral("Prints"), QStringLiteral("paper"));
        print9x13 = format(prints, QStringLiteral("9x13"), QSizeF(89, 127));
        print10x15 = format(prints, QStringLiteral("10x15"), QSizeF(102, 152));
        posters = group(root, QStringLiteral("Poster"));
        // Adds a level between group and format: A3 lies below "large", while 9x13 lies directly
        // below Prints.
        posterFamily = node(posters, QStringLiteral("large"), {{"dispname", "Large posters"}});
        posterA3 = format(posterFamily, QStringLiteral("A3"), QSizeF(297, 420), 9.99f);
        calendars = group(root, QStringLiteral("Calendars"), QStringLiteral("paper"));
        wallCalendar = node(calendars, QStringLiteral("wall"), {{"dispname", "Wall calendar"}});
        // Has a price but no printed size, since QSizeF() is an invalid size. The mug and the book
        // get no lab data at all.
        wallCalendar->setProtocolData(std::make_shared<FixtureData>(QSizeF(), 10, 19.5f));
        fun = group(root, QStringLiteral("Rivozovo"), QStringLiteral("paper"));
        mug = node(fun, QStringLiteral("mug"), {{"dispname", "Mug"}});
        books = group(root, QStringLiteral("PhotoBooks"));
        book = node(books, QStringLiteral("A4"), {{"dispname", "Book A4"}});
    }

    BRProductPtr root, prints, print9x13, print10x15, posters, posterFamily, posterA3, calendars, wallCalendar, fun,
        mug, books, book;
};

// A private edition (Info.plist keys as given), a private home, and the
// shared catalogue, cart, cutter, tracker and pool made afresh, the cart
// holding its prints items.
class CartEdition
{
public:
    // The steps depend on their order: the property list is written before the bundle path points
    // to it, the shared objects are dropped after the switch so that new ones arise in this
    // edition, and the cart is fetched only once the catalogue is installed.
    explicit CartEdition(const QVariantMap &infoKeys = {})
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"},
                         {"CFBundleVersion", "7.1"}, {"BRBundleLongAppVersion", "7.1.0 (42)"},
                         {"LMProductTitleLong", "Lumaro Photo Service"}};
        // Given keys replace the defaults of the same name: passing CFBundleVersion as 8.0
        // overrides the 7.1 above and keeps the rest.
        info.insert(infoKeys);
        testsupport::writeFile(m_dir.path() + QStringLiteral("/Edition/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(m_dir.path() + QStringLiteral("/Edition/Contents/Resources"));
        // Remembered before the switch, because the destructor has to return to it.
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Edition"));
        reset();
        LMProductModel::sharedModel()->setRootProduct(catalogue.root);
        cart = BRShoppingCart::sharedShoppingCart();
        // The poster family is added and not the Poster group, as the formats are the direct
        // children of the family. The loop variable hides the function group() inside this loop.
        for (const BRProductPtr &group : {catalogue.prints, catalogue.posterFamily})
            cart->addPrintObject(group);
    }
    // First the old bundle, then the reset, so that shared objects made afterwards belong to the
    // old edition again.
    ~CartEdition()
    {
        Bundle::setMainBundlePath(m_oldBundle);
        reset();
    }

    // Drops shared state on entering and on leaving an edition, so tests do not see each other's
    // carts, settings or pictures. Pointers to shared objects must be fetched again afterwards.
    static void reset()
    {
        BRShoppingCart::resetForTests();
        LMProductModel::resetForTests();
        BRPreferences::resetForTests();
        LMPrintsCutter::resetForTests();
        LMImageUseTracker::resetForTests();
        BRImagePool::pool()->removeAllImagesForTests();
    }

    QString folder() const { return m_home.path(); }
    BRPrintsCartItemPtr printsOf(const BRProductPtr &format) const { return cart->printsCartItemForProduct(format); }

    // The first member, so it is set up before the others and lasts until after the destructor's
    // body, including the reset, has run.
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
    Catalogue catalogue;
    BRShoppingCart *cart = nullptr;
};

// Creates missing folders and fills the picture with a single colour; the file type follows from
// the suffix of the path. A failure ends the whole test program, so callers can use the returned
// path without a check.
inline QString writePicture(const QString &path, QSize size = QSize(60, 40), QColor colour = Qt::darkCyan)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path))
        qFatal("could not write %s", qPrintable(path));
    return path;
}

// A designed product's design: a page holding one picture frame per path.
// A picture frame of size millimetres around centre on side, turned by
// radians, holding the picture at path (none when empty).
inline BRDPhotoElementPtr addFrame(const BRDElementPtr &side, QPointF centre, QSizeF size, const QString &path,
                                    float radians = 0)
{
    const BRDPictureElementPtr frame = BRDPictureElement::create();
    frame->setSize(size);
    frame->setCenter(centre);
    frame->setAngle(radians);
    side->addChild(frame);
    // Gives the frame its photo child, which the next line relies on when it takes the first child
    // and casts it without a check.
    frame->createPhotoElements();
    const auto photo = std::static_pointer_cast<BRDPhotoElement>(frame->children().first());
    if (!path.isEmpty())
        photo->setImagePath(path, true);
    return photo;
}

// Each path is laid out as a print, and the prints of all paths are gathered on one page. An empty
// list gives an empty page, not null.
inline BRDElementPtr designWithPictures(const QStringList &paths)
{
    const BRDElementPtr page = BRDElement::create();
    page->setType(BRDElement::PageType);
    for (const QString &path : paths) {
        LMPrintEntry entry;
        entry.path = path;
        const BRDElementPtr design = BRPrintsCartItem::designForImage(entry);
        // Adding a copy leaves the design's own list of children untouched while the loop runs
        // over it.
        for (const BRDElementPtr &print : design->children())
            page->addChild(print->copy());
    }
    return page;
}

// Without paths the item still has a design, a page with nothing on it.
inline BRCartItemPtr designedItem(const BRProductPtr &product, int count, const QStringList &paths = {})
{
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(product);
    item->setDesign(designWithPictures(paths));
    item->setCount(count);
    return item;
}

// Prints laid on a format and put into the cart.
inline void orderPrints(const BRPrintsCartItemPtr &item, const QStringList &paths, int count)
{
    // The count applies to each picture: two paths with a count of 3 ask for six prints.
    for (const QString &path : paths)
        item->addImage(path, count);
    item->setWillOrder(true);
    // Hands over everything the item lists as not ordered, which includes pictures added before
    // this call.
    item->willOrderImages(item->notOrderedImages());
}

// Reads books as a book file manager would: a file holding the product's ID
// path; anything else fails as the book files do.
class FakeBookFiles : public BRBookFileService
{
public:
    // Registers itself as the shared service, and the destructor sets that to null instead of
    // restoring an earlier one. Keep one alive at a time, or the first to go takes the service
    // away from the other.
    explicit FakeBookFiles(const BRProductPtr &product) : m_product(product) { BRBookFileService::setShared(this); }
    ~FakeBookFiles() override { BRBookFileService::setShared(nullptr); }

    bool initBookWithDirectory(BRBook &, const QString &, Error *error) override { return fail(error); }
    // Three outcomes: the declined text returns false and leaves the error alone, the product's ID
    // path fills the book and returns true, and other content returns false with an error. Callers
    // can thus tell a refusal by the customer from a failure.
    bool initBookWithFile(BRBook &book, const QString &path, Error *error) override
    {
        // The customer answered No to opening it: no book, and no error either.
        if (testsupport::readFile(path) == declinedContent())
            return false;
        // The whole content must match byte for byte; a trailing line break would already make the
        // file unreadable.
        if (testsupport::readFile(path) != m_product->productIDPath().toUtf8())
            return fail(error);
        book.BR_setProduct(BRProductBookAdapter::adapterForProduct(m_product));
        // The book gets a bare element as its content, so it has no pages to look at.
        book.setPhotoBookElement(BRDElement::create());
        book.setBookPath(path);
        return true;
    }
    bool saveBook(BRBook &, const QString &, bool, Error *error) override { return fail(error); }

    // Writing a product other than the one given to the constructor makes a file that
    // initBookWithFile() rejects with an error.
    static QString writeBook(const QString &path, const BRProductPtr &product)
    {
        testsupport::writeFile(path, product->productIDPath().toUtf8());
        return path;
    }
    // A book file whose opening the customer declines.
    static QString writeDeclinedBook(const QString &path)
    {
        testsupport::writeFile(path, declinedContent());
        return path;
    }

private:
    // Shared by the writer and the reader so that they cannot drift apart. It must differ from the
    // product's ID path, because it is tested first.
    static QByteArray declinedContent() { return QByteArrayLiteral("declined"); }
    // Sets the error and returns false in one step, so each failing branch can simply return its
    // result.
    static bool fail(Error *error)
    {
        setError(error, LMError::error(LMErrorBookDataUnreadable, QStringLiteral("The book could not be read.")));
        return false;
    }
    BRProductPtr m_product;
};

} // namespace carttest
