#pragma once

#include <memory>

class CatalogSource;

// The source a catalogue request goes through. Without one (no playlist signed in) it throws
// XtreamException::connectionError(), the error a screen shows for an unreachable server:
// called inside a coroutine, the error arrives through the coroutine's task.
CatalogSource& requireClient(const std::shared_ptr<CatalogSource>& api);
