// The series-information answer: seasons and their episodes.
#include "fuzz_input.h"

#include "models/json.h"
#include "models/series_info.h"

// Input that does not parse as JSON is skipped; the rest is decoded and its episodes counted
// season by season.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<Json> answer = Json::tryParse(fuzzBytes(data, size))) {
        const SeriesInfo info = SeriesInfo::fromJson(*answer);
        qsizetype episodes = 0;
        for (const auto& season : info.seasons())
            episodes += season.size();
        (void)episodes;
    }
    // Zero for unparsable input too, so libFuzzer may still keep it in the corpus.
    return 0;
}
