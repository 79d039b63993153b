// An answer body of the provider panel, read the way the client reads it: strict UTF-8 JSON,
// then every decoder (configuration, assigned playlists, resellers and their hosts, the mirror
// list, a code's hosts, a pairing start, the day's matches in both languages). A panel answers
// one action with one object, but nothing stops it from sending any members it likes.
#include "fuzz_input.h"

#include "models/account.h"
#include "models/match_day.h"
#include "services/panel_api.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Json> answer = PanelApi::decodeBody(fuzzBytes(data, size));
    if (!answer || !answer->isObject())
        return 0;

    const PanelConfig config = PanelApi::decodeConfig(*answer);
    for (const auto& message : {config.home, config.login, config.notice})
        if (message)
            (void)message->toJson();
    if (config.welcome)
        (void)config.welcome->toJson();
    if (config.update)
        (void)config.update->toJson();

    for (const Account& account : PanelApi::decodeAssigned(*answer)) {
        (void)account.toJson();
        (void)account.servers();
    }

    if (const auto resellers = PanelApi::decodeResellers(*answer))
        for (const ResellerInfo& info : *resellers)
            for (const PanelHost& host : info.hosts)
                (void)Account::normalizeServer(host.url);

    (void)PanelApi::cleanPanels((*answer)[u"panels"]);
    (void)PanelApi::decodeCodeHosts(*answer);
    (void)PanelApi::decodePairStart(*answer);

    const MatchDay day = MatchDay::fromJson(*answer);
    for (const MatchItem& item : day.matches) {
        (void)item.inLanguage(QStringLiteral("ar"));
        (void)item.inLanguage(QStringLiteral("en"));
        (void)item.notStarted();
    }
    return 0;
}
