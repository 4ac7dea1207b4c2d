#include "FuzzSupport.h"

#include "update/LMUpdate.h"

#include <pugixml.hpp>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is one reply of the update service.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    pugi::xml_document document;
    if (!document.load_buffer(data, size))
        return 0;
    const LMUpdate::Reply reply = LMUpdate::processServerResponse(&document);
    if (!reply.ok && (!reply.direct.isEmpty() || !reply.indirect.isEmpty()))
        std::abort(); // a failed reply offers nothing
    return 0;
}
