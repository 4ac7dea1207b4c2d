#include <QtTest/QtTest>

#include "chrome/LMTitleView.h"
#include "platform/Bundle.h"

namespace {
// Counts the paints a header receives.
class CountingTitleView : public LMTitleView
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        ++paints;
        LMTitleView::paintEvent(event);
    }
};

// Columns whose pixels differ from the first column: where the title's ink lies.
QList<int> inkedColumns(const QImage &image)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixel(x, y) != image.pixel(0, y)) {
                columns << x;
                break;
            }
        }
    }
    return columns;
}
} // namespace

// The pane header on its own: its title and identifier, the rectangle it
// draws in, the header image stretched from its first column, the title
// centred and cut in the middle, and a repaint on each new title.
class tst_LMTitleView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void titleIsTheIdentifier();
    void backgroundIsTheImagesFirstColumnStretched();
    void titleIsCentredAndKeptInside_data();
    void titleIsCentredAndKeptInside();
    void newTitleRepaints();
};

void tst_LMTitleView::initTestCase()
{
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
}

void tst_LMTitleView::titleIsTheIdentifier()
{
    LMTitleView header;
    QVERIFY(header.title().isEmpty());
    QVERIFY(header.identifier().isEmpty());
    header.setTitle(QStringLiteral("Pictures"));
    QCOMPARE(header.title(), QStringLiteral("Pictures"));
    QCOMPARE(header.identifier(), QStringLiteral("Pictures"));
    header.resize(240, 20);
    QCOMPARE(header.titleRect(), QRect(0, 0, 240, 20));
}

void tst_LMTitleView::backgroundIsTheImagesFirstColumnStretched()
{
    const QImage source(Bundle::main().resourcePath() + QStringLiteral("/titlebg.png"));
    QVERIFY(!source.isNull());
    LMTitleView header;
    header.resize(300, 20);
    const QImage shown = header.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(inkedColumns(shown).isEmpty());
    // Rows taken from the source's first column, stretched to the header's height.
    const QColor top = shown.pixelColor(150, 0);
    const QColor bottom = shown.pixelColor(150, 19);
    const int sourceRows = std::min(20, source.height());
    QVERIFY(qAbs(top.red() - source.pixelColor(0, 0).red()) <= 8);
    QVERIFY(qAbs(bottom.red() - source.pixelColor(0, sourceRows - 1).red()) <= 8);
}

void tst_LMTitleView::titleIsCentredAndKeptInside_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("short") << QStringLiteral("Pictures");
    QTest::newRow("longer than the header") << QStringLiteral("A very long title of a pane that cannot fit its header at all");
}

void tst_LMTitleView::titleIsCentredAndKeptInside()
{
    QFETCH(QString, title);
    LMTitleView header;
    header.resize(160, 20);
    header.setTitle(title);
    const QList<int> ink = inkedColumns(header.grab().toImage().convertToFormat(QImage::Format_RGB32));
    QVERIFY(!ink.isEmpty());
    // Cut in the middle rather than run past the edges, and centred (the shadow
    // lies one point to the right).
    QVERIFY(ink.first() > 0);
    QVERIFY(ink.last() < header.width() - 1);
    const int middle = (ink.first() + ink.last()) / 2;
    QVERIFY2(qAbs(middle - header.width() / 2) <= 3, qPrintable(QString::number(middle)));
}

void tst_LMTitleView::newTitleRepaints()
{
    CountingTitleView header;
    header.resize(200, 20);
    header.show();
    QVERIFY(QTest::qWaitForWindowExposed(&header));
    QTRY_VERIFY(header.paints > 0);
    header.paints = 0;
    header.setTitle(QStringLiteral("Products"));
    QTRY_VERIFY(header.paints > 0);
}

QTEST_MAIN(tst_LMTitleView)
#include "tst_LMTitleView.moc"
