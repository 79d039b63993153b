/*
 * Keeps a playlist's time corrections in memory and in one JSON entry of the preferences, under a
 * key that ends with the playlist's id. The constructor reads that entry once; each setter rounds
 * its value, compares it with the one held and, on a change, writes the whole entry again. Without
 * preferences the corrections work in memory only.
 */
#include "guide_offsets.h"

#include "l10n.h"
#include "platform/preferences.h"
#include "services/stored_json.h"

#include <QJsonObject>

#include <cmath>
#include <cstdlib>

namespace {

const QString kPrefix = QStringLiteral("guideOffsets_");

int storedMinutes(const Json& value)
{
    if (!value.isNumber())
        return 0;
    // The range is checked on the double, before the cast: converting a double that an int cannot
    // hold is undefined.
    const double minutes = value.textForm().toDouble();
    if (!std::isfinite(minutes) || std::abs(minutes) > GuideOffsets::kLimit)
        return 0;
    return GuideOffsets::clamp(int(minutes));
}

} // namespace

GuideOffsets::GuideOffsets(Preferences* preferences, const QString& playlistId)
    : m_preferences(preferences), m_key(kPrefix + playlistId)
{
    if (!m_preferences)
        return;
    const std::optional<Json> stored = readStoredJson(m_preferences, m_key);
    if (!stored || !stored->isObject())
        return;
    m_playlist = storedMinutes(stored->value(u"playlist"));
    for (const auto& [streamId, value] : stored->value(u"channels").object()) {
        // A 0 is not kept: a channel missing from the hash already reads as 0.
        if (const int minutes = storedMinutes(value))
            m_channels.insert(streamId, minutes);
    }
}

int GuideOffsets::clamp(int minutes)
{
    // Rounds to the nearest step, halves away from zero: 20 / 15 = 1.33 gives 15, 23 / 15 = 1.53
    // gives 30.
    const int rounded = int(std::lround(double(minutes) / kStep)) * kStep;
    return std::clamp(rounded, -kLimit, kLimit);
}

bool GuideOffsets::setPlaylistMinutes(int minutes)
{
    minutes = clamp(minutes);
    if (minutes == m_playlist)
        return false;
    m_playlist = minutes;
    store();
    return true;
}

bool GuideOffsets::setChannelMinutes(const QString& streamId, int minutes)
{
    minutes = clamp(minutes);
    if (minutes == m_channels.value(streamId))
        return false;
    if (minutes == 0)
        m_channels.remove(streamId);
    else
        m_channels.insert(streamId, minutes);
    store();
    return true;
}

void GuideOffsets::store() const
{
    if (!m_preferences)
        return;
    QJsonObject channels;
    for (auto it = m_channels.cbegin(); it != m_channels.cend(); ++it)
        channels.insert(it.key(), it.value());
    QJsonObject root;
    root.insert(QStringLiteral("playlist"), m_playlist);
    root.insert(QStringLiteral("channels"), channels);
    m_preferences->setString(m_key, storedJsonText(root));
}

QString GuideOffsets::format(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("0");
    // The sign is written apart, since -30 / 60 is 0 and would lose it.
    const int magnitude = std::abs(minutes);
    return Tr::isolatedLtr(QString(minutes < 0 ? QChar(0x2212) : QChar(u'+')) + QString::number(magnitude / 60)
                           + QLatin1Char(':') + QStringLiteral("%1").arg(magnitude % 60, 2, 10, QLatin1Char('0')));
}
