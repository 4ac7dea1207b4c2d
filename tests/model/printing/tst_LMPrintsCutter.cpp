/*
 * Checks how pictures are cut for printing, from the options a format offers to the JPEG bytes
 * that jpegApplyingCut returns. The helpers at the top build the evidence: a pattern whose colours
 * tell their own position, a home-made colour profile, and a camera-like JPEG carrying both plus
 * EXIF data. initTestCase writes one large photo of that kind into an edition that the tests
 * share, and the cutting tests read the result back with Qt for pixels and Exiv2 for metadata.
 * Tests create a cutter of their own, while the edition's folders, and so its options file, carry
 * over from one test to the next.
 */
#include <QtTest/QtTest>

#include <QImageReader>

#include "helpers/LMFileCrypter.h"
#include "images/BRImagePool.h"
#include "images/LMImageConverter.h"
#include "images/LMImageConverterFactory.h"
#include "images/LMJpegCodec.h"
#include "model/printing/LMPrintsCutter.h"

#include "PrintingTestSupport.h"

#include <exiv2/exiv2.hpp>
#include <lcms2.h>

namespace {

// The format is 102 x 152 mm at 10 dots/mm, so 1020 x 1520 pixels upright; the sizes expected
// further down come from these numbers. A maxWidth of 0 means a fixed width.
std::shared_ptr<FakeFormat> formatWithFamily(const QVariantMap &family, float maxWidth = 0)
{
    auto format = fakeFormat(QSizeF(102, 152), 10, 0, maxWidth);
    format->family = family;
    return format;
}

// Keeps the order of the options, so comparing the result also checks the order in which they are
// offered. An option without a cut type would show up as 0.
QList<int> cutTypes(const QVariantList &options)
{
    QList<int> types;
    for (const QVariant &option : options)
        types.append(option.toMap().value(LMCutOptionKey).toInt());
    return types;
}

// A colour that says where in the picture it stands: red grows to the right,
// green downwards, blue is fixed.
QColor positionColor(double x, double y, const QSizeF &size)
{
    // Depends only on the fraction x / width and y / height, so the same spot has the same colour
    // at any scale: (3000, 2000) in 6000 x 4000 and (1500, 1000) in 3000 x 2000 both give red 127
    // and green 127. cutForTheLab relies on this when it compares against a half-size layout.
    return QColor(int(x / size.width() * 255), int(y / size.height() * 255), 128);
}

QImage positionPattern(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // Writing whole scan lines as QRgb needs the 32-bit format chosen above; another format
        // would have a different pixel width.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = positionColor(x, y, size).rgb();
    }
    return image;
}

// Compares channel by channel, with room for JPEG loss and scaling. In a positionColor picture 10
// steps of red are about 4 percent of the width, some 60 pixels out of 1520, so a picture
// misplaced by more than that is noticed.
bool near(const QColor &a, const QColor &b, int tolerance = 10)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QByteArray makeProfile()
{
    // Wide primaries of our own, so the bytes cannot be mistaken for a default sRGB profile.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.68, 0.32, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    // The three channels share one curve, which is why it is freed just once below.
    cmsToneCurve *curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    // With a null buffer lcms only reports the size needed; the second call fills the array
    // allocated from it.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), Qt::Uninitialized);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

// What a test wants to know of a written JPEG. Missing text tags give empty strings, a missing
// orientation gives 0, which is not a valid EXIF value, and an empty icc means that no profile is
// embedded.
struct Metadata
{
    QString make, model, date;
    int orientation = 0;
    QSize pixelDimensions;
    QByteArray icc;
};

Metadata readMetadata(const QByteArray &jpeg)
{
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(jpeg.constData()), long(jpeg.size()));
    image->readMetadata();
    const Exiv2::ExifData &exif = image->exifData();
    auto text = [&](const char *key) {
        const auto found = exif.findKey(Exiv2::ExifKey(key));
        // findKey is used because the non-const operator[] of ExifData would add a missing key
        // instead of reporting it.
        return found == exif.end() ? QString() : QString::fromStdString(found->toString());
    };
    // The values follow the order of the fields in Metadata, so a field added or moved there has
    // to be added or moved here too.
    Metadata metadata{text("Exif.Image.Make"), text("Exif.Image.Model"), text("Exif.Photo.DateTimeOriginal"),
                      text("Exif.Image.Orientation").toInt(),
                      QSize(text("Exif.Photo.PixelXDimension").toInt(), text("Exif.Photo.PixelYDimension").toInt()),
                      {}};
    if (image->iccProfileDefined())
        metadata.icc = QByteArray(reinterpret_cast<const char *>(image->iccProfile()->pData_),
                                  int(image->iccProfile()->size_));
    return metadata;
}

// A camera JPEG: the pattern, EXIF with make, model, date and the stored
// size, the orientation given, and an embedded colour profile.
bool writeCameraJpeg(const QString &path, const QImage &pixels, int orientation, const QByteArray &icc)
{
    // The picture is encoded first and tagged afterwards, since Exiv2 edits the metadata of a
    // finished JPEG held in memory.
    const QByteArray encoded = jpegcodec::encode(pixels, 95);
    Exiv2::Image::AutoPtr image =
        Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(encoded.constData()), long(encoded.size()));
    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = std::string("Lumaro Test Camera Works");
    exif["Exif.Image.Model"] = std::string("LT-6000");
    // The integer type decides the EXIF type that is stored: 16 bits give a SHORT, as the standard
    // asks for the orientation, and 32 bits give a LONG for the dimensions below.
    exif["Exif.Image.Orientation"] = uint16_t(orientation);
    exif["Exif.Photo.DateTimeOriginal"] = std::string("2026:07:14 10:30:00");
    // These are the dimensions as stored, before the orientation is applied.
    exif["Exif.Photo.PixelXDimension"] = uint32_t(pixels.width());
    exif["Exif.Photo.PixelYDimension"] = uint32_t(pixels.height());
    image->setExifData(exif);
    Exiv2::DataBuf profile(reinterpret_cast<const Exiv2::byte *>(icc.constData()), long(icc.size()));
    // The false turns off Exiv2's own check of the profile, so the bytes go in as they are.
    image->setIccProfile(profile, false);
    image->writeMetadata();
    // The tagged JPEG lives in the image's own io object, not in encoded, so it has to be read
    // back from there after writeMetadata.
    Exiv2::BasicIo &io = image->io();
    io.open();
    const Exiv2::DataBuf written = io.read(long(io.size()));
    io.close();
    // The bytes are copied into a QByteArray because the DataBuf frees its memory at the end of
    // the function.
    return testsupport::writeFile(path, QByteArray(reinterpret_cast<const char *>(written.pData_), int(written.size_)));
}

// Stands in for the camera converter: the camera's picture has been fetched
// to a local file, which is all a cut may read.
class FetchedCameraPictures : public LMImageConverter
{
public:
    explicit FetchedCameraPictures(QString localFile) : m_localFile(std::move(localFile))
    {
        // The registration is global, so one such object at a time. The destructor clears it,
        // which keeps the factory from holding a pointer to a converter that has gone; it does not
        // put back an earlier one.
        LMImageConverterFactory::setCameraConverter(this);
    }
    ~FetchedCameraPictures() override { LMImageConverterFactory::setCameraConverter(nullptr); }

    bool canLoadImage(const BRImage &, int) override { return true; }
    // This and dataForImage return nothing on purpose: with no picture and no bytes to be had
    // here, a cut can succeed only by way of localPathForImage.
    LMImageRepResult imageRepForImage(BRImage &, int) override { return {}; }
    QString localPathForImage(const BRImage &) override { return m_localFile; }
    BRImageData dataForImage(const BRImage &) override { return {}; }

private:
    QString m_localFile;
};

} // namespace

// Cut options of a format, the print objects of a cut type, and the JPEG the
// lab receives for each ordered print.
class tst_LMPrintsCutter : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of declaration, and a _data slot before the test it
    // feeds. optionsFromCatalogue leaves cut_options.xml in the shared edition's resources, and
    // formatWithoutOptionsTakesWholePicture removes it again.
    void initTestCase();
    void cleanupTestCase();
    void optionsFromCatalogue_data();
    void optionsFromCatalogue();
    void optionsFile_data();
    void optionsFile();
    void optionForUnofferedCutType();
    void printKinds_data();
    void printKinds();
    void sizeEstimate_data();
    void sizeEstimate();
    void formatWithoutOptionsTakesWholePicture();
    void formatWithoutLabDataTakesWholePicture();
    void cutForTheLab_data();
    void cutForTheLab();
    void turnedPictureIsCutAsShown();
    void orderThreadLeavesTheEntrysPrintInfo();
    void cameraPictureIsCutFromItsLocalFile();

private:
    // Its home folder holds m_photo, so it has to live until the last test is over.
    std::unique_ptr<PrintingEdition> m_edition;
    // Kept to be compared byte for byte with the profile found in a cut JPEG.
    QByteArray m_profile;
    QString m_photo;
};

void tst_LMPrintsCutter::initTestCase()
{
    m_edition = std::make_unique<PrintingEdition>();
    m_profile = makeProfile();
    // Without this an empty profile could slip through, since comparing two empty arrays in
    // cutForTheLab would pass.
    QVERIFY(m_profile.size() > 100);
    m_photo = m_edition->home() + QStringLiteral("/photo.jpg");
    QVERIFY(writeCameraJpeg(m_photo, positionPattern(QSize(6000, 4000)), 1, m_profile));
}

void tst_LMPrintsCutter::cleanupTestCase()
{
    m_edition.reset();
}

void tst_LMPrintsCutter::optionsFromCatalogue_data()
{
    QTest::addColumn<QVariantMap>("family");
    QTest::addColumn<float>("maxWidth");
    QTest::addColumn<QList<int>>("types");
    QTest::addColumn<QList<bool>>("defaults");
    QTest::addColumn<int>("defaultType");
    // A default_fitting is offered even without a matching support flag, and it is the one marked
    // as default.
    QTest::newRow("fit in only, preselected") << QVariantMap{{"default_fitting", "fit_in"}} << 0.f << QList<int>{3}
                                              << QList<bool>{true} << 3;
    // With no option marked, the default is the first in the list, here 1.
    QTest::newRow("both supported, none preselected")
        << QVariantMap{{"fill_in_support", "1"}, {"fit_in_support", "1"}} << 0.f << QList<int>{1, 3}
        << QList<bool>{false, false} << 1;
    // cut_paper together with a maximum width gives the variable cut, type 2.
    QTest::newRow("variable format") << QVariantMap{{"default_fitting", "cut_paper"}} << 300.f << QList<int>{2}
                                     << QList<bool>{true} << 2;
    // A maximum width adds the variable cut behind the fixed ones, and it does not take over the
    // default from fill_in.
    QTest::newRow("trimming with variable width")
        << QVariantMap{{"default_fitting", "fill_in"}, {"fit_in_support", "1"}} << 300.f << QList<int>{1, 3, 2}
        << QList<bool>{true, false, false} << 1;
    // Without a width range cut_paper yields no catalogue option, so the list comes from
    // cut_options.xml, in the file's order: 3 first, then 1 as the default.
    QTest::newRow("cut paper without width range: the file decides")
        << QVariantMap{{"default_fitting", "cut_paper"}} << 0.f << QList<int>{3, 1} << QList<bool>{false, true} << 1;
}

void tst_LMPrintsCutter::optionsFromCatalogue()
{
    QFETCH(QVariantMap, family);
    QFETCH(float, maxWidth);
    QFETCH(QList<int>, types);
    QFETCH(QList<bool>, defaults);
    QFETCH(int, defaultType);
    // QFile::copy does not overwrite and returns false when the target exists, which is the case
    // from the second row on; the second condition accepts the copy made by an earlier row.
    QVERIFY(QFile::copy(testsupport::fixturePath(QStringLiteral("printing/cut_options.xml")),
                        m_edition->resources() + QStringLiteral("/cut_options.xml"))
            || QFile::exists(m_edition->resources() + QStringLiteral("/cut_options.xml")));
    LMPrintsCutter cutter;
    const auto format = formatWithFamily(family, maxWidth);
    const QVariantList options = cutter.availableOptionsForProduct(format);
    QCOMPARE(cutTypes(options), types);
    for (int i = 0; i < options.size(); ++i)
        QCOMPARE(options[i].toMap().value(LMCutOptionDefaultKey).toBool(), defaults[i]);
    QCOMPARE(cutter.defaultOptionForProduct(format)->value(LMCutOptionKey).toInt(), defaultType);
    // Cached for the run: a changed family is not looked at again.
    format->family.clear();
    QCOMPARE(cutTypes(cutter.availableOptionsForProduct(format)), types);
}

void tst_LMPrintsCutter::optionsFile_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("plain") << false;
    QTest::newRow("scrambled") << true;
}

void tst_LMPrintsCutter::optionsFile()
{
    QFETCH(bool, scrambled);
    QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("printing/cut_options.xml")));
    // Both rows go through the same loadOptionsFromFile call, so the loader has to find out for
    // itself whether the data are scrambled. The key is the one from the preferences.
    if (scrambled)
        data = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(data,
                                                                         BRPreferences::preferences()->BR_encryptionKey());
    const QString path = m_edition->home() + QStringLiteral("/options.xml");
    QVERIFY(testsupport::writeFile(path, data));
    const std::optional<QVariantList> options = LMPrintsCutter::loadOptionsFromFile(path);
    QVERIFY(options);
    QCOMPARE(options->size(), 2);
    // The whole map is compared, so a missing or an extra entry fails as well.
    const QVariantMap expectedFirst{{"option", 3},
                                    {"image", "prints_trimming_fitin"},
                                    {"title", "fitInImage"},
                                    {"description", "fitInImageDescription"},
                                    {"default", false}};
    QCOMPARE(options->at(0).toMap(), expectedFirst);
    QCOMPARE(options->at(1).toMap().value(LMCutOptionKey).toInt(), 1);
    QCOMPARE(options->at(1).toMap().value(LMCutOptionDefaultKey).toBool(), true);
    // A missing file gives no value at all, which a caller can tell from a file with an empty
    // list.
    QVERIFY(!LMPrintsCutter::loadOptionsFromFile(m_edition->home() + QStringLiteral("/missing.xml")));
    QVERIFY(boolFromString(QStringLiteral("Yes")) && boolFromString(QStringLiteral("TRUE")));
    // "1" is not true in the options file, although the catalogue's support flags in the rows
    // above use "1" for yes. The two must not be parsed alike.
    QVERIFY(!boolFromString(QStringLiteral("1")) && !boolFromString(QString()));
}

void tst_LMPrintsCutter::optionForUnofferedCutType()
{
    LMPrintsCutter cutter;
    const auto format = formatWithFamily({{"default_fitting", "fit_in"}, {"fill_in_support", "1"}});
    QCOMPARE(cutter.optionForProduct(format, 1).value(LMCutOptionKey).toInt(), 1);
    // The format offers 1 and 3. Asked for 2 the cutter answers with the default, 3, instead of an
    // empty option, and printInfoForProduct does the same for 4.
    QCOMPARE(cutter.optionForProduct(format, 2).value(LMCutOptionKey).toInt(), 3);
    const LMPrintInfoPtr info = cutter.printInfoForProduct(format, 4);
    QCOMPARE(info->cutType(), 3);
    QCOMPARE(info->printOperation(), int(LMPrintOperationCrop));
    QCOMPARE(info->name(), QStringLiteral("fitInImage"));
}

void tst_LMPrintsCutter::printKinds_data()
{
    QTest::addColumn<int>("cutType");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("operation");
    QTest::newRow("0 cut paper") << 0 << "fit" << 1;
    QTest::newRow("1 classic 2:3") << 1 << "clip23" << 0;
    QTest::newRow("2 variable") << 2 << "variable" << 0;
    QTest::newRow("3 fit in") << 3 << "fit" << 1;
    QTest::newRow("4 cut overlap") << 4 << "clip" << 0;
    // An unknown cut type falls back to fitting in, which keeps the whole picture.
    QTest::newRow("any other") << 9 << "fit" << 1;
}

void tst_LMPrintsCutter::printKinds()
{
    QFETCH(int, cutType);
    QFETCH(QString, kind);
    QFETCH(int, operation);
    QCOMPARE(LMPrintsCutter::printOperationForCutType(cutType), operation);
    const LMPrintInfoPtr info =
        LMPrintInfo::printInfoWithName(QStringLiteral("t"), fakeFormat(QSizeF(150, 100), 10), operation, {});
    const LMPrintPtr print = LMPrintsCutter::printWithImage(QImage(), info, cutType);
    // dynamic_cast also succeeds for a base class, so a kind derived from another has to be asked
    // for before its base. If no cast matches, actual stays empty and the comparison fails.
    QString actual;
    if (dynamic_cast<LMClip23Print *>(print.get()))
        actual = QStringLiteral("clip23");
    else if (dynamic_cast<LMClipPrint *>(print.get()))
        actual = QStringLiteral("clip");
    else if (dynamic_cast<LMVariablePrint *>(print.get()))
        actual = QStringLiteral("variable");
    else if (dynamic_cast<LMFitInPrint *>(print.get()))
        actual = QStringLiteral("fit");
    QCOMPARE(actual, kind);
    // A copy is of the same kind over its own print info.
    const LMPrintPtr copy = print->copy();
    // Dereferencing makes typeid look at the dynamic type, so a copy sliced down to a base class
    // would be noticed.
    QCOMPARE(typeid(*copy), typeid(*print));
    QVERIFY(copy->printInfo() != print->printInfo());
}

void tst_LMPrintsCutter::sizeEstimate_data()
{
    QTest::addColumn<QSizeF>("millimetres");
    QTest::addColumn<float>("dots");
    QTest::addColumn<unsigned>("bytes");
    // 150 x 100 mm at 10 dots/mm are 1.5 million pixels; the estimate is a number of bytes derived
    // from them.
    QTest::newRow("1500 x 1000") << QSizeF(150, 100) << 10.f << 498670u;
    // Double precision would give 2964015.
    QTest::newRow("single precision, truncated") << QSizeF(203, 305) << 12.f << 2964016u;
    QTest::newRow("A3 at 11.81") << QSizeF(297, 420) << 11.81f << 5783993u;
    QTest::newRow("no lab data") << QSizeF(0, 0) << 0.f << 0u;
}

void tst_LMPrintsCutter::sizeEstimate()
{
    QFETCH(QSizeF, millimetres);
    QFETCH(float, dots);
    QFETCH(unsigned, bytes);
    LMPrintsCutter cutter;
    const auto format = fakeFormat(millimetres, dots);
    // Two cut types, one without a path and one with a real photo, have to give the same number:
    // the estimate depends on the format alone.
    QCOMPARE(cutter.estimatedSizeWhenApplyingCut(0, QString(), format), bytes);
    QCOMPARE(cutter.estimatedSizeWhenApplyingCut(4, m_photo, format), bytes);
}

void tst_LMPrintsCutter::formatWithoutOptionsTakesWholePicture()
{
    // No catalogue options and no options file in this edition.
    QFile::remove(m_edition->resources() + QStringLiteral("/cut_options.xml"));
    LMPrintsCutter cutter;
    const auto format = formatWithFamily({});
    QVERIFY(cutter.availableOptionsForProduct(format).isEmpty());
    QVERIFY(!cutter.defaultOptionForProduct(format));
    QVERIFY(!cutter.printInfoForProduct(format, 1));
    QVERIFY(!cutter.printWithImage(QImage(), LMPrintProductPtr(format), 1));
    const QString small = m_edition->home() + QStringLiteral("/small.jpg");
    QVERIFY(writeCameraJpeg(small, positionPattern(QSize(300, 200)), 1, m_profile));
    // With no option to apply, the cut type 1 has no effect: the picture keeps its 300 x 200
    // pixels and the camera's metadata instead of failing.
    const QVariantMap cut = cutter.jpegApplyingCut(1, small, format);
    QCOMPARE(cut.value(QStringLiteral("imageSize")).toSizeF(), QSizeF(300, 200));
    const QByteArray jpeg = cut.value(QStringLiteral("image")).toByteArray();
    QCOMPARE(QImage::fromData(jpeg).size(), QSize(300, 200));
    QCOMPARE(readMetadata(jpeg).model, QStringLiteral("LT-6000"));
}

void tst_LMPrintsCutter::formatWithoutLabDataTakesWholePicture()
{
    // Until a lab's data come a format has no size: nothing to lay out.
    LMPrintsCutter cutter;
    auto format = formatWithFamily({{"default_fitting", "fill_in"}});
    format->millimetres = QSizeF(0, 0);
    format->dots = 0;
    const QString small = m_edition->home() + QStringLiteral("/nodata.jpg");
    QVERIFY(writeCameraJpeg(small, positionPattern(QSize(300, 200)), 1, m_profile));
    // Qt Test fails the test if an announced message does not arrive, so this also checks that the
    // warning is given. The pattern leaves the end of the message open.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^reset path for printInfo: ")));
    const QVariantMap cut = cutter.jpegApplyingCut(1, small, format);
    QCOMPARE(cut.value(QStringLiteral("imageSize")).toSizeF(), QSizeF(300, 200));
    QCOMPARE(QImage::fromData(cut.value(QStringLiteral("image")).toByteArray()).size(), QSize(300, 200));
}

void tst_LMPrintsCutter::cutForTheLab_data()
{
    QTest::addColumn<int>("cutType");
    QTest::addColumn<float>("maxWidth");
    QTest::addColumn<bool>("whiteBorders");
    QTest::addColumn<QSize>("size");
    QTest::newRow("crop") << 4 << 0.f << false << QSize(1520, 1020);
    QTest::newRow("2:3 crop") << 1 << 0.f << false << QSize(1520, 1020);
    // The height stays at 1020 and the width follows the picture's 3:2, so 1020 x 1.5 = 1530,
    // which lies within the 1020 to 3000 pixels that a maxWidth of 300 mm allows.
    QTest::newRow("variable") << 2 << 300.f << false << QSize(1530, 1020);
    QTest::newRow("fit") << 3 << 0.f << false << QSize(1520, 1020);
    // The picture alone is written, without white: 1520 / 1.5 = 1013.3, cut down to 1013 rows. In
    // the row above the cutter adds the borders itself and reaches the full 1020.
    QTest::newRow("fit, the lab adds the borders") << 3 << 0.f << true << QSize(1520, 1013);
}

void tst_LMPrintsCutter::cutForTheLab()
{
    QFETCH(int, cutType);
    QFETCH(float, maxWidth);
    QFETCH(bool, whiteBorders);
    QFETCH(QSize, size);
    // A second edition, set up before the cutter is created so that the white border setting holds
    // for this row. m_photo is still there, because it belongs to m_edition.
    PrintingEdition edition({{"serverAddWhiteBorders", whiteBorders}});
    // The 10 x 15 format as the catalogue states it, upright.
    auto format = formatWithFamily({{"default_fitting", "fill_in"}, {"fit_in_support", "1"}}, maxWidth);
    // The lower limit is set for the variable row alone; 152 mm is the longer side of the format.
    format->minWidth = maxWidth > 0 ? 152 : 0;
    LMPrintsCutter cutter;
    const QVariantMap cut = cutter.jpegApplyingCut(cutType, m_photo, format);
    const QByteArray jpeg = cut.value(QStringLiteral("image")).toByteArray();
    const QImage written = QImage::fromData(jpeg);
    QCOMPARE(written.size(), size);
    QCOMPARE(cut.value(QStringLiteral("imageSize")).toSizeF(), QSizeF(size));

    // Where the picture lies in the JPEG, and which part of it: the print
    // laid out again on the picture's own size.
    const LMPrintPtr print = cutter.printWithImage(positionPattern(QSize(6000, 4000)).scaled(3000, 2000),
                                                   LMPrintProductPtr(format), cutType);
    print->calculateImage();
    // placed is in pixels of the JPEG, visible in pixels of the 3000 x 2000 picture. A fraction
    // taken of both rectangles names the same spot, so positionColor can tell which colour must
    // stand there.
    const QRectF placed = print->printRect();
    const QRectF visible = print->printImage()->visibleRect();
    const QSizeF pictureSize(3000, 2000);
    for (const QPointF fraction : {QPointF(0.1, 0.1), QPointF(0.5, 0.5), QPointF(0.9, 0.2), QPointF(0.3, 0.85)}) {
        const QPointF inJpeg(placed.x() + fraction.x() * placed.width(), placed.y() + fraction.y() * placed.height());
        const QColor expected = positionColor(visible.x() + fraction.x() * visible.width(),
                                              visible.y() + fraction.y() * visible.height(), pictureSize);
        const QColor actual = written.pixelColor(inJpeg.toPoint());
        QVERIFY2(near(actual, expected), qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                                        .arg(inJpeg.x())
                                                        .arg(inJpeg.y())
                                                        .arg(actual.name(), expected.name())));
    }
    if (cutType == 3 && !whiteBorders) {
        // The picture fills about 1013 of the 1020 rows, so white has to show above it; 760 is the
        // middle column. The tolerance is a little wider because JPEG blocks mix the narrow border
        // with the picture below.
        QVERIFY(placed.y() > 0);
        QVERIFY(near(written.pixelColor(760, 0), QColor(Qt::white), 12));
    }

    const Metadata metadata = readMetadata(jpeg);
    QCOMPARE(metadata.make, QStringLiteral("Lumaro Test Camera Works"));
    QCOMPARE(metadata.model, QStringLiteral("LT-6000"));
    QCOMPARE(metadata.date, QStringLiteral("2026:07:14 10:30:00"));
    // The EXIF dimensions have to be those of the cut, not the 6000 x 4000 of the source.
    QCOMPARE(metadata.pixelDimensions, size);
    QCOMPARE(metadata.icc, m_profile);
}

void tst_LMPrintsCutter::turnedPictureIsCutAsShown()
{
    // Stored landscape: left half red, right half blue. Orientation 6 turns
    // it a quarter clockwise, so it shows upright with red on top.
    QImage stored(600, 400, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 300; ++x)
            stored.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = m_edition->home() + QStringLiteral("/turned.jpg");
    QVERIFY(writeCameraJpeg(path, stored, 6, m_profile));

    LMPrintsCutter cutter;
    const auto format = formatWithFamily({{"default_fitting", "fill_in"}});
    const QByteArray jpeg = cutter.jpegApplyingCut(1, path, format).value(QStringLiteral("image")).toByteArray();
    // Read as the lab does: the pixels as stored, turned by the tag.
    QBuffer buffer;
    buffer.setData(jpeg);
    QImageReader cutReader(&buffer);
    // QImageReader ignores the orientation tag unless told otherwise. With it applied, a cut whose
    // pixels were turned but whose tag still said 6 would be turned twice and fail below.
    cutReader.setAutoTransform(true);
    const QImage written = cutReader.read();
    QVERIFY(written.height() > written.width());
    // Samples are taken at a tenth and at nine tenths of the height, well away from the red and
    // blue boundary in the middle.
    QVERIFY(near(written.pixelColor(written.width() / 2, written.height() / 10), QColor(Qt::red), 40));
    QVERIFY(near(written.pixelColor(written.width() / 2, written.height() * 9 / 10), QColor(Qt::blue), 40));
    // The turn is now in the pixels, so the tag has to say 1, upright, and the dimensions have to
    // be those of the turned picture.
    QCOMPARE(readMetadata(jpeg).orientation, 1);
    QCOMPARE(readMetadata(jpeg).pixelDimensions, written.size());
}

void tst_LMPrintsCutter::orderThreadLeavesTheEntrysPrintInfo()
{
    LMPrintsCutter cutter;
    const auto format = formatWithFamily({{"default_fitting", "fill_in"}});
    const LMPrintInfoPtr entry = cutter.printInfoForProduct(format, 1);
    entry->setOffsetPercentage(QPointF(1, 0));
    // A copy of the map, so later changes to entry do not reach it.
    const QVariantMap before = entry->userInfo();
    QVariantMap cut;
    // The lambda captures by reference: cut, cutter and entry have to outlive the thread. wait()
    // ends before cut is read, so the two threads do not touch it at the same time.
    QThread *worker = QThread::create([&] { cut = cutter.jpegApplyingCutToImageAt(m_photo, entry); });
    worker->start();
    QVERIFY(worker->wait(120000));
    delete worker;
    QVERIFY(!cut.value(QStringLiteral("image")).toByteArray().isEmpty());
    QCOMPARE(entry->userInfo(), before);
    // The path of the picture being cut may not be left behind in an info that still belongs to
    // the order's entry.
    QVERIFY(!entry->userInfo().contains(LMPrintInfoOriginalPathKey));
}

// A picture of a camera has no file at its path: the cut reads the copy the
// image pool fetched, as the previews do, and keeps the camera's metadata.
void tst_LMPrintsCutter::cameraPictureIsCutFromItsLocalFile()
{
    FetchedCameraPictures camera(m_photo);
    const QString path = QStringLiteral("ica://1/7l");
    auto format = formatWithFamily({{"default_fitting", "fill_in"}});
    LMPrintsCutter cutter;
    const QVariantMap cut = cutter.jpegApplyingCut(1, path, format);
    BRImagePool::pool()->removeAllImagesForTests();
    const QByteArray jpeg = cut.value(QStringLiteral("image")).toByteArray();
    QVERIFY(!jpeg.isEmpty());
    QCOMPARE(QImage::fromData(jpeg).size(), QSize(1520, 1020));
    QCOMPARE(readMetadata(jpeg).model, QStringLiteral("LT-6000"));
}

QTEST_MAIN(tst_LMPrintsCutter)
#include "tst_LMPrintsCutter.moc"
