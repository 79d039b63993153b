// The stored playlists (a JSON array kept as a preferences text).
#include "fuzz_input.h"

#include "models/account.h"
#include "models/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Json> stored = Json::tryParse(fuzzText(data, size).toUtf8());
    if (!stored || !stored->isArray())
        return 0;
    for (const Json& element : stored->array()) {
        if (!element.isObject())
            continue;
        bool hadPassword = false;
        const Account account = Account::fromJson(element, &hadPassword);
        // What is written back must read the same.
        const Account again = Account::fromJson(account.toJson());
        if (again.toJson() != account.toJson())
            __builtin_trap();
    }
    return 0;
}
