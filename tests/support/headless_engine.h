#pragma once

// The MpvEngine with its picture decoded to the null output; every call goes to it, and
// view() gives a plain widget instead of the OpenGL surface (without a window system there
// is no OpenGL). For player tests that run the real engine offscreen.
#include "player/engine_options.h"
#include "player/mpv_engine.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class HeadlessEngine : public PlaybackEngine
{
public:
    // live: tuned for live channels, as PlaybackEngine::create() makes the player's engine.
    explicit HeadlessEngine(const EngineOptions& engineOptions, bool live = false)
    {
        MpvEngineOptions options;
        options.live = live;
        options.audioOutput = QStringLiteral("null");
        options.videoWithoutView = true;
        m_engine = std::make_unique<MpvEngine>(engineOptions.decoder, engineOptions.audioLang, QString(), nullptr, options);
        connect(m_engine.get(), &PlaybackEngine::changed, this, &PlaybackEngine::changed);
        connect(m_engine.get(), &PlaybackEngine::errorOccurred, this, &PlaybackEngine::errorOccurred);
        connect(m_engine.get(), &PlaybackEngine::firstFrame, this, &PlaybackEngine::firstFrame);
        connect(m_engine.get(), &PlaybackEngine::inputEnded, this, &PlaybackEngine::inputEnded);
        connect(m_engine.get(), &PlaybackEngine::ended, this, &PlaybackEngine::ended);
    }
    ~HeadlessEngine() override
    {
        if (m_view && !m_view->parent())
            delete m_view.data();
        // Deleted from the event loop, as the player's own engine is after its screen.
        m_engine.release()->deleteLater();
    }

    void open(QString url, std::optional<Duration> start, StreamHeaders headers) override
    {
        m_engine->open(url, start, std::move(headers));
    }
    void playOrPause() override { m_engine->playOrPause(); }
    void seek(Duration position) override { m_engine->seek(position); }
    Duration position() const override { return m_engine->position(); }
    Duration duration() const override { return m_engine->duration(); }
    bool buffering() const override { return m_engine->buffering(); }
    bool playing() const override { return m_engine->playing(); }
    QList<EngineTrack> audioTracks() const override { return m_engine->audioTracks(); }
    QList<EngineTrack> subtitleTracks() const override { return m_engine->subtitleTracks(); }
    QCoro::Task<> selectAudio(EngineTrack track) override { return m_engine->selectAudio(track); }
    void selectSubtitle(std::optional<EngineTrack> track) override { m_engine->selectSubtitle(track); }
    bool subtitlesOff() const override { return m_engine->subtitlesOff(); }
    QString subtitleText() const override { return m_engine->subtitleText(); }
    QCoro::Task<QVariantMap> streamInfo() override { return m_engine->streamInfo(); }
    QWidget* view(VideoFit, const SubtitleStyle&) override
    {
        if (!m_view)
            m_view = new QWidget;
        return m_view;
    }
    void setRecordFile(const QString& path) override { m_engine->setRecordFile(path); }
    void dispose() override { m_engine->dispose(); }

private:
    std::unique_ptr<MpvEngine> m_engine;
    QPointer<QWidget> m_view;
};
