#pragma once

#include "player/playback_engine.h"

#include <QOpenGLWidget>
#include <QPointer>

class AwakeLock;
class MpvEngine;
class SubtitleLayer;
struct mpv_render_context;

// The video surface of an MpvEngine: renders the core's picture through mpv's render API
// (OpenGL, at device-pixel size) and shows the subtitle layer on top.
//
// - The fit mode is applied by mpv, which centres the picture on black.
// - The awake lock is held while the engine plays and the widget is visible.
// - Playback pauses when the application is hidden or the window is minimised, and is
//   not resumed when it comes back.
//
// The render context is created when the widget's GL context is (first show) and freed,
// under makeCurrent(), when that GL context goes away, when the widget is destroyed, or
// when the engine releases its core (detachEngine()), whichever comes first.
// Ownership: the engine creates the widget; its parent (the player screen) owns it.
class VideoWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    VideoWidget(MpvEngine* engine, AwakeLock* awakeLock, QWidget* parent = nullptr);
    ~VideoWidget() override;

    void setFit(VideoFit fit);
    VideoFit fit() const { return m_fit; }
    void setSubtitleStyle(const SubtitleStyle& style);
    SubtitleLayer* subtitleLayer() const { return m_subtitles; }

    // True while a render context is bound to the engine's core.
    bool rendering() const { return m_render != nullptr; }
    // Called by the engine before it destroys its core: frees the render context and
    // forgets the engine. The widget then shows black.
    void detachEngine();

    // The longest the engine's drawing of one picture (mpv's render call on the UI thread)
    // has taken since the previous call, over every video widget; the benchmarks read it.
    static double takeLongestRenderMs();

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void freeRenderContext();
    void updateAwakeLock();
    void pauseForBackground();
    Q_INVOKABLE void onFrameReady();
    void onFrameSwapped();

    QPointer<MpvEngine> m_engine;
    AwakeLock* m_awakeLock = nullptr;
    bool m_holdingLock = false;
    mpv_render_context* m_render = nullptr;
    bool m_newPicture = false;  // the last render put the opened file's first picture up
    VideoFit m_fit = VideoFit::Contain;
    SubtitleLayer* m_subtitles = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
