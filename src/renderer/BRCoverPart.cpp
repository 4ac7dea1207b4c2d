/*
 * Computes where the front or back cover lies in the image a renderer drew, leaving out spine and
 * wing. It works in design units from the middle of the cover page outwards and scales at the end,
 * so the renderer must already have its page rectangle and scaling factor.
 */
#include "renderer/BRCoverPart.h"

#include "designer/BRBook.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "renderer/BRRenderer.h"

namespace coverpart {

namespace {
constexpr int kSpineCutArea = 3;
}

QRectF pageDefRectForPartOfCoverPage(const BRDElement &coverPage, const BRBook &book, const BRRenderer &renderer,
                                     int pageType)
{
    const bool front = pageType == FrontPart;
    // 1. Find the page's rectangle and the spine.
    const QRectF r = renderer.pageDefRect();
    const BRDElementPtr definition = book.photoBookDefinitionElement();
    const auto spine = std::dynamic_pointer_cast<BRDCutAreaElement>(
        definition ? definition->cutAreaElementForType(kSpineCutArea) : nullptr);
    const QSizeF p = coverPage.size();
    // 2. Work out the half width and height.
    double hw = p.width() / 2;
    // Half the page is the starting value and stays when no print element gives a better one.
    double h = p.height();
    const auto *page = dynamic_cast<const BRDPageElement *>(&coverPage);
    if (const BRDPrintElementPtr both = page ? page->doubleSidedPrintElement() : nullptr) {
        hw = both->size().width() / 2;
        h = both->size().height();
    } else if (!book.availableCoverBackgroundColors().isEmpty()) {
        LMLogError("Found Leinen-Cover Book. Using half of pagedef");
    } else if (const BRDPrintElementPtr side = page ? (front ? page->rightPrintElement() : page->leftPrintElement())
                                                    : nullptr) {
        hw = side->size().width();
        h = side->size().height();
    } else {
        LMLogError("%@ print def of cover page not found. Will use half of pagedef.", front ? "Right" : "Left");
    }
    // 3. Work out the spine's width.
    const double sw = spine ? 2 * hw - spine->leftDistance() - spine->rightDistance() : 0.0;
    // 4. Work out the wing's width.
    const double ww = book.hasWings() ? (front ? book.frontWingRect() : book.backWingRect()).width() : 0.0;
    // 5. The front lies between the spine and the front wing.
    const double width = hw - sw / 2 - ww;
    // With a page and print width of 420, spine distances of 200 each and wings of 50, the spine
    // is 20 and each part 150 wide. The front starts at 220 and ends at 370, where its wing
    // begins; the back runs from 50 to 200.
    const double y = (p.height() - h) / 2;
    const double x = front ? p.width() / 2 + sw / 2 : ww + p.width() / 2 - hw;
    // 6. Scale into the renderer's rectangle.
    const double f = renderer.scalingFactor();
    // The page rectangle's origin is already in image units, so it is added after scaling.
    return QRectF(x * f + r.x(), y * f + r.y(), width * f, h * f);
}

} // namespace coverpart
