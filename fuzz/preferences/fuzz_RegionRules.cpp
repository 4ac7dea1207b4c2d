/*
 * Reads the input as region rules, a map from region to named rules, and tries each rule on sample
 * texts.
 */
#include "FuzzSupport.h"

#include "preferences/LMRegionRules.h"

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzzsupport::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariantMap rules = LMRegionRules::rulesFromData(fuzzsupport::bytes(data, size));
    // Each rule checks what the address form holds.
    for (const QVariant &region : rules) {
        const QVariantMap fields = region.toMap();
        for (const QVariant &rule : fields) {
            // The samples are digits only, letters mixed with digits and a space, and a null
            // string for a field left empty.
            for (const QString &text : {QStringLiteral("12345"), QStringLiteral("AB1 2CD"), QString()})
                LMRegionRules::textSatisfiesRule(text, rule.toMap());
        }
    }
    return 0;
}
