// The sign-in answer (account information) as the client reads it.
#include "fuzz_input.h"

#include "models/json.h"
#include "models/user_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const std::optional<Json> answer = Json::tryParse(fuzzBytes(data, size))) {
        const UserInfo info = UserInfo::fromJson(answer->value(u"user_info"));
        (void)info.toJson();
    }
    return 0;
}
