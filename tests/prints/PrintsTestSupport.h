/*
 * Builds the surroundings of a print test: products with set sizes and prices, a temporary edition
 * on disk, a window that logs what is asked of it, and pictures. Creating a PrintsEdition writes
 * the bundle's files, makes it the main bundle and resets the shared objects; destroying it puts
 * the former bundle back and resets them again. Products from node() and group() get their price
 * through price(), and FixtureProtocol reads it back to price laid prints. Because activate()
 * resets the shared cart and model, a test fills them after its edition exists.
 */
#pragma once

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "chrome/LMChromeImages.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/LMImageUseTracker.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMPrintEntry.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/printing/LMQualityLevel.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "prints/ListDisplayHost.h"
#include "renderer/LMQualityIndicator.h"
#include "support/TestSupport.h"

namespace printstest {

// Lab data as a protocol attaches them: printed size, resolution, a price
// (currency units) and optional quantity levels {quantity, price}.
class FixtureData : public BRProtocolData
{
public:
    // Without levels the data report one price, for quantity 1.
    FixtureData(float price, QSizeF millimetres = QSizeF(89, 127), int dots = 10,
                QList<std::pair<int, float>> levels = {})
        : m_price(price), m_millimetres(millimetres), m_dots(dots), m_levels(std::move(levels))
    {
    }
    QSizeF pictureSize() const override { return m_millimetres; }
    int dotsPerMm() const override { return m_dots; }
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }
    int numberOfPrices() const override { return m_levels.isEmpty() ? 1 : int(m_levels.size()); }
    // Price numbers count from 1. With levels {1, 0.20} and {50, 0.10}, number 2 reads index 1 and
    // gives 50; number 3 is past the end, where QList::value() yields a default pair and so
    // quantity 0.
    int quantityForPriceNumber(int number) const override
    {
        return m_levels.isEmpty() ? 1 : m_levels.value(number - 1).first;
    }
    // Matches a level's quantity exactly and does not look for the nearest lower one. With levels
    // at 1 and 50, a quantity of 49 gets the plain price m_price.
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override
    {
        for (const auto &level : m_levels)
            if (level.first == quantity)
                return level.second;
        return m_price;
    }

private:
    float m_price;
    QSizeF m_millimetres;
    int m_dots;
    QList<std::pair<int, float>> m_levels;
};

// The lab's price of laid prints: the format's price times the count, in cents.
class FixtureProtocol : public TMSProtocol
{
public:
    // Three prints at 0.19 come to about 57 cents. A null format, or one without lab data, is
    // priced at 0.
    float calculatedPriceForPrints(const QVariantList &entries, const BRProductPtr &format) override
    {
        const BRProtocolDataPtr data = format ? format->protocolData() : nullptr;
        const float price = data ? data->defaultPrice() : 0.0f;
        return float(printentries::countPrints(printentries::fromVariantList(entries))) * price * 100.0f;
    }
};

// The id argument replaces any id already in the attributes, while a display name given there is
// kept. Otherwise the name is the id in braces, so "10x15" becomes "{10x15}", the same form as the
// "{Prints}" key in the edition's strings.
inline BRProductPtr node(const BRProductPtr &parent, const QString &id, QVariantMap attributes = {},
                         QVariantMap info = {})
{
    const BRProductPtr product = BRProduct::create();
    attributes.insert(BRProduct::IDKey, id);
    if (!attributes.contains(QStringLiteral("dispname")))
        attributes.insert(QStringLiteral("dispname"), QStringLiteral("{%1}").arg(id));
    product->setAttributes(attributes);
    product->setInfoAttributes(info);
    // Without a parent the product stays detached, which is how a root is made.
    if (parent)
        parent->addChild(product);
    return product;
}

// The id serves as the category name too, so a group can be found by either.
inline BRProductPtr group(const BRProductPtr &root, const QString &id, QVariantMap attributes = {})
{
    const BRProductPtr product = node(root, id, attributes);
    product->setCategoryName(id);
    return product;
}

// Uses a fixed 10 dots per mm, since the levels come after the resolution in the constructor of
// FixtureData.
inline void price(const BRProductPtr &product, float amount, QSizeF millimetres = QSizeF(89, 127),
                  QList<std::pair<int, float>> levels = {})
{
    auto data = std::make_shared<FixtureData>(amount, millimetres, 10, std::move(levels));
    data->setProduct(product);
    product->setProtocolData(data);
}

// A private edition: Info.plist with the given keys, English strings, the
// demo's interface pictures and a productinfo.xml the test writes; the
// shared settings, catalogue, cart, cutter, pool and tracker made afresh.
class PrintsEdition
{
public:
    // The files are written first and activate() comes last, because it switches the main bundle
    // to this folder and has the settings read from it.
    explicit PrintsEdition(const QVariantMap &infoKeys = {})
    {
        m_oldBundle = Bundle::main().bundlePath();
        // Has to be read before activate(): afterwards resourcePath() would name this edition's
        // own folder, and the copy below would have no source.
        m_demoResources = Bundle::main().resourcePath();
        // Creates the parent folders as well; QFile::copy() does not make missing directories.
        QDir().mkpath(resources() + QStringLiteral("/English.lproj"));
        // The demo's interface pictures, cut options and quality levels.
        for (const QString &file : QDir(m_demoResources).entryList({QStringLiteral("*.png"), QStringLiteral("cut_options.xml"),
                                                                     QStringLiteral("quality.xml")},
                                                                    QDir::Files))
            QFile::copy(m_demoResources + u'/' + file, resources() + u'/' + file);
        writeStrings({{"Currency Symbol", "EUR"}, {"from", "from"}, {"{Prints}", "Prints"}});
        // The tests give the shared model catalogues of their own.
        writeResource(QStringLiteral("products.xml"), "<productsdef/>");
        setInfo(infoKeys);
        LMProtocolController::setProtocolFactory(
            [](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
                return std::make_unique<FixtureProtocol>();
            });
        activate();
    }
    // The former bundle and factory are back in place before the reset, so shared objects made
    // later start from them. The temporary folder goes last, as members are destroyed after this
    // body has run.
    ~PrintsEdition()
    {
        Bundle::setMainBundlePath(m_oldBundle);
        LMProtocolController::setProtocolFactory(nullptr);
        reset();
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Edition"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }
    QString demoResources() const { return m_demoResources; }

    // Given keys win over the defaults: passing CFBundleVersion replaces "7.1". This only writes
    // the file, so a test calling it later needs activate() to have the new values read.
    void setInfo(const QVariantMap &keys)
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.prints-test"}, {"CFBundleExecutable", "Lumaro"},
                         {"CFBundleVersion", "7.1"}};
        info.insert(keys);
        testsupport::writeFile(path() + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info));
    }
    // Writes each pair as "key" = "value"; in UTF-8, with the texts put between the quotes as they
    // are, without escaping.
    void writeStrings(const QList<std::pair<QString, QString>> &strings)
    {
        QByteArray text;
        for (const auto &entry : strings)
            text += "\"" + entry.first.toUtf8() + "\" = \"" + entry.second.toUtf8() + "\";\n";
        testsupport::writeFile(resources() + QStringLiteral("/English.lproj/Localizable.strings"), text);
    }
    void writeResource(const QString &relative, const QByteArray &bytes)
    {
        testsupport::writeFile(resources() + u'/' + relative, bytes);
    }
    // Makes this the main bundle and everything read from it anew.
    void activate()
    {
        // The path is set before the reset, so whatever is created anew finds this bundle and not
        // the former one.
        Bundle::setMainBundlePath(path());
        reset();
        LMLocale::resetForTests({QStringLiteral("English")});
        // The result is dropped. Asking here, after bundle and language are set, means the
        // settings are first fetched with both in place.
        BRPreferences::preferences();
    }
    // Uses no member, so it serves both directions: activate() calls it with this edition as main
    // bundle, the destructor with the former one.
    static void reset()
    {
        BRShoppingCart::resetForTests();
        LMProductModel::resetForTests();
        LMProtocolController::resetForTests();
        BRPreferences::resetForTests();
        LMPrintsCutter::resetForTests();
        LMImageUseTracker::resetForTests();
        LMQualityIndicator::setLevelsForTests(std::nullopt);
        LMChromeImages::clearCache();
        // Only the pool's images go; picture files on disk stay and can be loaded again.
        BRImagePool::pool()->removeAllImagesForTests();
    }
    // A JPEG of that pixel size in the test's folder.
    QString picture(const QString &name, QSize size, const QColor &color = QColor(200, 120, 60)) const
    {
        // The file lies beside the edition folder, not in it. A second call with the same name
        // overwrites the first picture, and the image pool is not touched.
        const QString file = m_dir.path() + u'/' + name + QStringLiteral(".jpg");
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        image.save(file, "JPEG");
        return file;
    }

private:
    // Removes the folder with the edition and its pictures when the object is destroyed.
    QTemporaryDir m_dir;
    QString m_oldBundle;
    QString m_demoResources;
};

// The application controller of the list tests: a window with a right and
// a centre pane and a focusable grid, and a log of what the list asked.
class FakeListHost : public ListDisplayHost
{
public:
    // The grid has no stretch, and the centre pane gets twice the share of the right one. The
    // widgets are children of the window, which deletes them.
    FakeListHost()
    {
        auto *layout = new QHBoxLayout(&window);
        grid = new QWidget(&window);
        grid->setFocusPolicy(Qt::StrongFocus);
        grid->setObjectName(QStringLiteral("grid"));
        centre = pane(QStringLiteral("centre"));
        right = pane(QStringLiteral("right"));
        layout->addWidget(grid);
        layout->addWidget(centre, 2);
        layout->addWidget(right, 1);
        window.resize(900, 600);
    }
    QWidget *mainRightView() const override { return right; }
    QWidget *mainCenterView() const override { return centre; }
    // Empties the pane, then puts the view in. The target must have a layout, as the panes made by
    // pane() do. Former widgets are hidden and detached but not deleted, so they can be placed
    // again later; they no longer belong to the window. A view already in the pane is kept and
    // just added again.
    void placeViewInPane(QWidget *view, QWidget *target) override
    {
        QLayout *layout = target->layout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (item->widget() && item->widget() != view) {
                item->widget()->hide();
                item->widget()->setParent(nullptr);
            }
            // takeAt() hands over the item, so it is freed here; deleting a layout item leaves its
            // widget alive.
            delete item;
        }
        layout->addWidget(view);
        // A view hidden by an earlier call stays hidden when it gets a new parent, so it has to be
        // shown explicitly.
        view->show();
    }
    QWidget *imageGridView() const override { return grid; }
    void showPhotoBookDesigner() override { calls << QStringLiteral("book designer"); }
    void showProductDesigner() override { calls << QStringLiteral("product designer"); }
    void showCalendarDesigner() override { calls << QStringLiteral("calendar designer"); }
    // Logs the name with the request, as in "revert Poster", and reports success whatever the
    // name.
    bool revertProductDesignerViewsForCategoryName(const QString &name) override
    {
        calls << QStringLiteral("revert ") + name;
        return true;
    }
    void showShoppingCart() override { calls << QStringLiteral("cart"); }
    void changeProductCategory(const QString &name) override { calls << QStringLiteral("category ") + name; }
    void openPhotoBook() override { calls << QStringLiteral("open book"); }

    // Which pane shows the view: "right", "centre" or "".
    QString paneOf(const QWidget *view) const
    {
        // A null view and one without a parent, such as a view that placeViewInPane() has pushed
        // out, give the empty string.
        if (!view || !view->parentWidget())
            return {};
        // Looks at the direct parent only: a view nested deeper inside a pane counts as
        // "elsewhere".
        return view->parentWidget() == right ? QStringLiteral("right")
            : view->parentWidget() == centre ? QStringLiteral("centre")
                                              : QStringLiteral("elsewhere");
    }

    QWidget window;
    QWidget *grid = nullptr;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;
    // Requests in the order they came, each as a short text that tests can compare.
    QStringList calls;

private:
    // The layout is what placeViewInPane() works on; without margins a placed view fills the pane.
    QWidget *pane(const QString &name)
    {
        auto *widget = new QWidget(&window);
        widget->setObjectName(name);
        auto *layout = new QVBoxLayout(widget);
        layout->setContentsMargins(0, 0, 0, 0);
        return widget;
    }
};

// A landscape of that size in the colour (sky, sun and ground), written as a
// JPEG into the folder unless it is there, its previews loaded in the pool.
inline QString scenicPicture(const QString &folder, const QString &name, QSize size, QColor color)
{
    // Size and colour are not part of the file name, so a second call with the same folder and
    // name returns the first picture unchanged.
    const QString path = folder + u'/' + name + QStringLiteral(".jpg");
    if (!QFileInfo::exists(path)) {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, color.lighter(160));
        sky.setColorAt(1, color.darker(140));
        // Covers the whole image, which matters because a new QImage has uninitialised pixels.
        painter.fillRect(image.rect(), sky);
        painter.setBrush(QColor(255, 220, 80));
        painter.setPen(Qt::NoPen);
        // Both radii come from the height, so the sun is round: at 600 x 400 its centre is (180,
        // 140) and its radius 60.
        painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 0.35), size.height() * 0.15, size.height() * 0.15);
        painter.setBrush(color.darker(200));
        painter.drawRect(QRectF(0, size.height() * 0.7, size.width(), size.height() * 0.3));
        painter.end();
        image.save(path, "JPEG", 90);
    }
    // Also done for a file that was already there, since PrintsEdition::reset() may have emptied
    // the pool in between.
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    image->synchron_loadSmallImage();
    image->synchron_loadMidImage();
    image->synchron_loadBigImage();
    return path;
}

} // namespace printstest
