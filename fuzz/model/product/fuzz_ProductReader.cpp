/*
 * Splits each input into two files, reads them as one product tree and walks it, asking each
 * visited node for its path, category, price, quantity and design. The root is asked for its
 * description and price extremes afterwards.
 */
#include "FuzzSupport.h"

#include "designer/BRDElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProductReader.h"

namespace {
// Visits what the product browser and the order ask of each node.
void walk(const BRProductPtr &node, int depth)
{
    // The root has depth 0, so nodes down to depth 32 are visited and deeper ones are skipped,
    // which bounds the recursion.
    if (!node || depth > 32)
        return;
    node->productIDPath();
    node->categoryOfProduct();
    node->maximumPrice();
    node->nextQuantityForQuantity(1);
    if (node->hasOwnDesign()) {
        node->design()->xml();
        node->design()->element();
    }
    for (const BRProductPtr &child : node->children())
        walk(child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is the definitions file, then (after a NUL byte) the product information.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    // For "ab", NUL, "cd" the split is 2: the left part is "ab" and the rest from 3 is "cd".
    // Without a NUL it is -1, and the information file is written empty.
    const qsizetype split = bytes.indexOf('\0');
    const QString definitions =
        fuzzsupport::writeInput(split < 0 ? bytes : bytes.left(split), QStringLiteral("products.xml"));
    const QString info = fuzzsupport::writeInput(split < 0 ? QByteArray() : bytes.mid(split + 1),
                                                 QStringLiteral("productinfo.xml"));
    if (const BRProductPtr root = BRProductReader::readProducts(definitions, info)) {
        walk(root, 0);
        root->description();
        root->lowPricedProduct();
        root->highPricedProduct();
    }
    return 0;
}
