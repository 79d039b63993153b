// The stored playlists (a JSON array kept as a preferences text).
#include "fuzz_input.h"

#include "models/account.h"
#include "models/json.h"

#include <QUrl>

namespace {

bool hasHost(const QString& server)
{
    return !QUrl(server).host().isEmpty();
}

// The server fields of a playlist, in their stored order.
QStringList serverFields(const Account& account)
{
    return QStringList{account.server(), account.primary()} + account.backups();
}

} // namespace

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
        // What is written back reads the same. Only an address without a host may change
        // (normalising "/" gives "http:", which reads back as "http://http"; a damaged address
        // can take a few rounds to settle).
        const Account again = Account::fromJson(account.toJson());
        if (again.toJson() == account.toJson())
            continue;
        const QStringList before = serverFields(account);
        const QStringList after = serverFields(again);
        if (before.size() != after.size() || again.id() != account.id() || again.name() != account.name()
            || again.username() != account.username() || again.kind() != account.kind()
            || again.refreshHours() != account.refreshHours())
            __builtin_trap();
        for (qsizetype i = 0; i < before.size(); ++i) {
            if (before[i] != after[i] && hasHost(before[i]))
                __builtin_trap();
        }
    }
    return 0;
}
