#pragma once

// A PlaybackEngine that plays nothing, driven by the test: it records what the player asks
// of it and reports whatever state the test sets. Header-only: it needs Qt Gui (through
// playback_engine.h), which only the test executables that link the app library have.
// No Q_OBJECT, so the support library's moc never sees it.

#include "player/playback_engine.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class FakeEngine : public PlaybackEngine
{
public:
    struct Open
    {
        QString url;
        std::optional<Duration> start;
        StreamHeaders headers;
    };

    // What the test can see after the engine is gone (the screen owns the engine).
    struct Log
    {
        bool disposed = false;
        bool destroyed = false;
    };

    FakeEngine()
        : m_log(std::make_shared<Log>())
    {
    }
    ~FakeEngine() override
    {
        dispose();
        if (m_view && !m_view->parent())
            delete m_view.data();
        m_log->destroyed = true;
    }

    std::shared_ptr<Log> log() const { return m_log; }

    // --- PlaybackEngine -------------------------------------------------------------
    void open(QString url, std::optional<Duration> start = std::nullopt, StreamHeaders headers = {}) override
    {
        opens.append({url, start, headers});
        m_position = Duration{0};
        m_duration = Duration{0};
        m_buffering = openBuffers;
        m_playing = true;
        m_pictureUp = false;
        emit changed();
    }
    void playOrPause() override
    {
        ++playOrPauseCount;
        m_playing = !m_playing;
        emit changed();
    }
    void seek(Duration position) override
    {
        seeks.append(position);
        m_position = position;
        emit changed();
    }
    Duration position() const override { return m_position; }
    Duration duration() const override { return m_duration; }
    bool buffering() const override { return m_buffering; }
    bool playing() const override { return m_playing; }
    QList<EngineTrack> audioTracks() const override { return audio; }
    QList<EngineTrack> subtitleTracks() const override { return subtitles; }
    QCoro::Task<> selectAudio(EngineTrack track) override
    {
        selectedAudio.append(track.id);
        for (EngineTrack& t : audio)
            t.selected = t.id == track.id;
        emit changed();
        co_return;
    }
    void selectSubtitle(std::optional<EngineTrack> track) override
    {
        selectedSubtitles.append(track ? track->id : QStringLiteral("no"));
        for (EngineTrack& t : subtitles)
            t.selected = track && t.id == track->id;
        emit changed();
    }
    bool subtitlesOff() const override
    {
        for (const EngineTrack& t : subtitles) {
            if (t.selected)
                return false;
        }
        return true;
    }
    QString subtitleText() const override { return {}; }
    QCoro::Task<QVariantMap> streamInfo() override
    {
        ++streamInfoCount;
        // A copy: QCoro's return_value(U&&) would move out of an lvalue member.
        co_return QVariantMap(info);
    }
    QWidget* view(VideoFit fit, const SubtitleStyle& style) override
    {
        if (!m_view)
            m_view = new QWidget;
        fits.append(fit);
        lastStyle = style;
        return m_view;
    }
    void dispose() override
    {
        m_log->disposed = true;
    }

    // --- Driving it -----------------------------------------------------------------
    // The picture runs: not buffering, at this position (and length, when given); the
    // first picture of the open is on the screen.
    void play(Duration position, std::optional<Duration> length = std::nullopt)
    {
        m_buffering = false;
        m_position = position;
        if (length)
            m_duration = *length;
        emit changed();
        showPicture();
    }
    // The first picture of the open is on the screen (once per open).
    void showPicture()
    {
        if (m_pictureUp)
            return;
        m_pictureUp = true;
        emit pictureShown();
    }
    void setBuffering(bool on)
    {
        m_buffering = on;
        emit changed();
    }
    void setPosition(Duration position)
    {
        m_position = position;
        emit changed();
    }
    void setDuration(Duration length)
    {
        m_duration = length;
        emit changed();
    }
    void fail() { emit errorOccurred(); }
    // The input ended (the connection closed); playback reached the end of what came.
    void endInput() { emit inputEnded(); }
    void end() { emit ended(); }

    // Whether open() starts in the buffering state, as a real engine does.
    bool openBuffers = true;
    QList<EngineTrack> audio;
    QList<EngineTrack> subtitles;
    QVariantMap info;

    QList<Open> opens;
    QList<Duration> seeks;
    QList<QString> selectedAudio;
    QList<QString> selectedSubtitles;
    QList<VideoFit> fits;
    SubtitleStyle lastStyle;
    int playOrPauseCount = 0;
    int streamInfoCount = 0;

private:
    std::shared_ptr<Log> m_log;
    QPointer<QWidget> m_view;  // owned by whoever takes it into a layout
    Duration m_position{0};
    Duration m_duration{0};
    bool m_buffering = false;
    bool m_playing = false;
    bool m_pictureUp = false;
};
