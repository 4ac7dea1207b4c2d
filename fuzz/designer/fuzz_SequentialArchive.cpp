/*
 * Reads the input as a sequential archive and, when that yields a tree, writes it out again as XML
 * and as a new archive.
 */
#include "FuzzSupport.h"

#include "designer/BRDArchiver.h"
#include "designer/BRDXMLWriter.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Error error;
    if (const BRDElementPtr root = BRDArchiver::elementWithSequentialData(fuzzsupport::bytes(data, size), &error)) {
        BRDXMLWriter::xmlTreeString(*root, true);
        BRDArchiver::sequentialDataWithRootElement(root);
    }
    return 0;
}
