/*
 * Checks how a list of pictures is matched to page layouts by shape, a shape being width divided
 * by height. Small layouts are built from XML, reduced to plain values by layoutValuesOfLayouts
 * and handed to a QuilletController together with the layout list. The pictures then go through
 * bestLayoutForImages, which may rewrite both the list and the choice it is given, so the tests
 * look at both after the call. The later tests cover the choice remembered for a side and the
 * three choosers of LMQuilletChoosers: how a package feeds them and which of them answers for a
 * side.
 */
#include "designview/DesignViewTestSupport.h"

#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLReader.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "layouts/LMQuilletChoosers.h"
#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"
#include "layouts/QuilletController.h"

using namespace designviewtest;
using namespace renderertest;

namespace {
// A layout: a print definition named name whose frames have the given
// shapes (width over height), each 100 mm high.
BRDElementPtr quilletLayout(const QString &name, const QList<double> &shapes, int tag = 2)
{
    QString xml = QStringLiteral(R"(<print_def name="%1" tag="%2" client_h_center="150" client_v_center="100" client_h_size="300" client_v_size="200">)")
                      .arg(name)
                      .arg(tag);
    // The width is the shape times the fixed height, so 1.4 becomes a client_h_size of 140 against
    // a client_v_size of 100. All frames share one centre and overlap; the expected sums in the
    // tests use only shapes and frame order, not positions.
    for (double shape : shapes)
        xml += QStringLiteral(R"(<picture_def client_h_center="50" client_v_center="50" client_h_size="%1" client_v_size="100"><photo_def/></picture_def>)")
                   .arg(shape * 100.0);
    xml += QStringLiteral("</print_def>");
    const BRDElementPtr layout = BRDXMLReader::elementWithXMLData(xml.toUtf8(), nullptr);
    layout->createPhotoElements();
    return layout;
}

// Keeps the given order, on which malformedValuesAreSkipped relies when it damages the values at
// 1, 2 and 3 and expects the layout at 0 to survive. The list is shared because the tests go on
// comparing with the same object they gave to the controller.
std::shared_ptr<LazyArray> layoutList(const QList<QPair<QString, QList<double>>> &layouts)
{
    auto list = std::make_shared<LazyArray>();
    for (const auto &layout : layouts)
        list->append(quilletLayout(layout.first, layout.second));
    return list;
}

// A missing layout becomes a readable text, so a failed search shows up as a plain mismatch in
// QCOMPARE and not as a null access.
QString nameOfQuillet(const std::shared_ptr<const BRDElement> &layout)
{
    return layout ? layout->attributeForKey(QStringLiteral("name")).toString() : QStringLiteral("<none>");
}

// The path of each entry, "-" for an empty slot.
QStringList pathsOf(const QuilletPictureList &pictures)
{
    QStringList paths;
    // An entry can also hold an image object or a photo. Those would show as "-" too, so this
    // helper suits lists whose pictures are given as maps, as pictures() builds them.
    for (const QuilletPicture &picture : pictures) {
        if (const auto *map = std::get_if<QVariantMap>(&picture))
            paths << QFileInfo(map->value(QStringLiteral("imagePath")).toString()).baseName();
        else
            paths << QStringLiteral("-");
    }
    return paths;
}
} // namespace

// Qt Test runs the private slots in the order declared and calls a slot ending in _data first, to
// fill the rows for its namesake. The directory lives as long as the object, so files written in
// one test are still there in the next.
class tst_QuilletController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void differenceSumsSortedShapes();
    void wrongFrameCountCannotCompare();
    void choiceCountsFromBestAndWraps_data();
    void choiceCountsFromBestAndWraps();
    void picturesLandInTheClosestFrames();
    void reorderingLeavesOtherCopiesAlone_data();
    void reorderingLeavesOtherCopiesAlone();
    void oneCandidateKeepsTheOrder();
    void missingCountTriesOneMoreFrame_data();
    void missingCountTriesOneMoreFrame();
    void twentyPicturesWithoutLayoutGiveNone();
    void unreadablePictureCountsAsEmptySlot();
    void malformedValuesAreSkipped();
    void reorderNeedsEqualCounts();
    void appliedChoicesBelongToTheirSide();
    void choosersAreFedFromThePackage_data();
    void choosersAreFedFromThePackage();
    void chooserForEachKindOfSide();

private:
    // A dropped picture of the shape, named after it.
    QVariantMap picture(const QString &name, QSize size);
    QuilletPictureList pictures(const QList<QSize> &sizes);
    QTemporaryDir m_dir;
    std::unique_ptr<TemporaryHome> m_home;
};

// Runs once, before the first test. The object goes into a member so that it lasts for the whole
// run and not just for this function.
void tst_QuilletController::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
}

// Writes the file at the first call for a name and reuses it afterwards, whatever size is then
// passed. A name therefore has to stand for one size, which pictures() ensures by building it from
// width and height.
QVariantMap tst_QuilletController::picture(const QString &name, QSize size)
{
    const QString path = m_dir.filePath(name + QStringLiteral(".png"));
    if (!QFileInfo::exists(path))
        solidPicture(size, Qt::darkGreen).save(path);
    return {{QStringLiteral("imagePath"), path}};
}

// Equal sizes give equal names: three squares of 100 by 100 become three entries with the same
// path. A test that checks the order needs distinct sizes.
QuilletPictureList tst_QuilletController::pictures(const QList<QSize> &sizes)
{
    QuilletPictureList list;
    for (const QSize &size : sizes)
        list << picture(QStringLiteral("p%1x%2").arg(size.width()).arg(size.height()), size);
    return list;
}

void tst_QuilletController::differenceSumsSortedShapes()
{
    const BRDElementPtr layout = quilletLayout(QStringLiteral("a"), {1.4, 0.6, 1.0});
    LazyArray list;
    list.append(layout);
    const QVariantMap value = QuilletController::layoutValuesOfLayouts(list).first().toMap();
    // The given order is kept here, as the next two checks show; sorting belongs to the
    // comparison. Frames 0.6, 1.0, 1.4 then meet pictures 0.5, 1.0, 1.5, which gives 0.1 + 0.0 +
    // 0.1 = 0.2.
    const QuilletItemDataList data = QuilletController::dataForImages(pictures({{50, 100}, {150, 100}, {100, 100}}));
    QCOMPARE(data.at(0).quotient, 0.5f);
    QCOMPARE(data.at(1).quotient, 1.5f);
    QVERIFY(qAbs(QuilletController::differenceBetweenLayoutData(value, data) - 0.2f) < 1e-5f);
    // An empty slot sorts first and adds nothing: 0.5 meets 1.0, 1.5 meets 1.4.
    const QuilletItemDataList withSlot = QuilletController::dataForImages(
        {picture(QStringLiteral("p50x100"), {50, 100}), QuilletPicture(), picture(QStringLiteral("p150x100"), {150, 100})});
    // Sorted, the list reads 0.0, 0.5, 1.5 against 0.6, 1.0, 1.4. The slot's own gap of 0.6 is
    // left out, so 0.5 + 0.1 = 0.6 remains; counting it would give 1.2.
    QVERIFY(qAbs(QuilletController::differenceBetweenLayoutData(value, withSlot) - 0.6f) < 1e-5f);
    // Sorting keeps each frame's place in the layout: the narrowest one, 0.6, was second there, so
    // index 1 comes first.
    QCOMPARE(QuilletController::reorderedLayoutData(value).at(0).index, 1);
}

void tst_QuilletController::wrongFrameCountCannotCompare()
{
    LazyArray list;
    list.append(quilletLayout(QStringLiteral("a"), {1.0, 1.0}));
    const QVariantMap value = QuilletController::layoutValuesOfLayouts(list).first().toMap();
    // The capture has to exist before the call, or the logged line would be missed. Two frames
    // cannot be paired with one picture, so the answer is a number far above any sum of
    // differences seen in these tests.
    LogCapture log;
    QCOMPARE(QuilletController::differenceBetweenLayoutData(value, QuilletController::dataForImages(pictures({{100, 100}}))),
             9999999.0f);
    QCOMPARE(log.linesWith(QStringLiteral("Can not compare layout with a different photo elements count.")).size(), 1);
}

void tst_QuilletController::choiceCountsFromBestAndWraps_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("layout");
    // The index expected back in choice. Ranked by difference the candidates are exact, near,
    // middle, far, with the indices 0 to 3.
    QTest::addColumn<int>("corrected");
    // Differences for shapes 1.0, 1.0, 1.0: near 0.3, exact 0.0, far 1.5, middle 0.9.
    QTest::newRow("best") << 0 << "exact" << 0;
    QTest::newRow("second best") << 1 << "near" << 1;
    QTest::newRow("third best") << 2 << "middle" << 2;
    // Negative choices count back from the worst: with four candidates -1 becomes 3 and -2 becomes
    // 2.
    QTest::newRow("worst") << -1 << "far" << 3;
    QTest::newRow("second worst") << -2 << "middle" << 2;
    QTest::newRow("past the worst wraps") << 4 << "exact" << 0;
    // This is no remainder: 9 modulo 4 would be 1, the layout "near". A choice past the last
    // candidate starts again at 0, however far past it is.
    QTest::newRow("far past the worst") << 9 << "exact" << 0;
}

void tst_QuilletController::choiceCountsFromBestAndWraps()
{
    QFETCH(int, choice);
    QFETCH(QString, layout);
    QFETCH(int, corrected);
    QuilletController chooser;
    // The layout "two" would fit squares perfectly, but it has two frames for three pictures and
    // must not be counted as a candidate. If it were, the indices counted from the worst would
    // shift.
    const auto layouts = layoutList({{"near", {1.1, 1.1, 1.1}},
                                     {"exact", {1.0, 1.0, 1.0}},
                                     {"two", {1.0, 1.0}},
                                     {"far", {1.5, 1.5, 1.5}},
                                     {"middle", {1.3, 1.3, 1.3}}});
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    QuilletPictureList list = pictures({{100, 100}, {100, 100}, {100, 100}});
    // choice goes in as the wish and comes back as the index really used, so it has to be a
    // variable that may be changed. QFETCH gives each row a fresh one.
    const std::shared_ptr<const BRDElement> chosen = chooser.bestLayoutForImages(list, choice);
    QCOMPARE(nameOfQuillet(chosen), layout);
    QCOMPARE(choice, corrected);
    // The stored layout itself, not a copy: the caller copies the one it places.
    bool stored = false;
    for (int i = 0; i < layouts->count(); ++i)
        stored = stored || chosen == layouts->at(i);
    QVERIFY(stored);
}

void tst_QuilletController::picturesLandInTheClosestFrames()
{
    QuilletController chooser;
    // The second layout cannot win, with a sum of 6.0 against 0.2, yet it is needed: with a single
    // candidate the controller leaves the picture order alone, as oneCandidateKeepsTheOrder shows.
    const auto layouts = layoutList({{"wide first", {1.4, 0.6, 1.0}}, {"far", {3.0, 3.0, 3.0}}});
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    QuilletPictureList list = pictures({{50, 100}, {150, 100}, {100, 100}});
    int choice = 0;
    // Narrowest meets narrowest: the picture 0.5 goes to the frame 0.6 at index 1, the picture 1.0
    // to index 2 and the picture 1.5 to the frame 1.4 at index 0. After the call, entry n of the
    // list belongs to frame n.
    QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(list, choice)), QStringLiteral("wide first"));
    // Frame order: 1.4, 0.6, 1.0.
    QCOMPARE(pathsOf(list), QStringList({"p150x100", "p50x100", "p100x100"}));
}

void tst_QuilletController::reorderingLeavesOtherCopiesAlone_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("the caller's own list") << false;
    QTest::newRow("a list the caller keeps a copy of") << true;
}

void tst_QuilletController::reorderingLeavesOtherCopiesAlone()
{
    QFETCH(bool, shared);
    QuilletController chooser;
    // "mixed" has exactly the shapes of the five pictures in another order, so its sum is 0.0 and
    // it is the best of the two candidates.
    const auto layouts = layoutList({{"mixed", {2.0, 0.5, 1.0, 1.5, 0.75}}, {"far", {3.0, 3.0, 3.0, 3.0, 3.0}}});
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    QuilletPictureList list = pictures({{100, 100}, {150, 100}, {50, 100}, {200, 100}, {75, 100}});
    const QStringList given = pathsOf(list);
    std::optional<QuilletPictureList> kept;
    // The copy is made before the call. If both lists share their data until one is written to, as
    // Qt's own containers do, a reordering that wrote past this sharing would change the kept list
    // as well.
    if (shared)
        kept = list;
    int choice = 0;
    // Picture 0 goes to frame 2, picture 2 to frame 1, picture 1 to frame 3 and picture 3 to frame
    // 0. In such a ring, overwriting entries in place without saving the first one would lose a
    // picture.
    QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(list, choice)), QStringLiteral("mixed"));
    // Four pictures change places in a ring, one stays.
    QCOMPARE(pathsOf(list), QStringList({"p200x100", "p50x100", "p100x100", "p150x100", "p75x100"}));
    if (kept)
        QCOMPARE(pathsOf(*kept), given);
}

void tst_QuilletController::oneCandidateKeepsTheOrder()
{
    QuilletController chooser;
    const auto layouts = layoutList({{"only", {1.4, 0.6, 1.0}}, {"two", {1.0, 1.0}}});
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    QuilletPictureList list = pictures({{50, 100}, {150, 100}, {100, 100}});
    // Only one layout has three frames, so there is nothing to choose from. A choice of 2 then
    // comes back as 2 and is not wrapped to 0, and the pictures stay as given, although matching
    // by shape would put p150x100 first.
    int choice = 2;
    QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(list, choice)), QStringLiteral("only"));
    QCOMPARE(pathsOf(list), QStringList({"p50x100", "p150x100", "p100x100"}));
    QCOMPARE(choice, 2);
}

void tst_QuilletController::missingCountTriesOneMoreFrame_data()
{
    QTest::addColumn<QStringList>("layouts"); // of four frames: "upright" and "wide" shapes
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("order");
    // Three wide pictures and a slot: "mixed" fits best (0.0), "wide" second (0.3);
    // the empty slot goes to the most upright frame.
    QTest::newRow("several: the second best") << QStringList{"mixed", "wide", "upright"} << "wide"
                                              << QStringList{"-", "p200x100", "p210x100", "p220x100"};
    // With one candidate the empty slot is simply appended and nothing is sorted, so it ends up at
    // the widest of the upright frames and not at the narrowest.
    QTest::newRow("one: the slot last") << QStringList{"upright"} << "upright"
                                        << QStringList{"p200x100", "p210x100", "p220x100", "-"};
}

void tst_QuilletController::missingCountTriesOneMoreFrame()
{
    QFETCH(QStringList, layouts);
    QFETCH(QString, chosen);
    QFETCH(QStringList, order);
    // No layout here has three frames, so a slot is added and the search goes on among those with
    // four. The slot sorts first and adds nothing: "mixed" comes to 0.0, "wide" to 3 x 0.1 = 0.3
    // and "upright" to 3 x 1.4 = 4.2.
    const QHash<QString, QList<double>> shapes{{"wide", {2.0, 2.1, 2.2, 2.3}},
                                               {"mixed", {2.0, 2.1, 0.5, 2.2}},
                                               {"upright", {0.5, 0.6, 0.7, 0.8}}};
    QList<QPair<QString, QList<double>>> list;
    for (const QString &name : layouts)
        list.append({name, shapes.value(name)});
    const auto lazy = layoutList(list);
    QuilletController chooser;
    chooser.setLayouts(lazy, QuilletController::layoutValuesOfLayouts(*lazy));
    QuilletPictureList pictureList = pictures({{200, 100}, {210, 100}, {220, 100}});
    int choice = 0;
    QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(pictureList, choice)), chosen);
    // In "wide" the slot takes the frame 2.0 at index 0, so each picture moves one frame on: 2.0
    // goes to 2.1, 2.1 to 2.2 and 2.2 to 2.3.
    QCOMPARE(pathsOf(pictureList), order);
    QCOMPARE(choice, 0); // the caller's choice stays
}

void tst_QuilletController::twentyPicturesWithoutLayoutGiveNone()
{
    QuilletController chooser;
    const auto layouts = layoutList({{"twenty", QList<double>(20, 1.0)}, {"twenty too", QList<double>(20, 1.5)}});
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    // With one slot added, "twenty" comes to 0.0 and "twenty too" to 19 x 0.5 = 9.5, as the slot
    // adds nothing.
    QuilletPictureList nineteen = pictures(QList<QSize>(19, QSize(100, 100)));
    int choice = 0;
    // Padded to twenty: the second best of the two.
    QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(nineteen, choice)), QStringLiteral("twenty too"));
    // When a layout is found, the slot stays in the caller's list, which then has one entry for
    // each frame.
    QCOMPARE(nineteen.size(), 20);
    QuilletController none;
    none.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    // The second call replaces the first one's layouts completely. If it merged them, the search
    // below would still find a layout with twenty frames.
    none.setLayouts(std::make_shared<LazyArray>(), {});
    QuilletPictureList twenty = pictures(QList<QSize>(20, QSize(100, 100)));
    const QStringList before = pathsOf(twenty);
    QVERIFY(!none.bestLayoutForImages(twenty, choice));
    QCOMPARE(pathsOf(twenty), before);
    // A search that ends without a layout must hand back the list at its old length. A slot left
    // behind would take part in the next search as an entry of its own.
    QuilletPictureList eighteen = pictures(QList<QSize>(18, QSize(100, 100)));
    QVERIFY(!none.bestLayoutForImages(eighteen, choice));
    QCOMPARE(eighteen.size(), 18);
}

void tst_QuilletController::unreadablePictureCountsAsEmptySlot()
{
    const QString broken = m_dir.filePath(QStringLiteral("broken.jpg"));
    QVERIFY(testsupport::writeFile(broken, "no picture"));
    // A file that is no picture, a missing file and a map without a path each give 0.0, the same
    // as an empty slot, and none of them stops the calculation. The index passed in is handed
    // through, so an entry keeps its place.
    QCOMPARE(QuilletController::dataForImage(QVariantMap{{QStringLiteral("imagePath"), broken}}, 3).quotient, 0.0f);
    QCOMPARE(QuilletController::dataForImage(QVariantMap{{QStringLiteral("imagePath"), m_dir.filePath("gone.png")}}, 0).quotient,
             0.0f);
    QCOMPARE(QuilletController::dataForImage(QVariantMap(), 0).quotient, 0.0f);
    QCOMPARE(QuilletController::dataForImage(QuilletPicture(), 5).index, 5);
    // A picture object and a photo on the page are read alike.
    const QVariantMap wide = picture(QStringLiteral("p300x100"), {300, 100});
    const std::shared_ptr<BRImage> image = BRImagePool::pool()->imageForPath(wide.value("imagePath").toString());
    QCOMPARE(QuilletController::dataForImage(image, 0).quotient, 3.0f);
    const BRDElementPtr layout = quilletLayout(QStringLiteral("a"), {2.0});
    const BRDPhotoElementPtr photo = layout->allPhotoElements().first();
    photo->setImagePath(wide.value("imagePath").toString());
    QCOMPARE(QuilletController::dataForImage(photo, 0).quotient, 3.0f);
    // The same photo gives two shapes: dataForImage reads the picture in it, 300 by 100 or 3.0,
    // while dataForPhotoElement reads the frame, 200 by 100 or 2.0. Confusing them would compare
    // frames with frames.
    QCOMPARE(QuilletController::dataForPhotoElement(photo, 0).quotient, 2.0f);
}

void tst_QuilletController::malformedValuesAreSkipped()
{
    const auto layouts =
        layoutList({{"good", {1.0}}, {"bad count", {1.0}}, {"no number", {1.0}}, {"no such frame", {1.0}}});
    // The values run parallel to the layouts, one entry each. Below, three of them each break one
    // rule: the count must match the frame entries, a quotient must be a number, and an index must
    // point to an existing frame.
    QVariantList values = QuilletController::layoutValuesOfLayouts(*layouts);
    QVariantMap badCount = values.at(1).toMap();
    badCount.insert(QStringLiteral("photoElementCount"), 2);
    values[1] = badCount;
    // NaN compares false with every number, so such a quotient could be neither sorted nor summed
    // into a usable difference.
    QVariantMap noNumber = values.at(2).toMap();
    noNumber.insert(QStringLiteral("photoElementsData"),
                    QVariantList{QVariantMap{{"quotient", std::numeric_limits<double>::quiet_NaN()}, {"index", 0}}});
    values[2] = noNumber;
    // A layout with one frame allows only index 0. An index of 1 would send a picture to a place
    // that does not exist.
    QVariantMap noSuchFrame = values.at(3).toMap();
    noSuchFrame.insert(QStringLiteral("photoElementsData"), QVariantList{QVariantMap{{"quotient", 1.0}, {"index", 1}}});
    values[3] = noSuchFrame;
    QuilletController chooser;
    LogCapture log;
    chooser.setLayouts(layouts, values);
    QCOMPARE(log.linesWith(QStringLiteral("is skipped")).size(), 3);
    // Had a damaged entry stayed in, a choice of 1 or 2 could reach it. That all three choices
    // give "good" shows it is the only candidate left.
    for (int choice : {0, 1, 2}) {
        QuilletPictureList list = pictures({{100, 100}});
        QCOMPARE(nameOfQuillet(chooser.bestLayoutForImages(list, choice)), QStringLiteral("good"));
    }
}

void tst_QuilletController::reorderNeedsEqualCounts()
{
    const QuilletPictureList list = pictures({{100, 100}, {200, 100}});
    LogCapture log;
    QVERIFY(!QuilletController::reorderedImages(list, {0, 1}, {0}));
    QCOMPARE(log.linesWith(QStringLiteral("Could not reorder => Different counts: images (2) layoutOrder (2) imageOrder (1)")).size(),
             1);
    // Entry n of the two orders belongs together: picture 0 goes to frame 1 and picture 1 to frame
    // 0, which swaps the two.
    QCOMPARE(pathsOf(*QuilletController::reorderedImages(list, {1, 0}, {0, 1})), QStringList({"p200x100", "p100x100"}));
}

void tst_QuilletController::appliedChoicesBelongToTheirSide()
{
    QuilletController chooser;
    BRDElementPtr side = quilletLayout(QStringLiteral("side"), {1.0});
    const BRDElementPtr other = quilletLayout(QStringLiteral("other"), {1.0});
    // A side without a saved choice reads as 0, which is also the number of the best layout, so
    // callers need no separate check.
    QCOMPARE(chooser.appliedLayoutForTarget(side), 0);
    chooser.saveAppliedLayout(3, side);
    chooser.saveAppliedLayout(-1, other);
    QCOMPARE(chooser.appliedLayoutForTarget(side), 3);
    // The choice belongs to this very element. A copy has the same content but starts at 0.
    QCOMPARE(chooser.appliedLayoutForTarget(side->copy()), 0);
    chooser.removeLayoutForTarget(side);
    QCOMPARE(chooser.appliedLayoutForTarget(side), 0);
    chooser.saveAppliedLayout(2, side);
    // Once the side is freed, a new one may be made at its old address and must not inherit the 2.
    // Repeating this twenty times raises the chance of meeting such a reuse. The -1 of the other
    // side has to survive all this.
    side.reset();
    // A side made later, wherever it lives, starts without a choice.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(chooser.appliedLayoutForTarget(quilletLayout(QStringLiteral("new"), {1.0})), 0);
    QCOMPARE(chooser.appliedLayoutForTarget(other), -1);
    const auto layouts = layoutList({{"a", {1.0}}});
    // A saved number is a rank among the old layouts and means nothing among new ones, so setting
    // layouts drops all saved choices.
    chooser.setLayouts(layouts, QuilletController::layoutValuesOfLayouts(*layouts));
    QCOMPARE(chooser.appliedLayoutForTarget(other), 0);
}

void tst_QuilletController::choosersAreFedFromThePackage_data()
{
    QTest::addColumn<QList<int>>("quillTags");   // empty: no automatic set
    QTest::addColumn<int>("single");
    QTest::addColumn<int>("doubled");
    QTest::addColumn<bool>("coverFed");
    QTest::addColumn<QString>("warning");
    // Tag 2 counts for the single-page chooser and tag 4 for the double-page one, so 2, 4, 2 gives
    // two and one.
    QTest::newRow("automatic set") << QList<int>{2, 4, 2} << 2 << 1 << true << QString();
    // The plain file has two layouts with tag 2, hence two single and no double ones. In both rows
    // without a double-sided layout the cover chooser is not fed either.
    QTest::newRow("plain set when none") << QList<int>{} << 2 << 0 << false << "no automatic layouts";
    QTest::newRow("no double-sided") << QList<int>{2, 2} << 2 << 0 << false << "cover chooser is left";
}

void tst_QuilletController::choosersAreFedFromThePackage()
{
    QFETCH(QList<int>, quillTags);
    QFETCH(int, single);
    QFETCH(int, doubled);
    QFETCH(bool, coverFed);
    QFETCH(QString, warning);
    // Each row has its own package directory, named after the row, so a QuillLayouts.pbl written
    // for one row is not found in another.
    const QString package = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + ".tms_pb");
    QVERIFY(QDir().mkpath(package));
    const auto file = [](const QList<int> &tags, const QString &root) {
        QByteArray xml = "<?xml version=\"1.0\"?>\n<" + root.toUtf8() + ">\n";
        int n = 0;
        for (int tag : tags)
            xml += QStringLiteral(R"(<print_def name="l%1" tag="%2" client_h_center="75" client_h_size="150" client_v_center="105" client_v_size="210"><picture_def client_h_center="70" client_h_size="100" client_v_center="100" client_v_size="50"></picture_def></print_def>)")
                       .arg(n++)
                       .arg(tag)
                       .toUtf8();
        return xml + "</" + root.toUtf8() + ">\n";
    };
    QVERIFY(testsupport::writeFile(package + "/Layouts.pbl", file({2, 2}, "pb_layouts")));
    QVERIFY(testsupport::writeFile(package + "/CoverLayouts.pbl", file({3}, "pb_layouts")));
    if (!quillTags.isEmpty())
        QVERIFY(testsupport::writeFile(package + "/QuillLayouts.pbl", file(quillTags, "pb_layouts")));
    const std::shared_ptr<LMResourceManager> manager = LMResourceManager::managerForPath(package, false);
    QVERIFY(manager);
    LMQuilletChoosers choosers;
    // Gives the cover chooser a list of its own beforehand. Without it, a chooser left alone could
    // not be told from one that was emptied.
    const auto earlier = layoutList({{"earlier", {1.0}}});
    choosers.coverController().setLayouts(earlier, QuilletController::layoutValuesOfLayouts(*earlier));
    LogCapture log;
    choosers.feedFromResourceManager(*manager);
    QCOMPARE(choosers.singlePageController().layoutValues().size(), single);
    QCOMPARE(choosers.doublePageController().layoutValues().size(), doubled);
    QCOMPARE(choosers.coverController().layouts() == manager->coverLayouts(), coverFed);
    QCOMPARE(choosers.coverController().layouts() == earlier, !coverFed);
    // Compares pointers: the chooser uses the package's own list and no filtered copy, while its
    // values cover only the fitting layouts, in the first row two of three.
    QCOMPARE(choosers.singlePageController().layouts() == manager->quillLayouts(), !quillTags.isEmpty());
    if (!warning.isEmpty())
        QVERIFY(!log.linesWith(warning).isEmpty());
}

void tst_QuilletController::chooserForEachKindOfSide()
{
    const BRDElementPtr cover = renderertest::design(R"(<page_def><print_def/></page_def>)");
    const BRDElementPtr inner = renderertest::design(R"(<page_def><print_def tag="1"/><print_def tag="4"/></page_def>)");
    QVERIFY(cover && inner);
    // The flag is set on the page, while the chooser is asked for with the side below it, so the
    // answer has to take the parent page into account. Addresses are compared next because the
    // choosers are separate objects handed out by reference.
    std::dynamic_pointer_cast<BRDPageElement>(cover)->setIsCover(true);
    LMQuilletChoosers choosers;
    const BRDElementPtr coverSide = cover->childAtIndex(0);
    const BRDElementPtr single = inner->childAtIndex(0);
    const BRDElementPtr doubled = inner->childAtIndex(1);
    QCOMPARE(&choosers.quilletControllerForPrintDef(coverSide), &choosers.coverController());
    QCOMPARE(&choosers.quilletControllerForPrintDef(single), &choosers.singlePageController());
    QCOMPARE(&choosers.quilletControllerForPrintDef(doubled), &choosers.doublePageController());
    // No side at all is allowed and falls back to the single-page chooser, so a caller gets a
    // usable reference in that case too.
    QCOMPARE(&choosers.quilletControllerForPrintDef(nullptr), &choosers.singlePageController());
}

// The Q_OBJECT class is defined in this source file, so its moc code has to be included below;
// without it the meta-object would be missing when linking.
QTEST_MAIN(tst_QuilletController)
#include "tst_QuilletController.moc"
