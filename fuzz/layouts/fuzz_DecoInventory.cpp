/*
 * Runs each input through the shared decoration inventory as the XML file of a made-up edition,
 * then attaches the effects it yields to a small red photo and asks for their sizes. Start-up has
 * to come first: it creates the deco folder, and with it the Resources folder the XML is written
 * to, and points the main bundle at the edition. The controller is the same object for every
 * input, while the XML file is overwritten each time.
 */
#include "FuzzSupport.h"

#include <QImage>
#include <QPainter>

#include "designer/BRServerSideDecoEffect.h"
#include "images/CoreImageHelper.h"
#include "layouts/DecoInventoryController.h"
#include "platform/Bundle.h"

namespace {

QString resources()
{
    return fuzzsupport::home().path() + QStringLiteral("/Edition/Contents/Resources");
}

// The bitmaps the seeds name, beside the inventory as an edition keeps them.
void writeBitmaps()
{
    QDir().mkpath(resources() + QStringLiteral("/deco"));
    QImage tiles(30, 30, QImage::Format_ARGB32);
    tiles.fill(Qt::green);
    // The temporary painter is destroyed at the end of the statement, so painting is over before
    // the image is saved. The blue square covers pixels 10 to 19 both ways, the middle third of
    // the tile.
    QPainter(&tiles).fillRect(10, 10, 10, 10, Qt::blue);
    QImage ring(30, 30, QImage::Format_Grayscale8);
    ring.fill(Qt::white);
    QPainter(&ring).fillRect(8, 8, 14, 14, Qt::black);
    QImage oval(40, 30, QImage::Format_RGB32);
    oval.fill(Qt::black);
    {
        // The block ends this painter before the oval is saved below.
        QPainter painter(&oval);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(2, 2, 36, 26));
    }
    tiles.save(resources() + QStringLiteral("/deco/frame.png"));
    ring.save(resources() + QStringLiteral("/deco/framea.png"));
    oval.save(resources() + QStringLiteral("/deco/oval.png"));
    QImage(8, 8, QImage::Format_RGB32).save(resources() + QStringLiteral("/deco/shadow.png"));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    writeBitmaps();
    Bundle::setMainBundlePath(fuzzsupport::home().path() + QStringLiteral("/Edition"));
    return 0;
}

// The input is an edition's decoration inventory; every effect it defines is
// previewed on a small photo, as the book editor's thumbnails draw them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = resources() + QStringLiteral("/DecoInventory.xml");
    QFile file(path);
    // Without the file the input would go untested, so a failed open stops the run instead of
    // counting as a pass.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data), qint64(size));
    file.close();
    DecoInventoryController &inventory = *DecoInventoryController::sharedController();
    if (!inventory.loadDecoInventoryFromFile(path, nullptr))
        return 0;
    QImage picture(24, 18, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    const ExtentImage photo = CoreImageHelper::ciImageFromNSImage(picture, QSizeF(0, 0));
    for (const BREffectGroupPtr &group : inventory.availableEffectGroups()) {
        for (const BREffectPtr &effect : group->effects()) {
            effect->attachToImageAtScalingFactor(photo, QRectF(0, 0, 24, 18), true, 2.0);
            effect->maxSizeMM();
            effect->effectImageRatioForImageSize(QSizeF(24, 18));
        }
        group->bestEffectForElementSize(QSizeF(24, 18));
    }
    return 0;
}
