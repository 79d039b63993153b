#pragma once

#include <QHash>
#include <QString>

class Preferences;

// The user's corrections of one playlist's guide times, in minutes: one for the whole
// playlist and one per channel (stream id), each a multiple of 15 within ±12 hours. They are
// the user's data, kept in the preferences (not in the re-fetchable guide file), so they
// survive every new import; they shift what is shown, never what is stored. UI thread only;
// the preferences are not owned.
class GuideOffsets
{
public:
    static constexpr int kStep = 15;
    static constexpr int kLimit = 12 * 60;

    GuideOffsets() = default;
    // Reads the playlist's stored corrections; a damaged or out-of-range value reads as 0.
    GuideOffsets(Preferences* preferences, const QString& playlistId);

    int playlistMinutes() const { return m_playlist; }
    int channelMinutes(const QString& streamId) const { return m_channels.value(streamId); }
    // Both together, in seconds: what is added to the stored times of the channel.
    qint64 shiftSeconds(const QString& streamId) const
    {
        return qint64(m_playlist + channelMinutes(streamId)) * 60;
    }

    // Rounded to the step and held within the limit; stored at once. False when nothing changed.
    bool setPlaylistMinutes(int minutes);
    bool setChannelMinutes(const QString& streamId, int minutes);

    // The value a correction takes: a multiple of the step within ±limit.
    static int clamp(int minutes);
    // A correction as the screens show it: "0", "+1:15", "−0:30" (read left to right in
    // either language).
    static QString format(int minutes);

private:
    void store() const;

    Preferences* m_preferences = nullptr;
    QString m_key;
    int m_playlist = 0;
    QHash<QString, int> m_channels;
};
