#include "FuzzSupport.h"

#include "designer/BRBook.h"
#include "designer/BRDXMLWriter.h"
#include "documents/BRBookManager.h"
#include "helpers/LMFileCrypter.h"
#include "model/product/BRProductReader.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The demo edition's resources in the source tree.
const QString kEditionResources = fuzzsupport::sourceRoot() + QStringLiteral("/resources/Resources");

// A private application folder holding the demo photo book's resource package.
void setUpEdition()
{
    const QString resources = fuzzsupport::home().path() + QStringLiteral("/App/Contents/Resources");
    const QString package = QStringLiteral("/Catalogue/Books/Softcover.tms_pb");
    QDir().mkpath(resources + package);
    const QDir source(kEditionResources + package);
    for (const QString &name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), resources + package + u'/' + name);
    Bundle::setMainBundlePath(fuzzsupport::home().path() + QStringLiteral("/App"));
    const BRProductPtr catalogue = BRProductReader::readProducts(
        kEditionResources + QStringLiteral("/products.xml"), kEditionResources + QStringLiteral("/productinfo.xml"));
    // Without the catalogue every book ends at its product: a run would
    // fuzz the first lines of the reader only, and look like a good one.
    if (!catalogue || !QFileInfo::exists(resources + package + QStringLiteral("/Default.pbd"))) {
        std::fprintf(stderr, "fuzz_BookFile: the demo edition is not in %s\n", qPrintable(kEditionResources));
        std::abort();
    }
    LMProductModel::sharedModel()->setRootProduct(catalogue);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    setUpEdition();
    // Pictures a seed names that are pipes, devices or folders, in the
    // picture folder the demo book names.
    fuzzsupport::layHostileFiles(fuzzsupport::home().path() + QStringLiteral("/Demo-Data"),
                                 {QStringLiteral("jpg"), QStringLiteral("png")});
    return 0;
}

// The input is a book file's design XML, scrambled here with the book key as
// it is stored, and opened against the demo catalogue.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BRBookManager *manager = BRBookManager::defaultManager();
    const QByteArray scrambled = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
        fuzzsupport::bytes(data, size), manager->encryptionKey());
    const QString path = fuzzsupport::writeInput(scrambled, QStringLiteral("Book.pbf"));
    const BRBookPtr book = BRBook::create();
    if (manager->initBookWithFile(*book, path, nullptr) && book->photoBookElement())
        BRDXMLWriter::xmlTreeString(*book->photoBookElement(), false);
    return 0;
}
