// The short programme guide answer: its listings with their base64 titles and descriptions.
#include "fuzz_input.h"

#include "models/epg_entry.h"
#include "models/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<Json> answer = Json::tryParse(fuzzBytes(data, size))) {
        for (const Json& element : answer->value(u"epg_listings").array()) {
            if (const std::optional<EpgEntry> entry = EpgEntry::fromJson(element))
                (void)entry->title().size();
        }
    }
    return 0;
}
