#include "FuzzSupport.h"

#include "designer/BRDArchiver.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// LUMARO_FUZZ_DUMP_ARCHIVE=<file> writes the sequential archive of the design
// read, which is how the seeds of the SequentialArchive target are made.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const BRDMasterDictionary masters;
    Error error;
    const BRDElementPtr root = BRDXMLReader::elementWithXMLData(fuzzsupport::bytes(data, size), &masters, &error);
    if (!root)
        return 0;
    // A design read is written back and cached as it is saved.
    BRDXMLWriter::xmlTreeString(*root, true);
    BRDXMLWriter::xmlTreeString(*root, false);
    const QByteArray archive = BRDArchiver::sequentialDataWithRootElement(root);
    if (!BRDArchiver::elementWithSequentialData(archive))
        std::abort(); // the cache must read back what it wrote
    if (qEnvironmentVariableIsSet("LUMARO_FUZZ_DUMP_ARCHIVE")) {
        QFile out(qEnvironmentVariable("LUMARO_FUZZ_DUMP_ARCHIVE"));
        if (out.open(QIODevice::WriteOnly))
            out.write(archive);
    }
    return 0;
}
