/*
 * Gives the mode keys spelled exactly as sortItems() compares them, case included.
 */
#include "services/browse/catalog_sort.h"

QStringList sortModes()
{
    return {QStringLiteral("server"), QStringLiteral("added"), QStringLiteral("az"), QStringLiteral("za"),
            QStringLiteral("rating")};
}
