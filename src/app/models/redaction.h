#pragma once

#include <QString>
#include <QStringView>

// Text for a log line with the credentials of stream addresses masked. Xtream stream
// addresses carry the user name and the password in their path
// ("http://host/live/USER/PASSWORD/7.ts") and the API addresses in their query
// ("...?username=USER&password=PASSWORD"): the password becomes "***" wherever such an
// address appears in the text; everything else is kept.
QString withoutSecrets(QStringView text);
