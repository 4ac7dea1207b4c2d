#pragma once

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include <condition_variable>
#include <mutex>

#include "helpers/LMFileFormats.h"
#include "images/BRImageDataReader.h"
#include "model/cart/BRPrintsCartItem.h"
#include "prints/BRPrintsImageView.h"
#include "prints/PrintsDisplay.h"

#include "helpers/ScriptedAlertPresenter.h"
#include "PrintsTestSupport.h"

namespace printsscreen {

using namespace printstest;

// Lab data of a format: its print size, price (currency units) and the
// prints its pocket covers.
class FormatData : public FixtureData
{
public:
    FormatData(float price, QSizeF millimetres, int covered) : FixtureData(price, millimetres), m_covered(covered) {}
    int coveredByPocket() const override { return m_covered; }

private:
    int m_covered;
};

// A lab that prices prints at the format's price per print, keeps the cart's
// total at what the test sets (else the ordered prints' prices), answers the
// group question as told and counts what it was asked. It calculates the cart
// itself on a worker, waiting for the test, when labCalculates is set.
class FakeLab : public TMSProtocol
{
public:
    float calculatedPriceForPrints(const QVariantList &entries, const BRProductPtr &format) override
    {
        const BRProtocolDataPtr data = format ? format->protocolData() : nullptr;
        return data ? float(printentries::countPrints(entries)) * data->defaultPrice() * 100.0f : 0.0f;
    }
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override
    {
        ++calculations;
        qlonglong total = 0;
        for (const BRPrintsCartItemPtr &item : cart->prints()) {
            item->setPrice(calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()), item->product()));
            total += qlonglong(item->price());
        }
        const QVariantMap totals{{TMSCartTotal, fixedTotal.value_or(total)}};
        cart->setPriceInfo(totals);
        return totals;
    }
    std::optional<QStringList> canMixGroup(const QString &group) override
    {
        mixAsked << group;
        if (group.isNull())
            return std::nullopt;
        return mixAnswer.value_or(QStringList{group});
    }
    std::optional<QVariant> labCartCalculationRequest(BRShoppingCart *) override
    {
        if (!labCalculates)
            return std::nullopt;
        return QVariant(++requests);
    }
    QVariant askLabForCartCalculation(const QVariant &request) override
    {
        std::unique_lock lock(mutex);
        released.wait(lock, [this] { return answering; });
        return request;
    }
    std::optional<QVariantMap> applyLabCartCalculation(BRShoppingCart *cart, const QVariant &reply) override
    {
        applied << reply.toInt();
        for (const BRPrintsCartItemPtr &item : cart->prints())
            item->setOffset(labOffset);
        return QVariantMap{};
    }
    void answer()
    {
        std::lock_guard lock(mutex);
        answering = true;
        released.notify_all();
    }

    int calculations = 0;
    std::optional<qlonglong> fixedTotal;
    std::optional<QStringList> mixAnswer;
    QStringList mixAsked;
    bool labCalculates = false;
    int requests = 0;
    QList<int> applied;
    float labOffset = 0;
    std::mutex mutex;
    std::condition_variable released;
    bool answering = false;
};

// The catalogue of the prints screen tests: a "Prints" group of a 2/3
// format (10x15), a 3/4 one (10x13), a smaller 2/3 one (9x13), a square one
// (var) and a pocket format covering 20 prints; a "Poster" group with one.
struct Catalogue
{
    explicit Catalogue(int pocketCovers = 20)
    {
        root = BRProduct::create();
        root->setAttributes({{"id", "root"}});
        prints = group(root, QStringLiteral("Prints"), {{"dispname", "{Prints}"}, {"defchild", "10x15"}});
        f10x15 = format(prints, "10x15", 0.19f, QSizeF(102, 152));
        f10x13 = format(prints, "10x13", 0.17f, QSizeF(102, 136));
        f9x13 = format(prints, "9x13", 0.15f, QSizeF(89, 127));
        square = format(prints, "square", 0.50f, QSizeF(100, 100));
        pocket = format(prints, "5x7", 0.39f, QSizeF(51, 76), pocketCovers);
        pocket->setAttributes([&] {
            QVariantMap attributes = pocket->attributes();
            attributes.insert(QStringLiteral("is_pocket"), QStringLiteral("1"));
            return attributes;
        }());
        posters = group(root, QStringLiteral("Poster"), {{"dispname", "{Poster}"}});
        a3 = format(posters, "A3", 9.99f, QSizeF(297, 420));
    }
    static BRProductPtr format(const BRProductPtr &parent, const char *id, float amount, QSizeF size, int covered = 0)
    {
        const BRProductPtr product = node(parent, QString::fromLatin1(id), {}, {});
        auto data = std::make_shared<FormatData>(amount, size, covered);
        data->setProduct(product);
        product->setProtocolData(data);
        return product;
    }

    BRProductPtr root, prints, f10x15, f10x13, f9x13, square, pocket, posters, a3;
};

// A prints screen on the fixture catalogue in a host window, the fake lab
// behind it and a scripted alert presenter.
class Screen
{
public:
    // With screenCart (not owned) the screen lays its pictures there, not in the shared cart.
    explicit Screen(const QVariantMap &infoKeys = {}, int pocketCovers = 20, BRShoppingCart *screenCart = nullptr)
        : edition(infoKeys), m_cart(screenCart ? screenCart : BRShoppingCart::sharedShoppingCart())
    {
        LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
            return std::make_unique<FakeLab>();
        });
        LMProtocolController::resetForTests();
        LMFileFormats::resetTemporaryDirectoryForTests();
        catalogue = std::make_unique<Catalogue>(pocketCovers);
        LMProductModel::sharedModel()->setRootProduct(catalogue->root);
        m_cart->addPrintObject(catalogue->prints);
        m_cart->addPrintObject(catalogue->posters);
        display = std::make_unique<PrintsDisplay>();
        display->setAppController(&host);
        if (screenCart)
            display->setShoppingCart(screenCart);
        display->awakeFromNib();
        display->showListView();
        display->setProductCategoryIdentifier(QStringLiteral("Prints"));
        host.window.resize(1000, 700);
    }
    ~Screen()
    {
        display.reset();
        BRShoppingCart::resetForTests();
    }

    FakeLab &lab() const { return *dynamic_cast<FakeLab *>(LMProtocolController::sharedController()->networkProtocol()); }
    BRShoppingCart &cart() const { return *m_cart; }
    BRPrintsCartItemPtr item(const BRProductPtr &format) const { return cart().printsCartItemForProduct(format); }

    // Selects the row of the format and opens it in the detail panel.
    void open(const BRProductPtr &format)
    {
        selectRow(format);
        display->showDetailView();
    }
    void selectRow(const BRProductPtr &format)
    {
        const int row = int(display->productList().indexOf(format));
        display->tableView()->selectionModel()->setCurrentIndex(display->tableView()->model()->index(row, 0),
                                                                QItemSelectionModel::ClearAndSelect);
        display->syncProductImageView();
    }
    // Whether the window came on screen.
    bool show()
    {
        host.window.show();
        const bool exposed = QTest::qWaitForWindowExposed(&host.window);
        QCoreApplication::processEvents();
        return exposed;
    }
    // A JPEG of that size, in the pool.
    QString picture(const QString &name, QSize size = QSize(600, 400))
    {
        const QString path = edition.picture(name, size);
        BRImagePool::pool()->imageForPath(path);
        return path;
    }
    // Laid pictures whose sizes were not known are checked once the size
    // reader has them, through the event loop.
    static void sizesRead()
    {
        BRImageDataReader::sharedReader()->waitUntilIdleForTests();
        QCoreApplication::processEvents();
    }
    int count(const BRProductPtr &format, const QString &path) const
    {
        const BRPrintsCartItemPtr prints = item(format);
        return prints ? prints->dictionaryForImageAtPath(path).count : 0;
    }
    int useCount(const BRProductPtr &format, const QString &path) const
    {
        return LMImageUseTracker::sharedTracker()->useCountForKey(
            LMImageUseTracker::keyForProduct(format->productIDPath(), path));
    }
    QStringList gridPaths() const
    {
        QStringList paths;
        for (int index = 0; index < display->imageView()->numberOfImages(); ++index)
            paths << display->imageView()->attributesAtIndex(index).value(QStringLiteral("ImagePath")).toString();
        return paths;
    }

    PrintsEdition edition;
    std::unique_ptr<Catalogue> catalogue;
    FakeListHost host;
    ScriptedAlertPresenter alerts;
    std::unique_ptr<PrintsDisplay> display;

private:
    BRShoppingCart *m_cart;
};

inline QVariantMap record(const QString &path, const QVariantMap &more = {})
{
    QVariantMap attributes{{QStringLiteral("ImagePath"), path}};
    attributes.insert(more);
    return attributes;
}

// "BRPasterboardType" data of these paths.
inline QMimeData *pictureData(const QVariant &list)
{
    auto *data = new QMimeData;
    data->setData(BRListTableView::PasteboardType, PropertyList::toXml(list));
    return data;
}

} // namespace printsscreen
