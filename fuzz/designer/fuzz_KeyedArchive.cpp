/*
 * Reads the input as a keyed archive and, when an element tree comes back, writes that tree as XML
 * and sends it through the sequential archive and back.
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
    if (const BRDElementPtr root = BRDArchiver::elementWithKeyedArchiveData(fuzzsupport::bytes(data, size), &error)) {
        // What an old book is turned into once read.
        BRDXMLWriter::xmlTreeString(*root, true);
        BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(root));
    }
    return 0;
}
