/*
 * Finds a mask's picture from the "file" attribute and paints it over the drawing rectangle.
 * readAttributes() turns the attribute into a path held by the photo base class, and draw()
 * fetches the picture for that path from the shared pool. copy() goes through the attributes too,
 * so a copy resolves its picture anew.
 */
#include "designer/BRDMaskElement.h"

#include <QFileInfo>
#include <QPainter>

#include "helpers/LMFileFormats.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "platform/Bundle.h"

namespace {
const QString kFileKey = QStringLiteral("file");
const QString kDataPlaceholder = QStringLiteral("{Data}");
const QString kMaskFolder = QStringLiteral("Images/Masks/");
} // namespace

BRDMaskElement::BRDMaskElement()
{
    setType(MaskType);
}

std::shared_ptr<BRDMaskElement> BRDMaskElement::create()
{
    return std::shared_ptr<BRDMaskElement>(new BRDMaskElement());
}

BRDElementPtr BRDMaskElement::copy() const
{
    auto result = create();
    result->setAttributes(attributes());
    result->readAttributes();
    result->setType(type());
    return result;
}

void BRDMaskElement::readAttributes()
{
    BRDPhotoElement::readAttributes();
    const QString file = attributeForKey(kFileKey).toString();
    if (file.isEmpty())
        return;
    // 1. Prefer the picture the file formats know.
    const QString resolved = LMFileFormats::pathForImageWithPath(file);
    if (!resolved.isEmpty()) {
        setImagePath(resolved);
        return;
    }
    // 2. Otherwise resolve the path inside the resources.
    QString path = file;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString resources = Bundle::main().resourcePath();
    // The mask folder is dropped only when no file lies there: "{Data}/Images/Masks/a.png" becomes
    // "{Data}/a.png". This needs the forward slashes made above, and runs before the placeholder
    // is filled in so that the resource path itself stays whole.
    if (!QFileInfo::exists(QString(path).replace(kDataPlaceholder, resources)))
        path.remove(kMaskFolder);
    path.replace(kDataPlaceholder, resources);
    setImagePath(path);
}

void BRDMaskElement::setPhotoZoom(float zoom)
{
    Q_UNUSED(zoom);
}

void BRDMaskElement::draw(QPainter &painter)
{
    const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(imagePath());
    if (!picture)
        return;
    // Loads at once, so that this same drawing pass already has the picture.
    if (!picture->hasImage(BRImage::Slot::VeryBig))
        picture->synchron_loadVeryBigImage();
    const QImage preview = picture->veryBigImage();
    if (preview.isNull())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1.0);
    painter.drawImage(drawingRect(), preview);
    painter.restore();
}
