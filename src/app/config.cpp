#include "config.h"

namespace Config {

QStringList panelBaseUrls()
{
    return {};
}

bool hasPanel()
{
    return !panelBaseUrls().isEmpty();
}

} // namespace Config
