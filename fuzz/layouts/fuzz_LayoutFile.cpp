/*
 * Puts each input into a package folder as its layout file, has the resource manager compile that
 * folder, and asks the result for its defaults and values.
 */
#include "FuzzSupport.h"

#include "layouts/LMResourceManager.h"
#include "layouts/LazyArray.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is a package's layout file, compiled as a book opens it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString package = fuzzsupport::home().path() + QStringLiteral("/Fuzz.tms_pb");
    QDir().mkpath(package);
    const QString file = fuzzsupport::writeInput(fuzzsupport::bytes(data, size), QStringLiteral("Layouts.pbl"));
    // QFile::rename does not overwrite, so the file of the previous input has to go first or the
    // new one would never arrive.
    QFile::remove(package + QStringLiteral("/Layouts.pbl"));
    QFile::rename(file, package + QStringLiteral("/Layouts.pbl"));
    const auto manager = LMResourceManager::managerByCompilingResourcesAtPath(package);
    manager->defaultLayout();
    manager->defaultDoubleLayout();
    manager->layoutValues();
    return 0;
}
