// The movie-information answer.
#include "fuzz_input.h"

#include "models/json.h"
#include "models/vod_info.h"

// Parses the input as JSON, builds a VodInfo from it and serialises the answer again; input that
// does not parse is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<Json> answer = Json::tryParse(fuzzBytes(data, size))) {
        const VodInfo info = VodInfo::fromJson(*answer);
        (void)info.plot().size();
        (void)answer->toJsonText();
    }
    return 0;
}
