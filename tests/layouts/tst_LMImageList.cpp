/*
 * Shows an LMImageList inside a scroll area, sends it mouse and wheel events, and reads back
 * geometry, scroll position, selection, delegate calls and painted pixels. StripWindow gives each
 * test a fresh strip in a viewport of known size, and the tests wait for the window to be exposed
 * before they load images. The expected positions rest on one rule: a cell is as wide as its
 * picture scaled to 80 high, plus 15, so a 100 wide picture gives cells of 115.
 */
#include <QtTest>

#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

#include "layouts/LMImageList.h"

namespace {

class RecordingStripDelegate : public LMImageListDelegate
{
public:
    void imageListChangedSelection(LMImageList *list, bool doubleClick) override
    {
        // The index is read from the list during the call, so the entry is right only if the strip
        // updates its selection before it notifies.
        selections.append({list->indexOfSelectedCell(), doubleClick});
    }
    QMenu *imageListWillDisplayContextMenu(LMImageList *) override
    {
        ++menuRequests;
        return menu;
    }
    QList<std::pair<int, bool>> selections;
    int menuRequests = 0;
    QMenu *menu = nullptr;
};

QImage filledImage(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// The strip in a scroll area whose viewport is 500 × 110 points.
struct StripWindow
{
    StripWindow()
    {
        area.setFrameShape(QFrame::NoFrame);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the strip, which is why nothing here deletes it.
        area.setWidget(strip);
        // The horizontal bar is always on and takes height from the viewport, so its own height is
        // added. With a bar 15 high the area becomes 125 and the viewport keeps 110.
        area.resize(500, 110 + area.horizontalScrollBar()->sizeHint().height());
        strip->setDelegate(&delegate);
        area.show();
        strip->resize();
    }
    QScrollArea area;
    LMImageList *strip = new LMImageList;
    RecordingStripDelegate delegate;
};

} // namespace

class tst_LMImageList : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void wheelScrollsOneCell_data();
    void wheelScrollsOneCell();
    void clicks();
    void contextMenu_data();
    void contextMenu();
    void drawsSelectionInHighlight();
};

void tst_LMImageList::layout_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("imageSize");
    QTest::addColumn<int>("shownWidth");
    QTest::addColumn<int>("stripWidth");
    // Three cells need 3 * 115 = 345, less than the viewport, so the strip is stretched to 500.
    QTest::newRow("three 100 wide fill the viewport") << 3 << QSize(100, 80) << 100 << 500;
    QTest::newRow("twelve run past it") << 12 << QSize(100, 80) << 100 << 12 * 115;
    // The factor is 80 / 120, so 300 becomes 200. Two cells of 215 need 430, and the strip again
    // fills 500.
    QTest::newRow("scaled to 80 high, aspect kept") << 2 << QSize(300, 120) << 200 << 500;
}

void tst_LMImageList::layout()
{
    QFETCH(int, count);
    QFETCH(QSize, imageSize);
    QFETCH(int, shownWidth);
    QFETCH(int, stripWidth);
    StripWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    QList<QImage> images;
    for (int index = 0; index < count; ++index)
        images.append(filledImage(imageSize.width(), imageSize.height(), Qt::red));
    window.strip->setImages(images);
    // images() returns the pictures as scaled, not as passed in.
    QCOMPARE(window.strip->images().first().size(), QSize(shownWidth, 80));
    QCOMPARE(window.strip->cellWidth(), shownWidth + 15.0);
    QCOMPARE(window.strip->width(), stripWidth);
    QCOMPARE(window.strip->height(), window.area.viewport()->height());
    QCOMPARE(window.area.horizontalScrollBar()->singleStep(), shownWidth + 15);
}

void tst_LMImageList::wheelScrollsOneCell_data()
{
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<int>("scrolled");
    QTest::newRow("down: one cell right") << QPoint(0, -120) << 115;
    // The sideways -240 outweighs the 30 upwards and sets the direction. The distance stays one
    // cell, although 240 is twice the usual 120 of a wheel notch.
    QTest::newRow("the larger delta counts") << QPoint(-240, 30) << 115;
    QTest::newRow("up after down: back") << QPoint(0, 120) << 0;
}

void tst_LMImageList::wheelScrollsOneCell()
{
    QFETCH(QPoint, delta);
    QFETCH(int, scrolled);
    StripWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    window.strip->setImages(QList<QImage>(12, filledImage(100, 80, Qt::blue)));
    QScrollBar *bar = window.area.horizontalScrollBar();
    // The row that scrolls back starts one cell in, since from 0 it would pass without any
    // movement. Twelve cells leave 1380 - 500 = 880 to scroll, so the far end does not interfere.
    bar->setValue(scrolled == 0 ? 115 : 0);
    // The pixel delta is left empty, so the strip has only the angle delta to work from.
    QWheelEvent wheel(QPointF(50, 50), window.strip->mapToGlobal(QPointF(50, 50)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.strip, &wheel);
    QCOMPARE(bar->value(), scrolled);
}

void tst_LMImageList::clicks()
{
    StripWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    window.strip->setImages(QList<QImage>(3, filledImage(100, 80, Qt::green)));
    QCOMPARE(window.strip->indexOfSelectedCell(), -1);
    // Cell 2 covers x from 230 to 345, so 250 hits it; the 20 used below lies in cell 0.
    QTest::mouseClick(window.strip, Qt::LeftButton, Qt::NoModifier, QPoint(250, 40));
    QCOMPARE(window.strip->indexOfSelectedCell(), 2);
    QTest::mouseDClick(window.strip, Qt::LeftButton, Qt::NoModifier, QPoint(20, 40));
    QCOMPARE(window.strip->indexOfSelectedCell(), 0);
    QVERIFY(!window.delegate.selections.isEmpty());
    // A simulated double click also sends ordinary presses and releases, which may add entries in
    // between. Only the first and last are therefore compared.
    QCOMPARE(window.delegate.selections.first(), std::make_pair(2, false));
    QCOMPARE(window.delegate.selections.last(), std::make_pair(0, true));
    // Replacing the images drops the selection: it named a cell of the old list.
    window.strip->setImages(QList<QImage>(1, filledImage(100, 80, Qt::green)));
    QCOMPARE(window.strip->indexOfSelectedCell(), -1);
}

void tst_LMImageList::contextMenu_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("right click") << Qt::RightButton << Qt::KeyboardModifiers(Qt::NoModifier);
    QTest::newRow("Ctrl+click") << Qt::LeftButton << Qt::KeyboardModifiers(Qt::ControlModifier);
}

void tst_LMImageList::contextMenu()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    StripWindow window;
    QMenu menu;
    menu.addAction(QStringLiteral("Apply"));
    window.delegate.menu = &menu;
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    window.strip->setImages(QList<QImage>(3, filledImage(100, 80, Qt::green)));
    // 130 lies in cell 1, which runs from 115 to 230. Opening the menu selects that cell, but the
    // delegate gets only the menu request and no selection report.
    QTest::mouseClick(window.strip, button, modifiers, QPoint(130, 40));
    QCOMPARE(window.strip->indexOfSelectedCell(), 1);
    QCOMPARE(window.delegate.menuRequests, 1);
    QVERIFY(window.delegate.selections.isEmpty());
    // Keeps processing events until the menu appears or the wait runs out, so the strip may open
    // it after the click has returned.
    QTRY_VERIFY(menu.isVisible());
    menu.close();
}

void tst_LMImageList::drawsSelectionInHighlight()
{
    StripWindow window;
    QVERIFY(QTest::qWaitForWindowExposed(&window.area));
    QPalette palette = window.strip->palette();
    // An unusual colour, so that a match cannot come from the desktop theme.
    palette.setColor(QPalette::Highlight, QColor(10, 200, 30));
    window.strip->setPalette(palette);
    window.strip->setImages(QList<QImage>(3, filledImage(100, 80, Qt::blue)));
    QTest::mouseClick(window.strip, Qt::LeftButton, Qt::NoModifier, QPoint(130, 40));
    // Cell 1 starts at 115, so x = 118 is 3 points into its margin and 172 is about its middle. x
    // = 3 is the same margin spot in unselected cell 0, which must not be highlighted.
    const QImage shot = window.strip->grab().toImage();
    // The cell's margin shows the highlight, its centre the picture.
    QCOMPARE(shot.pixelColor(118, 5), QColor(10, 200, 30));
    QCOMPARE(shot.pixelColor(172, 55), QColor(Qt::blue));
    QVERIFY(shot.pixelColor(3, 5) != QColor(10, 200, 30));
}

QTEST_MAIN(tst_LMImageList)
#include "tst_LMImageList.moc"
