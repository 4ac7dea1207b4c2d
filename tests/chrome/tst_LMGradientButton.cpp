/*
 * Checks how the gradient buttons and bars pick their pictures and place them. Some tests compare
 * picture names or images chosen by height, others call the static geometry and drawing functions
 * directly and read single pixels from a small canvas. The last two switch the application's
 * bundle path, a setting shared by the whole process, and put it back for whatever runs next. The
 * remaining tests depend on the pictures of the usual bundle being found.
 */
#include <QtTest/QtTest>

#include "chrome/BRMainTabButton.h"
#include "chrome/LMBottomView.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMResizableTitleView.h"
#include "platform/Bundle.h"
#include "chrome/LMGradientView.h"
#include "chrome/LMMainButton.h"
#include "chrome/LMPopUpButton.h"

class tst_LMGradientButton : public QObject
{
    Q_OBJECT

private slots:
    void gradientViewImageByHeight();
    void mainButtonImageByHeight_data();
    void mainButtonImageByHeight();
    void joinedButtonsOpenEnds();
    void pressedBezelIsFlippedAndHigher();
    void menuButtonDoesNotLookPressed();
    void disabledInterior();
    void popUpImageRect();
    void fallbacksDrawWithoutImages();
    void picturesFollowTheApplicationFolder();
};

namespace {
// Compares with the top left pixel. An image without pixels counts as uniform, so a widget that
// renders nothing does not pass as drawn.
bool isUniform(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0))
                return false;
    return true;
}
} // namespace

void tst_LMGradientButton::gradientViewImageByHeight()
{
    LMGradientView view;
    // The limit is inclusive: 30 still takes the small picture, 31 the larger one.
    view.resize(100, 30);
    QCOMPARE(view.backgroundImageName(), QStringLiteral("ui_toolbar_subsmall"));
    view.resize(100, 31);
    QCOMPARE(view.backgroundImageName(), QStringLiteral("ui_toolbar_sub"));
    QVERIFY(!view.backgroundImage().isNull());
    QCOMPARE(LMDarkGradientView().backgroundImageName(), QStringLiteral("ui_toolbar_main"));
    QCOMPARE(LMDrawerGradientView().backgroundImageName(), QStringLiteral("ui_drawer_bg"));
}

void tst_LMGradientButton::mainButtonImageByHeight_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("prefix");
    // Taken from the picture itself, so the rows stay on both sides of the limit if the artwork
    // changes height.
    const int normal = LMChromeImages::image(QStringLiteral("ui_button_main_left")).height();
    QTest::newRow("lower than the image") << normal - 1 << QStringLiteral("ui_button_small_main_");
    QTest::newRow("as high as the image") << normal << QStringLiteral("ui_button_main_");
    // Height 0 is lower than the picture too, but gets the normal set: a button without a size yet
    // is not treated as a small one.
    QTest::newRow("height 0") << 0 << QStringLiteral("ui_button_main_");
}

void tst_LMGradientButton::mainButtonImageByHeight()
{
    QFETCH(int, height);
    QFETCH(QString, prefix);
    // If the picture were not found, both sides of the comparisons below could be null and equal,
    // and prove nothing.
    QVERIFY(!LMChromeImages::image(QStringLiteral("ui_button_main_left")).isNull());
    LMMainButton button;
    button.resize(120, height);
    // Called after the resize, because the images are expected to suit the height set there.
    button.initCustomCell();
    QCOMPARE(button.cell().leftImage(), LMChromeImages::image(prefix + QStringLiteral("left")));
    QCOMPARE(button.cell().middleImage(), LMChromeImages::image(prefix + QStringLiteral("middle")));
    QCOMPARE(button.cell().rightImage(), LMChromeImages::image(prefix + QStringLiteral("right")));
}

void tst_LMGradientButton::joinedButtonsOpenEnds()
{
    LMMainLeftButton left;
    LMMainRightButton right;
    left.resize(80, 28);
    right.resize(80, 28);
    // Just the inner ends, where the two buttons meet, use the open pictures; the outer ends are
    // the same as on a single button.
    QCOMPARE(left.rightImage(), LMChromeImages::image(QStringLiteral("ui_button_main_right_open")));
    QCOMPARE(left.leftImage(), LMChromeImages::image(QStringLiteral("ui_button_main_left")));
    QCOMPARE(right.leftImage(), LMChromeImages::image(QStringLiteral("ui_button_main_left_open")));
    QCOMPARE(right.rightImage(), LMChromeImages::image(QStringLiteral("ui_button_main_right")));
}

void tst_LMGradientButton::pressedBezelIsFlippedAndHigher()
{
    const QList<QRect> normal = LMGradientButtonCell::sliceRects(QRect(0, 0, 100, 22), QSize(6, 22), QSize(1, 22),
                                                                 QSize(6, 22), false);
    // The ends keep their own width of 6 and the middle is stretched over the rest: 100 - 6 - 6 =
    // 88, so the right end starts at 94.
    QCOMPARE(normal, (QList<QRect>{QRect(0, 0, 6, 22), QRect(6, 0, 88, 22), QRect(94, 0, 6, 22)}));
    const QList<QRect> pressed = LMGradientButtonCell::sliceRects(QRect(0, 0, 100, 22), QSize(6, 22), QSize(1, 22),
                                                                  QSize(6, 22), true);
    // Pressed moves the slices up by one and leaves their size alone.
    QCOMPARE(pressed.at(1), QRect(6, -1, 88, 22));
    // A missing end leaves the middle the room.
    const QList<QRect> noLeft = LMGradientButtonCell::sliceRects(QRect(0, 0, 100, 22), QSize(), QSize(1, 22),
                                                                 QSize(6, 22), false);
    QVERIFY(noLeft.at(0).isNull());
    // An invalid QSize has a width of -1, which must count as 0: the middle starts at 0 and is 100
    // - 6 = 94 wide.
    QCOMPARE(noLeft.at(1), QRect(0, 0, 94, 22));

    // The pressed image is the normal one upside down.
    QImage gradient(1, 22, QImage::Format_ARGB32);
    // Red rises by 10 per row, from 0 at the top to 210 in row 21, so a pixel tells which row of
    // the source it came from.
    for (int y = 0; y < 22; ++y)
        gradient.setPixelColor(0, y, QColor(y * 10, 0, 0));
    QImage canvas(10, 24, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The frame starts at y 1 so that the pressed shift up by one still lands on the canvas: the
    // bezel covers rows 0 to 21. Upside down, row 0 shows source row 21, red 210, and row 21 shows
    // source row 0, red 0.
    LMGradientButtonCell::drawGradientBezel(painter, QRect(0, 1, 10, 22), QImage(), gradient, QImage(), true);
    painter.end();
    QCOMPARE(canvas.pixelColor(5, 0).red(), 210);
    QCOMPARE(canvas.pixelColor(5, 21).red(), 0);
}

void tst_LMGradientButton::menuButtonDoesNotLookPressed()
{
    LMGradientButton button;
    button.setDown(true);
    QVERIFY(button.looksPressed());
    QMenu menu;
    button.setMenu(&menu);
    // The button is still down; having a menu is enough to change its look.
    QVERIFY(!button.looksPressed());
}

void tst_LMGradientButton::disabledInterior()
{
    LMGradientButtonCell cell;
    QVERIFY(cell.useRegularFont());
    QVERIFY(!cell.titleFont().bold());
    cell.setUseRegularFont(false);
    QVERIFY(cell.titleFont().bold());
    QCOMPARE(LMGradientButtonCell::titleColor(false), QColor(Qt::gray));
    QCOMPARE(LMGradientButtonCell::titleColor(true), QColor(Qt::black));

    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    // The title is empty, so the image is what colours the centre.
    cell.drawInterior(painter, QRect(0, 0, 20, 20), QString(), image, false, false);
    painter.end();
    // Black at half strength over white gives about 128, with 1 allowed for rounding. A centre the
    // image did not reach would read 255.
    QVERIFY(qAbs(qGray(canvas.pixel(10, 10)) - 128) <= 1);
}

void tst_LMGradientButton::popUpImageRect()
{
    const QRectF rect = LMPopUpButton::interiorImageRect(QRect(0, 0, 100, 26), QSize(40, 20));
    // Centred across, (100 - 40) / 2 = 30, but not down: the centre would be y 3, and the image
    // sits 2 higher.
    QCOMPARE(rect, QRectF(30, 1, 40, 20));
}

void tst_LMGradientButton::fallbacksDrawWithoutImages()
{
    QTemporaryDir emptyEdition;
    const QString editionPath = Bundle::main().bundlePath();
    Bundle::setMainBundlePath(emptyEdition.path());
    // Pictures loaded by earlier tests are dropped, and the null check confirms that none can be
    // found in the empty folder.
    LMChromeImages::clearCache();
    QVERIFY(LMChromeImages::image(QStringLiteral("titlebg")).isNull());

    LMMainButton main;
    main.resize(100, 28);
    LMGradientButton gradient;
    gradient.resize(100, 22);
    LMPopUpButton popUp;
    popUp.resize(120, 22);
    BRMainTabButton tab;
    tab.resize(96, 52);
    LMGradientView bar;
    bar.resize(100, 30);
    LMBottomView bottom;
    bottom.resize(100, 30);
    LMResizableTitleView header;
    header.resize(200, 20);
    const QList<QWidget *> widgets{&main, &gradient, &popUp, &tab, &bar, &bottom, &header};
    // Without pictures a widget must still paint something of more than one colour. The class name
    // in the message tells which one failed.
    for (QWidget *widget : widgets)
        QVERIFY2(!isUniform(widget->grab().toImage()), widget->metaObject()->className());

    Bundle::setMainBundlePath(editionPath);
    LMChromeImages::clearCache();
}

// Buttons keep where each picture was found; another application folder
// (a test's edition, or the real one again) must find its own.
void tst_LMGradientButton::picturesFollowTheApplicationFolder()
{
    const QString name = QStringLiteral("ui_button_main_left");
    const QImage demo = LMChromeImages::image(name);
    QVERIFY(!demo.isNull());
    QTemporaryDir other;
    // Pictures are looked up in this subfolder of the bundle path.
    QVERIFY(QDir().mkpath(other.path() + QStringLiteral("/Contents/Resources")));
    // An odd size of 3 by 7 marks the picture as this folder's own.
    QImage own(3, 7, QImage::Format_ARGB32);
    own.fill(Qt::red);
    QVERIFY(own.save(other.path() + QStringLiteral("/Contents/Resources/") + name + QStringLiteral(".png")));
    const QString editionPath = Bundle::main().bundlePath();
    // QVERIFY and QCOMPARE return from the function on failure; the guard restores the path on
    // those exits too.
    auto restore = qScopeGuard([&] { Bundle::setMainBundlePath(editionPath); });

    Bundle::setMainBundlePath(other.path());
    // The same name was loaded just before from the other folder and the cache is not cleared
    // here, so an answer kept by name alone would fail.
    QCOMPARE(LMChromeImages::image(name).size(), QSize(3, 7));
    Bundle::setMainBundlePath(editionPath);
    QCOMPARE(LMChromeImages::image(name).size(), demo.size());
}

QTEST_MAIN(tst_LMGradientButton)
#include "tst_LMGradientButton.moc"
