/*
 * Checks decorations defined by picture_mask XML: reading their parts, the geometry and size
 * limits derived from them, the order XML written for a picture frame, archiving, and the search
 * for bitmap files. initTestCase() sets up a temporary bundle and reads the inventory fixture once
 * into m_inventory; the later slots take their effects from there, while special cases are built
 * from short XML texts. The inventory effects are shared pointers, so a slot that changes a
 * scaling factor has to put it back to 0. bitmapPaths() adds files to the bundle step by step, and
 * its checks depend on that order.
 */
#include <QtTest>

#include <QDataStream>
#include <QTemporaryDir>

#include "designer/BRDPictureElement.h"
#include "designer/BREffectGroup.h"
#include "designer/BRServerSideDecoEffect.h"
#include "designer/KeyedUnarchiver.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/XMLTree.h"
#include "support/TestSupport.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <pugixml.hpp>

using DecoPtr = std::shared_ptr<BRServerSideDecoEffect>;

namespace {

// Answers every alert with its default button and keeps what it showed.
class RecordingPresenter : public LMAlertPresenter
{
public:
    // Returns at once, so a test that triggers an alert never waits for a user.
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
};

// Returns the root element of the text, or null if it cannot be parsed or holds no element. Nodes
// of other types on the top level, such as comments, are passed over.
XMLTreePtr firstElement(const QByteArray &xml)
{
    const XMLTreePtr document = XMLTree::treeWithData(xml);
    if (!document)
        return nullptr;
    for (const XMLTreePtr &child : document->children()) {
        if (child->type() == XMLTree::Element)
            return child;
    }
    return nullptr;
}

// The inventory as the decoration inventory reads it: one effect per
// `picture_mask`, grouped by group name in file order.
struct Inventory
{
    // Keyed by effect name, so a later effect with the same name replaces an earlier one. QMap
    // sorts its keys, and the file order survives only inside the groups.
    QMap<QString, DecoPtr> effects;
    QMap<QString, BREffectGroupPtr> groups;
    // Holds the recovery suggestion of each effect that failed to load; an effect that loads adds
    // nothing.
    QStringList errors;
};

Inventory loadInventory(const QString &path)
{
    Inventory inventory;
    const XMLTreePtr root = firstElement(cryptography::dataWithContentsOfEncryptedFile(path));
    // An unreadable file gives an empty inventory without any error text. The key list checked in
    // inventoryLoadsPartsAndTiling() tells this apart from a good load.
    if (!root)
        return inventory;
    for (const XMLTreePtr &child : root->children()) {
        if (child->name() != QLatin1String("picture_mask"))
            continue;
        auto effect = std::make_shared<BRServerSideDecoEffect>();
        Error error;
        // A failed effect is noted but still entered under whatever name and group it has by then.
        if (!effect->loadEffectFromXML(child, &error))
            inventory.errors.append(error.localizedRecoverySuggestion());
        inventory.effects.insert(effect->name(), effect);
        // operator[] creates a null entry for a new group name, and the reference lets the new
        // group be stored in place.
        BREffectGroupPtr &group = inventory.groups[effect->groupName()];
        if (!group) {
            group = std::make_shared<BREffectGroup>();
            group->setName(effect->groupName());
        }
        // Appending keeps the file order, which matters because the first matching variant of a
        // group wins.
        group->insertEffect(effect, group->countOfEffects());
    }
    return inventory;
}

QString inventoryPath()
{
    return testsupport::fixturePath(QStringLiteral("effects/DecoInventory.xml"));
}

// Returns the effect even when loading fails, so that tests can look at the parts read so far. The
// caller learns of the failure from the error alone.
DecoPtr loadedEffect(const QString &xml, Error *error)
{
    auto effect = std::make_shared<BRServerSideDecoEffect>();
    effect->loadEffectFromXML(firstElement(xml.toUtf8()), error);
    return effect;
}

// The attributes of the element at path (e.g. "shadow") below the root of an order XML text.
QVariantMap orderAttributes(const QString &xml, const char *child)
{
    pugi::xml_document document;
    const QByteArray bytes = xml.toUtf8();
    // Text that does not parse gives an empty map. So does a missing child, since pugixml answers
    // with an empty node, and a check that an attribute is absent needs a second one that finds
    // something.
    if (!document.load_buffer(bytes.constData(), size_t(bytes.size())))
        return {};
    QVariantMap attributes;
    for (const pugi::xml_attribute attribute : document.document_element().child(child).attributes())
        attributes.insert(QString::fromUtf8(attribute.name()), QString::fromUtf8(attribute.value()));
    return attributes;
}

// Compares with a small tolerance because insets given as percentages need not be exact in
// floating point. A BRRect holds its centre and size, not a corner.
bool near(const BRRect &a, const BRRect &b)
{
    return qAbs(a.centerX - b.centerX) < 1e-9 && qAbs(a.centerY - b.centerY) < 1e-9
        && qAbs(a.width - b.width) < 1e-9 && qAbs(a.height - b.height) < 1e-9;
}

} // namespace

class tst_BRServerSideDecoEffect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inventoryLoadsPartsAndTiling();
    void shadowPart();
    void hairlineColour();
    void loadingErrors_data();
    void loadingErrors();
    void partsLoadedBeforeAFailureStay();
    void bitmapFileNames();
    void geometryOfTheExample();
    void insetsAndVisibleRect();
    void ratioClamps_data();
    void ratioClamps();
    void sizeLimits();
    void productFilter_data();
    void productFilter();
    void bestVariantOfTheInventoryGroup_data();
    void bestVariantOfTheInventoryGroup();
    void frameEffectListStaysUnique();
    void orderXML();
    void orderXMLLeavesColourlessShadows();
    void orderXMLWithoutDefinition();
    void copyAndArchives();
    void keyedArchive();
    void bitmapPaths();

private:
    // Holds the bundle folder for the lifetime of the test object and deletes it afterwards.
    QTemporaryDir m_bundle;
    QString m_resources;
    // Filled once in initTestCase() and used by most slots; the effects in it are the same objects
    // each time, not copies.
    Inventory m_inventory;
};

void tst_BRServerSideDecoEffect::initTestCase()
{
    m_resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    // QFile and writeFile() need the folders in place: bitmapPaths() later puts files into deco
    // and the localisation folder.
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/deco")));
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/English.lproj")));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
    // The bitmap search looks next to the inventory, so a copy of it goes into the resources. The
    // effects themselves are read from the fixture below.
    QVERIFY(QFile::copy(inventoryPath(), m_resources + QStringLiteral("/DecoInventory.xml")));
    m_inventory = loadInventory(inventoryPath());
    QCOMPARE(m_inventory.errors, QStringList());
}

void tst_BRServerSideDecoEffect::inventoryLoadsPartsAndTiling()
{
    // The names come out in alphabetical order because QMap sorts them, whatever their order in
    // the file.
    QCOMPARE(m_inventory.effects.keys(),
             QStringList({"drop_shadow", "thin_line", "vignette", "wood_landscape", "wood_portrait"}));
    QCOMPARE(m_inventory.groups.value("wood")->countOfEffects(), 2);
    QCOMPARE(m_inventory.groups.value("vignette")->countOfEffects(), 1);

    const DecoPtr wood = m_inventory.effects.value("wood_portrait");
    QCOMPARE(wood->groupName(), QStringLiteral("wood"));
    QCOMPARE(wood->displayName(), QStringLiteral("Wooden frame"));
    // Attributes stay text as written in the XML; numbers are made from them only where they are
    // used.
    QCOMPARE(wood->attributes().value("opt_aspect_ratio"), QVariant("0.75"));
    QVERIFY(wood->xmlString().startsWith("<picture_mask id=\"wood_portrait\""));
    QVERIFY(wood->shadow().isEmpty());
    QVERIFY(!wood->hasShadow());
    QVERIFY(wood->hairline().isEmpty());

    const QVariantMap overlay = wood->overlay();
    QCOMPARE(overlay.value(EffectDataIdentifier), QVariant("overlay"));
    QCOMPARE(overlay.value("filename"), QVariant("wood.png"));
    // The mask name is the file name with an "a" before the extension.
    QCOMPARE(overlay.value("maskFilename"), QVariant("wooda.png"));
    QCOMPARE(overlay.value("subpath"), QVariant("deco"));
    QCOMPARE(overlay.value("tile_usage").toInt(), 1);
    QCOMPARE(overlay.value(TilingLeftWidthAttributeName).toDouble(), 40.0);
    QCOMPARE(overlay.value(TilingBottomHeightAttributeName).toDouble(), 40.0);
    // The centre is what the borders leave over: 200 - 40 - 40 = 120 wide and 300 - 40 - 40 = 220
    // high.
    QCOMPARE(overlay.value(TilingCenterWidthAttributeName).toDouble(), 120.0);
    QCOMPARE(overlay.value(TilingCenterHeightAttributeName).toDouble(), 220.0);
    QCOMPARE(overlay.value(OriginalBitmapSizeAttriuteName).toSizeF(), QSizeF(200, 300));
    // 200 pixels stand for 50 mm, which is 4 pixels per millimetre; the height of 300 pixels
    // therefore makes 75 mm.
    QCOMPARE(overlay.value(OriginalBitmapSizeInMillimeterAttriuteName).toSizeF(), QSizeF(50, 75));

    const QVariantMap cutMask = wood->cutMask();
    QCOMPARE(cutMask.value(EffectDataIdentifier), QVariant("cutMask"));
    QCOMPARE(cutMask.value("tile_usage").toInt(), 2);
    // With tile usage 2 there are no borders, so the centre takes the whole bitmap width of 200.
    QCOMPARE(cutMask.value(TilingLeftWidthAttributeName).toDouble(), 0.0);
    QCOMPARE(cutMask.value(TilingCenterWidthAttributeName).toDouble(), 200.0);

    // No display name, or an empty one, shows the name.
    QCOMPARE(m_inventory.effects.value("drop_shadow")->displayName(), QStringLiteral("drop_shadow"));
    // Without a sub-folder the key is missing altogether, rather than present with an empty value.
    QVERIFY(!m_inventory.effects.value("vignette")->attributes().contains("subpath"));
    QVERIFY(!m_inventory.effects.value("vignette")->cutMask().contains("subpath"));
}

void tst_BRServerSideDecoEffect::shadowPart()
{
    const DecoPtr effect = m_inventory.effects.value("drop_shadow");
    QVERIFY(effect->hasShadow());
    const QVariantMap shadow = effect->shadow();
    QCOMPARE(shadow.value(EffectDataIdentifier), QVariant("shadow"));
    QCOMPARE(shadow.value("color").value<QColor>(), QColor(Qt::black));
    QCOMPARE(shadow.value("transparency").toDouble(), 40.0);
    QCOMPARE(shadow.value("blur").toDouble(), 3.0);
    QCOMPARE(shadow.value("offset").toSizeF(), QSizeF(2, 3));
    QCOMPARE(shadow.value(OriginalBitmapSizeInMillimeterAttriuteName).toSizeF(), QSizeF(20, 20));

    Error error;
    // This shadow gives a width in millimetres but no colour, and still loads.
    const DecoPtr blurred = loadedEffect(
        "<picture_mask id='b'><shadow filename='s.png' transparency_level='10' blur='5.5' shift_x='1' shift_y='1'"
        " tile_usage='2' original_bitmap_width='10' original_bitmap_height='10' width_mm='5'/></picture_mask>",
        &error);
    QVERIFY(error.isNull());
    QCOMPARE(blurred->shadow().value("blur").toDouble(), 5.5);
    // The part holds black although the XML names no colour. orderXMLLeavesColourlessShadows()
    // shows that this default is not written into the order.
    QCOMPARE(blurred->shadow().value("color").value<QColor>(), QColor(Qt::black));
}

void tst_BRServerSideDecoEffect::hairlineColour()
{
    // "$", blue, green, red; a leading pair after the "$" of 9 characters is skipped.
    const QVariantMap withAlpha = m_inventory.effects.value("drop_shadow")->hairline();
    QCOMPARE(withAlpha.value(EffectDataIdentifier), QVariant("hairline"));
    // Blue comes first, so this colour is written as $FF0000, as orderXML() shows.
    // XMLStringColorSupport::scanColor() reads the same text as red, so the two readers cannot be
    // exchanged.
    QCOMPARE(withAlpha.value("color").value<QColor>(), QColor(0, 0, 255));
    QCOMPARE(withAlpha.value("width").toDouble(), 0.3);
    QCOMPARE(withAlpha.value("style").toInt(), 1);

    const DecoPtr line = m_inventory.effects.value("thin_line");
    QCOMPARE(line->hairline().value("color").value<QColor>(), QColor(255, 0, 0));
    QCOMPARE(line->hairline().value("width").toDouble(), 1.0);
}

void tst_BRServerSideDecoEffect::loadingErrors_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("suggestion"); // empty: loads without error
    // Gives a bitmap size and a width in millimetres but no tiling borders, despite its name. It
    // satisfies the size checks, so a row fails only for the detail it leaves out. The leading
    // blank allows it to be appended to other attributes.
    const QString tiled = QStringLiteral(" original_bitmap_width='10' original_bitmap_height='10' width_mm='5'");
    QTest::newRow("no id") << "<picture_mask><overlay/></picture_mask>" << "Effect name could not be loaded.";
    // The expected texts are compared letter for letter, including spelling and whether they end
    // in a full stop.
    QTest::newRow("no known child")
        << "<picture_mask id='e'><frame/></picture_mask>"
        << "Neighter a cutmask nor a shadow or overlay entry was found for effect e.";
    // A hairline alone is enough for a valid effect, even though the message of the row above does
    // not mention it.
    QTest::newRow("only a hairline") << "<picture_mask id='e'><hairline style='1' color='$FFFFFF'/></picture_mask>"
                                     << "";
    QTest::newRow("hairline of another style")
        << "<picture_mask id='e'><hairline style='2' color='$FFFFFF'/></picture_mask>"
        << "Hairline has unknown style value in effect e.";
    QTest::newRow("hairline without colour") << "<picture_mask id='e'><hairline style='1'/></picture_mask>"
                                             << "Hairline has unknown color value in effect e.";
    QTest::newRow("overlay without file") << "<picture_mask id='e'><overlay tile_usage='2'" + tiled
            + "/></picture_mask>"
                                          << "Overlay has no filename in effect e.";
    QTest::newRow("cut mask without file") << "<picture_mask id='e'><cutmask tile_usage='2'" + tiled
            + "/></picture_mask>"
                                           << "Cutmask has no filename in effect e.";
    // Tile usage 2 loads without borders, while 5 in the next row demands them; the two rows
    // differ in nothing else.
    QTest::newRow("untiled overlay needs no borders")
        << "<picture_mask id='e'><overlay filename='o.png' tile_usage='2'" + tiled + "/></picture_mask>" << "";
    QTest::newRow("tiled overlay needs borders")
        << "<picture_mask id='e'><overlay filename='o.png' tile_usage='5'" + tiled + "/></picture_mask>"
        << "tree has no tiling Data in effect e";
    QTest::newRow("no tile usage") << "<picture_mask id='e'><overlay filename='o.png'" + tiled + "/></picture_mask>"
                                   << "tree has no tile_usage in effect e";
    // Neither a width in millimetres nor a usable bitmap height is given, so the size in
    // millimetres cannot be worked out.
    QTest::newRow("no millimetres")
        << "<picture_mask id='e'><overlay filename='o.png' tile_usage='2' original_bitmap_width='10'"
           " original_bitmap_height='0'/></picture_mask>"
        << "tree has unknown mm data in effect e.";
    // The shadow element is left open here; each row adds its remaining attributes and closes it.
    const QString shadow = QStringLiteral("<picture_mask id='e'><shadow filename='s.png' tile_usage='2'");
    // Even black is refused when written as $000000, whereas the shadow without a colour in
    // shadowPart() loads as black.
    QTest::newRow("shadow in colour") << shadow + tiled
            + " color='$000000' transparency_level='5' shift_x='1' shift_y='1'/></picture_mask>"
                                      << "Shadow has unknown color value in effect e.";
    QTest::newRow("shadow without transparency")
        << shadow + tiled + " shift_x='1' shift_y='1'/></picture_mask>"
        << "Shadow has unknown transparency value in effect e.";
    // Both shifts are needed; a missing one is an error and is not read as 0.
    QTest::newRow("shadow with one shift") << shadow + tiled + " transparency_level='5' shift_x='1'/></picture_mask>"
                                           << "Shadow has unknown shifting data in effect e.";
    // The missing bitmap height is reported with the shadow's own message, not with the millimetre
    // message that the overlay above gets.
    QTest::newRow("shadow without bitmap height")
        << shadow + " width_mm='5' original_bitmap_width='10' transparency_level='5' shift_x='1' shift_y='1'/>"
                    "</picture_mask>"
        << "Shadow has unknown original bitmap size data in effect e.";
}

void tst_BRServerSideDecoEffect::loadingErrors()
{
    QFETCH(QString, xml);
    QFETCH(QString, suggestion);
    Error error;
    auto effect = std::make_shared<BRServerSideDecoEffect>();
    const bool loaded = effect->loadEffectFromXML(firstElement(xml.toUtf8()), &error);
    // The return value and the error have to agree: true goes with an empty suggestion, false with
    // a filled one.
    QCOMPARE(loaded, suggestion.isEmpty());
    QCOMPARE(error.localizedRecoverySuggestion(), suggestion);
    if (!suggestion.isEmpty()) {
        // Domain, code and description are the same for all these failures, so only the suggestion
        // tells them apart.
        QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
        QCOMPARE(error.code(), 5102);
        QCOMPARE(error.localizedDescription(), QStringLiteral("Could not load effect"));
    }
}

// Parts are stored as they are read and are not taken back when a later one fails. A caller must
// look at the result of loading, because a filled overlay does not prove that the whole effect is
// valid.
void tst_BRServerSideDecoEffect::partsLoadedBeforeAFailureStay()
{
    Error error;
    const DecoPtr effect = loadedEffect(
        "<picture_mask id='e'><overlay filename='o.png' tile_usage='2' original_bitmap_width='10'"
        " original_bitmap_height='10' width_mm='5'/><hairline style='3' color='$FFFFFF'/></picture_mask>",
        &error);
    QCOMPARE(error.code(), 5102);
    QVERIFY(!effect->overlay().isEmpty());
    // The failing part itself leaves nothing behind, while the name was already set before the
    // parts were read.
    QVERIFY(effect->hairline().isEmpty());
    QCOMPARE(effect->name(), QStringLiteral("e"));
}

// The doubled backslashes are single ones in the XML. The path is split there: the {Data} prefix
// is dropped, "deco" becomes the sub-folder and the last piece the file name.
void tst_BRServerSideDecoEffect::bitmapFileNames()
{
    Error error;
    const DecoPtr effect = loadedEffect(
        "<picture_mask id='e'><cutmask filename='{Data}\\deco\\frame1.png' tile_usage='2'"
        " original_bitmap_width='10' original_bitmap_height='10' width_mm='5'/></picture_mask>",
        &error);
    QVERIFY(error.isNull());
    QCOMPARE(effect->cutMask().value("subpath"), QVariant("deco"));
    QCOMPARE(effect->cutMask().value("filename"), QVariant("frame1.png"));
    QCOMPARE(effect->cutMask().value("maskFilename"), QVariant("frame1a.png"));
}

void tst_BRServerSideDecoEffect::geometryOfTheExample()
{
    // A 100 x 80 mm frame, shadow shifts (2, 3), no insets.
    const DecoPtr effect = m_inventory.effects.value("drop_shadow");
    effect->setScalingFactor(1.0);
    const QSizeF frame(100, 80);
    // The larger shift, 3, is kept free on each side: 100 - 2 * 3 = 94 and 80 - 2 * 3 = 74,
    // centred at half the frame.
    QVERIFY(near(effect->overlayRectForImageSize(frame), {50, 40, 94, 74}));
    // The shadow has the size of the picture but its centre is moved by the shifts: 50 + 2 and 40
    // + 3. Its lower edge, 43 + 37 = 80, just meets the frame.
    QVERIFY(near(effect->shadowRectForImageSize(frame), {52, 43, 94, 74}));
    QVERIFY(near(effect->cutMaskRectForImageSize(frame), {50, 40, 94, 74}));
    QVERIFY(near(effect->photoRectForImageSize(frame), {50, 40, 94, 74}));

    // In device pixels at 10 pixels per millimetre every reach scales.
    effect->setScalingFactor(10.0);
    // The shifts are scaled from millimetres to pixels: 1000 - 2 * 30 = 940 wide, with the centre
    // at 500 + 20.
    QVERIFY(near(effect->shadowRectForImageSize({1000, 800}), {520, 430, 940, 740}));
    // The effect belongs to the shared inventory, so later slots must find the factor 0 again.
    effect->setScalingFactor(0.0);
}

void tst_BRServerSideDecoEffect::insetsAndVisibleRect()
{
    // Insets 2 mm plus 10 % of the width left and right, 2 mm top and bottom; no shadow.
    const DecoPtr effect = m_inventory.effects.value("wood_portrait");
    effect->setScalingFactor(1.0);
    double left = 0, right = 0, top = 0, bottom = 0;
    effect->getClientDistances(&left, &right, &top, &bottom, {60, 80});
    // Left and right are 2 + 0.1 * 60 = 8; top and bottom have no percentage and stay at 2.
    QCOMPARE(QList<double>({left, right, top, bottom}), QList<double>({8, 8, 2, 2}));
    // What remains is 60 - 8 - 8 = 44 by 80 - 2 - 2 = 76, and equal insets on opposite sides keep
    // the centre at (30, 40).
    QVERIFY(near(effect->cutMaskRectForImageSize({60, 80}), {30, 40, 44, 76}));
    // The same area as the cut mask, but as a QRectF, which starts at its corner (8, 2) and not at
    // the centre.
    QCOMPARE(effect->visibleImageRectForImageSize({60, 80}), QRectF(8, 2, 44, 76));
    effect->setScalingFactor(0.0);
}

void tst_BRServerSideDecoEffect::ratioClamps_data()
{
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("expected");
    QTest::newRow("below the range") << "1.2" << "1.6" << QSizeF(50, 50) << 1.2;
    QTest::newRow("above the range") << "1.2" << "1.6" << QSizeF(100, 50) << 1.6;
    QTest::newRow("inside the range") << "1.2" << "1.6" << QSizeF(70, 50) << 1.4;
    // A bound of 0 means no bound, so the ratio 100 / 50 = 2 passes unchanged.
    QTest::newRow("no bounds") << "0" << "0" << QSizeF(100, 50) << 2.0;
    // An empty bound counts as none too: 10 / 50 = 0.2 is not raised, and 1.5 only caps wider
    // sizes.
    QTest::newRow("only a maximum") << "" << "1.5" << QSizeF(10, 50) << 0.2;
}

void tst_BRServerSideDecoEffect::ratioClamps()
{
    QFETCH(QString, minimum);
    QFETCH(QString, maximum);
    QFETCH(QSizeF, size);
    QFETCH(double, expected);
    BRServerSideDecoEffect effect;
    // The bounds are set as text attributes directly; the ratio needs no loaded XML definition.
    effect.setAttributes({{"min_aspect_ratio", minimum}, {"max_aspect_ratio", maximum}});
    QCOMPARE(effect.effectImageRatioForImageSize(size), expected);
}

void tst_BRServerSideDecoEffect::sizeLimits()
{
    // The overlay decides: borders 40 + 40 px, centre 120 x 220 px, 4 px per mm.
    const DecoPtr wood = m_inventory.effects.value("wood_portrait");
    // The borders take 80 / 4 = 20 mm and the centre 30 x 55 mm. Half the centre gives 20 + 15 =
    // 35 and 20 + 27.5 = 47.5.
    QCOMPARE(wood->minSizeMM(), QSizeF(35, 47.5));
    // Four times the centre gives 20 + 120 = 140 and 20 + 220 = 240. The borders are never
    // stretched.
    QCOMPARE(wood->maxSizeMM(), QSizeF(140, 240));
    QCOMPARE(wood->convertToMM(200, wood->overlay()), 50.0);
    // The cut mask decides when there is no overlay; no stretch limits give the bare borders.
    const DecoPtr vignette = m_inventory.effects.value("vignette");
    // A maximum of 0 is no size of zero: effectSizeForImageSize() takes a maximum height of 0 as
    // no limit.
    QCOMPARE(vignette->maxSizeMM(), QSizeF(0, 0));
    QCOMPARE(m_inventory.effects.value("thin_line")->minSizeMM(), QSizeF(0, 0));
}

// Product ids are compared without regard to case, but blanks count: the entry with a leading
// blank matches " c3" and not "C3". An empty id passes the filter.
void tst_BRServerSideDecoEffect::productFilter_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("listed, other case") << "B2" << true;
    QTest::newRow("listed") << "A1" << true;
    QTest::newRow("not listed") << "D4" << false;
    QTest::newRow("empty product id") << "" << true;
    QTest::newRow("entry with a leading blank") << "C3" << false;
    QTest::newRow("entry as written") << " c3" << true;
}

void tst_BRServerSideDecoEffect::productFilter()
{
    QFETCH(QString, product);
    QFETCH(bool, allowed);
    QCOMPARE(m_inventory.effects.value("vignette")->useEffectForFilter(product), allowed);
    // The other effect lets all the ids of these rows through, "D4" included, so a refusal comes
    // from the list of the single effect.
    QVERIFY(m_inventory.effects.value("wood_portrait")->useEffectForFilter(product));
}

void tst_BRServerSideDecoEffect::bestVariantOfTheInventoryGroup_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("square: the first variant holding the ratio") << QSizeF(60, 60) << "wood_portrait";
    QTest::newRow("portrait") << QSizeF(60, 90) << "wood_portrait";
    QTest::newRow("landscape") << QSizeF(90, 60) << "wood_landscape";
    // 300 / 60 = 5 is beyond both variants, so the one whose range ends closest to it is chosen
    // and the group never comes back empty-handed.
    QTest::newRow("panorama: the nearest range") << QSizeF(300, 60) << "wood_landscape";
}

void tst_BRServerSideDecoEffect::bestVariantOfTheInventoryGroup()
{
    QFETCH(QSizeF, size);
    QFETCH(QString, expected);
    QCOMPARE(m_inventory.groups.value("wood")->bestEffectForElementSize(size)->name(), expected);
}

void tst_BRServerSideDecoEffect::frameEffectListStaysUnique()
{
    const DecoPtr wood = m_inventory.effects.value("wood_portrait");
    const DecoPtr shadow = m_inventory.effects.value("drop_shadow");
    const auto frame = BRDPictureElement::create();
    frame->setSize({60, 90});
    frame->insertEffect(wood, 0);
    // The copy is a different object, yet the frame recognises it as the effect it already has and
    // does not add it again.
    frame->insertEffect(wood->copy(), 1);
    QCOMPARE(frame->countOfEffects(), 1);
    // The zero effect never stays in the list.
    frame->insertEffect(BREffect::zeroEffect(), 0);
    // Inserting the zero effect neither adds an entry nor pushes out the existing one.
    QCOMPARE(frame->effects(), QList<BREffectPtr>({wood}));
    frame->insertEffect(shadow, 1);
    QCOMPARE(frame->countOfEffects(), 2);
    // Replacing an entry with the zero effect removes it, so the list gets shorter and the indexes
    // after it move down by one.
    frame->replaceEffectAtIndex(0, BREffect::zeroEffect());
    QCOMPARE(frame->effects(), QList<BREffectPtr>({shadow}));
}

void tst_BRServerSideDecoEffect::orderXML()
{
    const DecoPtr effect = m_inventory.effects.value("drop_shadow");
    // A factor other than 1 shows that the order is written in millimetres regardless of it, and
    // that the call restores the factor it found.
    effect->setScalingFactor(7.5);
    const auto frame = BRDPictureElement::create();
    frame->setSize({100, 80});
    const QString xml = effect->xmlStringForPictureElement(*frame);
    QCOMPARE(effect->scalingFactor(), 7.5);
    effect->setScalingFactor(0.0);

    const QVariantMap shadow = orderAttributes(xml, "shadow");
    // The same area as in geometryOfTheExample() at the factor 1, written with two decimals: 50 +
    // 2, 40 + 3 and 94 x 74.
    QCOMPARE(shadow.value("client_h_center"), QVariant("52.00"));
    QCOMPARE(shadow.value("client_v_center"), QVariant("43.00"));
    QCOMPARE(shadow.value("client_h_size"), QVariant("94.00"));
    QCOMPARE(shadow.value("client_v_size"), QVariant("74.00"));
    QCOMPARE(shadow.value("color"), QVariant("$000000"));
    QCOMPARE(shadow.value("filename"), QVariant("dropshadow.png"));

    const QVariantMap cutMask = orderAttributes(xml, "cutmask");
    QCOMPARE(cutMask.value("client_h_center"), QVariant("50.00"));
    QCOMPARE(cutMask.value("client_v_size"), QVariant("74.00"));
    QCOMPARE(cutMask.value("rounding"), QVariant("4"));
    // An existing area attribute keeps its place; missing ones are added at the end.
    QVERIFY(xml.contains("width_mm=\"20\" client_h_center=\"50.00\" rounding=\"4\" client_v_center=\"40.00\""));

    QCOMPARE(orderAttributes(xml, "overlay").value("client_h_size"), QVariant("94.00"));
    const QVariantMap hairline = orderAttributes(xml, "hairline");
    // The pairs run blue, green, red here, so this is the colour that hairlineColour() reads as
    // (0, 0, 255).
    QCOMPARE(hairline.value("color"), QVariant("$FF0000"));
    // The area attributes go to the shadow, cut mask and overlay; the hairline gets none.
    QVERIFY(!hairline.contains("client_h_center"));
    QVERIFY(xml.startsWith("<picture_mask id=\"drop_shadow\" display_name=\"\">"));
}

void tst_BRServerSideDecoEffect::orderXMLLeavesColourlessShadows()
{
    Error error;
    const DecoPtr effect = loadedEffect(
        "<picture_mask id='e'><shadow filename='s.png' transparency_level='10' shift_x='1' shift_y='-4'"
        " tile_usage='2' original_bitmap_width='10' original_bitmap_height='10' width_mm='5'/>"
        "<cutmask filename='c.png' tile_usage='2' original_bitmap_width='10' original_bitmap_height='10' "
        "width_mm='5'/></picture_mask>",
        &error);
    QVERIFY(error.isNull());
    const auto frame = BRDPictureElement::create();
    frame->setSize({50, 40});
    const QString xml = effect->xmlStringForPictureElement(*frame);
    // A colour missing from the definition stays missing in the order, although the loaded part
    // holds black as its default.
    QVERIFY(!orderAttributes(xml, "shadow").contains("color"));
    // The larger shift as a signed value: 1, not 4.
    QCOMPARE(orderAttributes(xml, "shadow").value("client_v_center"), QVariant("16.00"));
    // 50 - 2 * 1 = 48. The shadow's centre above still moves by its full shift: 20 - 4 = 16.
    QCOMPARE(orderAttributes(xml, "cutmask").value("client_h_size"), QVariant("48.00"));
}

void tst_BRServerSideDecoEffect::orderXMLWithoutDefinition()
{
    const auto frame = BRDPictureElement::create();
    frame->setSize({50, 40});
    BRServerSideDecoEffect empty;
    // An effect without a definition gives a null string. This call comes before the presenter is
    // set, so the alert count below concerns the broken effect only.
    QVERIFY(empty.xmlStringForPictureElement(*frame).isNull());

    RecordingPresenter presenter;
    // The presenter is a local object shared by address, so it has to be unset again before this
    // function ends.
    LMAlertPresenter::setShared(&presenter);
    BRServerSideDecoEffect broken;
    broken.setName(QStringLiteral("broken"));
    // The elements are never closed, so the text cannot be parsed. The setter takes it all the
    // same, and the failure shows only when the order XML is built.
    broken.setXmlString(QStringLiteral("<picture_mask id='broken'><shadow>"));
    QVERIFY(broken.xmlStringForPictureElement(*frame).isNull());
    LMAlertPresenter::setShared(nullptr);
    // The failure is shown to the user exactly once, and the message names the effect concerned.
    QCOMPARE(presenter.alerts.size(), 1);
    QCOMPARE(presenter.alerts.first().title, QStringLiteral("Could not load effect"));
    QVERIFY(presenter.alerts.first().message.contains("broken"));
}

void tst_BRServerSideDecoEffect::copyAndArchives()
{
    const DecoPtr original = m_inventory.effects.value("drop_shadow");
    const auto copy = std::dynamic_pointer_cast<BRServerSideDecoEffect>(original->copy());
    QVERIFY(copy);
    QCOMPARE(copy->shadow(), original->shadow());
    QCOMPARE(copy->hairline(), original->hairline());
    QCOMPARE(copy->xmlString(), original->xmlString());
    QCOMPARE(copy->groupName(), original->groupName());

    QByteArray data;
    {
        QDataStream out(&data, QIODevice::WriteOnly);
        BREffect::encodeEffect(out, m_inventory.effects.value("wood_portrait"));
        // A second effect without any definition follows in the same stream, to check that the
        // first reads no more than its own bytes.
        BREffect::encodeEffect(out, std::make_shared<BRServerSideDecoEffect>());
    }
    QDataStream in(data);
    const auto decoded = std::dynamic_pointer_cast<BRServerSideDecoEffect>(BREffect::decodeEffect(in));
    QVERIFY(decoded);
    QCOMPARE(decoded->name(), QStringLiteral("wood_portrait"));
    // Here the group name survives, unlike that of the client effect in archiveKeepsOnlyTheName().
    QCOMPARE(decoded->groupName(), QStringLiteral("wood"));
    QCOMPARE(decoded->overlay(), m_inventory.effects.value("wood_portrait")->overlay());
    QCOMPARE(decoded->maxSizeMM(), QSizeF(140, 240));
    const BREffectPtr blank = BREffect::decodeEffect(in);
    QVERIFY(blank);
    // The missing definition has to come back as a null string; an empty but non-null one would
    // fail here.
    QVERIFY(std::dynamic_pointer_cast<BRServerSideDecoEffect>(blank)->xmlString().isNull());
    // Both effects together have to use up the stream exactly, or anything stored after an effect
    // would be read from the wrong place.
    QVERIFY(in.atEnd());
}

void tst_BRServerSideDecoEffect::keyedArchive()
{
    // Builds a reference as a keyed archive writes it in XML: a dictionary whose CF$UID is an
    // index into the $objects list.
    const auto uid = [](int index) { return QVariantMap{{"CF$UID", index}}; };
    const QString definition = m_inventory.effects.value("thin_line")->xmlString();
    // The position in this list is the identity of an object: 1 is the effect, 2 its class, 3 its
    // name and 4 its definition. An entry inserted in between would shift the references.
    const QVariantList objects{
        "$null",
        QVariantMap{{"$class", uid(2)}, {"name", uid(3)}, {"xmlString", uid(4)}},
        QVariantMap{{"$classname", "BRServerSideDecoEffect"},
                    {"$classes", QVariantList{"BRServerSideDecoEffect", "BREffect", "NSObject"}}},
        "thin_line",
        definition,
    };
    const QVariantMap archive{{"$archiver", "NSKeyedArchiver"}, {"$version", 100000},
                              {"$top", QVariantMap{{"root", uid(1)}}}, {"$objects", objects}};
    std::optional<KeyedUnarchiver> unarchiver = KeyedUnarchiver::fromData(PropertyList::toXml(archive));
    QVERIFY(unarchiver);
    // The classes have to be registered before decoding, so that the unarchiver can turn the class
    // name into an effect.
    BREffect::registerEffectClasses(*unarchiver);
    // The variant holds the base pointer type, so it has to be taken out as exactly that and cast
    // afterwards.
    const auto effect = std::dynamic_pointer_cast<BRServerSideDecoEffect>(
        unarchiver->decodeTopObject().value<BREffectPtr>());
    QVERIFY(effect);
    QCOMPARE(effect->name(), QStringLiteral("thin_line"));
    // The archive contains no hairline, only the name and the XML text, so the part must have been
    // rebuilt from the definition.
    QCOMPARE(effect->hairline(), m_inventory.effects.value("thin_line")->hairline());
    QCOMPARE(effect->scalingFactor(), 0.0);
}

void tst_BRServerSideDecoEffect::bitmapPaths()
{
    const DecoPtr wood = m_inventory.effects.value("wood_portrait");
    const QVariantMap overlay = wood->overlay();
    // Without a file on disk the path is empty. The files written below hold just a few
    // characters, as only their presence counts, and each one changes what the next search finds.
    QVERIFY(wood->pathForEffectData(overlay, "wood.png").isEmpty());

    // Next to the inventory, inside the sub-folder of the definition.
    QVERIFY(testsupport::writeFile(m_resources + "/deco/wood.png", "png"));
    QCOMPARE(wood->pathForEffectData(overlay, "wood.png"), m_resources + "/deco/wood.png");
    // Directly next to the inventory wins.
    QVERIFY(testsupport::writeFile(m_resources + "/wood.png", "png"));
    // The copy in the sub-folder still exists, so this result shows the order of the search and
    // not just a single hit.
    QCOMPARE(wood->pathForEffectData(overlay, "wood.png"), m_resources + "/wood.png");
    // In a localisation folder.
    QVERIFY(testsupport::writeFile(m_resources + "/English.lproj/deco/wooda.png", "png"));
    // The mask was written to the localisation folder alone, which is searched with the sub-folder
    // of the definition as well.
    QCOMPARE(wood->pathForEffectData(overlay, "wooda.png"), m_resources + "/English.lproj/deco/wooda.png");
}

// Gives this test a main() of its own, so it has to be built as a separate program from the other
// test.
QTEST_MAIN(tst_BRServerSideDecoEffect)
#include "tst_BRServerSideDecoEffect.moc"
