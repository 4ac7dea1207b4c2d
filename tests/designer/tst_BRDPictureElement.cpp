/*
 * Checks how a picture frame manages its effects and the photo inside it: reading both from XML,
 * keeping effect names unique, picking the variant whose ratio suits the frame, and carrying its
 * state through copies, archives and synchronized frames. An inventory with three oval variants is
 * installed on the class before the first test; reading masks by name and resizing both look
 * effects up there. The frames themselves are built anew in each test.
 */
#include <QtTest>

#include "designer/BRDArchiver.h"
#include "designer/BRDMaskElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BREffectGroup.h"
#include "designer/BRDXMLReader.h"
#include "designer/LMClientEffect.h"

namespace {

// A decoration variant that asks for one fixed aspect ratio.
class RatioEffect : public BREffect
{
public:
    RatioEffect(const QString &name, const QString &group, double ratio)
        : m_ratio(ratio)
    {
        setName(name);
        setGroupName(group);
    }
    // Returns a new object with the same name, group and ratio, so a copied frame can own its
    // effects; the copy test compares the pointers.
    BREffectPtr copy() const override { return std::make_shared<RatioEffect>(name(), groupName(), m_ratio); }
    double effectImageRatioForImageSize(QSizeF) const override { return m_ratio; }

private:
    double m_ratio;
};

// Holds a single group and answers null for other names, which is how the reader test meets an
// effect that does not exist.
class Inventory : public BRDEffectInventory
{
public:
    Inventory()
    {
        m_group = std::make_shared<BREffectGroup>();
        m_group->setName(QStringLiteral("oval"));
        // The ratio is width divided by height: 2.0 suits a frame twice as wide as high, 0.5 one
        // twice as high as wide.
        m_group->insertEffect(std::make_shared<RatioEffect>("oval_square", "oval", 1.0), 0);
        m_group->insertEffect(std::make_shared<RatioEffect>("oval_wide", "oval", 2.0), 1);
        m_group->insertEffect(std::make_shared<RatioEffect>("oval_tall", "oval", 0.5), 2);
    }
    BREffectPtr effectForName(const QString &name) const override
    {
        for (const BREffectPtr &effect : m_group->effects()) {
            if (effect->name() == name)
                return effect;
        }
        return nullptr;
    }
    BREffectGroupPtr effectGroupForName(const QString &name) const override
    {
        return name == m_group->name() ? m_group : nullptr;
    }
    BREffectGroupPtr m_group;
};

// The name doubles as the group name. The inventory knows just the group "oval", so effects made
// here have no variants to switch to.
BREffectPtr named(const QString &name, double ratio = 1.0)
{
    return std::make_shared<RatioEffect>(name, name, ratio);
}

QStringList namesOf(const BRDPictureElement &frame)
{
    QStringList names;
    for (const BREffectPtr &effect : frame.effects())
        names << effect->name();
    return names;
}

} // namespace

class tst_BRDPictureElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTintAndInventoryEffect();
    void unknownInventoryEffectIsLeftOut();
    void effectListStaysUniqueByName();
    void zeroEffectRemoves();
    void bestVariantForTheFrameSize_data();
    void bestVariantForTheFrameSize();
    void resizingPicksTheFittingVariant();
    void zoomedInPhotoKeepsItsZoom();
    void emptiness();
    void decodedFrameTakesEffects();
    void copyKeepsEffectsAndSynchronization();
    void synchronizedFrameForwards();
    void maximumSizeOfTheFirstEffect();

private:
    std::shared_ptr<Inventory> m_inventory;
};

void tst_BRDPictureElement::initTestCase()
{
    m_inventory = std::make_shared<Inventory>();
    BRDPictureElement::setEffectInventory(m_inventory);
}

void tst_BRDPictureElement::readsTintAndInventoryEffect()
{
    const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(BRDXMLReader::elementWithXMLData(
        "<picture_def viewcolor=\"$ff336699\" client_h_size=\"40\" client_v_size=\"40\">"
        "<picture_mask id=\"oval_square\"/><photo_def/></picture_def>",
        nullptr));
    QVERIFY(frame);
    // The view colour becomes an effect of its own and goes in front of the mask.
    QCOMPARE(namesOf(*frame), QStringList({"Monochrome", "oval_square"}));
    const auto tint = std::dynamic_pointer_cast<LMClientEffect>(frame->effectAtIndex(0));
    QVERIFY(tint);
    QCOMPARE(tint->tint().value(LMClientEffect::TintColorKey).toString(), QStringLiteral("$ff336699"));
    // The mask ends up in the effect list, so the photo is the one child left.
    QCOMPARE(frame->numberOfChildren(), 1);
}

void tst_BRDPictureElement::unknownInventoryEffectIsLeftOut()
{
    const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(
        BRDXMLReader::elementWithXMLData("<picture_def><picture_mask id=\"gone\"/></picture_def>", nullptr));
    QVERIFY(frame);
    QCOMPARE(frame->countOfEffects(), 0);
    // An index beyond the end yields null, so callers can ask without checking the count first.
    QVERIFY(!frame->effectAtIndex(0));
}

void tst_BRDPictureElement::effectListStaysUniqueByName()
{
    const auto frame = BRDPictureElement::create();
    frame->insertEffect(named("a"), 0);
    frame->insertEffect(named("b"), 1);
    frame->setEdited(false);
    // An effect with a name already in the list is not added again, even with another ratio, and
    // the frame does not count as edited.
    frame->insertEffect(named("a", 3.0), 0);
    QCOMPARE(namesOf(*frame), QStringList({"a", "b"}));
    QVERIFY(!frame->isEdited());
    QVERIFY(frame->hasEffectWithName("b"));
    // The argument is a new object, so the match goes by name and not by pointer.
    QVERIFY(frame->hasEffect(named("b")));
    QVERIFY(!frame->hasEffect(named("c")));
}

void tst_BRDPictureElement::zeroEffectRemoves()
{
    const auto frame = BRDPictureElement::create();
    frame->insertEffect(BREffect::zeroEffect(), 0);
    QCOMPARE(frame->countOfEffects(), 0);
    frame->insertEffect(named("a"), 0);
    frame->insertEffect(named("b"), 1);
    frame->insertEffect(BREffect::zeroEffect(), 0);
    QCOMPARE(namesOf(*frame), QStringList({"a", "b"})); // a list without the zero effect stays
    // Putting the zero effect in place of another one removes that entry and shortens the list.
    frame->replaceEffectAtIndex(1, BREffect::zeroEffect());
    QCOMPARE(namesOf(*frame), QStringList({"a"}));
    frame->replaceEffectAtIndex(0, named("c"));
    QCOMPARE(namesOf(*frame), QStringList({"c"}));
    frame->removeEffectAtIndex(0);
    // The list is empty by now, so index 5 is out of range and the call has to do nothing.
    frame->removeEffectAtIndex(5);
    QCOMPARE(frame->countOfEffects(), 0);
}

void tst_BRDPictureElement::bestVariantForTheFrameSize_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("variant");
    QTest::newRow("square") << QSizeF(40, 40) << "oval_square";
    // 90 / 40 is 2.25 and the tall row has 20 / 50 = 0.4. Neither equals a variant's ratio, so the
    // nearest one, 2.0 or 0.5, is taken.
    QTest::newRow("wide") << QSizeF(90, 40) << "oval_wide";
    QTest::newRow("tall") << QSizeF(20, 50) << "oval_tall";
}

void tst_BRDPictureElement::bestVariantForTheFrameSize()
{
    QFETCH(QSizeF, size);
    QFETCH(QString, variant);
    const auto frame = BRDPictureElement::create();
    frame->setSize(size);
    frame->insertEffect(m_inventory->m_group->bestEffectForElementSize(frame->size()), 0);
    QCOMPARE(namesOf(*frame), QStringList({variant}));
}

void tst_BRDPictureElement::resizingPicksTheFittingVariant()
{
    const auto page = BRDElement::create();
    // The page is large enough for the sizes tried below, so a refusal comes from the ratio and
    // not from a lack of room.
    page->setSize(QSizeF(500, 500));
    const auto frame = BRDPictureElement::create();
    page->addChild(frame);
    frame->setCenter(QPointF(100, 100));
    frame->setSize(QSizeF(40, 40));
    frame->insertEffect(m_inventory->effectForName("oval_square"), 0);
    QPointF center(100, 100);
    // The size is allowed although the present effect is square, because 80 / 40 matches the wide
    // variant of the same group.
    QVERIFY(frame->allowsUserManipulationToSize(QSizeF(80, 40), center));
    QVERIFY(!frame->allowsUserManipulationToSize(QSizeF(60, 40), center)); // no variant of ratio 1.5
    frame->setSizeByUserManipulation(QSizeF(80, 40));
    QCOMPARE(namesOf(*frame), QStringList({"oval_wide"}));
    QCOMPARE(frame->size(), QSizeF(80, 40));
    frame->setSizeByUserManipulation(QSizeF(60, 40));
    QCOMPARE(namesOf(*frame), QStringList({"oval_wide"})); // nothing fits: the effect stays
}

void tst_BRDPictureElement::zoomedInPhotoKeepsItsZoom()
{
    const auto frame = BRDPictureElement::create();
    frame->setSize(QSizeF(40, 40));
    frame->addChild(BRDPhotoElement::create());
    // Set after the photo is attached, since attaching may change the zoom. Inserting an effect
    // must then leave the 1.5 as it is.
    frame->setPhotoZoom(1.5f);
    frame->insertEffect(named("a"), 0);
    QCOMPARE(frame->photoZoom(), 1.5f);
    frame->setPhotoZoom(1.0f);
    frame->insertEffect(named("b"), 0); // an empty frame: nothing to fit
    QCOMPARE(frame->photoZoom(), 1.0f);
}

void tst_BRDPictureElement::emptiness()
{
    const auto frame = BRDPictureElement::create();
    QVERIFY(frame->isEmpty());
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    // Having a child is not enough: the frame counts as empty until its photo has a picture.
    QVERIFY(frame->isEmpty());
    photo->setImagePath(QStringLiteral("/pictures/a.jpg"), false);
    QVERIFY(!frame->isEmpty());

    const auto masked = BRDPictureElement::create();
    const auto mask = BRDMaskElement::create();
    masked->addChild(mask);
    // With a mask as its child the frame passes on the mask's own answer, whatever that is.
    QCOMPARE(masked->isEmpty(), mask->isEmpty());
}

void tst_BRDPictureElement::decodedFrameTakesEffects()
{
    const auto frame = BRDPictureElement::create();
    frame->setAttribute(QStringLiteral("$112233"), QStringLiteral("viewcolor"));
    frame->insertEffect(named("a"), 0);
    const auto decoded = std::dynamic_pointer_cast<BRDPictureElement>(
        BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(frame)));
    QVERIFY(decoded);
    // Effects are not restored from the archive, but the view colour attribute is. Setting effects
    // afterwards builds the tint from it and puts it before x and y, which is why three names are
    // expected for two effects.
    QCOMPARE(decoded->countOfEffects(), 0);
    decoded->setEffects({named("x"), named("y")});
    QCOMPARE(namesOf(*decoded), QStringList({"Monochrome", "x", "y"}));
}

void tst_BRDPictureElement::copyKeepsEffectsAndSynchronization()
{
    const auto frame = BRDPictureElement::create();
    frame->setAttribute(QStringLiteral("$112233"), QStringLiteral("viewcolor"));
    // Turns the view colour into the tint at index 0, so "a" has to go in at index 1.
    frame->readAttributes();
    frame->insertEffect(named("a"), 1);
    const auto other = BRDPictureElement::create();
    frame->setSynchronizedElement(other);
    const auto copy = std::dynamic_pointer_cast<BRDPictureElement>(frame->copy());
    QVERIFY(copy);
    QCOMPARE(namesOf(*copy), QStringList({"Monochrome", "a"}));
    QVERIFY(copy->effectAtIndex(1) != frame->effectAtIndex(1));
    // The effects are copied, but the link to the synchronized frame still points to the same
    // object.
    QCOMPARE(copy->synchronizedElement(), other);
}

void tst_BRDPictureElement::synchronizedFrameForwards()
{
    const auto shown = BRDPictureElement::create();
    const auto mirror = BRDPictureElement::create();
    mirror->setSynchronizedElement(shown);
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    mirror->addChild(photo);
    mirror->insertEffect(named("a"), 0);
    mirror->setPhotoZoom(1.25f);
    // The photo, effect and zoom were given to the mirror and are found on the shown frame; reads
    // through the mirror return that frame's photo and children.
    QCOMPARE(namesOf(*shown), QStringList({"a"}));
    QCOMPARE(shown->photoZoom(), 1.25f);
    QCOMPARE(mirror->photoElement(), shown->photoElement());
    QCOMPARE(mirror->children(), shown->children());
    // A chain back to the frame itself would forward for ever.
    shown->setSynchronizedElement(mirror);
    // The request is refused and the link stays null, while the one from mirror to shown remains.
    QVERIFY(!shown->synchronizedElement());
    mirror->setSynchronizedElement(nullptr);
}

void tst_BRDPictureElement::maximumSizeOfTheFirstEffect()
{
    class Limited : public RatioEffect
    {
    public:
        Limited() : RatioEffect("limited", "limited", 1.0) {}
        // A height of 0 means no limit in that direction, so the expected height below is the
        // unlimited one.
        QSizeF maxSizeMM() const override { return {50.0, 0.0}; }
    };
    const auto page = BRDElement::create();
    page->setSize(QSizeF(200, 200));
    const auto frame = BRDPictureElement::create();
    page->addChild(frame);
    frame->setCenter(QPointF(100, 100));
    frame->setSize(QSizeF(40, 40));
    // Taken before the effect is inserted, as the comparison needs the size the frame may reach
    // without it.
    const QSizeF unlimited = frame->maximumSize();
    frame->insertEffect(std::make_shared<Limited>(), 0);
    QCOMPARE(frame->maximumSize(), QSizeF(std::min(50.0, unlimited.width()), unlimited.height()));
}

QTEST_MAIN(tst_BRDPictureElement)
#include "tst_BRDPictureElement.moc"
