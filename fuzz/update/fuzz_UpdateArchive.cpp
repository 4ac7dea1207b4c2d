#include "FuzzSupport.h"

#include "update/LMUpdateArchive.h"

#include <QDirIterator>
#include <QFileInfo>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

namespace {
// Fails the run when anything but plain files and folders lies below folder.
void checkOnlyPlainEntries(const QString &folder)
{
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.isSymLink() || !(info.isFile() || info.isDir()))
            std::abort();
    }
}
} // namespace

// The input is one update archive: it is checked as a download would be
// (it never carries a valid signature), then unpacked into a staging folder
// of its own. Nothing may land beside that folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    QTemporaryDir sandbox(fuzzsupport::home().path() + QStringLiteral("/sandbox-XXXXXX"));
    const QString archive = sandbox.filePath(QStringLiteral("download.zip"));
    QFile file(archive);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 0;
    file.close();
    if (updatearchive::verifySignature(archive, QByteArrayLiteral("AAAA"), QByteArrayLiteral("not a key")))
        std::abort();
    const QString staging = sandbox.filePath(QStringLiteral("staging"));
    QDir().mkpath(staging);
    updatearchive::unpack(archive, staging);
    const QStringList beside = QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (beside != QStringList{QStringLiteral("download.zip"), QStringLiteral("staging")})
        std::abort();
    checkOnlyPlainEntries(staging);
    return 0;
}
