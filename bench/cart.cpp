// The cart screen with a big cart: 300 entries (prints of 20 formats and 280
// designed items in four categories). It measures, in one run:
// - the reload and first paint of the screen, against the floor of the
//   visible rows' texts drawn with bare QPainter calls;
// - scrolling the list top to bottom in 80-point steps, each frame painted;
// - typing "99" into a row's count field that shows 1: 98 units, one
//   recalculation each, against the floor of the same 98 calculateCart
//   calls alone.
// The lab protocol is a stand-in that works totals out over every entry as
// the demo labs do (a price per product, one fee), so that a recalculation
// costs what a real one over 300 entries costs.
// Usage: cart [designed items] [print formats]   (default 280 20)

#include "BenchCheck.h"
#include "PrivateEdition.h"
#include "core/BRPreferences.h"
#include "helpers/LMExtensions.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMCartRow.h"
#include "order/LMCartView.h"
#include "order/LMOrderWizard.h"
#include "order/ShoppingCartDisplay.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Gives the same price whichever product is asked about, so each product's price is fixed when the
// catalogue is built.
class BenchPrice : public BRProtocolData
{
public:
    explicit BenchPrice(float price) : m_price(price) {}
    QSizeF pictureSize() const override { return QSizeF(102, 152); }
    int dotsPerMm() const override { return 12; }
    float defaultPriceForProduct(const BRProduct *) const override { return m_price; }

private:
    float m_price;
};

// Totals over every entry, in cents, as a lab protocol works them out.
class BenchProtocol : public TMSProtocol
{
public:
    bool supportsCDOrder() override { return true; }
    std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *cart) override
    {
        // Without a cart, or with an empty one, there is no list at all rather than an empty list.
        return cart && !cart->isEmpty() ? std::optional<QVariantList>(QVariantList{0, 1}) : std::nullopt;
    }
    void setShippingMethod(int method) override { m_shipping = method; }
    // Besides returning the totals, this writes a price into every entry, so each call touches the
    // whole cart.
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override
    {
        qint64 products = 0;
        for (const BRPrintsCartItemPtr &item : cart->prints()) {
            const int prints = printentries::countPrints(item->imagesToOrder());
            const BRProtocolDataPtr data = item->product()->protocolData();
            // A print entry's price is in cents: the unit price is rounded to whole cents first,
            // then multiplied, so 10 prints at 0.19 give 190.
            item->setPrice(float(prints) * std::round(data->defaultPrice() * 100.0f));
            products += qint64(item->price());
        }
        for (const BRCartItemPtr &item : cart->items()) {
            const BRProtocolDataPtr data = item->product()->protocolData();
            // A designed item's price is in whole currency units and covers its full count. Only
            // the sum is turned into cents: 3 at 9.95 is 29.85 and adds 2985.
            item->setPrice(float(item->count()) * data->defaultPrice());
            products += std::llround(double(item->price()) * 100.0);
        }
        // Method 1 costs 490 cents; any other is free.
        const int shipping = m_shipping == 1 ? 490 : 0;
        // All amounts are in cents. Base, payment and coupon are zero, so the total with and
        // without payment and coupon is the same sum.
        return QVariantMap{{TMSCartProducts, products}, {TMSCartBase, 0},       {TMSCartShipping, shipping},
                           {TMSCartPayment, 0},         {TMSCartCoupon, 0},     {TMSCartTotal, products + shipping},
                           {TMSCartTotalWithoutPaymentAndCoupon, products + shipping}};
    }

private:
    int m_shipping = 0;
};

// Gives the display an order controller that does nothing, so no order steps enter the timings.
class BenchWizard : public LMOrderWizard
{
public:
    void setDelegate(LMOrderWizardDelegate *) override {}
    void configureOrder() override {}
    void startOrderWithCoupon(const QString &) override {}
};

// Builds one catalogue node and hangs it under parent; a null parent leaves it unattached.
BRProductPtr node(const BRProductPtr &parent, const QString &id, const QString &name, const QString &category)
{
    const BRProductPtr product = BRProduct::create();
    product->setAttributes({{QStringLiteral("id"), id}, {QStringLiteral("dispname"), name}});
    product->setCategoryName(category);
    if (parent)
        parent->addChild(product);
    return product;
}

// Reads the timer without restarting it, so a second reading includes the first. The rebuild and
// reload times below depend on this.
double milliseconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The floor of a frame: the visible rows' texts with bare QPainter calls.
double textFloor(const QSize &size, int rows)
{
    // The image and the currency formatter are made before the clock starts; only drawing and
    // number formatting count towards the floor.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const extensions::NumberFormatter currency = extensions::currencyFormatter();
    QElapsedTimer timer;
    timer.start();
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    QFont title = painter.font();
    title.setPixelSize(18);
    QFont text = painter.font();
    text.setPixelSize(14);
    for (int row = 0; row < rows; ++row) {
        // Rows are 80 points apart, the same height main uses to work out how many are visible.
        const int y = 40 + row * 80;
        const int right = size.width();
        painter.setFont(title);
        painter.drawText(QRectF(110, y + 5, right - 420, 22), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Wall Calendar A3 (Starting in January)"));
        painter.setFont(text);
        painter.drawText(QRectF(right - 320, y + 15, 100, 18), Qt::AlignRight, QStringLiteral("Quantity:"));
        painter.drawText(QRectF(right - 200, y + 15, 80, 18), Qt::AlignRight, QStringLiteral("Item Price"));
        painter.drawText(QRectF(right - 200, y + 40, 80, 18), Qt::AlignRight, currency.stringFromNumber(24.95));
        painter.drawText(QRectF(right - 110, y + 15, 80, 18), Qt::AlignRight, QStringLiteral("Price"));
        painter.drawText(QRectF(right - 110, y + 40, 80, 18), Qt::AlignRight, currency.stringFromNumber(24.95 * 3));
    }
    // Ended before the clock is read, so that any drawing still pending is part of the time.
    painter.end();
    return milliseconds(timer);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Arguments that are not numbers read as 0 and are raised to 1, so there is at least one
    // designed item and one format.
    const int designed = argc > 1 ? std::max(1, atoi(argv[1])) : 280;
    const int formats = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    // A private home and edition.
    QTemporaryDir home;
    if (!privateedition::useEditionIn(home))
        return 1;
    // Installed before the cart and the screen are set up, so that the controller builds this
    // protocol; the requested kind makes no difference.
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
        return std::make_unique<BenchProtocol>();
    });

    // The catalogue: print formats, and four categories of designed products.
    const BRProductPtr root = BRProduct::create();
    root->setAttributes({{QStringLiteral("id"), QStringLiteral("root")}});
    const BRProductPtr prints = node(root, QStringLiteral("Prints"), QStringLiteral("Prints"), QStringLiteral("Prints"));
    for (int i = 0; i < formats; ++i) {
        const BRProductPtr format = node(prints, QStringLiteral("f%1").arg(i), QStringLiteral("Format %1").arg(i), QStringLiteral("Prints"));
        // Prices rise by a cent per format, from 0.19 for the first to 0.38 for the twentieth.
        auto data = std::make_shared<BenchPrice>(0.19f + 0.01f * float(i));
        data->setProduct(format);
        format->setProtocolData(data);
    }
    QList<BRProductPtr> products;
    const QStringList categories{QStringLiteral("Calendars"), QStringLiteral("PhotoBooks"), QStringLiteral("PhotoCards"),
                                 QStringLiteral("Canvas")};
    for (const QString &category : categories) {
        const BRProductPtr group = node(root, category, category, category);
        for (int p = 0; p < 5; ++p) {
            const BRProductPtr product = node(group, QStringLiteral("p%1").arg(p), QStringLiteral("%1 product %2").arg(category).arg(p), category);
            const BRProductPtr variant = node(product, QStringLiteral("v"), QStringLiteral("Starting in January"), category);
            // The price data is set on the product, while the cart receives its variant.
            // calculateCart uses the data without a null check, so asking the variant for
            // protocolData() has to reach the parent's.
            product->setProtocolData(std::make_shared<BenchPrice>(9.95f + float(p)));
            products << variant;
        }
    }
    LMProductModel::sharedModel()->setRootProduct(root);

    // The cart: every format with 5 pictures, then the designed items.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    // Passes the parent of all formats; the loop over cart->prints() below then fills the entries
    // this made.
    cart->addPrintObject(prints);
    QImage picture(64, 48, QImage::Format_RGB32);
    // Five small real files, shared by all formats, so the print entries refer to pictures that
    // can be loaded.
    picture.fill(Qt::darkCyan);
    QStringList pictures;
    for (int i = 0; i < 5; ++i) {
        pictures << home.path() + QStringLiteral("/p%1.jpg").arg(i);
        picture.save(pictures.last());
    }
    for (const BRPrintsCartItemPtr &item : cart->prints()) {
        for (const QString &path : pictures)
            item->addImage(path, 2);
        item->setWillOrder(true);
        // Marks every picture not yet ordered. calculateCart counts only imagesToOrder(), so
        // pictures left unmarked would not be priced.
        item->willOrderImages(item->notOrderedImages());
    }
    for (int i = 0; i < designed; ++i) {
        const BRCartItemPtr item = BRCartItem::create();
        // Cycles through the 20 variants, with counts going 1, 2, 3, 1 and so on. The first item
        // always has a count of 1, which the typing test needs to find.
        item->setProduct(products.at(i % products.size()));
        item->setCount(1 + i % 3);
        cart->addItem(item);
    }

    BenchWizard wizard;
    ShoppingCartDisplay display;
    display.setOrderController(&wizard);
    QWidget *screen = display.cartView();
    screen->resize(1280, 800);
    screen->show();
    // Lets the show and resize events run before the display is set up, so that it starts from the
    // real window size.
    QCoreApplication::processEvents();
    display.awakeFromNib();
    QCoreApplication::processEvents();

    // 1. Reload and first paint.
    BRImagePool::pool()->removeAllImagesForTests();
    QElapsedTimer timer;
    timer.start();
    display.reloadData();
    const double rebuild = milliseconds(timer);
    // repaint() paints at once, whereas update() would only queue a paint and leave it out of the
    // time.
    display.listScrollView()->viewport()->repaint();
    // Counted from the same start as the rebuild, so it covers the rebuild and the paint together.
    const double reload = milliseconds(timer);
    QScrollArea *scroll = display.listScrollView();
    const QSize viewport = scroll->viewport()->size();
    // The extra row stands for one that is partly visible: a viewport 600 points high gives 7 + 1
    // = 8.
    const int visibleRows = viewport.height() / 80 + 1;
    // The floor at its best of five, fonts and caches warm.
    double textFloorMs = textFloor(viewport, visibleRows);
    for (int run = 0; run < 5; ++run)
        textFloorMs = std::min(textFloorMs, textFloor(viewport, visibleRows));
    benchcheck::require(display.listView()->numberOfRows() >= formats + designed, "the cart list shows fewer rows than entries");
    benchcheck::requireTime(reload, "the reload measured nothing");
    benchcheck::requireTime(textFloorMs, "the text floor measured nothing");
    std::printf("entries: %d (%d print formats, %d designed items), rows %d, list %d points high\n",
                formats + designed, formats, designed, display.listView()->numberOfRows(), display.listView()->height());
    std::printf("reload and first paint: %.1f ms (goal under 100), of which the rebuild %.1f ms; floor, %d rows' texts with bare QPainter: %.2f ms\n",
                reload, rebuild, visibleRows, textFloorMs);

    // 2. Scrolling in 80-point steps.
    QScrollBar *bar = scroll->verticalScrollBar();
    std::vector<double> frames;
    double moving = 0;
    // Stops at the last multiple of 80 within the range; with a maximum of 1000 the final position
    // is 960.
    for (int value = 0; value <= bar->maximum(); value += 80) {
        timer.restart();
        bar->setValue(value);
        // Sums only the time spent moving the list. The timer runs on, so the frame time stored
        // below includes the move and the paint.
        moving += milliseconds(timer);
        scroll->viewport()->repaint();
        frames.push_back(milliseconds(timer));
        // Traced here because the sort below loses the link between a frame and its scroll
        // position.
        if (qEnvironmentVariableIsSet("CART_TRACE"))
            std::printf("frame at %d: %.2f ms\n", value, frames.back());
    }
    benchcheck::require(!frames.empty(), "scrolling the cart drew no frame");
    // Sorted so that the worst, the percentile and the median can be read by position.
    std::sort(frames.begin(), frames.end());
    const double worst = frames.empty() ? 0 : frames.back();
    // With 300 frames this is index 297, the third slowest; with 50 it is index 49, the slowest
    // itself.
    const double p99 = frames.empty() ? 0 : frames.at(std::min(frames.size() - 1, size_t(double(frames.size()) * 0.99)));
    double median = frames.empty() ? 0 : frames.at(frames.size() / 2);
    std::printf("scrolling: %zu frames, worst %.2f ms, 99th percentile %.2f ms, median %.2f ms, of which moving the list %.2f ms"
                " (goal: none over 16); floor a frame %.2f ms\n",
                frames.size(), worst, p99, median, frames.empty() ? 0 : moving / double(frames.size()), textFloorMs);

    // 3. "99" typed into a row that shows 1.
    bar->setValue(0);
    int rowIndex = -1;
    // Takes the first designed row with a count of 1; print rows are passed over. Row and item are
    // looked up by the same index.
    for (int i = 0; i < display.listView()->numberOfRows(); ++i)
        if (!display.listView()->rowAtIndex(i)->isPrintsCartItem() && display.listView()->itemAtIndex(i)->count() == 1) {
            rowIndex = i;
            break;
        }
    // Checked before the index is used, as -1 would name no row.
    benchcheck::require(rowIndex >= 0, "no designed row shows a count of 1");
    LMCartRow *row = display.listView()->rowAtIndex(rowIndex);
    // The list was left scrolled back to the top, and the row may lie below the visible part.
    scroll->ensureWidgetVisible(row->countField());
    QCoreApplication::processEvents();
    QLineEdit *field = row->countField();
    TMSProtocol *protocol = LMProtocolController::sharedController()->networkProtocol();
    // Best of five runs each: the raise, and its floor.
    double raise = 1e9, raiseFloor = 1e9;
    int reached = 0;
    for (int run = 0; run < 5; ++run) {
        // Each run starts again from 1, in both the item and the field, since the run before left
        // them at 99.
        row->item()->setCount(1);
        field->setText(QStringLiteral("1"));
        field->setFocus();
        // With the old text selected, the typed digits replace the 1 instead of being added to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("99"));
        // Restarted after the digits are typed, so the raise is timed from Return alone. keyClick
        // delivers the key before it returns, so work done in the field's handlers is counted.
        timer.restart();
        QTest::keyClick(field, Qt::Key_Return);
        raise = std::min(raise, milliseconds(timer));
        reached = row->item()->count();
        timer.restart();
        // From 1 to 99 is 98 steps, one calculation for each.
        for (int unit = 0; unit < 98; ++unit)
            protocol->calculateCart(cart);
        raiseFloor = std::min(raiseFloor, milliseconds(timer));
    }
    // Checks the count reached in the last run; without it, a raise that stopped early would look
    // fast.
    benchcheck::require(reached == 99, "typing 99 did not raise the count to 99");
    benchcheck::requireTime(raiseFloor, "the raise's floor measured nothing");
    std::printf("typing 99 into a row of 1: %.2f ms for %d units; floor, 98 calculateCart calls: %.2f ms; ratio %.2f (goal at most 1.3)\n",
                raise, reached - 1, raiseFloor, raise / raiseFloor);
    // All three goals must hold together: the reload with its first paint, the slowest scrolling
    // frame, and the raise against its floor.
    return benchcheck::goalStatus(reload < 100 && worst <= 16 && raise <= 1.3 * raiseFloor);
}
