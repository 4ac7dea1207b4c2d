/*
 * Renders print previews into images and checks single pixels, to prove that cut, white border,
 * glossy sheen and hidden cut appear where they should. Two drawn scenes, a square and a wide one,
 * serve as pictures for a 150 x 100 mm format; initTestCase() makes them once for all tests. A
 * test builds a print, lets it create its preview widget, sets drawing flags and grabs the widget.
 * Named grabs are also saved as PNG files for viewing by eye.
 */
#include <QtTest/QtTest>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QVBoxLayout>

#include "model/printing/LMPrint.h"
#include "model/printing/LMPrintPreview.h"

#include "PrintingTestSupport.h"

namespace {

// Something like a photo: a sky, a sun, hills and a house, so that a cut and
// a border show at a glance.
QImage landscapePhoto(const QSize &size)
{
    // Positions are shares of width and height, so one scene fits both the square and the wide
    // format. The sky changes from top to bottom only, which lets a test compare a scaled pixel
    // with the original even if x is slightly off.
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(0.6, QColor(150, 200, 235));
    painter.fillRect(image.rect(), sky);
    const qreal w = size.width(), h = size.height();
    painter.setBrush(QColor(250, 210, 60));
    painter.setPen(Qt::NoPen);
    // Both radii come from the height, so the sun stays round in the wide picture.
    painter.drawEllipse(QPointF(w * 0.78, h * 0.25), h * 0.1, h * 0.1);
    QPainterPath hills;
    hills.moveTo(0, h * 0.7);
    hills.cubicTo(w * 0.3, h * 0.5, w * 0.6, h * 0.85, w, h * 0.6);
    hills.lineTo(w, h);
    hills.lineTo(0, h);
    painter.fillPath(hills, QColor(60, 140, 70));
    painter.fillRect(QRectF(w * 0.2, h * 0.55, w * 0.12, h * 0.15), QColor(200, 80, 60));
    painter.fillRect(QRectF(w * 0.24, h * 0.62, w * 0.03, h * 0.08), QColor(90, 50, 30));
    return image;
}

LMPrintInfoPtr printInfo(int operation, const QString &paperType = {})
{
    QVariantMap userInfo{{LMPrintInfoTitleKey, QStringLiteral("preview")}};
    if (!paperType.isEmpty())
        userInfo.insert(LMPrintInfoPaperTypeKey, paperType);
    return LMPrintInfo::printInfoWithName(QStringLiteral("preview"), fakeFormat(QSizeF(150, 100), 10), operation,
                                          userInfo);
}

// The sum of the three channels runs from 0 to 765, so a tolerance of 30 means about 10 per
// channel.
int brightness(const QColor &color)
{
    return color.red() + color.green() + color.blue();
}

} // namespace

// The information panel's print preview as the customer sees it.
class tst_LMPrintPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cropShowsItsCut();
    void fitLiesOnWhite();
    void glossyPaperShines_data();
    void glossyPaperShines();
    void hideCutShowsNothingCutAway();
    void allTogether();

private:
    std::unique_ptr<LMPrintPreview> preview(const LMPrintPtr &print, const QVariantMap &flags);
    QImage grab(QWidget *widget, const QString &name);

    QDir m_dir;
    QImage m_square, m_wide;
};

void tst_LMPrintPreview::initTestCase()
{
    m_dir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(m_dir.mkpath(QStringLiteral(".")));
    // Checked up front, so that a missing sheen image is reported by name and not as a wrong pixel
    // in the glossy test.
    QVERIFY2(!LMPrintImage::glossyBackground().isNull(), "the demo edition's glossy_BG is missing");
    m_square = landscapePhoto(QSize(2000, 2000));
    m_wide = landscapePhoto(QSize(3000, 1000));
}

std::unique_ptr<LMPrintPreview> tst_LMPrintPreview::preview(const LMPrintPtr &print, const QVariantMap &flags)
{
    // No parent is passed, so the unique_ptr is the sole owner of the widget. The cast relies on
    // infoView() creating an LMPrintPreview for the kinds of print used here.
    std::unique_ptr<LMPrintPreview> view(static_cast<LMPrintPreview *>(print->infoView(print)));
    view->setDrawingFlags(flags);
    // Gives areas the preview leaves undrawn a known grey, which the hidden cut test looks for.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    view->setPalette(palette);
    return view;
}

QImage tst_LMPrintPreview::grab(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    // An empty name means that the image is needed for comparison alone and no file is written.
    if (!name.isEmpty())
        image.save(m_dir.filePath(name + QStringLiteral(".png")));
    return image;
}

void tst_LMPrintPreview::cropShowsItsCut()
{
    const LMPrintPtr print = std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop));
    const auto view = preview(print, {{LMPrintDrawPaperBorderKey, true}});
    // The picture's own side ratio: 220 x 220.
    QCOMPARE(view->size(), QSize(220, 220));
    // The preview must carry the print's own info object, the same pointer and not an equal copy.
    QCOMPARE(view->userInfo().value(LMPrintDrawPrintInfoKey).value<LMPrintInfoPtr>(), print->printInfo());
    const QImage shot = grab(view.get(), QStringLiteral("print_preview_crop"));
    // The crop window is the middle 220 x 146.7; above it the cut is dimmed.
    const QColor original = m_square.pixelColor(1000, 100);
    const QColor dimmed = shot.pixelColor(110, 10);
    QVERIFY2(qAbs(brightness(dimmed) - brightness(original) / 2) < 30, qPrintable(dimmed.name()));
    const QColor kept = shot.pixelColor(110, 110);
    QVERIFY(qAbs(brightness(kept) - brightness(m_square.pixelColor(1000, 1000))) < 30);
    // The paper border lies just outside the window.
    const QColor border = shot.pixelColor(110, 35);
    QVERIFY2(brightness(border) > brightness(dimmed) + 100, qPrintable(border.name()));
}

void tst_LMPrintPreview::fitLiesOnWhite()
{
    const LMPrintPtr print = std::make_shared<LMFitInPrint>(m_wide, printInfo(LMPrintOperationFit));
    const auto view = preview(print, {{LMPrintDrawPaperBorderKey, true}});
    // The print's side ratio: 220 x 146.7.
    QCOMPARE(view->size(), QSize(220, 147));
    const QImage shot = grab(view.get(), QStringLiteral("print_preview_fit"));
    // The 3:1 picture takes 220 x 73.3, from about row 37 to row 110. Rows 10 and 135 therefore
    // lie on bare paper and row 73 in the middle of the picture.
    QCOMPARE(shot.pixelColor(110, 10), QColor(Qt::white));
    QCOMPARE(shot.pixelColor(110, 135), QColor(Qt::white));
    QVERIFY(qAbs(brightness(shot.pixelColor(110, 73)) - brightness(m_wide.pixelColor(1500, 500))) < 30);
}

void tst_LMPrintPreview::glossyPaperShines_data()
{
    QTest::addColumn<QString>("paperType");
    QTest::addColumn<bool>("drawPaperType");
    QTest::addColumn<bool>("shines");
    QTest::newRow("glossy") << "{glossy}" << true << true;
    // The paper type alone is not enough; the drawing flag must ask for it too.
    QTest::newRow("glossy, paper type not drawn") << "{glossy}" << false << false;
    QTest::newRow("matte") << "{matte}" << true << false;
}

void tst_LMPrintPreview::glossyPaperShines()
{
    QFETCH(QString, paperType);
    QFETCH(bool, drawPaperType);
    QFETCH(bool, shines);
    const LMPrintPtr plain = std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop));
    // The temporary preview lives until the end of the full statement, so its widget is still
    // there while grab() draws it.
    const QImage without = grab(preview(plain, {}).get(), {});
    const LMPrintPtr print = std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop, paperType));
    const QImage with = grab(preview(print, {{LMPrintDrawPaperTypeKey, drawPaperType}}).get(),
                             shines ? QStringLiteral("print_preview_glossy") : QString());
    // The sheen is brightest at the window's top left.
    const QPoint probe(20, 50);
    if (shines)
        QVERIFY(brightness(with.pixelColor(probe)) > brightness(without.pixelColor(probe)) + 40);
    else
        QCOMPARE(with.pixelColor(probe), without.pixelColor(probe));
}

void tst_LMPrintPreview::hideCutShowsNothingCutAway()
{
    const LMPrintPtr print = std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop));
    const auto view = preview(print, {{LMPrintDrawHideCutKey, true}});
    const QImage shot = grab(view.get(), QStringLiteral("print_preview_hidecut"));
    // Above the window only the view's own background: no black, no dimmed picture.
    QCOMPARE(shot.pixelColor(110, 10), QColor(236, 236, 236));
    QVERIFY(qAbs(brightness(shot.pixelColor(110, 110)) - brightness(m_square.pixelColor(1000, 1000))) < 30);
}

void tst_LMPrintPreview::allTogether()
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    palette.setColor(QPalette::Window, QColor(236, 236, 236));
    sheet.setPalette(palette);
    auto *row = new QHBoxLayout(&sheet);
    // The four variants stand side by side on one sheet. The test asserts no pixels here, just
    // that an image was produced.
    const struct
    {
        QString title;
        LMPrintPtr print;
        QVariantMap flags;
    } cases[] = {
        {QStringLiteral("crop"), std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop)),
         {{LMPrintDrawPaperBorderKey, true}}},
        {QStringLiteral("fit"), std::make_shared<LMFitInPrint>(m_wide, printInfo(LMPrintOperationFit)),
         {{LMPrintDrawPaperBorderKey, true}}},
        {QStringLiteral("glossy"),
         std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop, LMGlossyPaperType)),
         {{LMPrintDrawPaperTypeKey, true}, {LMPrintDrawPaperBorderKey, true}}},
        {QStringLiteral("HideCut"), std::make_shared<LMClipPrint>(m_square, printInfo(LMPrintOperationCrop)),
         {{LMPrintDrawHideCutKey, true}}},
    };
    for (const auto &entry : cases) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(entry.title));
        // Here the sheet is passed as parent and owns the preview, so no smart pointer may hold
        // it.
        auto *view = static_cast<LMPrintPreview *>(entry.print->infoView(entry.print, &sheet));
        view->setDrawingFlags(entry.flags);
        // Keeps the size the preview was created with; the layout could otherwise stretch it and
        // change its side ratio.
        view->setFixedSize(view->size());
        column->addWidget(view);
        // Takes up the spare height, so that the lower fit preview stays at the top beside the
        // square ones.
        column->addStretch();
        row->addLayout(column);
    }
    // The sheet is never shown, so it gets the size its layout asks for by hand before it is
    // grabbed.
    sheet.resize(sheet.sizeHint());
    QVERIFY(!grab(&sheet, QStringLiteral("print_preview_all")).isNull());
}

QTEST_MAIN(tst_LMPrintPreview)
#include "tst_LMPrintPreview.moc"
