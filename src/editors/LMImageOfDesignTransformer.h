#pragma once

#include <QImage>
#include <QString>
#include <QVariant>

#include <memory>

class BRProduct;
class BRRenderer;

// Turns a page's design element into its page-list thumbnail, 80 × 60. The
// renderer and the product it draws for are shared by every user of the
// transformer, so the editor that set them last decides how all page
// thumbnails are drawn; the two product editors are never shown at once.
// Main thread only.
class LMImageOfDesignTransformer
{
public:
    // The name the page lists find the transformer by.
    static inline const QString Name = QStringLiteral("ImageOfDesign");
    static constexpr int ThumbnailWidth = 80;
    static constexpr int ThumbnailHeight = 60;

    static bool allowsReverseTransformation() { return false; }

    // Forgets the shared renderer and product and registers a new
    // transformer under the name.
    static void registerTransformer();
    // Removes the transformer of the name and forgets renderer and product.
    static void unregisterTransformer();
    // The registered transformer; null when none is.
    static LMImageOfDesignTransformer *transformerForName(const QString &name);

    static BRRenderer *renderer();
    // Owned from now on; the old one is released unless it is the same.
    static void setRenderer(std::unique_ptr<BRRenderer> renderer);
    static std::shared_ptr<BRProduct> product();
    static void setProduct(const std::shared_ptr<BRProduct> &product);

    // A null image unless a renderer and a product are set and value holds
    // a design element.
    QImage transformedValue(const QVariant &value) const;
};
