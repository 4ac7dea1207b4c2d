// A picture named by a book, a cart or a drop may be a named pipe, a link to
// a device, a folder or a file larger than any picture: every reader of
// picture files, from the size of a quality mark down to the upload, gives
// nothing for it at once, and still reads a plain picture.
#include "designer/BRDPhotoElement.h"
#include "helpers/LMFileCrypter.h"
#include "images/ImageEXIFExtensions.h"
#include "images/ImageSizeExtensions.h"
#include "images/LMFilePathConverter.h"
#include "model/printing/LMCutPicture.h"
#include "platform/RegularFile.h"
#include "protocols/http/LMHTTPBody.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <functional>

using namespace testsupport;

namespace {

// Whether the reader got something from the file at path.
using Reader = std::function<bool(const QString &path)>;

const QList<std::pair<QString, Reader>> &readers()
{
    static const QList<std::pair<QString, Reader>> all{
        {QStringLiteral("size"),
         [](const QString &path) { return !LMFilePathConverter::sizeOfImageAtPath(path).isEmpty(); }},
        {QStringLiteral("header size"), [](const QString &path) { return imagesize::pixelSizeOfFile(path).isValid(); }},
        {QStringLiteral("full check"),
         [](const QString &path) { return LMFilePathConverter::canLoadImageAtPath(path, true); }},
        {QStringLiteral("loader"),
         [](const QString &path) { return !LMFilePathConverter::imageRepForPath(path, 180).isNull(); }},
        {QStringLiteral("preview"),
         [](const QString &path) { return !cryptography::previewWithContentsOfEncryptedPrivateFile(path, 70).isNull(); }},
        {QStringLiteral("metadata"),
         [](const QString &path) { return exifextensions::propertiesForImageAtPath(path).has_value(); }},
        {QStringLiteral("picture frame"),
         [](const QString &path) {
             const BRDPhotoElementPtr photo = BRDPhotoElement::create();
             photo->setImagePath(path, false);
             return !photo->imageSize().isEmpty();
         }},
        {QStringLiteral("cutter"), [](const QString &path) { return !cutpicture::loadPicture(path, QSize(90, 60)).isNull(); }},
        {QStringLiteral("upload"),
         [](const QString &path) {
             LMHTTPBody body;
             return body.appendFile(path) && !body.readAll().isEmpty();
         }},
    };
    return all;
}

} // namespace

class tst_HostilePictureFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readersTakeOnlyBoundedRegularFiles_data();
    void readersTakeOnlyBoundedRegularFiles();

private:
    QString file(const QString &name) const { return m_dir.filePath(name); }

    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_dir;
};

void tst_HostilePictureFiles::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_dir.isValid());
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(file(QStringLiteral("plain.jpg")), "JPG"));
    QVERIFY(::mkfifo(QFile::encodeName(file(QStringLiteral("pipe.jpg"))).constData(), 0600) == 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file(QStringLiteral("zero.jpg"))));
    QVERIFY(QDir(m_dir.path()).mkdir(QStringLiteral("folder.jpg")));
    // A sound picture at its head, and nothing stored for the rest: its size
    // stands in its first bytes, so only the bound refuses it.
    QVERIFY(QFile::copy(file(QStringLiteral("plain.jpg")), file(QStringLiteral("huge.jpg"))));
    QVERIFY(QFile::resize(file(QStringLiteral("huge.jpg")), regularfile::kLargestFile + 1));
}

void tst_HostilePictureFiles::readersTakeOnlyBoundedRegularFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("reader");
    QTest::addColumn<bool>("reads");
    const QList<std::pair<QString, bool>> files{{QStringLiteral("plain.jpg"), true},
                                                {QStringLiteral("pipe.jpg"), false},
                                                {QStringLiteral("zero.jpg"), false},
                                                {QStringLiteral("folder.jpg"), false},
                                                {QStringLiteral("huge.jpg"), false}};
    for (const auto &[name, reads] : files)
        for (int r = 0; r < readers().size(); ++r)
            QTest::addRow("%s, %s", qPrintable(name), qPrintable(readers().at(r).first)) << name << r << reads;
}

void tst_HostilePictureFiles::readersTakeOnlyBoundedRegularFiles()
{
    QFETCH(QString, name);
    QFETCH(int, reader);
    QFETCH(bool, reads);
    // A reader that opened the pipe would wait here for a writer for ever,
    // one that read the device would fill the memory.
    QCOMPARE(readers().at(reader).second(file(name)), reads);
}

QTEST_MAIN(tst_HostilePictureFiles)
#include "tst_HostilePictureFiles.moc"
