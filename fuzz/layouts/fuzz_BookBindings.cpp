/*
 * Loads the input as binding-image rules and draws what they give for a small made-up book. The
 * book is built once and kept for all runs, while the shared controller is reset at the start of
 * each. Every ruleset is then tried on the book's pages and their sides through two views, one for
 * the editor and one for the preview, which paint into the same small image.
 */
#include "FuzzSupport.h"

#include <QImage>
#include <QPainter>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/XMLTree.h"
#include "layouts/BookBindingImagesController.h"
#include "layouts/LMBookBindingView.h"
#include "renderer/BRRenderer.h"

namespace {

// Builds a page 297 high with one side per position. Position 4 is 420 wide and centred at 210; 1
// and 2 are 210 wide and centred at 105 and 315, so {1, 2} gives sides from 0 to 210 and from 210
// to 420.
BRDPageElementPtr fuzzBindingsPage(bool cover, const QList<int> &positions)
{
    BRDPageElementPtr page = BRDPageElement::create();
    page->setIsCover(cover);
    page->setSize(QSizeF(cover ? 430 : 420, 297));
    page->setCenter(QPointF(page->size().width() / 2, 148.5));
    for (const int position : positions) {
        BRDPrintElementPtr side = BRDPrintElement::create();
        side->setPagePosition(position);
        side->setSize(QSizeF(position == 4 ? 420 : 210, 297));
        side->setCenter(QPointF(position == 2 ? 315 : position == 1 ? 105 : 210, 148.5));
        page->addChild(side);
    }
    return page;
}

// A small book without a product (its folder name is "PB"): a cover, two inner pages and a last page.
BRBookPtr fuzzBindingsBook()
{
    BRBookPtr book = BRBook::create();
    BRDElementPtr root = BRDElement::create();
    root->addChild(fuzzBindingsPage(true, {4}));
    root->addChild(fuzzBindingsPage(false, {1, 2}));
    root->addChild(fuzzBindingsPage(false, {4}));
    root->addChild(fuzzBindingsPage(false, {2}));
    book->setPhotoBookElement(root);
    book->setDefaultInnerPage(fuzzBindingsPage(false, {1, 2}));
    BRDElementPtr definition = BRDElement::create();
    definition->setAttribute(QStringLiteral("6"), QStringLiteral("spine_width"));
    book->setPhotoBookDefinitionElement(definition);
    return book;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is a binding-image description. Every ruleset is looked up for
// every page and printed side of a small book, and what it finds is placed
// and drawn small, in an editor view and in the preview.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BookBindingImagesController::resetForTests();
    BookBindingImagesController &controller = *BookBindingImagesController::sharedController();
    if (!controller.addNewPhotobookBindings(XMLTree::treeWithData(fuzzsupport::bytes(data, size)), nullptr))
        return 0;
    // The views below get a bare pointer to the book, so it has to outlive them.
    static const BRBookPtr book = fuzzBindingsBook();
    BRRenderer renderer;
    LMBookBindingView editor(book.get(), QStringLiteral("BookEditor"), QStringLiteral("BRDBookView"), &renderer);
    LMBookBindingView preview(book.get(), QStringLiteral("BookPreview"), QStringLiteral("BRBookPreviewView"));
    preview.setPreviewPageType(0);
    const QStringList rulesets = controller.rulesets().keys();
    QImage image(90, 70, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (const BRDPageElementPtr &page : book->pages()) {
        // The null entry looks the rulesets up with no page or side. An inner page with sides 1
        // and 2 gives four entries, so eight rounds over the two views.
        QList<const BRDElement *> elements{nullptr, page.get()};
        for (const BRDElementPtr &child : page->children())
            elements << child.get();
        for (const BRDElement *element : elements)
            for (const LMBookBindingView *view : {&editor, &preview}) {
                for (const QString &ruleset : rulesets)
                    controller.drawBindingImagesFromRuleset(painter, ruleset, element, *view, QRectF(5, 5, 80, 55),
                                                            QRectF(), QPainter::CompositionMode_SourceOver, 1.0);
                // Widths are asked for real elements only; the null entry is just drawn.
                if (element)
                    controller.widthOfStableBindingImagesForElement(element, *view);
            }
    }
    controller.flushImageCache();
    return 0;
}
