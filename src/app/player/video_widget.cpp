/*
 * Draws mpv's picture into an OpenGL widget and tells the engine when an awaited one is on screen.
 * mpv signals a frame from its own thread, the call is queued to onFrameReady(), update() leads to
 * paintGL(), and the swap ends in onFrameSwapped(). m_render links these steps: initializeGL()
 * sets it, freeRenderContext() nulls it, and each step checks it because a queued call or repaint
 * can arrive after it is gone. Showing, hiding and engine changes meet in updateAwakeLock();
 * hiding the application and minimising the window meet in pauseForBackground().
 */
#include "player/video_widget.h"

#include "platform/awake_lock.h"
#include "player/mpv_engine.h"
#include "player/mpv_library.h"
#include "player/subtitle_layer.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QWindowStateChangeEvent>
#include <mpv/render_gl.h>
#include <utility>

#if __has_include(<QtGui/qguiapplication_platform.h>) && QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#define CORVEL_HAVE_X11_INTERFACE 1
#endif

namespace {

// mpv looks up its OpenGL functions through this, which works only while a context is current on
// the calling thread; otherwise it gets null.
void* procAddress(void*, const char* name)
{
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

void onRenderUpdate(void* context)
{
    // Runs on an mpv thread: only hand over to the UI thread.
    QMetaObject::invokeMethod(static_cast<VideoWidget*>(context), "onFrameReady", Qt::QueuedConnection);
}

}  // namespace

VideoWidget::VideoWidget(MpvEngine* engine, AwakeLock* awakeLock, QWidget* parent)
    : QOpenGLWidget(parent)
    , m_engine(engine)
    , m_awakeLock(awakeLock)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(1, 1);
    m_subtitles = new SubtitleLayer(this);

    if (engine) {
        connect(engine, &PlaybackEngine::changed, this, &VideoWidget::updateAwakeLock);
        connect(engine, &PlaybackEngine::subtitleTextChanged, m_subtitles, &SubtitleLayer::setText);
        // The signal reports later changes only, so text already showing is fetched once here.
        m_subtitles->setText(engine->subtitleText());
    }
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended)
            pauseForBackground();
    });
}

VideoWidget::~VideoWidget()
{
    // Done here rather than left to the base destructor, while the members the cleanup uses still
    // exist.
    freeRenderContext();
    if (m_holdingLock && m_awakeLock)
        m_awakeLock->release();
}

void VideoWidget::setFit(VideoFit fit)
{
    // view() may be called on every redraw of the player: only a change reaches mpv.
    if (fit == m_fit)
        return;
    m_fit = fit;
    if (m_engine)
        m_engine->applyFit(fit);
}

void VideoWidget::setSubtitleStyle(const SubtitleStyle& style)
{
    m_subtitles->setStyle(style);
}

void VideoWidget::initializeGL()
{
    // A reparented widget gets a new GL context: the old render context died with the
    // old one (aboutToBeDestroyed), and a new one is made here.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoWidget::freeRenderContext,
            Qt::DirectConnection);
    // With a render context already in place, a second one is not made; without an engine core,
    // paintGL() fills the widget with black.
    if (!m_engine || !m_engine->handle() || m_render)
        return;

    mpv_opengl_init_params glInit{procAddress, nullptr};
    std::vector<mpv_render_param> params{
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
    };
#ifdef CORVEL_HAVE_X11_INTERFACE
    // The native display lets mpv load hardware-decoding interop; the "software" decoder
    // mode creates the output without it.
    if (m_engine->hardwareAcceleration()) {
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            if (Display* display = x11->display())
                params.push_back({MPV_RENDER_PARAM_X11_DISPLAY, display});
        }
    }
#endif
    // mpv reads the list up to this entry, so it must come last.
    params.push_back({MPV_RENDER_PARAM_INVALID, nullptr});

    if (MpvLibrary::get()->render_context_create(&m_render, m_engine->handle(), params.data()) < 0) {
        qWarning("VideoWidget: mpv render context could not be created");
        m_render = nullptr;
        return;
    }
    MpvLibrary::get()->render_context_set_update_callback(m_render, onRenderUpdate, this);
    // initializeGL() can run again for a new GL context; the unique connection keeps one swap from
    // being reported twice.
    connect(this, &QOpenGLWidget::frameSwapped, this, &VideoWidget::onFrameSwapped, Qt::UniqueConnection);
    m_engine->applyFit(m_fit);
    m_engine->attachOutput();
}

namespace {
// The UI thread's longest render call (read and reset by takeLongestRenderMs, same thread).
qint64 longestRenderNs = 0;
}  // namespace

void VideoWidget::paintGL()
{
    // mpv draws in device pixels: 800 by 450 at ratio 1.5 becomes 1200 by 675.
    const qreal ratio = devicePixelRatioF();
    const int w = qRound(width() * ratio);
    const int h = qRound(height() * ratio);
    if (!m_render) {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        return;
    }
    const MpvLibrary* api = MpvLibrary::get();
    m_newPicture = false;
    if (m_engine && m_engine->awaitingPicture()) {
        // A new picture, not a redraw of the last one: the first of the file just opened.
        mpv_render_frame_info next{};
        mpv_render_param info{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next};
        m_newPicture = api->render_context_get_info(m_render, info) >= 0
                       && (next.flags & MPV_RENDER_FRAME_INFO_PRESENT)
                       && !(next.flags & MPV_RENDER_FRAME_INFO_REDRAW);
    }
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), w, h, 0};
    // OpenGL counts rows from the bottom, so without the flip the picture would be upside down.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    QElapsedTimer timer;
    timer.start();
    api->render_context_render(m_render, params);
    const qint64 took = timer.nsecsElapsed();
    if (took > longestRenderNs)
        longestRenderNs = took;
}

double VideoWidget::takeLongestRenderMs()
{
    // Reading also resets the maximum: 12,500,000 ns returns 12.5, and a second call with no
    // render in between returns 0.
    return double(std::exchange(longestRenderNs, 0)) / 1e6;
}

void VideoWidget::onFrameReady()
{
    if (m_render)
        update();
}

void VideoWidget::onFrameSwapped()
{
    if (!m_render)
        return;
    MpvLibrary::get()->render_context_report_swap(m_render);
    // Reported after the swap, not after the render, so the engine hears of the picture once it
    // has been presented; clearing the flag first keeps it to one report.
    if (m_newPicture) {
        m_newPicture = false;
        if (m_engine)
            m_engine->notePictureShown();
    }
}

void VideoWidget::freeRenderContext()
{
    if (!m_render)
        return;
    // Freed under its GL context, before the core, and nulled: aboutToBeDestroyed fires
    // again from ~QOpenGLWidget.
    makeCurrent();
    // The callback goes first, so mpv's thread does not post to this widget through a context
    // being freed.
    MpvLibrary::get()->render_context_set_update_callback(m_render, nullptr, nullptr);
    MpvLibrary::get()->render_context_free(m_render);
    m_render = nullptr;
    m_newPicture = false;
    doneCurrent();
}

void VideoWidget::detachEngine()
{
    // The context needs the core that the engine is about to destroy, so it goes first. With
    // m_engine null, updateAwakeLock() then gives up a held lock.
    freeRenderContext();
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    m_engine = nullptr;
    updateAwakeLock();
    m_subtitles->setText({});
    update();
}

void VideoWidget::resizeEvent(QResizeEvent* event)
{
    QOpenGLWidget::resizeEvent(event);
    m_subtitles->setGeometry(rect());
}

void VideoWidget::showEvent(QShowEvent* event)
{
    QOpenGLWidget::showEvent(event);
    QWidget* top = window();
    // Reparenting can change the top-level window, so the filter moves with it; otherwise
    // minimising the old window would still pause playback.
    if (top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        if (top && top != this)
            top->installEventFilter(this);
    }
    updateAwakeLock();
}

void VideoWidget::hideEvent(QHideEvent* event)
{
    QOpenGLWidget::hideEvent(event);
    updateAwakeLock();
}

bool VideoWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The state change event is sent after the state has changed, so isMinimized() reads the new
    // one. The event is passed on, not consumed.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange
        && m_watchedWindow->isMinimized())
        pauseForBackground();
    return QOpenGLWidget::eventFilter(watched, event);
}

void VideoWidget::pauseForBackground()
{
    if (m_engine && m_engine->playing())
        m_engine->pause();
}

void VideoWidget::updateAwakeLock()
{
    const bool hold = m_engine && m_engine->playing() && isVisible();
    // Acting on changes only keeps acquire() and release() paired: a second changed() while
    // playing does not acquire again.
    if (hold == m_holdingLock)
        return;
    m_holdingLock = hold;
    if (!m_awakeLock)
        return;
    if (hold)
        m_awakeLock->acquire();
    else
        m_awakeLock->release();
}
