/*
 * Finds interface images by name, decodes them and draws them stretched or mirrored. A name is
 * first turned into a file path, and the path into a decoded image; each step has its own table
 * that lasts until clearCache() empties both. Callers holding a path can enter at the second step.
 */
#include "chrome/LMChromeImages.h"

#include <QHash>
#include <QPainter>

#include "platform/Bundle.h"

namespace {
QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> images;
    return images;
}

// Buttons ask for their pictures by name at every paint; finding a name's file
// searches the resource folder and its localisations on disk, so each name is
// found once per application folder and language order.
QHash<QString, QString> &chromeImagesFoundPaths()
{
    static QHash<QString, QString> paths;
    return paths;
}
} // namespace

QImage LMChromeImages::image(const QString &name)
{
    if (name.isEmpty())
        return {};
    const Bundle &bundle = Bundle::main();
    // The folder and language order are part of the key, so a change of either leads to a fresh
    // search.
    const QString key = bundle.bundlePath() + u'\n' + bundle.preferredLocalizations().join(u',') + u'\n' + name;
    auto found = chromeImagesFoundPaths().constFind(key);
    if (found == chromeImagesFoundPaths().constEnd()) {
        const QString fileName = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
            ? name
            : name + QStringLiteral(".png");
        // An empty result is stored too, so a missing image is not searched for again.
        found = chromeImagesFoundPaths().insert(key, bundle.pathForResource(fileName));
    }
    return imageAtPath(*found);
}

QImage LMChromeImages::imageAtPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    auto it = cache().constFind(path);
    if (it != cache().constEnd())
        return it.value();
    QImage decoded(path);
    // A file that fails to decode is remembered as a null image and not retried before
    // clearCache().
    cache().insert(path, decoded);
    return decoded;
}

void LMChromeImages::clearCache()
{
    cache().clear();
    chromeImagesFoundPaths().clear();
}

void LMChromeImages::draw(QPainter &painter, const QImage &image, const QRectF &target,
                          bool upsideDown, qreal opacity)
{
    if (image.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (upsideDown) {
        // Mirrors about the target's middle: with top 10 and bottom 30, y becomes 40 - y, so 10
        // lands on 30.
        painter.translate(0, target.top() + target.bottom());
        painter.scale(1, -1);
    }
    painter.drawImage(target, image);
    painter.restore();
}
