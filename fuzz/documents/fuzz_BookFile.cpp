#include "FuzzSupport.h"

#include "designer/BRBook.h"
#include "designer/BRDXMLWriter.h"
#include "documents/BRBookManager.h"
#include "helpers/LMFileCrypter.h"
#include "model/product/BRProductReader.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"

namespace {
// The demo edition's resources beside this source, in the fuzz build's tree.
const QString kEditionResources = QFileInfo(QStringLiteral(__FILE__)).absolutePath()
    + QStringLiteral("/../../resources/Resources");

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
    LMProductModel::sharedModel()->setRootProduct(BRProductReader::readProducts(
        kEditionResources + QStringLiteral("/products.xml"), kEditionResources + QStringLiteral("/productinfo.xml")));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    setUpEdition();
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
