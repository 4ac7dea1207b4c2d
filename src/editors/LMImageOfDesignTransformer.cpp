/*
 * Holds one transformer, renderer and product for the whole program and draws design elements with
 * them. registerTransformer() empties the renderer and product, so both setters must run after it;
 * transformedValue() reads them afresh at every call.
 */
#include "editors/LMImageOfDesignTransformer.h"

#include "designer/BRDElement.h"
#include "model/product/BRProduct.h"
#include "renderer/BRRenderer.h"

namespace {
struct SharedState
{
    std::unique_ptr<LMImageOfDesignTransformer> transformer;
    std::unique_ptr<BRRenderer> renderer;
    std::shared_ptr<BRProduct> product;
};

// The state is built at first use and lives until the program ends.
SharedState &shared()
{
    static SharedState state;
    return state;
}
} // namespace

void LMImageOfDesignTransformer::registerTransformer()
{
    shared().renderer.reset();
    shared().product.reset();
    shared().transformer = std::make_unique<LMImageOfDesignTransformer>();
}

void LMImageOfDesignTransformer::unregisterTransformer()
{
    shared().transformer.reset();
    shared().renderer.reset();
    shared().product.reset();
}

LMImageOfDesignTransformer *LMImageOfDesignTransformer::transformerForName(const QString &name)
{
    return name == Name ? shared().transformer.get() : nullptr;
}

// The pointer is borrowed: it dies when setRenderer() brings another renderer, or when a
// transformer is registered or unregistered.
BRRenderer *LMImageOfDesignTransformer::renderer()
{
    return shared().renderer.get();
}

void LMImageOfDesignTransformer::setRenderer(std::unique_ptr<BRRenderer> renderer)
{
    if (renderer.get() != shared().renderer.get())
        shared().renderer = std::move(renderer);
}

std::shared_ptr<BRProduct> LMImageOfDesignTransformer::product()
{
    return shared().product;
}

void LMImageOfDesignTransformer::setProduct(const std::shared_ptr<BRProduct> &product)
{
    shared().product = product;
}

QImage LMImageOfDesignTransformer::transformedValue(const QVariant &value) const
{
    BRRenderer *drawer = renderer();
    const std::shared_ptr<BRProduct> forProduct = product();
    // A variant of an unrelated type yields a null element here, which ends in the null image
    // below.
    const BRDElementPtr design = value.value<BRDElementPtr>();
    if (!drawer || !forProduct || !design)
        return {};
    return drawer->imageOfDesign(design, QSizeF(ThumbnailWidth, ThumbnailHeight), forProduct);
}
