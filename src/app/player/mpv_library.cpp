/*
 * Loads libmpv at run time and hands out its functions as a table of pointers. The first call that
 * needs the table runs one load attempt: find the library, resolve the symbols, compare the API
 * major version. The outcome, table or error text, is kept in a function-local static, so a failed
 * attempt is not repeated. A separate atomic flag tells whether loading succeeded without starting
 * it.
 */
#include "player/mpv_library.h"

#include <QLibrary>
#include <QStringList>
#include <atomic>
#include <type_traits>

namespace {

struct Loaded
{
    MpvLibrary api;
    bool ok = false;
    QString error;
};

std::atomic_bool g_loaded{false};

// Resolves every member or fails naming the first symbol that is missing.
bool resolveAll(QLibrary& library, MpvLibrary& api, QString* error)
{
    bool ok = true;
    // After the first missing symbol the remaining calls return at once, so the error names that
    // symbol and the later members stay null.
    auto resolve = [&](auto& member, const char* symbol) {
        if (!ok)
            return;
        member = reinterpret_cast<std::remove_reference_t<decltype(member)>>(library.resolve(symbol));
        if (!member) {
            ok = false;
            *error = QStringLiteral("%1 has no %2").arg(library.fileName(), QLatin1String(symbol));
        }
    };
    resolve(api.client_api_version, "mpv_client_api_version");
    resolve(api.error_string, "mpv_error_string");
    resolve(api.create, "mpv_create");
    resolve(api.initialize, "mpv_initialize");
    resolve(api.terminate_destroy, "mpv_terminate_destroy");
    resolve(api.set_option_string, "mpv_set_option_string");
    resolve(api.command, "mpv_command");
    resolve(api.command_async, "mpv_command_async");
    resolve(api.command_node_async, "mpv_command_node_async");
    resolve(api.set_property_async, "mpv_set_property_async");
    resolve(api.get_property_async, "mpv_get_property_async");
    resolve(api.observe_property, "mpv_observe_property");
    resolve(api.request_log_messages, "mpv_request_log_messages");
    resolve(api.wait_event, "mpv_wait_event");
    resolve(api.set_wakeup_callback, "mpv_set_wakeup_callback");
    resolve(api.render_context_create, "mpv_render_context_create");
    resolve(api.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    resolve(api.render_context_render, "mpv_render_context_render");
    resolve(api.render_context_report_swap, "mpv_render_context_report_swap");
    resolve(api.render_context_get_info, "mpv_render_context_get_info");
    resolve(api.render_context_free, "mpv_render_context_free");
    return ok;
}

Loaded load()
{
    Loaded result;
    // The soname of the API major version the headers describe ("libmpv.so.2",
    // "libmpv.2.dylib"), then the development link name.
    const int major = int(MPV_CLIENT_API_VERSION >> 16);
    QLibrary library;
    QStringList tried;
    // The versioned name goes first because a bare "mpv" may resolve to a library of another major
    // version; -1 selects that bare name.
    for (const int version : {major, -1}) {
        if (version < 0)
            library.setFileName(QStringLiteral("mpv"));
        else
            library.setFileNameAndVersion(QStringLiteral("mpv"), version);
        if (library.load())
            break;
        tried << library.errorString();
    }
    if (!library.isLoaded()) {
        result.error = QStringLiteral("libmpv could not be loaded: ") + tried.join(QStringLiteral("; "));
        return result;
    }
    if (!resolveAll(library, result.api, &result.error))
        return result;
    // Callable only once the table is resolved. The major version sits above the low 16 bits:
    // 0x10065 reads as 1.101 and is refused when major is 2.
    const unsigned long found = result.api.client_api_version();
    if (int(found >> 16) != major) {
        result.error = QStringLiteral("libmpv has client API %1.%2, this program needs %3.x")
                           .arg(found >> 16).arg(found & 0xffff).arg(major);
        return result;
    }
    // The QLibrary going out of scope does not unload libmpv, so the pointers in the returned
    // table stay valid.
    result.ok = true;
    g_loaded = true;
    return result;
}

const Loaded& loaded()
{
    // C++ runs this initializer once even when several threads arrive together; the others wait
    // for it to finish.
    static const Loaded instance = load();
    return instance;
}

}  // namespace

const MpvLibrary* MpvLibrary::get()
{
    const Loaded& l = loaded();
    return l.ok ? &l.api : nullptr;
}

QString MpvLibrary::loadError()
{
    return loaded().error;
}

bool MpvLibrary::isLoaded()
{
    return g_loaded;
}
