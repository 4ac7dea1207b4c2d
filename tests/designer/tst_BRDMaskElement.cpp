/*
 * Checks that a mask element finds its picture file, keeps its own geometry and kind, and paints
 * into its drawing rectangle. The first slot builds a small application bundle in a temporary
 * folder and makes it the main one. Later tests resolve or load pictures from there, so they
 * depend on that setup.
 */
#include <QtTest>

#include <QPainter>
#include <QTemporaryDir>

#include "designer/BRDArchiver.h"
#include "designer/BRDMaskElement.h"
#include "designer/BRDPictureElement.h"
#include "platform/Bundle.h"

class tst_BRDMaskElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureFromTheFileAttribute_data();
    void pictureFromTheFileAttribute();
    void settingThePictureKeepsThePlace();
    void withoutFileStillNotEmpty();
    void zoomIsIgnored();
    void copyAndArchiveKeepTheKind();
    void drawsItsPicture();

private:
    // Deletes the folder on destruction, so the bundle lasts as long as the test object.
    QTemporaryDir m_bundle;
    QString m_resources;
};

// Qt Test runs this once before the other slots. A failure here skips them.
void tst_BRDMaskElement::initTestCase()
{
    m_resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Images/Masks")));
    QImage heart(40, 20, QImage::Format_ARGB32);
    heart.fill(Qt::red);
    QVERIFY(heart.save(m_resources + QStringLiteral("/Images/Masks/heart.png")));
    // Saved only at the top of the resource folder, so that a stored path through Images/Masks
    // misses it.
    QVERIFY(heart.save(m_resources + QStringLiteral("/oval.png")));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
}

void tst_BRDMaskElement::pictureFromTheFileAttribute_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("picture");
    // The {Data} prefix stands for the resource folder and backslashes become slashes.
    QTest::newRow("stored path") << "{Data}\\Images\\Masks\\heart.png" << "/Images/Masks/heart.png";
    // Nothing exists at the stored path, so the bare file name is looked up directly in the
    // resource folder.
    QTest::newRow("only in the resource folder") << "{Data}\\Images\\Masks\\oval.png" << "/oval.png";
}

void tst_BRDMaskElement::pictureFromTheFileAttribute()
{
    QFETCH(QString, file);
    QFETCH(QString, picture);
    const auto mask = BRDMaskElement::create();
    mask->setAttributes({{"file", file}, {"client_h_center", "20"}, {"client_v_center", "10"},
                         {"client_h_size", "40"}, {"client_v_size", "20"}});
    mask->readAttributes();
    QCOMPARE(mask->imagePath(), m_resources + picture);
    // The attributes name no type, so the value comes from the class itself.
    QCOMPARE(mask->type(), 32);
    QCOMPARE(mask->size(), QSizeF(40, 20));
}

void tst_BRDMaskElement::settingThePictureKeepsThePlace()
{
    const auto frame = BRDPictureElement::create();
    frame->setSize({100, 100});
    const auto mask = BRDMaskElement::create();
    frame->addChild(mask);
    mask->setCenter({30, 40});
    mask->setSize({20, 10});
    // A value other than 1 is set first, so that a reset of the parent's zoom by setImagePath
    // would show.
    frame->setPhotoZoom(1.7f);
    mask->setImagePath(m_resources + QStringLiteral("/oval.png"));
    QCOMPARE(mask->center(), QPointF(30, 40));
    QCOMPARE(mask->size(), QSizeF(20, 10));
    QCOMPARE(frame->photoZoom(), 1.7f);
}

void tst_BRDMaskElement::withoutFileStillNotEmpty()
{
    const auto mask = BRDMaskElement::create();
    mask->readAttributes();
    QVERIFY(mask->imagePath().isEmpty());
    // A mask counts as filled even without a picture.
    QVERIFY(!mask->isEmpty());
}

void tst_BRDMaskElement::zoomIsIgnored()
{
    const auto mask = BRDMaskElement::create();
    mask->setPhotoZoom(3.0f);
    // The setter's value is dropped and the zoom stays at 1.
    QCOMPARE(mask->photoZoom(), 1.0f);
}

void tst_BRDMaskElement::copyAndArchiveKeepTheKind()
{
    const auto mask = BRDMaskElement::create();
    mask->setAttributes({{"file", "{Data}/oval.png"}});
    mask->readAttributes();
    const BRDElementPtr copy = mask->copy();
    // copy() returns a base pointer, so the cast checks the real class. QVERIFY returns on
    // failure, which keeps the static cast below from running on a wrong type.
    QVERIFY(dynamic_cast<BRDMaskElement *>(copy.get()));
    QCOMPARE(std::static_pointer_cast<BRDMaskElement>(copy)->imagePath(), m_resources + QStringLiteral("/oval.png"));

    const BRDElementPtr restored = BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(mask));
    QVERIFY(dynamic_cast<BRDMaskElement *>(restored.get()));
    QCOMPARE(restored->type(), 32);
}

void tst_BRDMaskElement::drawsItsPicture()
{
    const auto mask = BRDMaskElement::create();
    mask->setImagePath(m_resources + QStringLiteral("/oval.png"));
    mask->setDrawingRect(QRectF(10, 10, 20, 10));
    QImage canvas(50, 50, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so the alpha checks need this fill.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&canvas);
        mask->draw(painter);
    }
    // The rectangle covers x 10 to 30 and y 10 to 20: (15, 15) is inside, (5, 5) lies before it
    // and (35, 15) beyond its right side.
    QCOMPARE(QColor(canvas.pixel(15, 15)), QColor(Qt::red));
    QCOMPARE(qAlpha(canvas.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(canvas.pixel(35, 15)), 0);
}

QTEST_MAIN(tst_BRDMaskElement)
#include "tst_BRDMaskElement.moc"
