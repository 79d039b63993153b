#pragma once

#include "models/epg_entry.h"

#include <QHash>
#include <QPixmap>
#include <QSet>

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class FocusTile;
class GuideData;
class ImageLoader;
class PlaybackSession;
class QKeyEvent;
class QLabel;
class QSlider;
class Settings;

// The player's on-screen controls, covering the whole screen: a top bar (back, logo,
// number, title, LIVE badge, audio/subtitles, aspect ratio, stream info) and a bottom bar
// (for movies and episodes the seek row; then previous, -10 s, play/pause, +10 s, next, and
// for live channels the subtitles and info buttons). The bottom bar is laid out left to
// right whatever the interface language.
//
// Focus handles: "top" (the aspect-ratio button), "seekbar", "play" and "bottomRow" (the
// group of bottom buttons; never focused itself). Arrow keys move inside the bottom row
// by the buttons' places on screen and between the bars through the handles.
// A view of the screen's playback session: its figures and the item come from the session,
// its buttons call the session's operations (stepping, seeking, play/pause) or ask the screen
// around it for its own (closing, the dialogs, the fit) through signals. Redrawn by
// refresh(). Owned by its parent (the player screen); the session and the settings outlive it.
class PlayerOverlay : public QWidget
{
    Q_OBJECT

public:
    // lang: the interface language ("ar" or "en"); settings may be null (default palette).
    // guide: the stored programme guide, or null (see setGuide).
    PlayerOverlay(PlaybackSession* session, const Settings* settings, const QString& lang, QWidget* parent,
                  GuideData* guide = nullptr);
    ~PlayerOverlay() override;

    // Redraws figures and buttons from the session and its engine.
    void refresh();
    // While hidden the controls take no pointer input and cannot take the focus.
    void setInteractive(bool on);
    // The stored programme guide: the programme on now of a channel it has is read from it
    // (no request), and shown again when it changes. Null: the server's short guide only.
    void setGuide(GuideData* guide);
    bool interactive() const { return m_interactive; }

    QWidget* handle(const QString& name) const;
    // How far the bottom controls (the seek row, or the buttons) reach up from the bottom
    // edge, without the shading above them.
    int controlsHeight() const;
    FocusTile* playButton() const { return m_play; }
    FocusTile* fitButton() const { return m_fit; }
    FocusTile* infoButton() const { return m_info; }
    FocusTile* topTracksButton() const { return m_topTracks; }
    FocusTile* bottomTracksButton() const { return m_bottomTracks; }
    FocusTile* bottomInfoButton() const { return m_bottomInfo; }
    // Live channels: opens the Record now card.
    FocusTile* recordButton() const { return m_record; }
    FocusTile* backToLiveButton() const { return m_backToLive; }
    FocusTile* startOverButton() const { return m_startOver; }
    FocusTile* backButton() const { return m_back; }
    FocusTile* previousButton() const { return m_previous; }
    FocusTile* nextButton() const { return m_next; }
    FocusTile* rewindButton() const { return m_rewind; }
    FocusTile* forwardButton() const { return m_forward; }
    QWidget* seekBar() const { return m_seekBar; }
    QSlider* slider() const { return m_slider; }
    QWidget* bottomRow() const { return m_bottomRow; }
    QLabel* titleLabel() const { return m_title; }
    // The programme on now of a live channel with its times, under its name; hidden when not
    // known. Under it the programme after it with its start (hidden when not known).
    QLabel* programmeLabel() const { return m_programme; }
    QLabel* upNextLabel() const { return m_upNext; }
    QLabel* numberLabel() const { return m_number; }
    QLabel* logoLabel() const { return m_logo; }
    // Whether the logo at this address has come (decoded or not).
    bool hasLogo(const QString& address) const { return m_logos.contains(address); }
    QLabel* badge() const { return m_badge; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* totalLabel() const { return m_total; }

    // Arrow-key movement for the overlay's rows (key-down and auto-repeat only): with a
    // row, left/right move to the neighbour by screen position (handled at the ends too);
    // up/down go to the given handles. Returns whether the key was handled.
    bool rowKey(QKeyEvent* event, QWidget* up = nullptr, QWidget* down = nullptr, QWidget* row = nullptr);

    // A duration in microseconds as mm:ss below one hour, else h:mm:ss.
    static QString formatTime(std::chrono::microseconds d);

signals:
    // The back button.
    void closeRequested();
    // The audio and subtitle buttons.
    void tracksRequested();
    // The aspect-ratio button.
    void fitRequested();
    // The stream-info buttons.
    void infoRequested();
    // The record button.
    void recordRequested();
    // The focus moved between the overlay's controls: the overlay stays up.
    void interacted();

private:
    // Keys on the seek bar: left/right seek 5 minutes; others as a row with up "top" and
    // down "play".
    bool onSeekBarKey(QKeyEvent* event);

    FocusTile* makeButton(const QString& icon, std::function<void()> action, int size = 34,
                    const QString& handle = {}, const QString& tooltip = {});
    void setButtonIcon(FocusTile* button, const QString& icon);
    // Shows the current item's logo: at once when it is in m_logos, else when it arrives.
    // The logos of the items next to it are fetched ahead, so a zap shows its logo with the
    // new number and name.
    void showLogo();
    // Asks the image loader for a logo not yet here; one that failed is asked again.
    void fetchLogo(const QString& url);
    // Keeps the loaded logo of address, scaled to the logo's place (empty: it did not load).
    void takeLogo(const QString& address);
    // The same for the programme on now, from the server's short guide (by epgId).
    void showProgramme();
    void fetchProgramme(const QString& epgId);

    const Settings* m_settings;
    PlaybackSession* m_session;
    bool m_interactive = true;
    bool m_dragging = false;

    FocusTile* m_back = nullptr;
    QLabel* m_logo = nullptr;
    QLabel* m_number = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_programme = nullptr;
    QLabel* m_upNext = nullptr;
    QLabel* m_badge = nullptr;
    FocusTile* m_topTracks = nullptr;
    FocusTile* m_fit = nullptr;
    FocusTile* m_info = nullptr;

    QWidget* m_bottomBar = nullptr;
    QWidget* m_seekRow = nullptr;
    QWidget* m_seekBar = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_total = nullptr;

    QWidget* m_bottomRow = nullptr;
    FocusTile* m_previous = nullptr;
    FocusTile* m_rewind = nullptr;
    FocusTile* m_play = nullptr;
    FocusTile* m_forward = nullptr;
    FocusTile* m_next = nullptr;
    FocusTile* m_bottomTracks = nullptr;
    FocusTile* m_bottomInfo = nullptr;
    FocusTile* m_record = nullptr;
    // A channel with an archive: returns from the archive (or a paused live stream) to live.
    FocusTile* m_backToLive = nullptr;
    FocusTile* m_startOver = nullptr;
    QLabel* m_behindLive = nullptr;
    QString m_lang;
    bool m_playIconPlaying = false;

    QList<FocusTile*> m_buttons;
    QPointer<ImageLoader> m_images;    // the program's loader, once a logo was asked for
    QString m_logoUrl;                 // the logo the current item asks for
    QHash<QString, QPixmap> m_logos;   // logos loaded, by address
    QSet<QString> m_logoRequests;      // requests to the loader under way
    QHash<QString, QList<EpgEntry>> m_programmes;  // short guides fetched, by epgId
    QSet<QString> m_programmeRequests;
    QPointer<GuideData> m_guide;
};
