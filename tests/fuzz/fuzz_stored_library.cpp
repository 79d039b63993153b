// The stored library entries (favourites and recents: a JSON array kept as a preferences text).
#include "fuzz_input.h"

#include "models/json.h"
#include "models/saved_item.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Json> stored = Json::tryParse(fuzzText(data, size).toUtf8());
    if (!stored)
        return 0;
    for (const Json& element : stored->array()) {
        const SavedItem item = SavedItem::fromJson(element);
        (void)SavedItem::fromJson(item.toJson());
    }
    return 0;
}
