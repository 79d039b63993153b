// A list answer (movies) read by its decoder.
#include "fuzz_input.h"

#include "models/list_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        qsizetype chars = 0;
        for (const auto& record : decodeVodStreams(fuzzBytes(data, size)))
            chars += record.name().size();
        (void)chars;
    } catch (const JsonError&) {
    }
    return 0;
}
