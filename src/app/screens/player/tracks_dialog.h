#pragma once

#include "player/playback_engine.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class FocusTile;
class Settings;
class SubtitleSizePicker;

// The audio and subtitle dialog of the player: a modal card (420 wide) centred in the player
// screen listing the audio tracks (when there are two or more), "Off" and the subtitle
// tracks, and the subtitle size picker. Choosing a track applies it and closes; Close,
// Escape and a click beside the card close it too. finished() is emitted once, whatever
// closed it, and the dialog then deletes itself. The engine and settings are not owned.
class TracksDialog : public QWidget
{
    Q_OBJECT

public:
    TracksDialog(PlaybackEngine* engine, Settings* settings, const QString& language, QWidget* parent);

    // The option tiles, in order: audio tracks, then (with subtitles) "Off" and the tracks.
    const QList<FocusTile*>& audioOptions() const { return m_audio; }
    const QList<FocusTile*>& subtitleOptions() const { return m_subtitles; }
    FocusTile* closeButton() const { return m_close; }
    SubtitleSizePicker* sizePicker() const { return m_picker; }

    void open();
    void done();

signals:
    void finished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    FocusTile* optionTile(QWidget* parent, const QString& text, bool marked, std::function<void()> action);

    QPointer<PlaybackEngine> m_engine;
    QWidget* m_card = nullptr;
    QList<FocusTile*> m_audio;
    QList<FocusTile*> m_subtitles;
    FocusTile* m_close = nullptr;
    SubtitleSizePicker* m_picker = nullptr;
    bool m_done = false;
};
