// The stored resume positions (a JSON object of positions kept as a preferences text).
#include "fuzz_input.h"

#include "models/json.h"
#include "models/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Json> stored = Json::tryParse(fuzzText(data, size).toUtf8());
    if (!stored || !stored->isObject())
        return 0;
    for (const auto& [key, value] : stored->object()) {
        const Progress progress = Progress::fromJson(value);
        (void)Progress::fromJson(progress.toJson());
    }
    return 0;
}
