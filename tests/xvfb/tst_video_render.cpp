// The video widget renders real video through mpv's render API in a shown window.
#include "platform/awake_lock.h"
#include "player/mpv_engine.h"
#include "player/subtitle_layer.h"
#include "player/video_widget.h"
#include "screens/navigator.h"
#include "screens/player/player_screen.h"
#include "services/settings.h"

#include <QApplication>
#include <QPushButton>

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

// A 4:3 picture in one bright colour, made by mpv itself: anything black in the window
// is not picture.
const QString kTestSource = QStringLiteral("av://lavfi:color=c=0x3399ff:size=320x240:rate=25");

class CountingAwakeLock : public AwakeLock
{
public:
    void acquire() override
    {
        if (!m_held)
            ++acquisitions;
        m_held = true;
    }
    void release() override { m_held = false; }
    bool held() const override { return m_held; }

    int acquisitions = 0;

private:
    bool m_held = false;
};

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 16 && qGreen(pixel) < 16 && qBlue(pixel) < 16;
}

// Share of non-black pixels in a column of the image (sampled every 4 rows).
double litShareOfColumn(const QImage& image, int x)
{
    int lit = 0;
    int total = 0;
    for (int y = 0; y < image.height(); y += 4, ++total)
        lit += isBlack(image.pixel(x, y)) ? 0 : 1;
    return total ? double(lit) / total : 0.0;
}

}  // namespace

class TestVideoRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rendersVideo_data();
    void rendersVideo();
    void fitModes();
    void subtitleLayerPlacement();
    void pictureShownWhenTheNewPictureIsUp();
    void awakeLockFollowsPlayback();
    void minimisingPauses();
    void engineDisposedBeforeTheView();
    void viewDestroyedBeforeTheEngine();
    void keysStayWithTheWindowAcrossThePlayer();

private:
    bool startPlaying(const QString& decoder = QStringLiteral("compat"), bool openFirst = false);
    QImage grab();

    QTemporaryDir m_dir;
    CountingAwakeLock m_lock;
    std::unique_ptr<MpvEngine> m_engine;
    std::unique_ptr<QSignalSpy> m_errors;  // every error event since the engine was made
    std::unique_ptr<QWidget> m_window;
    VideoWidget* m_view = nullptr;
};

void TestVideoRender::initTestCase()
{
    QVERIFY(m_dir.isValid());
    qputenv("XDG_CACHE_HOME", m_dir.filePath(QStringLiteral("cache")).toUtf8());
}

void TestVideoRender::init()
{
    m_lock = CountingAwakeLock();
}

void TestVideoRender::cleanup()
{
    m_window.reset();
    m_errors.reset();
    m_engine.reset();
    m_view = nullptr;
}

bool TestVideoRender::startPlaying(const QString& decoder, bool openFirst)
{
    MpvEngineOptions options;
    options.audioOutput = QStringLiteral("null");
    m_engine = std::make_unique<MpvEngine>(decoder, QString(), QString(), &m_lock, options);
    if (!m_engine->isValid())
        return false;
    QSignalSpy frames(m_engine.get(), &PlaybackEngine::firstFrame);
    m_errors = std::make_unique<QSignalSpy>(m_engine.get(), &PlaybackEngine::errorOccurred);

    // A wide window: a 4:3 picture fitted inside leaves black bars left and right.
    m_window = std::make_unique<QWidget>();
    m_window->resize(480, 200);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = qobject_cast<VideoWidget*>(m_engine->view(VideoFit::Contain, SubtitleStyle{}));
    if (!m_view)
        return false;
    layout->addWidget(m_view);
    // The player screen opens in the same turn as it builds the view, before the view's
    // GL context exists: the video output is attached while the file loads.
    if (openFirst)
        m_engine->open(kTestSource);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    if (!QTest::qWaitFor([&] { return m_view->rendering(); }, 5000))
        return false;
    if (!openFirst)
        m_engine->open(kTestSource);
    return frames.count() > 0 || frames.wait(15000);
}

QImage TestVideoRender::grab()
{
    QTest::qWait(150);  // let a few frames reach the widget
    return m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// The player's video view is the first OpenGL surface of its window, which the toolkit then
// makes anew: the window stays the active one, so the keys reach the player and, once it
// closes, the page it was opened from (whose button has the focus again).
void TestVideoRender::keysStayWithTheWindowAcrossThePlayer()
{
    Settings settings;
    m_window = std::make_unique<QWidget>();
    m_window->resize(640, 400);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* navigator = new Navigator(m_window.get());
    layout->addWidget(navigator);
    auto* page = new QPushButton(QStringLiteral("Play"));
    page->setObjectName(QStringLiteral("pageAction"));
    navigator->push(page);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    page->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), page);

    AppContext context;
    context.settings = &settings;
    context.navigator = navigator;
    PlayItem item;
    item.title = QStringLiteral("Test pattern");
    item.url = kTestSource;
    qputenv("CORVEL_MPV_AO", "null");
    auto* player = new PlayerScreen(context, {item}, 0, false);
    navigator->push(player);
    QVERIFY(player->session()->engine());
    QTRY_VERIFY_WITH_TIMEOUT(!player->session()->awaitingPicture(), 15000);
    QTRY_VERIFY(m_window->isActiveWindow());
    QTRY_VERIFY(QApplication::focusWidget()
                && (QApplication::focusWidget() == player || player->isAncestorOf(QApplication::focusWidget())));

    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_COMPARE(navigator->top(), page);
    QTRY_COMPARE(QApplication::focusWidget(), page);
}

void TestVideoRender::rendersVideo_data()
{
    QTest::addColumn<QString>("decoder");
    QTest::addColumn<bool>("openFirst");
    QTest::newRow("compat") << "compat" << false;
    QTest::newRow("software") << "software" << false;
    QTest::newRow("opened before the view is shown") << "compat" << true;
}

void TestVideoRender::rendersVideo()
{
    QFETCH(QString, decoder);
    QFETCH(bool, openFirst);
    QVERIFY(startPlaying(decoder, openFirst));

    QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 240) > 0.9, 5000);
    const QImage image = grab();
    QCOMPARE(image.size(), m_view->size() * m_view->devicePixelRatio());

    // Attaching the output and probing hardware decoders are no playback errors.
    QTest::qWait(300);
    QCOMPARE(m_errors->count(), 0);
}

void TestVideoRender::fitModes()
{
    QVERIFY(startPlaying());
    // Contain: the picture centred, black bars at the sides.
    QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 240) > 0.9, 5000);
    QCOMPARE(litShareOfColumn(grab(), 8), 0.0);
    QCOMPARE(litShareOfColumn(grab(), 471), 0.0);

    // Cover and fill reach the edges.
    for (const VideoFit fit : {VideoFit::Cover, VideoFit::Fill}) {
        m_engine->view(fit, SubtitleStyle{});
        QCOMPARE(m_view->fit(), fit);

        QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 8) > 0.9, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 471) > 0.9, 5000);
    }

    m_engine->view(VideoFit::Contain, SubtitleStyle{});
    QTRY_COMPARE_WITH_TIMEOUT(litShareOfColumn(grab(), 8), 0.0, 5000);
}

void TestVideoRender::subtitleLayerPlacement()
{
    QVERIFY(startPlaying());
    m_window->resize(640, 400);
    QTRY_COMPARE(m_view->size(), QSize(640, 400));
    SubtitleStyle style;
    style.fontSize = 32 * 1.3;
    m_engine->view(VideoFit::Contain, style);
    SubtitleLayer* layer = m_view->subtitleLayer();
    QCOMPARE(layer->style().fontSize, 41.6);
    QCOMPARE(layer->geometry(), m_view->rect());
    QVERIFY(layer->isVisible());

    layer->setText(QStringLiteral("A long subtitle line that has to wrap inside the margins\nsecond line"));
    const QRectF text = layer->textRect();
    QVERIFY(!text.isEmpty());
    QCOMPARE(text.bottom(), qreal(m_view->height() - SubtitleLayer::kBottomMargin));
    QVERIFY(text.top() > 0);
    QVERIFY(text.left() >= SubtitleLayer::kSideMargin);
    QVERIFY(text.right() <= m_view->width() - SubtitleLayer::kSideMargin);
    QVERIFY(qAbs((text.left() + text.right()) / 2 - m_view->width() / 2.0) < 1.0);
    // Three or more lines of 1.4 x the font size: the long line wrapped.
    QVERIFY(text.height() >= 3 * 41.6 * 1.4 - 0.5);

    // The widget's own picture (video plus layer) shows the white text in that area.
    const QImage shot = m_view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = shot.devicePixelRatio();
    int white = 0;
    for (int y = int(text.top() * ratio); y < int(text.bottom() * ratio); ++y) {
        for (int x = int(text.left() * ratio); x < int(text.right() * ratio); ++x) {
            const QRgb p = shot.pixel(x, y);
            white += qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) > 230;
        }
    }
    QVERIFY2(white > 50, qPrintable(QString::number(white)));

    // Raised above the player's controls, and back down.
    style.bottomMargin = 140;
    m_engine->view(VideoFit::Contain, style);
    QCOMPARE(layer->textRect().bottom(), qreal(m_view->height() - 140));
    QCOMPARE(layer->textRect().height(), text.height());
    m_engine->view(VideoFit::Contain, SubtitleStyle{});
    QCOMPARE(layer->textRect().bottom(), qreal(m_view->height() - SubtitleLayer::kBottomMargin));

    layer->setText({});
    QVERIFY(layer->textRect().isEmpty());
}

// pictureShown() comes once per open, when the view has put up a picture of the file just
// opened: what the view renders at that moment is the new picture, not the one before.
void TestVideoRender::pictureShownWhenTheNewPictureIsUp()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 240) > 0.9, 5000);

    QList<QRgb> centres;
    connect(m_engine.get(), &PlaybackEngine::pictureShown, this, [&] {
        const QImage shot = m_view->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        centres.append(shot.pixel(shot.width() / 2, shot.height() / 2));
    });
    const QStringList sources = {QStringLiteral("av://lavfi:color=c=0xff3300:size=320x240:rate=25"), kTestSource};
    for (const QString& source : sources) {
        const qsizetype before = centres.size();
        m_engine->open(source);
        QTRY_COMPARE_WITH_TIMEOUT(centres.size(), before + 1, 15000);
        const QRgb centre = centres.last();
        const bool red = source != kTestSource;
        QVERIFY2(red ? qRed(centre) > 200 && qBlue(centre) < 60 : qBlue(centre) > 200 && qRed(centre) < 100,
                 qPrintable(QString::number(centre, 16)));
        // Redraws of that picture and its next frames are not reported again.
        m_window->resize(m_window->width() + 20, m_window->height());
        QTest::qWait(300);
        QCOMPARE(centres.size(), before + 1);
    }
}

void TestVideoRender::awakeLockFollowsPlayback()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY(m_lock.held());
    m_engine->playOrPause();
    QTRY_VERIFY(!m_lock.held());
    m_engine->playOrPause();
    QTRY_VERIFY(m_lock.held());
    QCOMPARE(m_lock.acquisitions, 2);
    m_window->hide();
    QVERIFY(!m_lock.held());
    m_window->show();
    QVERIFY(m_lock.held());
    m_window.reset();  // the view goes away: the lock goes with it
    QVERIFY(!m_lock.held());
}

void TestVideoRender::minimisingPauses()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY(m_engine->playing());
    m_window->showMinimized();
    QTRY_VERIFY(!m_engine->playing());
    // Not resumed when the window comes back.
    m_window->showNormal();
    QTest::qWait(300);
    QVERIFY(!m_engine->playing());
}

void TestVideoRender::engineDisposedBeforeTheView()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 240) > 0.9, 5000);
    m_engine->dispose();
    QVERIFY(!m_view->rendering());
    QVERIFY(!m_lock.held());
    // The orphaned view paints black and survives being shown and resized.
    QCOMPARE(litShareOfColumn(grab(), 240), 0.0);
    m_window->resize(300, 300);
    QTest::qWait(100);
    m_window.reset();
    m_engine.reset();
}

void TestVideoRender::viewDestroyedBeforeTheEngine()
{
    QVERIFY(startPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(litShareOfColumn(grab(), 240) > 0.9, 5000);
    m_window.reset();  // frees the render context while the core plays
    QTest::qWait(300);
    QVERIFY(m_engine->isValid());
    QCOMPARE(m_errors->count(), 0);
    m_engine->dispose();
    m_engine.reset();
}

QTEST_MAIN(TestVideoRender)
#include "tst_video_render.moc"
