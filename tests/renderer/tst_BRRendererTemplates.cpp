/*
 * Renders catalogue designs into pictures and compares each with a stored one, with one test row
 * per pairing of a template and a drawing mode. The set-up makes a throwaway home and checks that
 * the catalogue loads. Each row then looks up its product, works on a copy of the design, loads
 * the pictures, renders, and either saves the result as the new reference or measures how far it
 * is from the old one. Model, picture pool and renderer cache are shared by the whole process and
 * live on from row to row until the clean-up resets them.
 */
#include "RendererTestSupport.h"

#include "designer/BRDPageElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "core/BRPreferences.h"
#include "renderer/BRRendererCachingSystem.h"
#include "support/TestSupport.h"

using namespace renderertest;

// Every template of the demo catalogue drawn in each mode and compared with
// its reference picture under tests/fixtures/renderer/. The references are
// made by this renderer and looked at before they are committed; run with
// LUMARO_WRITE_REFERENCES=1 to write them anew.
namespace {
const int kWidth = 240;
// Antialiasing and fonts may move a little between machines.
const int kChannelTolerance = 24;
// A fraction of the pixels: a picture of 240 by 170 has 40800, so 408 may differ and the row still
// passes.
const double kDifferingShare = 0.01;

// The name becomes the first half of the row's tag and so of the reference file's name; renaming
// an entry means renaming its pictures too.
struct Template
{
    const char *name;
    const char *product;
    int page; // -1: the design's top element
    bool cover;
};

const Template kTemplates[] = {
    {"calendar-title", "Calendars.WallCalendar.A3January", 0, false},
    {"calendar-month", "Calendars.WallCalendar.A3January", 1, false},
    {"card", "PhotoCards.FoldedCard.Single", 0, false},
    {"book-cover", "PhotoBooks.Softcover.A4Landscape24", 0, true},
    {"book-inner", "PhotoBooks.Softcover.A4Landscape24", 1, false},
    {"poster", "Poster.A3.glossy", -1, false},
};

// The values index kModeNames and are walked from Editing to LargePreview, so a new mode needs its
// name at the same position and must lie within those two bounds.
enum Mode { Editing, Preview, Layout, LargePreview };
const char *const kModeNames[] = {"editing", "preview", "layout", "large"};

QString referencePath(const QString &name)
{
    return testsupport::fixturePath(QStringLiteral("renderer/") + name + QStringLiteral(".png"));
}

// Loads every preview of the design's pictures at once, so the first rendering shows them.
void loadPictures(const BRDElementPtr &design)
{
    for (const BRDPhotoElementPtr &photo : design->allPhotoElements()) {
        if (photo->imagePath().isEmpty())
            continue;
        const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(photo->imagePath());
        image->synchron_loadMidImage();
        image->synchron_loadBigImage();
        image->synchron_loadVeryBigImage();
    }
}

// The share of pixels that differ by more than the tolerance in some channel.
double differingShare(const QImage &a, const QImage &b)
{
    // Besides failing the row, this keeps the loops below, which run by left's size, inside both
    // pictures.
    if (a.size() != b.size())
        return 1.0;
    // One common 32-bit format lets a scan line be read as QRgb, whatever format the renderer or
    // the PNG reader delivered.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    qint64 differing = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const auto *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            // One channel beyond the limit is enough, while the limit itself still passes: red 100
            // against 124 counts as equal, against 125 as differing.
            if (qAbs(qRed(l[x]) - qRed(r[x])) > kChannelTolerance || qAbs(qGreen(l[x]) - qGreen(r[x])) > kChannelTolerance
                || qAbs(qBlue(l[x]) - qBlue(r[x])) > kChannelTolerance
                || qAbs(qAlpha(l[x]) - qAlpha(r[x])) > kChannelTolerance)
                ++differing;
        }
    }
    return double(differing) / double(left.width() * left.height());
}
} // namespace

class tst_BRRendererTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void templates_data();
    void templates();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_BRRendererTemplates::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    QVERIFY2(LMProductModel::sharedModel()->rootProduct(), "the demo edition's catalogue did not load");
}

void tst_BRRendererTemplates::cleanupTestCase()
{
    BRRendererCachingSystem::sharedCachingSystem()->resetForTests();
    BRImagePool::pool()->removeAllImagesForTests();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    BRPreferences::resetForTests();
    // Comes last, because it puts the old home and XDG folders back; the resets above still run
    // with the temporary ones in place.
    m_home.reset();
}

void tst_BRRendererTemplates::templates_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<int>("mode");
    for (const Template &entry : kTemplates) {
        // Six templates in four modes give 24 rows, with tags such as "card-large".
        for (int mode = Editing; mode <= LargePreview; ++mode)
            QTest::newRow(qPrintable(QStringLiteral("%1-%2").arg(entry.name, kModeNames[mode])))
                << QString(entry.product) << entry.page << entry.cover << mode;
    }
}

void tst_BRRendererTemplates::templates()
{
    QFETCH(QString, product);
    QFETCH(int, page);
    QFETCH(bool, cover);
    QFETCH(int, mode);
    const BRProductPtr node = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(product);
    QVERIFY2(node && node->design(), qPrintable(product));
    BRDElementPtr root = node->design()->element();
    QVERIFY(root);
    // The catalogue's design serves several rows, so the photo elements and the cover flag are set
    // on a copy and do not carry over into the next row.
    root = root->copy();
    root->createPhotoElements();
    BRDElementPtr design = page < 0 ? root : root->childAtIndex(page);
    QVERIFY2(design, qPrintable(QStringLiteral("no page %1 in %2").arg(page).arg(product)));
    // The cover flag matters only where the drawn element is a page; for another kind of element
    // it is ignored.
    if (auto pageElement = std::dynamic_pointer_cast<BRDPageElement>(design))
        pageElement->setIsCover(cover);
    loadPictures(design);

    BRRenderer renderer;
    // At most one of the three switches is turned on. Editing turns on none of them.
    renderer.setDrawsPreview(mode == Preview);
    if (mode == Layout)
        renderer.setDrawsLayout(true);
    renderer.setDrawsLargePreview(mode == LargePreview);
    const QSizeF size = design->size();
    QVERIFY(size.width() > 0 && size.height() > 0);
    // The width is fixed and the height follows the design's proportions, rounded up to whole
    // pixels: 420 by 297 gives 169.7 and so 240 by 170. The check above keeps the division from
    // meeting a zero width.
    const QSizeF box(kWidth, std::ceil(kWidth * size.height() / size.width()));
    const QImage image = renderer.imageOfDesign(design, box, node);
    QVERIFY(!image.isNull());

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // An unset variable reads as 0 and leads to the comparison. When writing, the row ends without
    // comparing, so its pass only means that the file was saved.
    if (qEnvironmentVariableIntValue("LUMARO_WRITE_REFERENCES") == 1) {
        QDir().mkpath(QFileInfo(referencePath(name)).absolutePath());
        QVERIFY(image.save(referencePath(name)));
        return;
    }
    const QImage reference(referencePath(name));
    QVERIFY2(!reference.isNull(), qPrintable(QStringLiteral("no reference picture %1").arg(referencePath(name))));
    const double share = differingShare(image, reference);
    if (share > kDifferingShare) {
        // The drawn picture is kept in the temporary folder, so that it can be held against the
        // reference; the next failure of the same row overwrites it.
        const QString actual = QDir::temp().filePath(QStringLiteral("renderer-%1.png").arg(name));
        image.save(actual);
        QFAIL(qPrintable(QStringLiteral("%1 % of the pixels differ; drawn: %2").arg(share * 100.0, 0, 'f', 2).arg(actual)));
    }
}

QTEST_MAIN(tst_BRRendererTemplates)
#include "tst_BRRendererTemplates.moc"
