// How long the HTML price list and an order page take to write, against
// the least that work can cost.
//   writer - LMInfoWriter::writeHTMLWithRoot over a catalogue of 40
//            categories x 50 families x 4 formats with 3 price levels
//            (half the families priced alike, so level tables; half priced
//            differently, so "from" rows), and writeHTMLForOrderOverview
//            for a cart of 500 entries;
//   floor  - the same rows (level cells where a family's formats cost the
//            same, one "from" cell where they differ) formatted with the
//            same currency formatter and appended into one string, no
//            templates, no file.
// Goal on 2 cores: the price list within 2x its floor and under 150 ms;
// the time grows with the rows (run with a factor to see it).
// Usage: pricelist [factor]   (factor multiplies the families; default 1)

#include "BenchCheck.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMExtensions.h"
#include "model/cart/BRCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMInfoWriter.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kCategories = 40;
constexpr int kFamilies = 50;
constexpr int kFormats = 4;
constexpr int kCartEntries = 500;
constexpr int kRuns = 5;

class BenchPrices : public BRProtocolData
{
public:
    explicit BenchPrices(float price) : m_price(price) {}
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }
    float offsetPriceForProduct(const BRProduct *) const override { return 0.05f; }
    int numberOfPrices() const override { return 3; }
    int quantityForPriceNumber(int number) const override { return number == 1 ? 1 : number == 2 ? 10 : 100; }
    float defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const override
    {
        return quantity >= 100 ? m_price * 0.8f : quantity >= 10 ? m_price * 0.9f : m_price;
    }
    float offsetPriceForExclusivlyOrderedProductOfQuantity(int) const override { return 0.05f; }

private:
    float m_price;
};

class BenchProtocol : public TMSProtocol
{
public:
    std::optional<QVariantMap> calculateFeesForGroup(const QString &, int) override
    {
        return QVariantMap{{TMSCartBase, 150}, {TMSCartShipping, 395}};
    }
};

BRProductPtr benchNode(const BRProductPtr &parent, const QString &id, const QString &category)
{
    const BRProductPtr product = BRProduct::create();
    product->setAttributes({{BRProduct::IDKey, id}, {QStringLiteral("dispname"), id}});
    product->setCategoryName(category);
    if (parent)
        parent->addChild(product);
    return product;
}

BRProductPtr benchCatalogue(int families)
{
    const BRProductPtr root = benchNode(nullptr, QStringLiteral("root"), QString());
    for (int c = 0; c < kCategories; ++c) {
        const QString name = QStringLiteral("Prints %1").arg(c);
        const BRProductPtr category = benchNode(root, name, name);
        for (int f = 0; f < families; ++f) {
            const BRProductPtr family = benchNode(category, QStringLiteral("Family %1").arg(f), name);
            for (int k = 0; k < kFormats; ++k) {
                const BRProductPtr format = benchNode(family, QStringLiteral("Format %1").arg(k), name);
                const float price = f % 2 == 0 ? 0.29f : 0.29f + 0.1f * float(k);
                auto data = std::make_shared<BenchPrices>(price);
                data->setProduct(format);
                format->setProtocolData(data);
            }
        }
    }
    return root;
}

// The rows alone: the same texts, formatted the same way, into one string.
qsizetype floorPriceList(const BRProductPtr &root)
{
    const extensions::NumberFormatter money = extensions::currencyFormatter();
    QString page;
    for (const BRProductPtr &category : root->children()) {
        page += QStringLiteral("<table><tr><th>") + category->attribute(QStringLiteral("dispname")) +
                QStringLiteral("</th></tr>\n");
        for (const BRProductPtr &family : category->children()) {
            const BRProductPtr format = family->lowPricedProduct();
            const BRProtocolDataPtr data = format->protocolData();
            page += QStringLiteral("<tr><td>") + family->attribute(QStringLiteral("dispname")) + QStringLiteral("</td>");
            // Formats priced differently: one "from" price, as the writer's row has.
            if (format != family->highPricedProduct()) {
                page += QStringLiteral("<td>from ") + money.stringFromNumber(data->defaultPrice()) +
                        QStringLiteral("</td></tr>\n");
                continue;
            }
            for (int k = 1; k <= data->numberOfPrices(); ++k) {
                const int q = data->quantityForPriceNumber(k);
                page += QStringLiteral("<td>") +
                        money.stringFromNumber(data->defaultPriceForExclusivlyOrderedProductOfQuantity(q) +
                                               data->offsetPriceForExclusivlyOrderedProductOfQuantity(q)) +
                        QStringLiteral("</td>");
            }
            page += QStringLiteral("</tr>\n");
        }
        page += QStringLiteral("</table>");
    }
    return page.size();
}

template <typename Work>
double bestOf(Work work)
{
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

bool writeBenchFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int factor = argc > 1 ? std::max(1, atoi(argv[1])) : 1;
    QTemporaryDir dir;
    qputenv("XDG_CACHE_HOME", (dir.path() + QStringLiteral("/cache")).toUtf8());
    // An edition with the demo's templates.
    const QString contents = dir.path() + QStringLiteral("/Bench/Contents");
    const QString resources = contents + QStringLiteral("/Resources");
    writeBenchFile(contents + QStringLiteral("/Info.plist"),
                   PropertyList::toXml(QVariantMap{{"CFBundleIdentifier", "org.lumaro.bench"}, {"CFBundleExecutable", "Lumaro"}}));
    writeBenchFile(resources + QStringLiteral("/English.lproj/Localizable.strings"), "\"Currency Symbol\" = \"EUR\";\n");
    // A picture per category, as the demo edition has one for each of its categories.
    QFile logo(QStringLiteral(LUMARO_SOURCE_DIR "/resources/Resources/Images/pricelist/logo.png"));
    const QByteArray picture = logo.open(QIODevice::ReadOnly) ? logo.readAll() : QByteArray();
    for (int c = 0; c < kCategories; ++c)
        writeBenchFile(resources + QStringLiteral("/Images/pricelist/pricelist_prints %1.png").arg(c), picture);
    const QDir templates(QStringLiteral(LUMARO_SOURCE_DIR "/resources/Resources/html/pricelist"));
    for (const QString &name : templates.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile source(templates.filePath(name));
        if (source.open(QIODevice::ReadOnly))
            writeBenchFile(resources + QStringLiteral("/html/pricelist/") + name, source.readAll());
    }
    Bundle::setMainBundlePath(dir.path() + QStringLiteral("/Bench"));
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::setProtocolFactory(
        [](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> { return std::make_unique<BenchProtocol>(); });

    const int families = kFamilies * factor;
    const BRProductPtr root = benchCatalogue(families);
    LMInfoWriter *writer = LMInfoWriter::sharedWriter();
    const double list = bestOf([&] { writer->writeHTMLWithRoot(root); });
    const double floor = bestOf([&] { floorPriceList(root); });
    benchcheck::requireTime(list, "the price list measured nothing");
    benchcheck::requireTime(floor, "the price list's floor measured nothing");
    std::printf("price list, %d rows: writer %.1f ms, floor %.1f ms, ratio %.2f (goal: <= 2, writer < 150 ms)\n",
                kCategories * families, list, floor, list / floor);

    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    for (int i = 0; i < kCartEntries; ++i) {
        const BRProductPtr family = root->children().at(i % kCategories)->children().at(i % families);
        const BRCartItemPtr item = BRCartItem::create();
        item->setProduct(family);
        item->setCount(1 + i % 7);
        item->setPrice(0.29f * float(1 + i % 7));
        cart->addItem(item);
    }
    const double order = bestOf([&] { writer->writeHTMLForOrderOverview({{LMInfoSumPriceString, QStringLiteral("1.00 EUR")}}); });
    std::printf("order page, %d cart entries: writer %.1f ms\n", kCartEntries, order);
    return benchcheck::goalStatus(list <= 2 * floor && list < 150);
}
