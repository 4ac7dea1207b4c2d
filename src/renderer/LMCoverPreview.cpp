#include "renderer/LMCoverPreview.h"

#include <exception>


#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "images/LMJpegCodec.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "renderer/BRCoverPart.h"
#include "renderer/BRRenderer.h"

namespace photobookextensions {

namespace {
const QString kCoverPreviewName = QStringLiteral("CoverPreview.jpg");
const QString kNotRendered = QStringLiteral("The cover preview could not be created. Internal message: %@");
const QRectF kBoundingBox(0, 0, 1000, 500);

} // namespace

QImage saveImageOfCover(const BRDElement &coverPage, const BRBook &book, const QString &folder, bool, Error *error)
{
    QString failure;
    try {
        // 1. Render the cover.
        BRRenderer renderer;
        renderer.setDrawsLargePreview(false);
        renderer.setDrawsEmptyElements(false);
        renderer.setScalesBackgroundImages(true);
        renderer.calculateScalingFactorForElement(coverPage, nullptr, kBoundingBox);
        // A first pass that waits for nothing asks for all of the cover's
        // pictures at once, so the loader's workers decode them side by side:
        // the pass that waits would ask for each only once the one before had
        // come (a cover photo not yet seen costs a decode of its whole file).
        renderer.setLoadsPicturesSynchronously(false);
        renderer.imageOfDesign(coverPage.copy(), kBoundingBox.size(), nullptr, renderer.scalingFactor());
        renderer.setLoadsPicturesSynchronously(true);
        const BRDElementPtr cover = coverPage.copy();
        const QImage rendered =
            renderer.imageOfDesign(cover, kBoundingBox.size(), nullptr, renderer.scalingFactor());
        // 2. Cut out the page.
        const QRectF page = renderer.pageDefRect();
        const QImage pageImage = rendered.copy(page.toAlignedRect());
        // 3. Find the front part.
        QRectF part = coverpart::pageDefRectForPartOfCoverPage(coverPage, book, renderer, coverpart::FrontPart);
        if (!page.isEmpty())
            part.setSize(QSizeF(part.width() * pageImage.width() / page.width(),
                                part.height() * pageImage.height() / page.height()));
        // 4. Encode it as JPEG.
        const QImage front = pageImage.copy(part.translated(-page.topLeft()).toAlignedRect());
        const QByteArray jpeg = front.isNull() ? QByteArray() : jpegcodec::encode(front.convertToFormat(QImage::Format_RGB32), 100);
        // Without a page rectangle the renderer drew nothing (a cover of no size).
        if (page.isEmpty() || pageImage.isNull() || jpeg.isEmpty())
            failure = QStringLiteral("the cover page rendered no picture");
        else if (!atomicfile::write(folder + u'/' + kCoverPreviewName, jpeg))
            failure = QStringLiteral("%1 could not be written").arg(folder + u'/' + kCoverPreviewName);
        else
            return pageImage;
    } catch (const std::exception &exception) {
        // 5. Say what went wrong.
        failure = QString::fromUtf8(exception.what());
        LMLogException("Exception while creating cover preview image : %@", failure);
    }
    setError(error, LMError::error(LMErrorBookCoverPreviewNotMade, kNotRendered, failure));
    return {};
}

} // namespace photobookextensions
