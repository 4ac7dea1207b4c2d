// Opening a large photo book as its pages grow, for N pages and five times
// as many:
//   file   - the demo edition's softcover book grown to N pages (inner pages,
//            each frame naming a picture not at hand), written as a book file
//            and opened through the book manager;
//   folder - an old book folder (the tests' fixture) whose pages file holds
//            N pages.
// The catalogue's page limit is not loaded here (no lab protocol), so that
// any count opens. Goal: the time a page stays the same, the larger book at
// most 1.5 x the smaller's time a page.
// Usage: bookloads [pages] [file|folder]   (default 2000, both kinds)
// Runs on the demo edition: $LUMARO_BUNDLE, else ../Lumaro beside this program's folder.

#include "BenchCheck.h"
#include "BenchHome.h"
#include "DemoSoftcoverBook.h"
#include "designer/BRBook.h"
#include "designer/BRBookFileService.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDXMLWriter.h"
#include "documents/BRBookManager.h"
#include "helpers/LMFileCrypter.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// The demo book with inner pages added up to pages, written as a plain book file at path.
bool writeBook(const QString &path, int pages)
{
    const BRBookPtr book = demosoftcover::bookWithPages(0);
    if (!book)
        return false;
    // Straight into the tree, before the last page: the bench times opening, not adding.
    const BRDElementPtr root = book->photoBookElement();
    for (int count = int(book->pages().size()); count < pages; ++count)
        root->insertChild(book->defaultInnerPage()->copy(), root->numberOfChildren() - 1);
    // Every frame holds a picture of its own, none of them at hand: the book
    // opens pointing them at its picture folder.
    int picture = 0;
    for (const BRDPhotoElementPtr &photo : root->allPhotoElements())
        photo->setImagePath(QStringLiteral("/nonexistent/pictures/photo%1.jpg").arg(picture++), false);
    const QByteArray xml = BRDXMLWriter::bookXmlTreeString(*root).toUtf8();
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
        && file.write(LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
               xml, BRBookManager::defaultManager()->encryptionKey()))
        > 0;
}

QVariantMap keyedReference(int uid)
{
    return {{QStringLiteral("CF$UID"), uid}};
}

QVariantMap keyedClass(const QString &name)
{
    return {{QStringLiteral("$classes"), QStringList{name}}, {QStringLiteral("$classname"), name}};
}

// The tests' old book folder copied to folder, its pages file holding that many empty pages.
bool writeOldBookFolder(const QString &folder, int pages)
{
    const QDir fixture(QStringLiteral(LUMARO_SOURCE_DIR "/tests/fixtures/documents/OldBook"));
    QDir().mkpath(folder);
    for (const QString &name : fixture.entryList(QDir::Files))
        if (!QFile::copy(fixture.filePath(name), folder + u'/' + name))
            return false;
    // uid 1 the array class, 2 the page class, 3 the list of pages, then the pages.
    QVariantList objects{QStringLiteral("$null"), keyedClass(QStringLiteral("NSArray")),
                         keyedClass(QStringLiteral("BRDPageElement"))};
    QVariantList references;
    for (int page = 0; page < pages; ++page)
        references.append(keyedReference(4 + page));
    objects.append(QVariantMap{{QStringLiteral("$class"), keyedReference(1)}, {QStringLiteral("NS.objects"), references}});
    for (int page = 0; page < pages; ++page)
        objects.append(QVariantMap{{QStringLiteral("$class"), keyedReference(2)},
                                   {QStringLiteral("type"), int(BRDElement::PageType)}});
    QFile file(folder + QStringLiteral("/UserData.dat"));
    QFile::remove(file.fileName());
    return file.open(QIODevice::WriteOnly)
        && file.write(PropertyList::toBinary(QVariantMap{
               {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
               {QStringLiteral("$objects"), objects},
               {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), keyedReference(3)}}}}))
        > 0;
}

// The best of three openings of the book at path, in milliseconds; 0 when one failed.
double openMs(const QString &path, int pages)
{
    double best = 1e300;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        const BRBookPtr book = BRBook::bookWithPath(path, nullptr);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!book || book->pages().size() != pages)
            return 0;
        best = std::min(best, ms);
    }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMARO_BUNDLE"))
        Bundle::setMainBundlePath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Lumaro"));
    const QStringList arguments = app.arguments();
    const int smaller = arguments.size() > 1 && arguments[1].toInt() > 0 ? arguments[1].toInt()
                                                                          : benchcheck::unlessSmoke(2000, 40);
    BRBookFileService::setShared(BRBookManager::defaultManager());
    QTemporaryDir work;

    bool met = true;
    for (const char *kind : {"file", "folder"}) {
        if (arguments.size() > 2 && arguments[2] != QLatin1String(kind))
            continue;
        double perPage[2] = {0, 0};
        int index = 0;
        for (const int pages : {smaller, 5 * smaller}) {
            const bool file = QByteArray(kind) == "file";
            const QString path = work.path() + QStringLiteral("/Book%1%2").arg(pages).arg(file ? ".pbf" : "");
            benchcheck::require(file ? writeBook(path, pages) : writeOldBookFolder(path, pages),
                                "a book could not be written");
            const double ms = openMs(path, pages);
            benchcheck::requireTime(ms, "a book did not open with all its pages");
            perPage[index++] = ms / pages;
            std::printf("%-6s %6d pages %10.1f ms  %.3f ms a page\n", kind, pages, ms, ms / pages);
        }
        const double ratio = perPage[1] / perPage[0];
        std::printf("       time a page, the larger book against the smaller: %.2fx (goal at most 1.5x)\n", ratio);
        met = met && ratio <= 1.5;
    }
    return benchcheck::goalStatus(met);
}
