/*
 * Reads the input as a vCard; the card itself is dropped, since only the reading is under test.
 */
#include "FuzzSupport.h"

#include "preferences/LMVCardReader.h"
#include "platform/Error.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Error error;
    LMVCardReader::cardFromData(fuzzsupport::bytes(data, size), &error);
    return 0;
}
