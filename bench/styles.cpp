// What opening the styles drawer costs for a book with many page layouts.
//   drawer - a drawer's load for a book of N generated layouts (80-point
//            thumbnails) and an edition of 200 backgrounds with thumbnails;
//   floor  - BRRenderer::imageOfDesign alone for the same layouts at the same size.
//   Goal: the drawer at most 1.2 times the floor, and under 1 s for 500 layouts.
// Usage: taskset -c 6,7 styles

#include "BenchCheck.h"
#include "chrome/LMButtonsController.h"
#include "designer/BRBook.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LMStylesController.h"
#include "layouts/LazyArray.h"
#include "model/product/BRProduct.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "renderer/BRRenderer.h"

#include <vector>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Odd, so the sorted times have a true middle: 3 / 2 is index 1 of 0 to 2. With an even count
// medianMilliseconds would return the upper of the two middle times.
constexpr int kStylesRuns = 3;

// Creates the missing parent folders first, since QFile::open makes the file but not its folders.
// The local QFile closes on return, which flushes it, so the file can be read straight afterwards.
bool writeStylesFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Layouts of one to four frames and a label, alternately portrait and landscape.
QByteArray generatedLayouts(int count)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><pb_layouts>";
    for (int index = 0; index < count; ++index) {
        const bool landscape = index % 2;
        const int width = landscape ? 297 : 210;
        const int height = landscape ? 210 : 297;
        xml += QStringLiteral("<print_def client_h_center=\"%1\" client_h_size=\"%2\" client_v_center=\"%3\" "
                              "client_v_size=\"%4\">")
                   .arg(width / 2.0)
                   .arg(width)
                   .arg(height / 2.0)
                   .arg(height)
                   .toUtf8();
        // Cycles through 1, 2, 3, 4. The orientation follows the same index, so portrait pages get
        // 1 or 3 frames and landscape pages 2 or 4.
        const int frames = 1 + index % 4;
        // The frames stand side by side in equal columns, each centred in its own. For index 3 the
        // page is 297 wide with 4 frames: the centres start at 37.125 and lie 74.25 apart, and
        // each frame is 297 / 4 - 10 = 64 wide, in integer division.
        for (int frame = 0; frame < frames; ++frame)
            xml += QStringLiteral("<picture_def client_h_center=\"%1\" client_h_size=\"%2\" client_v_center=\"%3\" "
                                  "client_v_size=\"%4\"/>")
                       .arg(width * (frame + 0.5) / frames)
                       .arg(width / frames - 10)
                       .arg(height * 0.45)
                       .arg(height * 0.6)
                       .toUtf8();
        xml += "<label_def client_h_center=\"100\" client_h_size=\"150\" client_v_center=\"190\" client_v_size=\"10\">"
               "<font name=\"DejaVu Sans\" size=\"12\" alignment=\"1\" style=\"0\" color=\"$000000\"/></label_def>";
        xml += "</print_def>";
    }
    return xml + "</pb_layouts>";
}

QByteArray thumbnailPNG(int index)
{
    QImage image(120, 80, QImage::Format_RGB32);
    // 17 and 360 share no factor, so the hue repeats only after 360 indices and the 200 thumbnails
    // all get different ones.
    image.fill(QColor::fromHsv((index * 17) % 360, 120, 230));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An edition of 200 backgrounds with their thumbnails and no decorations.
void writeStylesEdition(const QString &root)
{
    const QVariantMap info{{"CFBundleIdentifier", "org.lumaro.bench"}, {"CFBundleExecutable", "Lumaro"}};
    writeStylesFile(root + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><background_inventory><group name=\"All\">";
    QVariantMap thumbnails;
    for (int index = 0; index < 200; ++index) {
        const QString name = QStringLiteral("Background%1").arg(index);
        xml += QStringLiteral("<background imageName=\"%1\"/>").arg(name).toUtf8();
        // The key must equal the imageName written to the inventory above, as the name is what
        // ties a thumbnail to its background.
        thumbnails.insert(name, thumbnailPNG(index));
    }
    xml += "</group></background_inventory>";
    writeStylesFile(root + QStringLiteral("/Contents/Resources/photobook_backgrounds.xml"), xml);
    writeStylesFile(root + QStringLiteral("/Contents/Resources/BackgroundImageThumbnails"), PropertyList::toXml(thumbnails));
}

// Times each call separately, with no warm-up run. The median drops a single slow run, such as a
// first one that fills caches: 9, 5 and 6 ms give 6.
template <typename Work>
double medianMilliseconds(Work work)
{
    QList<double> runs;
    for (int run = 0; run < kStylesRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        runs.append(timer.nsecsElapsed() / 1e6);
    }
    std::sort(runs.begin(), runs.end());
    return runs.at(kStylesRuns / 2);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    LMLog::sharedLogger()->setLogLevel(LMLog::Error);
    QTemporaryDir dir;
    writeStylesEdition(dir.filePath(QStringLiteral("Edition")));
    Bundle::setMainBundlePath(dir.filePath(QStringLiteral("Edition")));
    const BRProductPtr product = BRProduct::create();
    product->setAttribute(BRProduct::IDKey, QStringLiteral("Album"));

    std::printf("%8s %12s %12s %8s\n", "layouts", "drawer ms", "floor ms", "ratio");
    bool met = true;
    // A smoke run has the single count 5, so the one-second limit for 500 layouts does not apply
    // to it.
    for (int count : benchcheck::smoke() ? std::vector<int>{5} : std::vector<int>{50, 500, 2000}) {
        const QString package = dir.filePath(QStringLiteral("Package%1.tms_pb").arg(count));
        writeStylesFile(package + QStringLiteral("/Layouts.pbl"), generatedLayouts(count));
        const BRBookPtr book = BRBook::create();
        book->setResourceManager(LMResourceManager::managerByCompilingResourcesAtPath(package));
        const std::shared_ptr<LazyArray> layouts = book->resourceManager()->layouts();
        // The result is dropped. The call comes before both timings, so whatever it loads on first
        // use is charged to neither.
        layouts->items();

        const double floor = medianMilliseconds([&] {
            BRRenderer renderer;
            renderer.setDrawsLayout(true);
            for (int index = 0; index < layouts->count(); ++index) {
                const BRDElementPtr layout = layouts->at(index);
                const QSizeF size = layout->size();
                // The height is fixed at 80 and the width follows the page's proportions: 210 by
                // 297 gives about 56.6 by 80, and 297 by 210 about 113.1 by 80.
                renderer.imageOfDesign(layout, QSizeF(80.0 * size.width() / size.height(), 80.0), product);
            }
        });
        const double drawer = medianMilliseconds([&] {
            LMButtonsController tabs;
            // Declared after the tabs it points to, so it is destroyed before them. Building and
            // destroying both controllers counts in the drawer's time.
            LMStylesController styles(&tabs, nullptr);
            styles.setProduct(product);
            styles.setBook(book);
        });
        benchcheck::requireTime(floor, "the floor measured nothing");
        benchcheck::requireTime(drawer, "the drawer measured nothing");
        std::printf("%8d %12.1f %12.1f %8.2f\n", count, drawer, floor, drawer / floor);
        // One missed row keeps the result false, though later rows are still measured and printed.
        // With a floor of 100 ms, a drawer of 115 ms passes and one of 125 ms fails; 2000 layouts
        // are held to the ratio alone.
        met = met && drawer <= 1.2 * floor && (count != 500 || drawer < 1000);
    }
    std::printf("goals (the drawer at most 1.2x the floor, under 1 s for 500 layouts): %s\n", met ? "met" : "NOT met");
    return benchcheck::goalStatus(met);
}
