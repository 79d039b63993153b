/*
 * Settles the provider panel's addresses, key and check interval and keeps them in memory. The
 * first accessor call goes through panelConfig(), which has readPanelConfig() unmask the built-in
 * values and then lay panel.conf and the environment over them. setPanel() and reloadPanel()
 * replace that one shared value, so later accessor calls see the change.
 */
#include "config.h"

#include "panel_tables.h"

#include <QFile>
#include <QStandardPaths>
#include <optional>

namespace Config {

namespace {

// Unmasks one built-in table: character i is byte i XOR mask[i mod 13].
QString unmask(const unsigned char* bytes, int size)
{
    QString text;
    text.reserve(size);
    for (int i = 0; i < size; ++i)
        text.append(QChar(char16_t(bytes[i] ^ PanelTables::mask[i % 13])));
    return text;
}

// Blank entries are dropped, so "a, ,b" gives a and b, and blank text gives an empty list, which
// hasPanel() reports as no panel.
QStringList splitUrls(const QString& text)
{
    QStringList urls;
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString url = part.trimmed();
        if (!url.isEmpty())
            urls.append(url);
    }
    return urls;
}

constexpr int kDefaultSyncIntervalS = 60;
// Longer than this is no check at all (and would overflow a timer's milliseconds).
constexpr int kLongestSyncIntervalS = 24 * 60 * 60;

struct PanelConfig
{
    QStringList urls;
    QString key;
    int syncIntervalS = kDefaultSyncIntervalS;
};

PanelConfig readPanelConfig()
{
    PanelConfig config{builtInPanelUrls(), builtInPanelKey()};

    // A file that cannot be opened is not an error: the built-in values stay.
    QFile file(panelConfigPath());
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (const QString& raw : lines) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            // The first "=" splits the line, so a value may itself contain "=". A repeated name
            // overwrites the earlier one.
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq < 0)
                continue;
            const QString name = line.left(eq).trimmed().toLower();
            const QString value = line.mid(eq + 1).trimmed();
            if (name == QLatin1String("urls"))
                config.urls = splitUrls(value);
            else if (name == QLatin1String("key"))
                config.key = value;
            else if (name == QLatin1String("sync_interval_s")) {
                // A whole number of seconds; anything else keeps the default.
                bool ok = false;
                const int seconds = value.toInt(&ok);
                if (ok && seconds > 0 && seconds <= kLongestSyncIntervalS)
                    config.syncIntervalS = seconds;
            }
        }
    }

    // The environment comes last so that it beats the file; testing for set rather than non-empty
    // lets an empty variable clear the value.
    if (qEnvironmentVariableIsSet("CORVEL_PANEL_URLS"))
        config.urls = splitUrls(qEnvironmentVariable("CORVEL_PANEL_URLS"));
    if (qEnvironmentVariableIsSet("CORVEL_PANEL_KEY"))
        config.key = qEnvironmentVariable("CORVEL_PANEL_KEY").trimmed();
    return config;
}

std::optional<PanelConfig>& panelConfig()
{
    static std::optional<PanelConfig> config;
    if (!config)
        config = readPanelConfig();
    return config;
}

} // namespace

QStringList builtInPanelUrls()
{
    QStringList urls;
    for (int i = 0; i < PanelTables::urlCount; ++i)
        urls.append(unmask(PanelTables::urls[i].bytes, PanelTables::urls[i].size));
    return urls;
}

QString builtInPanelKey()
{
    return unmask(PanelTables::keyBytes, PanelTables::keySize);
}

QString panelConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/corvel-player/panel.conf");
}

QStringList panelBaseUrls()
{
    return panelConfig()->urls;
}

QString panelAppKey()
{
    return panelConfig()->key;
}

bool hasPanel()
{
    const QStringList& urls = panelConfig()->urls;
    return !urls.isEmpty() && !urls.first().isEmpty();
}

int panelSyncIntervalMs()
{
    // At most 86,400 s, so at most 86,400,000 ms, which fits an int.
    return panelConfig()->syncIntervalS * 1000;
}

void setPanel(QStringList urls, QString key)
{
    // Taken out first because the assignment below replaces the whole struct, interval included.
    const int syncIntervalS = panelConfig()->syncIntervalS;
    panelConfig() = PanelConfig{std::move(urls), std::move(key), syncIntervalS};
}

void reloadPanel()
{
    // Values given to setPanel() are dropped here too.
    panelConfig() = readPanelConfig();
}

} // namespace Config
