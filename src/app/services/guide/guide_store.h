#pragma once

#include "services/guide/channel_matcher.h"
#include "services/guide/guide_data.h"
#include "services/guide/guide_download.h"
#include "services/guide/guide_offsets.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

class AppState;
class GuideReader;
class NetworkContext;
class Preferences;
class Settings;
class CatalogSource;

// The stored programme guide of the current playlist: one database file per playlist in the
// cache folder (it can always be fetched again), read through GuideReader, its channels
// matched to the catalogue's (ChannelMatcher, on the background pool), the user's time
// corrections (GuideOffsets) applied to what it returns. One object for the whole run: a
// change of playlist switches what it reads and emits guideChanged().
//
// Imports run on a thread of their own (GuideDownload): the guide in use stays readable all
// along and is replaced only when the new one is complete; a failed fetch keeps it and says
// why in lastResult() and the log. Attached to the state, it follows the current playlist,
// fetches its guide from the server in use after sign-in and whenever the stored one is older
// than the setting, and when asked (refresh()).
//
// UI thread only. Nothing given is owned; the state, settings, preferences and network context
// outlive the store.
class GuideStore : public GuideData
{
    Q_OBJECT

public:
    struct LastResult
    {
        bool known = false; // no fetch has ended in this run
        bool ok = false;
        GuideDownload::Failure failure = GuideDownload::Failure::None;
        int httpStatus = 0;
        QString detail; // for the log, in English; never the address
        QDateTime when;
        qint64 programmes = 0;
        qint64 channels = 0;
    };

    // folder: where the guide files go (created when missing); empty: the cache folder.
    GuideStore(QString folder, Preferences* preferences, const NetworkContext* network, QObject* parent = nullptr);
    ~GuideStore() override;

    // GuideData
    bool hasChannel(const QString& streamId) const override;
    QList<GuideProgramme> programmes(const QString& streamId, const QDateTime& from, const QDateTime& to) const override;
    QList<GuideProgramme> search(const QString& query, int limit) const override;
    int channelOffsetMinutes(const QString& streamId) const override;
    void setChannelOffsetMinutes(const QString& streamId, int minutes) override;

    // Follows the state's current playlist: its guide, its channel list, its fetches.
    void attach(AppState* state, Settings* settings);

    // Reads the stored guide of this playlist (empty: none) and its corrections.
    void setPlaylist(const QString& playlistId);
    QString playlistId() const { return m_playlistId; }
    // The catalogue's live channels, to match the guide's against.
    void setCatalogChannels(QList<ChannelMatcher::CatalogChannel> channels);

    // Fetches the current playlist's guide from its server in use (needs attach()).
    void refresh();
    // Fetches the guide from this address for the current playlist.
    void importFrom(const QUrl& url);
    // Starts a fetch when attached, signed in and the stored guide is older than the setting
    // (or there is none) and nothing is running.
    void refreshIfStale();

    bool isImporting() const { return m_download != nullptr; }
    qint64 importedBytes() const { return m_bytes; }
    qint64 importedProgrammes() const { return m_programmes; }
    const LastResult& lastResult() const { return m_last; }
    // When the guide in use was fetched; invalid when there is none.
    QDateTime importedAt() const;
    // The catalogue channels that have guide data.
    int matchedChannels() const { return int(m_rows.size()); }

    // The correction of the whole playlist's times, in minutes (see GuideOffsets).
    int playlistOffsetMinutes() const { return m_offsets.playlistMinutes(); }
    void setPlaylistOffsetMinutes(int minutes);

    // What "now" is for search's order (the system clock unless set; tests set it).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The guide file of a playlist.
    QString pathFor(const QString& playlistId) const;

signals:
    // An import started, made progress or ended; lastResult() and importedAt() may have changed.
    void statusChanged();

private:
    void open(const QString& path);
    void rematch();
    void startImport(const QUrl& url);
    void onImportFinished(const GuideDownload::Result& result);
    void onCurrentChanged();
    // The user's corrections and the source's own shift of the channel (tvg-shift), in seconds.
    qint64 shift(const QString& streamId) const;

    QString m_folder;
    Preferences* m_preferences = nullptr;
    const NetworkContext* m_network = nullptr;
    QPointer<AppState> m_state;
    QPointer<Settings> m_settings;
    QString m_playlistId;
    std::unique_ptr<GuideReader> m_reader;
    GuideOffsets m_offsets;
    QList<ChannelMatcher::CatalogChannel> m_catalog;
    QHash<QString, qint64> m_rows;        // stream id → guide channel row
    QHash<qint64, QString> m_streamOfRow; // guide channel row → the first stream id showing it
    int m_generation = 0;                 // drops matching results of an earlier guide or list
    GuideDownload* m_download = nullptr;
    QString m_downloadPlaylist;
    qint64 m_bytes = 0;
    qint64 m_programmes = 0;
    LastResult m_last;
    QTimer m_staleCheck;
    std::function<QDateTime()> m_clock;
    std::weak_ptr<CatalogSource> m_client; // the source whose channel list was last asked for
    // A guide just fetched, read from once its channels are matched.
    std::unique_ptr<GuideReader> m_nextReader;
};
