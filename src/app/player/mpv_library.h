#pragma once

#include <QString>
#include <mpv/client.h>
#include <mpv/render.h>

// libmpv, loaded the first time a player needs it rather than with the program: the
// library and everything it pulls in (FFmpeg, audio and video outputs, their codecs)
// would otherwise be mapped and relocated before the first window is painted, for a user
// who may only browse. The headers give the types; the functions come from here.
//
// Members are named after the client API without the "mpv_" prefix.
struct MpvLibrary
{
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_command_node_async) command_node_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;

    // The library, loaded on the first call (from any thread); null when it cannot be
    // loaded or is of another major API version (loadError() then says why). It stays
    // loaded for the rest of the process.
    static const MpvLibrary* get();
    static QString loadError();
    // True once get() has loaded the library.
    static bool isLoaded();
};
