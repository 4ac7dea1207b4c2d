// The road of pictures onto a print format on a fixture catalogue and a
// fake lab: counts, the cart's value and count limits, the side-ratio
// suggestion, the product group, the roads (drops and pastes on the list
// and the grid, the camera), bad input, and removing pictures.
#include <QtTest>

#include <QDropEvent>

#include "helpers/LMRunAlertPanel.h"
#include "model/cart/LMCartFullAlert.h"
#include "prints/BRPrintsCell.h"
#include "prints/LMPrintImageViewCell.h"

#include "PrintsScreenSupport.h"

using namespace printsscreen;

namespace {

// Plays a whole drag on a viewport: enter, move, then drop, all at the same point. sendEvent()
// delivers each one directly, so the drop has been handled when this returns. The events do not
// own the data; it stays with the caller and must live until the return.
void dropOn(QWidget *viewport, const QPoint &point, QMimeData *data)
{
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(QPointF(point), Qt::CopyAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
}

// visualRect() answers in the coordinates of the viewport, which are those dropOn() needs. The
// format must be in the display's list, since a row of -1 makes an invalid index without a
// rectangle.
QPoint rowCentre(PrintsDisplay &display, const BRProductPtr &format)
{
    const int row = int(display.productList().indexOf(format));
    return display.tableView()->visualRect(display.tableView()->model()->index(row, 0)).center();
}

} // namespace

// Each test builds a Screen with the limits it needs, opens or selects a format, adds pictures by
// one road and then compares the cart item, the grid and the recorded alerts. Alert answers are
// set before the step that asks for them. Where sorting or reading errors matter,
// Screen::sizesRead() must come before the checks, because picture sizes arrive after the pictures
// are laid.
class tst_PrintsDisplayAdding : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void secondAdditionCountsOnTheEntry();
    void orderValueLimit_data();
    void orderValueLimit();
    void countLimitEndsTheBatch();
    void copiesOfARecord_data();
    void copiesOfARecord();
    void sideRatios_data();
    void sideRatios();
    void anotherGroupAsksTheCart_data();
    void anotherGroupAsksTheCart();
    void roads_data();
    void roads();
    void cameraRecordWithoutPictureIsSkipped();
    void propertyListsOfOtherThings_data();
    void propertyListsOfOtherThings();
    void unreadablePicturesAreNamedOnce();
    void picturesAreLaidBeforeTheirSizesAreRead();
    void formatWithoutPrintsItemGetsOne();
    void removingOneCopy_data();
    void removingOneCopy();
    void lastPictureResetsTheMixableGroups();
    void aCartOfTheScreensOwnTakesEverything();

private:
    // Held by the class so that cleanup() decides when it goes. The last test uses a local Screen
    // instead, as it has to go before the cart it works on.
    std::unique_ptr<Screen> m_screen;
};

// Runs after each data row. The clipboard outlives a test, so what a paste test left there is
// cleared before the next one.
void tst_PrintsDisplayAdding::cleanup()
{
    QApplication::clipboard()->clear();
    m_screen.reset();
}

void tst_PrintsDisplayAdding::secondAdditionCountsOnTheEntry()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString path = s.picture(QStringLiteral("beach"));
    s.display->addImagesWithAttributesToSelectedProduct({path});
    QCOMPARE(s.count(s.catalogue->f10x15, path), 1);
    BRPrintsImageView *grid = s.display->imageView();
    // The cell is fetched after imageAtIndex(0), whose result is not needed. Its address is kept
    // to tell a redrawn grid from one that was loaded again.
    grid->imageAtIndex(0);
    BRImageViewCell *cell = grid->objectAtIndex(0);
    QVERIFY(cell);

    // The first addition was a plain path, this one is a record of the same file. Both lead to the
    // same entry, so its count rises to 2 and no second entry appears.
    s.display->addImagesWithAttributesToSelectedProduct({record(path)});
    QCOMPARE(s.item(s.catalogue->f10x15)->images().size(), 1);
    QCOMPARE(s.count(s.catalogue->f10x15, path), 2);
    QCOMPARE(grid->imageCountAtIndex(0), 2);
    QCOMPARE(s.useCount(s.catalogue->f10x15, path), 2);
    // The grid was not loaded again: its cell is the same.
    QCOMPARE(grid->objectAtIndex(0), cell);
    QVERIFY(s.alerts.alerts.isEmpty());
}

// Totals are in cents. 990 + 19 = 1009 is above 1000, so nothing is laid. 981 + 19 = 1000 only
// reaches the limit and passes, and as each picture is checked against the same 981, all three go
// in although 981 + 57 = 1038.
void tst_PrintsDisplayAdding::orderValueLimit_data()
{
    QTest::addColumn<qlonglong>("total");
    QTest::addColumn<int>("laid");
    // The limit is 10 EUR, a 10x15 print costs 0.19 EUR.
    QTest::newRow("total and one print above the limit: nothing") << qlonglong(990) << 0;
    QTest::newRow("the last total holds for the whole batch") << qlonglong(981) << 3;
}

void tst_PrintsDisplayAdding::orderValueLimit()
{
    QFETCH(qlonglong, total);
    QFETCH(int, laid);
    m_screen = std::make_unique<Screen>(QVariantMap{{QStringLiteral("maxOrderValue"), 10}});
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    // The cart needs the total for the check before the first picture; the lab gets the same one
    // so that a calculation during the test does not change it.
    s.cart().setPriceInfo({{TMSCartTotal, total}});
    s.lab().fixedTotal = total;
    s.display->addImagesWithAttributesToSelectedProduct(
        {s.picture(QStringLiteral("a")), s.picture(QStringLiteral("b")), s.picture(QStringLiteral("c"))});
    const BRPrintsCartItemPtr item = s.item(s.catalogue->f10x15);
    QCOMPARE(int(item->images().size()), laid);
    QCOMPARE(s.display->imageView()->numberOfImages(), laid);
    if (laid == 0) {
        // Three pictures are refused with a single alert, not one for each.
        QCOMPARE(s.alerts.alerts.size(), 1);
        QCOMPARE(s.alerts.alerts.first().title, cartfullalert::Title);
        QCOMPARE(s.alerts.alerts.first().message, cartfullalert::OrderValueReached);
    } else {
        QVERIFY(s.alerts.alerts.isEmpty());
    }
}

// The limit of 2 holds for the copies of one picture, not for the format: "before" is laid
// although "full" already has 2 copies, which makes 3 prints in all. A third copy of "full" is
// refused, and the batch ends there without trying "after" and without an alert.
void tst_PrintsDisplayAdding::countLimitEndsTheBatch()
{
    m_screen = std::make_unique<Screen>(QVariantMap{{QStringLiteral("maxOrderProductCount"), 2}});
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString full = s.picture(QStringLiteral("full"));
    // Laid directly on the cart item, past the display, so that this entry is at its limit before
    // the batch begins.
    s.item(s.catalogue->f10x15)->addImage(full, 2);
    const QString before = s.picture(QStringLiteral("before"));
    const QString after = s.picture(QStringLiteral("after"));
    s.display->addImagesWithAttributesToSelectedProduct({before, full, after});
    QCOMPARE(s.count(s.catalogue->f10x15, before), 1);
    QCOMPARE(s.count(s.catalogue->f10x15, full), 2);
    QCOMPARE(s.count(s.catalogue->f10x15, after), 0);
    QVERIFY(s.alerts.alerts.isEmpty());
    // What the batch laid before the refusal is shown.
    QCOMPARE(s.gridPaths(), (QStringList{full, before}));
    // The price is calculated even though the batch was cut short, since "before" did go in.
    QVERIFY(s.lab().calculations > 0);
}

// The room is 5 copies. A count of 6 is refused as a whole and not cut down to 5, while a missing
// count, 0 and -4 each lay one copy.
void tst_PrintsDisplayAdding::copiesOfARecord_data()
{
    QTest::addColumn<QVariant>("count");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("alert");
    QTest::newRow("three") << QVariant(3) << 3 << QString();
    QTest::newRow("none given") << QVariant() << 1 << QString();
    QTest::newRow("zero counts as one") << QVariant(0) << 1 << QString();
    QTest::newRow("below zero counts as one") << QVariant(-4) << 1 << QString();
    QTest::newRow("more than the cart's room") << QVariant(6) << 0 << cartfullalert::CountReached;
}

void tst_PrintsDisplayAdding::copiesOfARecord()
{
    QFETCH(QVariant, count);
    QFETCH(int, expected);
    QFETCH(QString, alert);
    m_screen = std::make_unique<Screen>(QVariantMap{{QStringLiteral("maxOrderProductCount"), 5}});
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString path = s.picture(QStringLiteral("copies"));
    QVariantMap attributes = record(path);
    // An invalid variant stands for a record without the key, which is a different case from a
    // count of 0.
    if (count.isValid())
        attributes.insert(QStringLiteral("count"), count);
    // The return value says whether the picture was laid. Unlike the batch in
    // countLimitEndsTheBatch(), this road for a single picture raises an alert when the count is
    // too high.
    QCOMPARE(s.display->addImageWithAttributes(attributes, s.catalogue->f10x15), expected > 0);
    QCOMPARE(s.count(s.catalogue->f10x15, path), expected);
    QCOMPARE(s.alerts.alerts.size(), alert.isEmpty() ? 0 : 1);
    if (!alert.isEmpty())
        QCOMPARE(s.alerts.alerts.first().message, alert);
}

// The side ratios are 600 / 400 = 3/2, 400 / 300 = 4/3 and 300 / 300 = 1. On the 10x13 format
// "p34" fits and "p23" does not, so "p23" moves behind it or, if the suggestion is accepted, over
// to 9x13. Rows that expect no alert carry 0 as an answer that is not used.
void tst_PrintsDisplayAdding::sideRatios_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("suggesting");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("onSelected");
    QTest::addColumn<QStringList>("on9x13");
    QTest::addColumn<int>("alerts");
    // Pictures: "p23" 600 x 400, "p34" 400 x 300, "sq" 300 x 300.
    QTest::newRow("a var format takes everything in order")
        << "square" << false << 0 << QStringList{"p23", "p34"} << QStringList{} << 0;
    QTest::newRow("a var picture matches a 2/3 format")
        << "10x15" << false << 0 << QStringList{"sq", "p23"} << QStringList{} << 0;
    QTest::newRow("without the suggestion the other ratio comes last")
        << "10x13" << false << 0 << QStringList{"p34", "p23"} << QStringList{} << 0;
    QTest::newRow("the suggestion sends it to the nearest 2/3 format")
        << "10x13" << true << int(LMAlertButton::Default) << QStringList{"p34"} << QStringList{"p23"} << 1;
    QTest::newRow("declined, it comes last")
        << "10x13" << true << int(LMAlertButton::Alternate) << QStringList{"p34", "p23"} << QStringList{} << 1;
}

void tst_PrintsDisplayAdding::sideRatios()
{
    QFETCH(QString, selected);
    QFETCH(bool, suggesting);
    QFETCH(int, answer);
    QFETCH(QStringList, onSelected);
    QFETCH(QStringList, on9x13);
    QFETCH(int, alerts);
    // The suggestion depends on this bundle key; without it no question is asked and a picture of
    // another ratio is only moved to the end.
    m_screen = std::make_unique<Screen>(suggesting ? QVariantMap{{QStringLiteral("BRBundleCanSuggestFormat"), true}}
                                                   : QVariantMap());
    Screen &s = *m_screen;
    // A name other than "square" and "10x15" falls through to the 10x13 format.
    const BRProductPtr format = selected == "square" ? s.catalogue->square
        : selected == "10x15"                        ? s.catalogue->f10x15
                                                     : s.catalogue->f10x13;
    s.open(format);
    QHash<QString, QString> paths{{"p23", s.picture(QStringLiteral("p23"), QSize(600, 400))},
                                  {"p34", s.picture(QStringLiteral("p34"), QSize(400, 300))},
                                  {"sq", s.picture(QStringLiteral("sq"), QSize(300, 300))}};
    s.alerts.answers = {LMAlertButton(answer)};
    QVariantList input;
    // The input is the union of both expected lists, but in the fixed order sq, p23, p34. For
    // 10x13 that means p23 before p34, so the expected "p34", "p23" can only come from the
    // sorting.
    for (const QString &name : {"sq", "p23", "p34"})
        if (onSelected.contains(name) || on9x13.contains(name))
            input << paths.value(name);
    s.display->addImagesWithAttributesToSelectedProduct(input);
    // Laid at once; their sizes, read off the main thread, then sort them.
    QCOMPARE(s.item(format)->images().size(), onSelected.size() + on9x13.size());
    QVERIFY(s.alerts.alerts.isEmpty());
    Screen::sizesRead();

    // Turns the entries of a format back into the short names by looking up the path in reverse. A
    // path not in the hash gives an empty name, which fails the comparison.
    const auto laid = [&](const BRProductPtr &on) {
        QStringList names;
        for (const LMPrintEntry &entry : s.item(on)->images())
            names << paths.key(entry.path);
        return names;
    };
    QCOMPARE(laid(format), onSelected);
    QCOMPARE(laid(s.catalogue->f9x13), on9x13);
    QCOMPARE(s.alerts.alerts.size(), alerts);
    if (alerts) {
        QCOMPARE(s.alerts.alerts.first().title, QStringLiteral("msgDetermineOptimalFormatTitle"));
        QCOMPARE(s.alerts.alerts.first().defaultButton, QStringLiteral("msgDetermineOptimalFormatYes"));
        QCOMPARE(s.alerts.alerts.first().alternateButton, QStringLiteral("msgDetermineOptimalFormatNo"));
    }
    // The format chosen before is the selected one again, and the grid shows it.
    QCOMPARE(s.display->selectedProduct(), format);
    // Pictures that went to 9x13 must have left the grid: with "p23" moved, one of the two is
    // still shown.
    QCOMPARE(s.gridPaths().size(), onSelected.size());
}

void tst_PrintsDisplayAdding::anotherGroupAsksTheCart_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("laid");
    QTest::newRow("refused: nothing is added") << int(LMAlertButton::Alternate) << 0;
    QTest::newRow("accepted: the cart takes the prints") << int(LMAlertButton::Default) << 1;
}

void tst_PrintsDisplayAdding::anotherGroupAsksTheCart()
{
    QFETCH(int, answer);
    QFETCH(int, laid);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    // A poster in the cart, and a lab that lets posters mix with nothing else.
    const BRPrintsCartItemPtr posters = s.item(s.catalogue->a3);
    posters->setWillOrder(true);
    posters->addImage(s.picture(QStringLiteral("poster")), 1);
    s.cart().setGroup(QStringLiteral("Poster"));
    // The lab's answer names only the poster group, so the prints do not belong to it and the
    // display has to ask.
    s.lab().mixAnswer = QStringList{QStringLiteral("Poster")};
    s.open(s.catalogue->f10x15);
    // Set beforehand, because the alert is raised and answered within the call that adds the
    // picture.
    s.alerts.answers = {LMAlertButton(answer)};
    s.display->addImagesWithAttributesToSelectedProduct({s.picture(QStringLiteral("print"))});
    QCOMPARE(s.alerts.alerts.size(), 1);
    QCOMPARE(s.alerts.alerts.first().title, QStringLiteral("There are other items in your shopping cart"));
    // The lab is asked about the group already in the cart, not about that of the new prints.
    QCOMPARE(s.lab().mixAsked.value(0), QStringLiteral("Poster"));
    const BRPrintsCartItemPtr prints = s.item(s.catalogue->f10x15);
    // After a refusal the cart may have no item for the format at all; that counts as no pictures
    // too.
    QCOMPARE(prints ? int(prints->images().size()) : 0, laid);
    QCOMPARE(s.display->imageView()->numberOfImages(), laid);
}

// The name steers roads(): a start of "files" swaps the path list for file addresses, a start of
// "paste" goes over the clipboard, and an end of "grid" picks the grid instead of the list.
void tst_PrintsDisplayAdding::roads_data()
{
    QTest::addColumn<QString>("road");
    QTest::newRow("picture paths dropped on a row") << "paths on row";
    QTest::newRow("files dropped on a row") << "files on row";
    QTest::newRow("picture paths dropped on the grid") << "paths on grid";
    QTest::newRow("files dropped on the grid") << "files on grid";
    QTest::newRow("Ctrl+V in the list") << "paste in list";
    QTest::newRow("Ctrl+V in the grid") << "paste in grid";
    QTest::newRow("the camera's shots") << "camera";
}

void tst_PrintsDisplayAdding::roads()
{
    QFETCH(QString, road);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    QVERIFY(s.show());
    const QStringList paths{s.picture(QStringLiteral("one")), s.picture(QStringLiteral("two"))};
    const BRProductPtr target = s.catalogue->f9x13;
    const bool onGrid = road.endsWith(QStringLiteral("grid"));
    // The grid shows one format, so it must be open before anything lands there. A drop on a row
    // needs no selection: the row itself names the format, and the check at the end wants it to be
    // the selected one.
    if (onGrid)
        s.open(target);
    std::unique_ptr<QMimeData> data(pictureData(QVariant(paths)));
    if (road.startsWith(QStringLiteral("files"))) {
        // A new object is made so that the drop carries file addresses alone and cannot be taken
        // by way of the picture paths.
        data = std::make_unique<QMimeData>();
        data->setUrls({QUrl::fromLocalFile(paths.at(0)), QUrl::fromLocalFile(paths.at(1))});
    }
    if (road == "paths on row" || road == "files on row") {
        dropOn(s.display->tableView()->viewport(), rowCentre(*s.display, target), data.get());
    } else if (road == "paths on grid" || road == "files on grid") {
        dropOn(s.display->imageView()->viewport(), QPoint(40, 40), data.get());
    } else if (road.startsWith(QStringLiteral("paste"))) {
        if (!onGrid)
            s.selectRow(target);
        // The clipboard takes ownership of the data, hence the release().
        QApplication::clipboard()->setMimeData(data.release());
        // The two views have different pointer types, so one is cast to QWidget to give the
        // conditional a common type.
        QWidget *receiver = onGrid ? static_cast<QWidget *>(s.display->imageView()) : s.display->tableView();
        QTest::keyClick(receiver, Qt::Key_V, Qt::ControlModifier);
    } else {
        s.selectRow(target);
        s.display->addCapturedImages({record(paths.at(0), {{"Caption", "shot 1"}}), record(paths.at(1))});
        // What the camera notes about a shot must reach the picture in the pool, not only its
        // path.
        QCOMPARE(BRImagePool::pool()->imageForPath(paths.at(0))->attributes().value("Caption").toString(),
                 QStringLiteral("shot 1"));
    }
    QCOMPARE(s.count(target, paths.at(0)), 1);
    QCOMPARE(s.count(target, paths.at(1)), 1);
    QCOMPARE(s.display->selectedProduct(), target);
    QVERIFY(s.alerts.alerts.isEmpty());
}

// A record without a path does not hold up the good one after it. Given alone, it leaves the
// format as it was, with one picture.
void tst_PrintsDisplayAdding::cameraRecordWithoutPictureIsSkipped()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.selectRow(s.catalogue->f10x15);
    const QString path = s.picture(QStringLiteral("shot"));
    s.display->addCapturedImages({QVariantMap{{"Caption", "no file"}}, record(path)});
    QCOMPARE(s.item(s.catalogue->f10x15)->images().size(), 1);
    QCOMPARE(s.count(s.catalogue->f10x15, path), 1);
    s.display->addCapturedImages({QVariantMap{{"Caption", "no file"}}});
    QCOMPARE(s.item(s.catalogue->f10x15)->images().size(), 1);
}

// Only a list with usable paths counts. The rows try a map in place of a list, entries that are no
// strings, a path without text and a list without entries.
void tst_PrintsDisplayAdding::propertyListsOfOtherThings_data()
{
    QTest::addColumn<QVariant>("list");
    QTest::newRow("a dictionary") << QVariant(QVariantMap{{"ImagePath", "/tmp/x.jpg"}});
    QTest::newRow("numbers") << QVariant(QVariantList{1, 2});
    QTest::newRow("an empty path") << QVariant(QVariantList{QString()});
    QTest::newRow("nothing") << QVariant(QVariantList{});
}

// Paste and drag answer differently here: a paste reports false for such data, while a drag
// reports true, even for a null pointer. Neither lays a picture or raises an alert.
void tst_PrintsDisplayAdding::propertyListsOfOtherThings()
{
    QFETCH(QVariant, list);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.selectRow(s.catalogue->f10x15);
    QApplication::clipboard()->setMimeData(pictureData(list));
    QVERIFY(!s.display->listTableViewReceivedPaste(s.display->tableView()));
    // The clipboard owns the first object, so the drag gets one of its own.
    std::unique_ptr<QMimeData> data(pictureData(list));
    QVERIFY(s.display->listTableViewReceivedDrag(data.get()));
    QVERIFY(s.display->listTableViewReceivedDrag(nullptr));
    QVERIFY(s.item(s.catalogue->f10x15)->images().isEmpty());
    QVERIFY(s.alerts.alerts.isEmpty());
}

void tst_PrintsDisplayAdding::unreadablePicturesAreNamedOnce()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString good = s.picture(QStringLiteral("good"));
    // Two kinds of failure: "broken.jpg" exists but holds no picture, "gone.jpg" does not exist.
    // One is passed as a path and the other as a record, so both forms are covered.
    const QString broken = s.edition.path() + QStringLiteral("/broken.jpg");
    testsupport::writeFile(broken, QByteArray("not a picture at all"));
    const QString gone = s.edition.path() + QStringLiteral("/gone.jpg");
    s.display->addImagesWithAttributesToSelectedProduct({broken, good, record(gone)});
    // The alert is due only once the reader has been through the files; before that the batch has
    // nothing to report.
    Screen::sizesRead();
    QCOMPARE(s.gridPaths(), QStringList{good});
    QCOMPARE(s.item(s.catalogue->f10x15)->images().size(), 1);
    // The unreadable picture must leave no use behind in the pool's count, besides being gone from
    // the cart item.
    QCOMPARE(s.useCount(s.catalogue->f10x15, broken), 0);
    QCOMPARE(s.alerts.alerts.size(), 1);
    const LMAlert &alert = s.alerts.alerts.first();
    QCOMPARE(alert.title, QStringLiteral("Some pictures could not be added"));
    QVERIFY2(alert.message.contains(QStringLiteral("broken.jpg")) && alert.message.contains(QStringLiteral("gone.jpg")),
             qPrintable(alert.message));
    QVERIFY(!alert.message.contains(QStringLiteral("good.jpg")));
}

// Laying reads no picture file on the main thread: with the size reader held
// the pictures are laid and drawn at once, and the quality badge follows
// once the sizes come.
void tst_PrintsDisplayAdding::picturesAreLaidBeforeTheirSizesAreRead()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    QVERIFY(s.show());
    s.open(s.catalogue->f10x15);
    // 60 pixels over 15 cm are about 10 dots per inch, far too few for a print, so this picture is
    // sure to earn the badge.
    const QString small = s.picture(QStringLiteral("small"), QSize(60, 40));
    const QString fine = s.picture(QStringLiteral("fine"));
    // Held before the pictures are added, so that no size can arrive between the laying and the
    // check.
    BRImageDataReader::sharedReader()->setHeldForTests(true);
    s.display->addImagesWithAttributesToSelectedProduct({small, fine});
    // repaint() paints at once and not with the next event, so a size read by the drawing itself
    // would show in the next line.
    s.display->imageView()->viewport()->repaint();
    // The result is kept and the reader let go before the check. A failed QVERIFY leaves the
    // function, and the shared reader would stay held for the tests that follow.
    const bool unread = !BRImagePool::pool()->imageForPath(small)->knownImageData();
    BRImageDataReader::sharedReader()->setHeldForTests(false);
    QVERIFY(unread);
    QCOMPARE(s.gridPaths(), (QStringList{small, fine}));
    QCOMPARE(s.count(s.catalogue->f10x15, small), 1);
    Screen::sizesRead();
    QVERIFY(BRImagePool::pool()->imageForPath(small)->knownImageData());
    // The sizes change neither the order nor the number of the pictures, as both have the ratio of
    // the format or are left in place.
    QCOMPARE(s.gridPaths(), (QStringList{small, fine}));
    QVERIFY(s.display->imageView()->willDrawQualityIndicatorForImage(BRImagePool::pool()->imageForPath(small).get()));
    QVERIFY(s.alerts.alerts.isEmpty());
}

void tst_PrintsDisplayAdding::formatWithoutPrintsItemGetsOne()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    // The format joins the catalogue after the screen was built. Setting the category again comes
    // before the format is opened, and the check below makes sure that the cart has no item for it
    // yet.
    const BRProductPtr late = Catalogue::format(s.catalogue->prints, "13x18", 0.39f, QSizeF(127, 178));
    s.display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    QVERIFY(!s.item(late));
    s.open(late);
    const QString path = s.picture(QStringLiteral("late"));
    s.display->addImagesWithAttributesToSelectedProduct({path});
    // Adding the picture has made the missing cart item, and the grid shows it like any other.
    QVERIFY(s.item(late));
    QCOMPARE(s.count(late, path), 1);
    QCOMPARE(s.gridPaths(), QStringList{path});
}

// With 1 copy the entry itself disappears and the cells must be made anew; with 3 copies the count
// falls to 2 and the same cell can stay.
void tst_PrintsDisplayAdding::removingOneCopy_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("the only copy: the entry goes, the grid is loaded anew") << 1 << 0 << true;
    QTest::newRow("one of three: two stay, the grid is redrawn") << 3 << 2 << false;
}

void tst_PrintsDisplayAdding::removingOneCopy()
{
    QFETCH(int, count);
    QFETCH(int, left);
    QFETCH(bool, reloaded);
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString kept = s.picture(QStringLiteral("kept"));
    const QString path = s.picture(QStringLiteral("removed"));
    s.display->addImagesWithAttributesToSelectedProduct({kept});
    // A record's own count goes with the single road; a batch takes the pool's records.
    QVERIFY(s.display->addImageWithAttributes(record(path, {{"count", count}}), s.catalogue->f10x15));
    BRPrintsImageView *grid = s.display->imageView();
    grid->imageAtIndex(1);
    // The address of the cell before the removal, compared afterwards to see whether the grid was
    // loaded again.
    BRImageViewCell *cell = grid->objectAtIndex(1);
    s.display->removeImageWithAttributes(grid->attributesAtIndex(1), nullptr, true, true);
    QCOMPARE(s.count(s.catalogue->f10x15, path), left);
    QCOMPARE(s.useCount(s.catalogue->f10x15, path), left);
    // "kept" is always there, so the grid has 2 pictures while copies are left and 1 when the
    // entry is gone.
    QCOMPARE(s.gridPaths().size(), left ? 2 : 1);
    QCOMPARE(grid->objectAtIndex(1) != cell, reloaded);
    if (left)
        QCOMPARE(grid->imageCountAtIndex(1), left);
}

void tst_PrintsDisplayAdding::lastPictureResetsTheMixableGroups()
{
    m_screen = std::make_unique<Screen>();
    Screen &s = *m_screen;
    s.open(s.catalogue->f10x15);
    const QString path = s.picture(QStringLiteral("only"));
    s.display->addImagesWithAttributesToSelectedProduct({path});
    // Set by hand, so that the check at the end sees a value being cleared and not one that was
    // never there.
    s.cart().setMixableGroups(QStringList{QStringLiteral("Prints")});
    s.display->imageView()->selectAll();
    // The removal takes the user's road, with all cells selected and the Delete key, and not a
    // direct call as in removingOneCopy().
    QTest::keyClick(s.display->imageView(), Qt::Key_Delete);
    QVERIFY(s.item(s.catalogue->f10x15)->images().isEmpty());
    // With the cart empty, the last question to the lab names no group, and the cart's own list is
    // unset rather than kept at "Prints".
    QVERIFY(s.lab().mixAsked.last().isNull());
    QVERIFY(!s.cart().mixableGroups());
}

void tst_PrintsDisplayAdding::aCartOfTheScreensOwnTakesEverything()
{
    // Declared before the screen, so it is destroyed after it: the screen works on a pointer to
    // this cart.
    BRShoppingCart screenCart;
    Screen s({}, 20, &screenCart);
    // A total that only the fake lab can supply, so finding 555 in the screen's cart shows where
    // the calculation was put.
    s.lab().fixedTotal = 555;
    s.open(s.catalogue->f10x15);
    const QString kept = s.picture(QStringLiteral("kept"));
    const QString removed = s.picture(QStringLiteral("removed"));
    s.display->addImagesWithAttributesToSelectedProduct({kept, removed});
    // The pictures, the lab's totals and the row's count all come from the screen's cart.
    QCOMPARE(s.count(s.catalogue->f10x15, kept), 1);
    QCOMPARE(s.display->currentPrintsCartItem(), screenCart.printsCartItemForProduct(s.catalogue->f10x15));
    QCOMPARE(screenCart.priceInfo().value(TMSCartTotal).toLongLong(), 555);
    // The list's delegate is given a format and then asked for its count: two pictures of one copy
    // each make 2.
    auto *cell = qobject_cast<BRPrintsCell *>(s.display->tableView()->itemDelegate());
    QVERIFY(cell);
    cell->setObjectValue(QVariant::fromValue(s.catalogue->f10x15));
    QCOMPARE(cell->printCount(), 2);
    s.display->imageView()->imageAtIndex(1);
    s.display->removeImageWithAttributes(s.display->imageView()->attributesAtIndex(1), nullptr, true, true);
    QCOMPARE(s.count(s.catalogue->f10x15, removed), 0);
    // The value is not set again after the removal, so the count of 1 shows that the delegate
    // follows the cart and keeps no number from before.
    QCOMPARE(cell->printCount(), 1);
    // The shared cart was never touched.
    BRShoppingCart *shared = BRShoppingCart::sharedShoppingCart();
    QVERIFY(shared->prints().isEmpty());
    QVERIFY(shared->priceInfo().isEmpty());
}

QTEST_MAIN(tst_PrintsDisplayAdding)
#include "tst_PrintsDisplayAdding.moc"
