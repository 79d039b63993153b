/*
 * Throws on a null pointer; the returned reference does not keep the source alive.
 */
#include "services/browse/require_client.h"

#include "services/xtream_exception.h"

CatalogSource& requireClient(const std::shared_ptr<CatalogSource>& api)
{
    if (!api)
        throw XtreamException::connectionError();
    return *api;
}
