#include "FuzzSupport.h"

#include "protocols/korb/ZuvantKORBProtocol.h"
#include "protocols/korb/ZuvantLoginResponse.h"

#include "platform/Error.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

// The input is one answer of a lab's log-in server: evaluated as it arrives,
// then read for the cart page and the lab session, which fill the template.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ZuvantLoginResponse response;
    response.setXmlData(fuzzsupport::bytes(data, size));
    ZuvantKORBProtocol protocol;
    Error error;
    const QString url = protocol.readURLFromLoginResponse(response, &error);
    if (!url.isEmpty())
        protocol.replacePlaceholderInURL(url);
    return 0;
}
