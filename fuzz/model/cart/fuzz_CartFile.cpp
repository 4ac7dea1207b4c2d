#include "FuzzSupport.h"

#include "helpers/LMAlertPresenter.h"
#include "images/BRImagePool.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Error.h"

namespace {

// Group changes ask the user; the fuzzer answers yes and no in turn.
class AlternatingAnswers : public LMAlertPresenter
{
public:
    LMAlertButton run(const LMAlert &) override
    {
        m_yes = !m_yes;
        return m_yes ? LMAlertButton::Default : LMAlertButton::Alternate;
    }

private:
    bool m_yes = false;
};

class FixtureData : public BRProtocolData
{
public:
    explicit FixtureData(QSizeF millimetres) : m_millimetres(millimetres) {}
    QSizeF pictureSize() const override { return m_millimetres; }
    int dotsPerMm() const override { return 10; }
    float defaultPriceForProduct(const BRProduct *) const override { return 0.29f; }

private:
    QSizeF m_millimetres;
};

BRProductPtr node(const BRProductPtr &parent, const QString &id, QVariantMap attributes = {})
{
    const BRProductPtr product = BRProduct::create();
    attributes.insert(BRProduct::IDKey, id);
    product->setAttributes(attributes);
    if (parent) {
        parent->addChild(product);
        if (!parent->parent())
            product->setCategoryName(id);
    }
    return product;
}

// The catalogue of the cart tests: two print formats, a poster family,
// calendars and photo fun that may not share a cart, and a photo book.
BRProductPtr catalogue()
{
    const BRProductPtr root = node(nullptr, QStringLiteral("root"));
    const QVariantMap forbid{{"group_convertibility_action", "forbid"}, {"group_convertibility_id", "paper"}};
    const BRProductPtr prints = node(root, QStringLiteral("Prints"), forbid);
    for (const auto &[id, size] : {std::pair{QStringLiteral("9x13"), QSizeF(89, 127)},
                                   std::pair{QStringLiteral("10x15"), QSizeF(102, 152)}}) {
        const BRProductPtr format = node(prints, id, {{"defchild", "glossy"}});
        node(format, QStringLiteral("glossy"), {{"dispname", "Glossy"}});
        format->setProtocolData(std::make_shared<FixtureData>(size));
    }
    const BRProductPtr posters = node(root, QStringLiteral("Poster"));
    const BRProductPtr family = node(posters, QStringLiteral("large"));
    node(family, QStringLiteral("A3"))->setProtocolData(std::make_shared<FixtureData>(QSizeF(297, 420)));
    node(node(root, QStringLiteral("Calendars"), forbid), QStringLiteral("wall"));
    node(node(root, QStringLiteral("Rivozovo"), forbid), QStringLiteral("mug"));
    node(node(root, QStringLiteral("PhotoBooks")), QStringLiteral("A4"));
    return root;
}

// The package the input is the cart file of: its books lie beside it.
QString cartPackage()
{
    return fuzzsupport::home().path() + QStringLiteral("/Cart.vkt");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    static AlternatingAnswers answers;
    LMAlertPresenter::setShared(&answers);
    const BRProductPtr root = catalogue();
    LMProductModel::sharedModel()->setRootProduct(root);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    // A top-level group's id path keeps the root's id in front.
    for (const QString &path : {QStringLiteral("root.Prints"), QStringLiteral("Poster.large")}) {
        const BRProductPtr group = root->childForProductIDPath(path);
        if (!group)
            qFatal("the fuzz catalogue's prints group %s was not found", qPrintable(path));
        cart->addPrintObject(group);
    }
    // Books and pictures a seed names that are pipes, devices or folders:
    // beside the cart package, and in its picture folder.
    fuzzsupport::layHostileFiles(fuzzsupport::home().path(), {QStringLiteral("pbf")});
    fuzzsupport::layHostileFiles(cartPackage() + QStringLiteral("/Store"), {QStringLiteral("jpg")});
    return 0;
}

// The input is a cart file of a package in the private home read into the
// shared cart, whose contents are then asked what the cart screen and the
// order ask.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    Error error;
    cart->readFromData(fuzzsupport::bytes(data, size), nullptr,
                       {{BRVKTRootPathAttribute, cartPackage()}}, &error);
    cart->groupsInCart();
    cart->fakeProductTree();
    cart->estimatedSizeInBytes();
    for (const BRPrintsCartItemPtr &prints : cart->prints())
        for (const LMPrintEntry &entry : prints->imagesToOrder()) {
            prints->appliedCutForImageAtPath(entry.path);
            prints->paperTypeForImageAtPath(entry.path);
            prints->appliesOptimizationForImageAtPath(entry.path);
        }
    cart->resetCart();
    BRImagePool::pool()->removeAllImagesForTests();
    return 0;
}
