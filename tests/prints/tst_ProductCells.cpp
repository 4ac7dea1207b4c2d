// The rows of the product lists on a fixture catalogue: prices and their
// prefixes, the cart mark, the edited tint, the picture box of a print
// format and its quality warning.
#include <QtTest>

#include <QPainter>
#include <QListView>
#include <QStandardItemModel>

#include <sys/stat.h>

#include "core/BRBundleKeys.h"
#include "images/BRImage.h"
#include "images/BRImageDataReader.h"
#include "platform/NotificationCenter.h"
#include "model/cart/BRPrintsCartItem.h"
#include "prints/BRPrintsCell.h"
#include "prints/BRProductCell.h"
#include "prints/LMProductListModel.h"

#include "PrintsTestSupport.h"

using namespace printstest;

namespace {

// Default frame of render() and of the geometry checks, so a position asked of a cell matches the
// pixels drawn. QRectF::right() is x plus width, here 400, which puts a cart mark without a price
// at 390.
const QRectF kRow(0, 0, 400, 70);

// A product tree built from the root down, because group() and node() take the parent they hang a
// product under. wall and its two children start without prices so that a test can choose them,
// and plain stays without one.
struct Catalogue
{
    Catalogue()
    {
        root = BRProduct::create();
        root->setAttributes({{"id", "root"}});
        calendars = group(root, QStringLiteral("Calendars"));
        wall = node(calendars, QStringLiteral("wall"));
        january = node(wall, QStringLiteral("january"));
        july = node(wall, QStringLiteral("july"));
        books = group(root, QStringLiteral("PhotoBooks"));
        book = node(books, QStringLiteral("book"));
        price(book, 19.99f);
        plain = node(calendars, QStringLiteral("plain"));
        prints = group(root, QStringLiteral("Prints"));
        // The size stands twice, as attributes of the product and as the size handed to price() on
        // the next line; keep both in step.
        classic = node(prints, QStringLiteral("9x13"), {{"width", "89"}, {"height", "127"}});
        price(classic, 0.19f, QSizeF(89, 127));
        node(classic, QStringLiteral("glossy"));
        pocket = node(prints, QStringLiteral("5x7"));
        // Two quantity levels, 0.39 from one print and 0.29 from fifty. quantityLevelsShowFrom()
        // depends on there being more than one.
        price(pocket, 0.39f, QSizeF(51, 76), {{1, 0.39f}, {50, 0.29f}});
    }
    BRProductPtr root, calendars, wall, january, july, books, book, plain, prints, classic, pocket;
};

// The image is as large as the frame but the cell paints at the frame's own coordinates, so a
// frame that doesn't start at 0, 0 would fall partly outside it. The white fill is needed because
// a new QImage is uninitialised and the tests read untouched pixels as white.
QImage render(BRProductCell &cell, bool highlighted, QRectF frame = kRow)
{
    QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, frame, highlighted, nullptr);
    return image;
}

// Pixels darker than mid grey inside rect.
int darkPixels(const QImage &image, const QRect &rect)
{
    // The rect is clipped to the image, so callers may pass one that reaches past the edge; one
    // wholly outside counts 0. QRect's right() and bottom() are the last pixels inside, hence <=
    // in the loops. qGray() weighs the channels, so pure red comes to 87 and counts as dark.
    int dark = 0;
    for (int y = std::max(0, rect.top()); y <= std::min(image.height() - 1, rect.bottom()); ++y)
        for (int x = std::max(0, rect.left()); x <= std::min(image.width() - 1, rect.right()); ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    return dark;
}

// A list of one format's row, drawn by a prints cell as the prints screen draws it.
struct FormatRow
{
    explicit FormatRow(const BRProductPtr &format) : model(1, 1)
    {
        // The delegate finds its product through this role, so the row has no other data.
        model.setData(model.index(0, 0), QVariant::fromValue(format), LMProductListModel::ProductRole);
        view.resize(400, 200);
        view.setModel(&model);
        cell = new BRPrintsCell(&view);
        view.setItemDelegate(cell);
    }
    // Declared before the view, so the view is destroyed first and doesn't outlive the model it
    // shows.
    QStandardItemModel model;
    QListView view;
    BRPrintsCell *cell = nullptr;
};

// Services of a prints row that answer as the test says and note what was asked.
struct FakeCellServices final : BRPrintsCellServices
{
    std::shared_ptr<BRImage> imageForPath(const QString &path) override
    {
        // Notes the path and then answers from the shared pool, so a picture that laid() has
        // loaded is found here with its preview.
        asked << path;
        return BRImagePool::pool()->imageForPath(path);
    }
    // In cents: 250 is shown as "2.50 EUR". The entries and the product are ignored, so the amount
    // is the total whatever the print count.
    float priceOfPrints(const LMPrintEntryList &, const BRProductPtr &) override { return labCents; }
    QVariantMap priceInfoForProduct(const BRProductPtr &) override { return priceInfo; }
    bool editionSwitch(const QString &key) override { return switches.contains(key); }
    LMPrintPtr cutPrint(const QImage &, const LMPrintProductPtr &, int) override
    {
        // Only counts the call. Without a print to hand back, the cell still has to list the
        // picture, which rowDrawsFromTheServicesItIsHanded() checks.
        ++cuts;
        return nullptr;
    }

    QStringList asked;
    float labCents = 0;
    QVariantMap priceInfo;
    QSet<QString> switches;
    int cuts = 0;
};

} // namespace

// QtTest runs init() before and cleanup() after each data row, so every row starts with a new
// edition and catalogue. The _data functions run before init() and must not touch m_catalogue. A
// test usually sets prices or lays prints, hands a product to a cell, then compares the cell's
// strings and frames or the pixels from render(). Tests that depend on repaints use a real list
// view through FormatRow instead.
class tst_ProductCells : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fromOnlyWithADearerFormat_data();
    void fromOnlyWithADearerFormat();
    void productWithoutLabData();
    void bookWithoutPrices();
    void editedRowIsTinted_data();
    void editedRowIsTinted();
    void otherRowValuesAreIgnored();
    void formatWithoutPictures();
    void pricesOfLaidPrints_data();
    void pricesOfLaidPrints();
    void quantityLevelsShowFrom();
    void noPricesForPrints();
    void lastThreePicturesInTheBox();
    void missingPreviewIsAskedForAndItsRowRedrawn();
    void pictureSizesAreReadOffTheMainThread();
    void overlayFrames_data();
    void overlayFrames();
    void qualityWarning_data();
    void qualityWarning();
    void qualityButtonOpensTheSheet();
    void neededWidthCountsTheImages();
    void rowDrawsFromTheServicesItIsHanded();

private:
    // Replaces the catalogue as well, so a test calls it before it takes products from m_catalogue
    // or lays prints.
    void activate(const QVariantMap &keys);
    BRPrintsCartItemPtr laid(const BRProductPtr &format, const QList<std::pair<QSize, int>> &pictures);

    std::unique_ptr<PrintsEdition> m_edition;
    std::unique_ptr<Catalogue> m_catalogue;
};

void tst_ProductCells::init()
{
    // The edition must exist before activate(), which writes its keys into it.
    m_edition = std::make_unique<PrintsEdition>();
    activate({});
}

void tst_ProductCells::cleanup()
{
    // Released in the reverse order of building: the catalogue was made while the edition was
    // active.
    m_catalogue.reset();
    m_edition.reset();
}

void tst_ProductCells::activate(const QVariantMap &keys)
{
    // The keys are set before the edition is activated, and the catalogue is built after that. The
    // model then gets the new root and the cart the new prints group; without these two steps both
    // would still be working with the products of the previous catalogue.
    m_edition->setInfo(keys);
    m_edition->activate();
    m_catalogue = std::make_unique<Catalogue>();
    LMProductModel::sharedModel()->setRootProduct(m_catalogue->root);
    BRShoppingCart::sharedShoppingCart()->addPrintObject(m_catalogue->prints);
}

// Adds one picture for each pair of pixel size and print count to the cart's item for the format.
// The oldest comes first, which the stacking order in lastThreePicturesInTheBox() relies on.
BRPrintsCartItemPtr tst_ProductCells::laid(const BRProductPtr &format, const QList<std::pair<QSize, int>> &pictures)
{
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsItemForProduct(format);
    // Restarts with each call, so a second call in the same test would use the names p0, p1 and so
    // on again.
    int n = 0;
    for (const auto &[size, count] : pictures) {
        const QString path = m_edition->picture(QStringLiteral("p%1").arg(n++), size);
        item->addImage(path, count);
        // The box draws what is in memory, the warning what is known.
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
        // Loads at once, so a test can render without running the event loop. Tests about late
        // previews or sizes add their pictures by hand to keep this step out.
        image->synchron_loadSmallImage();
        image->imageData();
    }
    return item;
}

void tst_ProductCells::fromOnlyWithADearerFormat_data()
{
    QTest::addColumn<float>("january");
    QTest::addColumn<float>("july");
    QTest::addColumn<QString>("expected");
    // The columns follow the order of the formats under wall. The first one's price is shown, and
    // "from" is added only if another is dearer: 9.99 before 12.50 gives "from 9.99 EUR", while
    // 12.50 before 9.99 gives plain "12.50 EUR", not the lower price.
    QTest::newRow("a dearer format") << 9.99f << 12.5f << "from 9.99 EUR";
    QTest::newRow("one price") << 9.99f << 9.99f << "9.99 EUR";
    QTest::newRow("the first is the dearest") << 12.5f << 9.99f << "12.50 EUR";
}

void tst_ProductCells::fromOnlyWithADearerFormat()
{
    QFETCH(float, january);
    QFETCH(float, july);
    QFETCH(QString, expected);
    // The prices go on the children only; wall, which the cell is given, has none of its own and
    // must take its text from them.
    price(m_catalogue->january, january);
    price(m_catalogue->july, july);
    BRProductCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->wall));
    QCOMPARE(cell.product(), m_catalogue->wall);
    QCOMPARE(cell.priceString(), std::optional<QString>(expected));
    QVERIFY(!cell.isBook());
}

void tst_ProductCells::productWithoutLabData()
{
    BRProductCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->plain));
    // price() is the raw number with six decimals, priceString() the text for the row with two
    // decimals and the currency. A product without a price yields zero in both, not an absent
    // value.
    QCOMPARE(cell.price(), QStringLiteral("0.000000"));
    QCOMPARE(cell.priceString(), std::optional<QString>(QStringLiteral("0.00 EUR")));
}

void tst_ProductCells::bookWithoutPrices()
{
    // Comes first because it replaces the catalogue; the book put into the cart below must be the
    // one the cell is given.
    activate({{"noPricesPhotobooks", true}});
    const BRCartItemPtr item = BRCartItem::create();
    item->setProduct(m_catalogue->book);
    BRShoppingCart::sharedShoppingCart()->addItem(item);
    BRProductCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->book));
    QVERIFY(cell.isBook());
    // An empty string, not an absent one: the row has no price text but keeps its cart mark. For
    // prints, noPricesForPrints() expects std::nullopt, and there the mark goes too.
    QCOMPARE(cell.priceString(), std::optional<QString>(QString()));
    // No price: the cart mark stands at the row's right margin.
    const QRectF mark = cell.cartMarkRect(QString(), kRow);
    // 400 less the margin of 10, so 390. With a price the mark has to make room for the text, and
    // its right edge must lie left of 360.
    QCOMPARE(mark.right(), kRow.right() - 10);
    const QRectF priced = cell.cartMarkRect(QStringLiteral("19.99 EUR"), kRow);
    QVERIFY(priced.right() < mark.right() - 30);
    const QImage drawn = render(cell, false);
    QVERIFY(darkPixels(drawn, mark.toAlignedRect()) > 0);
    // Other rows show their prices.
    BRProductCell calendar;
    // plain is a calendar, so the switch for photo books must leave its price text alone.
    calendar.setObjectValue(QVariant::fromValue(m_catalogue->plain));
    QCOMPARE(calendar.priceString(), std::optional<QString>(QStringLiteral("0.00 EUR")));
}

void tst_ProductCells::editedRowIsTinted_data()
{
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("highlighted");
    QTest::addColumn<bool>("tinted");
    QTest::newRow("edited") << true << false << true;
    // The highlight wins over the tint, so an edited row that is selected must not show the edited
    // colour.
    QTest::newRow("edited and highlighted") << true << true << false;
    QTest::newRow("not edited") << false << false << false;
}

void tst_ProductCells::editedRowIsTinted()
{
    QFETCH(bool, edited);
    QFETCH(bool, highlighted);
    QFETCH(bool, tinted);
    m_catalogue->plain->setEdited(edited);
    BRProductCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->plain));
    const QImage drawn = render(cell, highlighted);
    // A pixel close to the corner, where the row's background shows. rgb() gives both colours as
    // opaque 8-bit values, so only their red, green and blue are compared.
    const QColor corner = drawn.pixelColor(3, 3);
    const QColor tint = BRProductCell::editedColor();
    QCOMPARE(corner.rgb() == tint.rgb(), tinted);
}

void tst_ProductCells::otherRowValuesAreIgnored()
{
    BRPrintsCell prints;
    BRProductCell cell;
    // The cast gives both elements one pointer type, which the braced list needs. A string, a null
    // product and an empty variant follow a valid product in turn, and none may replace or clear
    // it.
    for (BRProductCell *each : {static_cast<BRProductCell *>(&prints), &cell}) {
        each->setObjectValue(QVariant::fromValue(m_catalogue->classic));
        each->setObjectValue(QStringLiteral("not a product"));
        each->setObjectValue(QVariant::fromValue(BRProductPtr()));
        each->setObjectValue(QVariant());
        QCOMPARE(each->product(), m_catalogue->classic);
    }
}

void tst_ProductCells::formatWithoutPictures()
{
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    QCOMPARE(cell.printCount(), 0);
    // Without prints there is no total, so the single price stands alone.
    QCOMPARE(cell.priceString(), std::optional<QString>(QStringLiteral("0.19 EUR")));
    QVERIFY(!cell.qualityLevel());
    const QImage drawn = render(cell, false);
    QVERIFY(!cell.hasVisibleQualityButton());
    // The hint arrow stands over the box's left part, the badge's place stays empty.
    const QRectF box = cell.imageViewFrameForCellFrame(kRow);
    const QRectF arrow = BRPrintsCell::arrowFrameForImageViewFrame(box, QSizeF(22, 22));
    // The arrow begins 14 to the right of the box's left edge and 8 above its top, so it sticks
    // out of the box.
    QCOMPARE(arrow.topLeft(), box.topLeft() + QPointF(14, -8));
    QVERIFY(qGray(drawn.pixel(arrow.center().toPoint())) > 200);
    // The x of the row's text at mid height, y 35, is where the count would stand. With no prints
    // laid it must still be the untouched white of render().
    const QPointF badge(cell.stringPointForCellFrame(kRow).x(), kRow.center().y());
    QCOMPARE(drawn.pixelColor(badge.toPoint()), QColor(Qt::white));
}

void tst_ProductCells::pricesOfLaidPrints_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    // Two prints at 0.19 make 0.38, followed by the price of one. With a single print both figures
    // would be equal, so only one is shown.
    QTest::newRow("two prints: their total and one print's price") << 2 << "0.38 EUR / 0.19 EUR";
    QTest::newRow("one print: its price alone") << 1 << "0.19 EUR";
}

void tst_ProductCells::pricesOfLaidPrints()
{
    QFETCH(int, count);
    QFETCH(QString, expected);
    laid(m_catalogue->classic, {{QSize(1300, 900), count}});
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    QCOMPARE(cell.printCount(), count);
    QCOMPARE(cell.priceString(), std::optional<QString>(expected));
}

void tst_ProductCells::quantityLevelsShowFrom()
{
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->pocket));
    // "from" goes with the price of the first level, 0.39, although fifty prints cost only 0.29
    // each.
    QCOMPARE(cell.priceString(), std::optional<QString>(QStringLiteral("from 0.39 EUR")));
}

void tst_ProductCells::noPricesForPrints()
{
    activate({{"noPricesPrints", true}});
    laid(m_catalogue->classic, {{QSize(1300, 900), 1}});
    BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsItemForProduct(m_catalogue->classic);
    // Takes the prints on to ordering. The check on the next line matters: if the cart did not
    // contain the product, a missing cart mark further down would prove nothing.
    item->willOrderImages(item->notOrderedImages());
    QVERIFY(BRShoppingCart::sharedShoppingCart()->containsProduct(m_catalogue->classic));
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    QCOMPARE(cell.priceString(), std::nullopt);
    // Neither a price nor the cart mark beside it.
    const QImage drawn = render(cell, false);
    // The mark's place depends on the price text, so both places are searched: the one beside a
    // price and the one at the right margin.
    QCOMPARE(darkPixels(drawn, cell.cartMarkRect(QStringLiteral("0.19 EUR"), kRow).toAlignedRect()), 0);
    QCOMPARE(darkPixels(drawn, cell.cartMarkRect(QString(), kRow).toAlignedRect()), 0);
}

void tst_ProductCells::lastThreePicturesInTheBox()
{
    // Five pictures with 1 + 2 + 1 + 3 + 1 = 8 prints. One of the last three is a portrait, so the
    // stack mixes both orientations.
    const BRPrintsCartItemPtr item =
        laid(m_catalogue->classic, {{QSize(300, 200), 1}, {QSize(300, 200), 2}, {QSize(300, 200), 1},
                                    {QSize(200, 300), 3}, {QSize(300, 200), 1}});
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    // The badge counts the prints, not the pictures.
    QCOMPARE(cell.printCount(), 8);
    const QRectF box = cell.imageViewFrameForCellFrame(kRow);
    const QList<BRPrintsCell::StackedPicture> stacked = cell.stackedPictures(box);
    QCOMPARE(stacked.size(), 3);
    // Entries run from oldest to newest, so the three stacked pictures are entries 2, 3 and 4, and
    // the last of them is the newest.
    const LMPrintEntryList entries = item->notOrderedImages();
    for (int j = 0; j < 3; ++j)
        QCOMPARE(stacked[j].path, entries[2 + j].path);
    // The newest is drawn last, where its picture stands undisplaced; the
    // older ones stand higher and further right.
    const BRPrintsCell::StackedPicture &newest = stacked.last();
    // The expected frame is worked out from the print's shape at the preview's size, not from the
    // preview alone.
    const QSizeF display = newest.print->sizeForDisplaySize(QSizeF(newest.preview.size()));
    QCOMPARE(newest.frame, BRPrintsCell::overlayFrameForImageViewFrame(box, display));
    QVERIFY(stacked[0].frame.y() < stacked[1].frame.y());
    QVERIFY(stacked[1].frame.y() < newest.frame.y());
}

void tst_ProductCells::missingPreviewIsAskedForAndItsRowRedrawn()
{
    const QString path = m_edition->picture(QStringLiteral("late"), QSize(600, 400));
    // Added without laid(), which would load the preview and leave nothing to wait for.
    BRShoppingCart::sharedShoppingCart()->printsItemForProduct(m_catalogue->classic)->addImage(path, 1);
    FormatRow row(m_catalogue->classic);
    QListView &view = row.view;
    BRPrintsCell *cell = row.cell;
    int paints = 0;
    // Counts paint events and returns false so that each still reaches the viewport and is drawn.
    // It sits on the viewport because an item view paints there, not on itself.
    struct PaintCounter : QObject
    {
        int *count;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter;
    counter.count = &paints;
    view.viewport()->installEventFilter(&counter);
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    QVERIFY(!image->hasImage(BRImage::Slot::Small));
    int atArrival = -1;
    QObject observer;
    // Registered before the view is shown, so the arrival can't be missed. It keeps the paint
    // count of the first notice for this picture only; the test on atArrival stops later ones from
    // overwriting it.
    NotificationCenter::defaultCenter()->addObserver(&observer, BRImageLoadedNotification, [&](const Notification &note) {
        if (note.object == image.get() && atArrival < 0)
            atArrival = paints;
    });
    // The first drawing finds no preview, asks for it and does not wait.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY_WITH_TIMEOUT(atArrival >= 0, 10000);
    // At least one paint came before the picture, so the first drawing did not wait for it. If the
    // count was 1 at arrival, the check below needs a second paint.
    QVERIFY(atArrival >= 1);
    // Its arrival draws the row again, now with the picture.
    QTRY_VERIFY_WITH_TIMEOUT(paints > atArrival, 10000);
    QCOMPARE(cell->stackedPictures(cell->imageViewFrameForCellFrame(kRow)).size(), 1);
}

void tst_ProductCells::pictureSizesAreReadOffTheMainThread()
{
    // One level that starts at 0 gives a rating to any picture whose size is known. An absent
    // level below can then only mean that the size has not been read yet.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, QColor(Qt::red), QStringLiteral("poor"))});
    const QString path = m_edition->picture(QStringLiteral("unrated"), QSize(300, 200));
    // A pipe among the pictures: opened while the row paints, it would hold
    // the window until something wrote into it.
    const QString pipe = QFileInfo(path).dir().filePath(QStringLiteral("pipe.jpg"));
    // Opening a pipe for reading blocks until something opens it for writing, which nobody does
    // here. It is added before the ordinary picture, so the row meets it first.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const BRPrintsCartItemPtr item = BRShoppingCart::sharedShoppingCart()->printsItemForProduct(m_catalogue->classic);
    item->addImage(pipe, 1);
    item->addImage(path, 1);
    FormatRow row(m_catalogue->classic);
    QListView &view = row.view;
    BRPrintsCell *cell = row.cell;
    BRImageDataReader *reader = BRImageDataReader::sharedReader();
    // Held before the view is shown; otherwise the worker could deliver the sizes between the
    // first paint and the checks that expect none.
    reader->setHeldForTests(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Drawn before the sizes are known: no warning yet, and nothing read here.
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(path);
    QVERIFY(!cell->qualityLevel());
    QVERIFY(!image->knownImageData());
    QVERIFY(!cell->hasVisibleQualityButton());
    // Once the worker has read them the row is drawn again with its warning.
    reader->setHeldForTests(false);
    // The macro runs the event loop while it waits, which lets the worker's result reach the view
    // and the row be painted again.
    QTRY_VERIFY_WITH_TIMEOUT(cell->hasVisibleQualityButton(), 10000);
    QVERIFY(cell->qualityLevel());
}

void tst_ProductCells::overlayFrames_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QRectF>("expected");
    // Must stay the same as the box in overlayFrames(). It ends at y 57 and has its centre at 50,
    // 35, from which the expected frames are worked out.
    const QRectF box(10, 13, 80, 44);
    // A picture is made 40 high and starts at 13 - 7 = 6. At 300 by 200 that makes it 60 wide, so
    // it begins at 50 - 30 = 20. The panorama would be 160 wide at that height, more than 80 - 4 =
    // 76, so its width is set to 76 and its height becomes 19.
    QTest::newRow("landscape: 40 high, 7 above the box") << QSizeF(300, 200) << QRectF(20, 6, 60, 40);
    QTest::newRow("portrait") << QSizeF(200, 300) << QRectF(50 - 40.0 / 3, 6, 80.0 / 3, 40);
    QTest::newRow("panorama: the box width less 4, centred") << QSizeF(1000, 250) << QRectF(12, 35 - 9.5, 76, 19);
}

void tst_ProductCells::overlayFrames()
{
    QFETCH(QSizeF, picture);
    QFETCH(QRectF, expected);
    const QRectF frame = BRPrintsCell::overlayFrameForImageViewFrame(QRectF(10, 13, 80, 44), picture);
    // QRectF compares with a small tolerance, which the thirds in the portrait row need.
    QCOMPARE(frame, expected);
}

void tst_ProductCells::qualityWarning_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("formatInsteadOfQuality");
    QTest::addColumn<bool>("button");
    QTest::addColumn<bool>("words");
    QTest::addColumn<QString>("line");
    QTest::newRow("too small: warning and words") << QSize(300, 200) << false << true << true << "";
    QTest::newRow("large enough: nothing") << QSize(1400, 1400) << false << false << false << "";
    // The line gives the short side first: 300 by 200 reads 2/3. The button stays, only the words
    // give way.
    QTest::newRow("format instead of the words") << QSize(300, 200) << true << true << false << "Format: 2/3";
}

void tst_ProductCells::qualityWarning()
{
    QFETCH(QSize, picture);
    QFETCH(bool, formatInsteadOfQuality);
    QFETCH(bool, button);
    QFETCH(bool, words);
    QFETCH(QString, line);
    // Done before laid(), since the prints must go to the format of the new catalogue.
    activate({{"ShowFormatInsteadOfQuality", formatInsteadOfQuality}});
    LMQualityIndicator::setLevelsForTests(
        QList<LMQualityLevel>{LMQualityLevel(100, QColor(), QStringLiteral("good")),
                              LMQualityLevel(0, QColor(Qt::red), QStringLiteral("poor"))});
    laid(m_catalogue->classic, {{picture, 1}});
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    // Holds for the large picture too: it has a level, "good", but that level brings no warning.
    // The button therefore can't be judged by whether a level exists.
    QVERIFY(cell.qualityLevel());
    const QImage drawn = render(cell, false);
    QCOMPARE(cell.hasVisibleQualityButton(), button);
    QCOMPARE(cell.textLine(), line);
    // The words stand under the box, right-aligned.
    const QRectF box = cell.imageViewFrameForCellFrame(kRow);
    const QRect under(int(box.x()), int(box.bottom()) + 4, int(box.width()), 10);
    QCOMPARE(darkPixels(drawn, under) > 0, words);
    // In a row as tall as the list makes it, the words end inside the row.
    const int height = cell.sizeHint(QStyleOptionViewItem(), QModelIndex()).height();
    const QRectF row(0, 0, kRow.width(), height);
    // 30 pixels taller than the row, so words that run over its lower edge leave dark pixels there
    // instead of being cut off by the image.
    QImage inRow(int(kRow.width()), height + 30, QImage::Format_ARGB32_Premultiplied);
    inRow.fill(Qt::white);
    QPainter painter(&inRow);
    cell.drawWithFrame(painter, row, false, nullptr);
    painter.end();
    const QRectF rowBox = cell.imageViewFrameForCellFrame(row);
    QCOMPARE(darkPixels(inRow, QRect(0, height, int(kRow.width()), 30)), 0);
    // The strip is as high as the whole row and so reaches past it, but the check above has shown
    // that nothing dark lies below the row.
    QCOMPARE(darkPixels(inRow, QRect(int(rowBox.x()), int(rowBox.bottom()) + 2, int(rowBox.width()), height)) > 0, words);
}

void tst_ProductCells::qualityButtonOpensTheSheet()
{
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, QColor(Qt::red), QStringLiteral("poor"))});
    laid(m_catalogue->classic, {{QSize(300, 200), 1}});
    BRPrintsCell cell;
    QList<int> opened;
    // The cell gets no product here and no view is involved; it has to find both the product and
    // the row through the index passed to editorEvent().
    cell.setQualityButtonTarget([&](const QModelIndex &index) { opened << index.row(); });
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(m_catalogue->classic), LMProductListModel::ProductRole);
    QStyleOptionViewItem option;
    // The event handler takes the row's place from the option, so it must be the frame from which
    // the button's centre is computed, or the click would miss.
    option.rect = kRow.toRect();
    const QPointF point = cell.qualityButtonFrameForCellFrame(kRow).center();
    QMouseEvent press(QEvent::MouseButtonPress, point, point, Qt::LeftButton, Qt::LeftButton, {});
    QVERIFY(cell.editorEvent(&press, &model, option, model.index(0, 0)));
    // On release the left button is the cause but is no longer held, hence NoButton as the state.
    // Press and release together must call the target once, for row 0.
    QMouseEvent release(QEvent::MouseButtonRelease, point, point, Qt::LeftButton, Qt::NoButton, {});
    QVERIFY(cell.editorEvent(&release, &model, option, model.index(0, 0)));
    QCOMPARE(opened, QList<int>{0});
}

void tst_ProductCells::neededWidthCountsTheImages()
{
    BRPrintsCell cell;
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    QCOMPARE(cell.determineNeededWidth(), cell.imageCellSize().width() + cell.buttonCellSize().width());
    // The cell isn't told about the new picture, so the greater width shows that it looks at the
    // cart each time it is asked.
    laid(m_catalogue->classic, {{QSize(300, 200), 2}});
    QVERIFY(cell.determineNeededWidth() > cell.imageCellSize().width() + cell.buttonCellSize().width());
}

void tst_ProductCells::rowDrawsFromTheServicesItIsHanded()
{
    // Declared before the cell, which keeps only a pointer to it, so that it outlives the cell and
    // the copy made at the end.
    FakeCellServices services;
    BRPrintsCell cell;
    cell.setServices(&services);
    cell.setObjectValue(QVariant::fromValue(m_catalogue->classic));
    // Before any print is laid the price comes from the services' price information.
    services.priceInfo = {{"hasSinglePrice", false}, {"prices", QVariantList{QVariantMap{{"price", 0.15}, {"quantity", 1}}}}};
    QCOMPARE(cell.priceString(), std::optional<QString>(QStringLiteral("0.15 EUR / from 0.19 EUR")));
    // Laid prints cost what the services' lab says, not the catalogue's price.
    const BRPrintsCartItemPtr item = laid(m_catalogue->classic, {{QSize(300, 200), 2}});
    // The total is now 250 cents, although two prints at the catalogue's price would make 0.38;
    // the price of one print still comes from the catalogue.
    services.labCents = 250;
    QCOMPARE(cell.priceString(), std::optional<QString>(QStringLiteral("2.50 EUR / 0.19 EUR")));
    // The edition's switches are the services' too.
    services.switches = {BRBundleHidePricesInPrints, BRBundleShowFormatInsteadOfQuality};
    QCOMPARE(cell.priceString(), std::nullopt);
    QCOMPARE(cell.textLine(), QStringLiteral("Format: 2/3"));
    // The box takes its pictures and their cuts from the services; a copy keeps them.
    services.asked.clear();
    const QRectF box = cell.imageViewFrameForCellFrame(kRow);
    QCOMPARE(cell.stackedPictures(box).size(), 1);
    QCOMPARE(services.asked, QStringList{item->notOrderedImages().first().path});
    QCOMPARE(services.cuts, 1);
    // clone() returns a plain pointer that the caller must delete. The copy has to point to the
    // same services object, not to one of its own.
    std::unique_ptr<BRImageButtonCell> copy(cell.clone());
    QCOMPARE(qobject_cast<BRPrintsCell *>(copy.get())->services(), &services);
}

// Supplies main() with the application object that the list views need. The .moc include after it
// is required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_ProductCells)
#include "tst_ProductCells.moc"
