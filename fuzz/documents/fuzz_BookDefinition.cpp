#include "FuzzSupport.h"

#include "designer/BRBook.h"
#include "documents/BRBookManager.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is read as each of a book folder's definition files: the book
// definition "Default.pbd", the cover colours "CoverBkgnds.pbc" and the old
// product file "Product.xml".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzzsupport::bytes(data, size);
    const QString folder = fuzzsupport::home().path() + QStringLiteral("/Definition");
    QDir().mkpath(folder);
    for (const QString &name : {BRBookManager::PhotoBookDefaultFile, BRBookManager::PhotoBookCoverBackgroundFile,
                                BRBookManager::PhotoBookProductFile}) {
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(input);
    }
    BRBookManager *manager = BRBookManager::defaultManager();
    const BRBookPtr book = BRBook::create();
    manager->loadBook(*book, folder, true, true, nullptr);
    manager->loadCoverBackgroundColorsFromFile(folder + u'/' + BRBookManager::PhotoBookCoverBackgroundFile, nullptr);
    manager->productXMLFromPath(folder + u'/' + BRBookManager::PhotoBookProductFile, nullptr);
    return 0;
}
