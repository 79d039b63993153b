// A playlist link pasted into the server field.
#include "fuzz_input.h"

#include "models/account.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const auto link = Account::parsePastedLink(fuzzText(data, size)))
        (void)Account::normalizeServer(link->server);
    return 0;
}
