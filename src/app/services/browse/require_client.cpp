#include "services/browse/require_client.h"

#include "services/xtream_exception.h"

XtreamApi& requireClient(const std::shared_ptr<XtreamApi>& api)
{
    if (!api)
        throw XtreamException::connectionError();
    return *api;
}
