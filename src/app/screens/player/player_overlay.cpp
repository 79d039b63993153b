/*
 * Builds the control layer drawn over the picture: a shaded top bar with title and programme
 * texts, and a shaded bottom bar with an optional seek row and the transport buttons. The
 * constructor fixes which controls exist from the session's items; refresh() then reads the
 * session and only shows, hides or updates them. Buttons call the session directly or emit a
 * signal for the owner. Logos and programmes are fetched on demand into maps keyed by address or
 * guide id, and each answer redraws only if its channel is still the current one. Arrow keys pass
 * through rowKey(), which moves the focus between the rows by the names handle() knows.
 */
#include "screens/player/player_overlay.h"

#include "l10n.h"
#include "services/archive_window.h"
#include "player/playback_session.h"
#include "services/app_state.h"
#include "services/catalog_source.h"
#include "services/guide/guide_data.h"
#include "services/guide/stored_now_next.h"
#include "services/settings.h"
#include "services/task_runner.h"
#include "theme/app_palette.h"
#include "theme/focus_look.h"
#include "theme/xt.h"
#include "widgets/input/focus_tile.h"
#include "theme/icons.h"
#include "widgets/images/image_loader.h"
#include "widgets/paint/shaped_text.h"

#include <QBoxLayout>
#include <QCoro/QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStyle>
#include <QUrl>
#include <algorithm>

using namespace std::chrono_literals;

namespace {

// The bottom bar's shading reaches this far above its controls.
constexpr int kBottomShade = 28;

// An overlay button: a round, transparent focus tile with a white icon. Arrow keys go to
// the row handler first; what it leaves goes on to the usual focus movement.
class OverlayButton : public FocusTile
{
public:
    using FocusTile::FocusTile;
    std::function<bool(QKeyEvent*)> keyHandler;
    QLabel* icon = nullptr;
    QString iconName;
    int iconSize = 34;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // A handler that returns true has used the key, so the tile's own key handling must not
        // see it as well. With no handler set, or on false, the base class decides.
        if (keyHandler && keyHandler(event)) {
            event->accept();
            return;
        }
        FocusTile::keyPressEvent(event);
    }
};

// The seek bar: holds the "seekbar" handle, shows an accent ring while focused; the slider
// inside never takes the focus itself.
class SeekBarBox : public QWidget
{
public:
    explicit SeekBarBox(QWidget* parent)
        : QWidget(parent)
    {
        // The box itself takes the focus, because the slider inside is set to NoFocus. This way
        // arrow keys reach keyHandler and not QSlider's own value stepping.
        setFocusPolicy(Qt::StrongFocus);
        setProperty("remoteOwnArrows", true);
    }
    std::function<bool(QKeyEvent*)> keyHandler;
    std::function<void()> onFocusIn;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (keyHandler && keyHandler(event)) {
            event->accept();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }
    void paintEvent(QPaintEvent*) override
    {
        // The ring is the only thing this widget paints, so without focus there is nothing to draw
        // and the slider inside stands alone.
        if (!hasFocus())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Xt xt = Xt::of(this);
        p.setPen(QPen(xt.focusRing, FocusLook::kRingWidth));
        p.setBrush(FocusLook::fill(xt, Qt::transparent, false, true));
        // The pen straddles the outline, so the shape is drawn 1.5 px inside the widget to leave
        // room for its outer half. Half the height as radius rounds both ends.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), height() / 2.0, height() / 2.0);
    }
};

// A bar shaded from black at its outer edge to transparent.
class ShadeBar : public QWidget
{
public:
    ShadeBar(bool top, QWidget* parent)
        : QWidget(parent)
        , m_top(top)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        const QColor black(0, 0, 0, 200);
        const QColor clear(0, 0, 0, 0);
        // Position 0 is the upper edge and 1 the lower. The top bar runs from alpha 200 down to 0,
        // the bottom bar from 0 up to 200, so the dark side always lies at the edge of the screen.
        g.setColorAt(0, m_top ? black : clear);
        g.setColorAt(1, m_top ? clear : black);
        p.fillRect(rect(), g);
    }

private:
    bool m_top;
};

// One line of text cut with an ellipsis when it does not fit.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout squeeze the label as far as it must. QLabel's own hint
    // would ask for the whole text and let a long title push the buttons out of the top bar.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Shaped in the title's own direction, placed at the interface's start side: a
        // Latin title in an Arabic overlay stays at the right edge with its ellipsis last.
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        ShapedText::draw(p, rect(), ShapedText::lines(text(), font(), width(), 1, layoutDirection()), font(),
                         QStyle::visualAlignment(layoutDirection(), alignment()));
    }
};

void setWhite(QWidget* w)
{
    // Works on a copy of the widget's palette, so roles other than the two text colours stay as
    // they were.
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    pal.setColor(QPalette::Text, Qt::white);
    w->setPalette(pal);
}

bool isFocusable(const QWidget* w)
{
    // NoFocus has no TabFocus bit, so labels and the controls setInteractive(false) has switched
    // off drop out. isVisible() also looks at the parents: a button in a hidden row does not
    // count.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
}

} // namespace

// The session is kept as a plain pointer and used until the overlay goes, so it must outlive it.
// Its item list must not be empty, as the refresh() at the end reads the current item. Whether
// there are several items, a live channel or an archive is asked once here; a session that changes
// in these respects needs a new overlay.
PlayerOverlay::PlayerOverlay(PlaybackSession* session, const Settings* settings, const QString& lang,
                             QWidget* parent, GuideData* guide)
    : QWidget(parent)
    , m_settings(settings)
    , m_session(session)
{
    setObjectName(QStringLiteral("playerOverlay"));
    // Runs before the labels exist; setGuide() checks m_programme for that reason and only stores
    // and connects the guide. The text itself comes with refresh() at the end.
    if (guide)
        setGuide(guide);
    setWhite(this);
    const bool live = session->live();
    const bool several = session->items().size() > 1;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar, in reading order.
    auto* top = new ShadeBar(true, this);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(16, 12, 16, 28);
    topRow->setSpacing(8);

    // The arrow icon is picked for the reading direction at this moment; refresh() does not pick
    // it again.
    m_back = makeButton(Icons::back(layoutDirection()), [this] { emit closeRequested(); }, 28);
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setFocusPolicy(Qt::NoFocus);  // pointer only
    topRow->addWidget(m_back);

    m_logo = new QLabel(top);
    m_logo->setFixedSize(56, 40);
    m_logo->setAlignment(Qt::AlignCenter);
    m_logo->setVisible(false);
    topRow->addWidget(m_logo);

    m_number = new QLabel(top);
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(20);
    m_number->setFont(bold);
    topRow->addWidget(m_number);

    m_title = new ElidedLabel(top);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(bold);
    m_title->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setWhite(m_title);
    m_programme = new ElidedLabel(top);
    m_programme->setObjectName(QStringLiteral("programme"));
    m_programme->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_programme->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QPalette dimmed = m_programme->palette();
    dimmed.setColor(QPalette::WindowText, QColor(255, 255, 255, 190));
    m_programme->setPalette(dimmed);
    m_programme->setVisible(false);
    m_upNext = new ElidedLabel(top);
    m_upNext->setObjectName(QStringLiteral("upNext"));
    m_upNext->setAlignment(Qt::AlignVCenter | Qt::AlignLeading);
    m_upNext->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_upNext->setPalette(dimmed);
    m_upNext->setVisible(false);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(2);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_programme);
    titleColumn->addWidget(m_upNext);
    topRow->addLayout(titleColumn, 1);

    m_badge = new QLabel(Tr::tr(lang, QStringLiteral("live_badge")), top);
    m_badge->setObjectName(QStringLiteral("liveBadge"));
    // The badge has its own style sheet because its colours are fixed, unlike the channel number,
    // which takes the accent of the chosen palette in refresh().
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: #E53935; color: white; font-weight: bold;"
                                          " border-radius: 4px; padding: 2px 8px; }"));
    m_badge->setVisible(live);
    topRow->addWidget(m_badge);

    m_topTracks = makeButton(QStringLiteral("subtitles"), [this] { emit tracksRequested(); }, 28, {},
                       Tr::tr(lang, QStringLiteral("tracks")));
    m_topTracks->setObjectName(QStringLiteral("topTracks"));
    topRow->addWidget(m_topTracks);
    // The object name "top" belongs to this button: handle("top") returns it, so moving up from
    // the lower rows lands here. Unlike the track button beside it, refresh() never hides it.
    m_fit = makeButton(QStringLiteral("aspect_ratio"), [this] { emit fitRequested(); }, 28, QStringLiteral("top"),
                 Tr::tr(lang, QStringLiteral("aspect")));
    topRow->addWidget(m_fit);
    m_info = makeButton(QStringLiteral("info"), [this] { emit infoRequested(); }, 28, {},
                  Tr::tr(lang, QStringLiteral("streamInfo")));
    m_info->setObjectName(QStringLiteral("topInfo"));
    topRow->addWidget(m_info);

    for (FocusTile* b : {m_topTracks, m_fit, m_info}) {
        // The cast holds because these three come from makeButton(), which creates nothing but
        // OverlayButton. No row is passed, so Left and Right are left to the tile's usual focus
        // movement; only Down is handled. On a live channel it goes to the play button, since the
        // seek bar may be missing or hidden there.
        static_cast<OverlayButton*>(b)->keyHandler = [this](QKeyEvent* e) {
            return rowKey(e, nullptr, m_session->live() ? handle(QStringLiteral("play")) : handle(QStringLiteral("seekbar")));
        };
    }

    column->addWidget(top);
    column->addStretch(1);

    // Bottom bar, always left to right.
    auto* bottom = new ShadeBar(false, this);
    // Set on the bar and inherited by its children, so time runs to the right and "previous" stays
    // left of "next" in a right-to-left interface too.
    bottom->setLayoutDirection(Qt::LeftToRight);
    m_bottomBar = bottom;
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(24, kBottomShade, 24, 16);
    bottomColumn->setSpacing(6);

    m_lang = lang;
    // Channels with an archive get the seek row too: it spans the programme while one plays
    // from the archive.
    const bool archive = live && std::any_of(session->items().cbegin(), session->items().cend(), [](const PlayItem& i) {
        // One such item anywhere in the list is enough. Stepping can reach it later, and the row
        // is not built afterwards, only shown or hidden.
        return i.archiveDays > 0 || (i.ref && i.ref->isArchive());
    });
    if (!live || archive) {
        m_seekRow = new QWidget(bottom);
        auto* seekLayout = new QHBoxLayout(m_seekRow);
        seekLayout->setContentsMargins(0, 0, 0, 0);
        seekLayout->setSpacing(12);
        m_elapsed = new QLabel(formatTime(0us), m_seekRow);
        m_elapsed->setObjectName(QStringLiteral("elapsed"));
        m_total = new QLabel(formatTime(0us), m_seekRow);
        m_total->setObjectName(QStringLiteral("total"));
        setWhite(m_elapsed);
        setWhite(m_total);

        auto* box = new SeekBarBox(m_seekRow);
        box->setObjectName(QStringLiteral("seekbar"));
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(12, 4, 12, 4);
        m_slider = new QSlider(Qt::Horizontal, box);
        m_slider->setFocusPolicy(Qt::NoFocus);
        // A placeholder range until refresh() sets the maximum to the length in milliseconds.
        m_slider->setRange(0, 1);
        boxLayout->addWidget(m_slider);
        box->keyHandler = [this](QKeyEvent* e) { return onSeekBarKey(e); };
        m_seekBar = box;

        // While the handle is held, refresh() must not set the slider to the playing position, or
        // it would pull the handle away from the pointer.
        connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
        // sliderMoved comes only from the user's dragging, not from setValue(), so the updates in
        // refresh() do not cause seeks. The value is in milliseconds, and each step of the drag
        // seeks at once.
        connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
            m_session->seekTo(std::chrono::milliseconds(value));
        });
        connect(m_slider, &QSlider::sliderReleased, this, [this] { m_dragging = false; });

        seekLayout->addWidget(m_elapsed);
        seekLayout->addWidget(box, 1);
        seekLayout->addWidget(m_total);
        if (archive) {
            m_behindLive = new QLabel(m_seekRow);
            m_behindLive->setObjectName(QStringLiteral("behindLive"));
            setWhite(m_behindLive);
            seekLayout->addWidget(m_behindLive);
        }
        bottomColumn->addWidget(m_seekRow);
    }

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    m_bottomRow = new QWidget(bottom);
    m_bottomRow->setObjectName(QStringLiteral("bottomRow"));
    // The row is only a container; the focus belongs to the buttons in it, among which rowKey()
    // moves.
    m_bottomRow->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(m_bottomRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (several) {
        m_previous = makeButton(QStringLiteral("skip_previous"), [this] { m_session->stepItem(-1); });
        m_previous->setObjectName(QStringLiteral("previous"));
        row->addWidget(m_previous);
    }
    if (!live) {
        m_rewind = makeButton(QStringLiteral("replay_10"), [this] { m_session->seekBySeconds(-10); });
        m_rewind->setObjectName(QStringLiteral("rewind"));
        row->addWidget(m_rewind);
    }
    m_play = makeButton(QStringLiteral("play_arrow"), [this] { m_session->playOrPause(); }, 52, QStringLiteral("play"));
    row->addWidget(m_play);
    if (!live) {
        m_forward = makeButton(QStringLiteral("forward_10"), [this] { m_session->seekBySeconds(10); });
        m_forward->setObjectName(QStringLiteral("forward"));
        row->addWidget(m_forward);
    }
    if (several) {
        m_next = makeButton(QStringLiteral("skip_next"), [this] { m_session->stepItem(1); });
        m_next->setObjectName(QStringLiteral("next"));
        row->addWidget(m_next);
    }
    if (live) {
        m_bottomTracks = makeButton(QStringLiteral("subtitles"), [this] { emit tracksRequested(); }, 30, {},
                              Tr::tr(lang, QStringLiteral("tracks")));
        m_bottomTracks->setObjectName(QStringLiteral("bottomTracks"));
        row->addWidget(m_bottomTracks);
        m_bottomInfo = makeButton(QStringLiteral("info"), [this] { emit infoRequested(); }, 30, {},
                            Tr::tr(lang, QStringLiteral("streamInfo")));
        m_bottomInfo->setObjectName(QStringLiteral("bottomInfo"));
        row->addWidget(m_bottomInfo);
        m_record = makeButton(QStringLiteral("fiber_manual_record"), [this] { emit recordRequested(); }, 30, {},
                              Tr::tr(lang, QStringLiteral("record")));
        m_record->setObjectName(QStringLiteral("record"));
        m_record->setAccessibleName(Tr::tr(lang, QStringLiteral("record")));
        row->addWidget(m_record);
        if (archive) {
            m_startOver = makeButton(QStringLiteral("first_page"), [this] { m_session->startOver(); }, 30, {},
                                     Tr::tr(lang, QStringLiteral("guideStartOver")));
            m_startOver->setObjectName(QStringLiteral("startOver"));
            m_startOver->setAccessibleName(Tr::tr(lang, QStringLiteral("guideStartOver")));
            // Placed directly before the play button. The index is looked up because a "previous"
            // button stands in front when there are several items.
            row->insertWidget(row->indexOf(m_play), m_startOver);
            m_backToLive = makeButton(QStringLiteral("last_page"), [this] { m_session->backToLive(); }, 30, {},
                                      Tr::tr(lang, QStringLiteral("backToLive")));
            m_backToLive->setObjectName(QStringLiteral("backToLive"));
            m_backToLive->setAccessibleName(Tr::tr(lang, QStringLiteral("backToLive")));
            row->addWidget(m_backToLive);
        }
    }
    // Must come after the last button is added: addWidget() has made the buttons children of
    // m_bottomRow by then, and one added later would have no key handler.
    for (QWidget* w : m_bottomRow->findChildren<FocusTile*>()) {
        static_cast<OverlayButton*>(w)->keyHandler = [this](QKeyEvent* e) {
            // Asked at each key press, as refresh() shows and hides the seek row while a live
            // channel plays. With the row showing, Up goes to the seek bar; on a live channel
            // without it, Up goes to the top bar, because a hidden widget cannot take the focus.
            const bool seekRow = m_seekRow && m_seekRow->isVisible();
            return rowKey(e, m_session->live() && !seekRow ? handle(QStringLiteral("top")) : handle(QStringLiteral("seekbar")),
                           nullptr, m_bottomRow);
        };
    }

    controls->addStretch(1);
    controls->addWidget(m_bottomRow);
    controls->addStretch(1);
    bottomColumn->addLayout(controls);
    column->addWidget(bottom);

    // Fills in the texts, icons and visibility for the current item, and starts the first logo and
    // programme requests. It reads nearly every member set above, so it has to stay last.
    refresh();
}

FocusTile* PlayerOverlay::makeButton(const QString& icon, std::function<void()> action, int size, const QString& handle,
                               const QString& tooltip)
{
    // The overlay is only the first parent: adding the button to a bar's layout moves it to that
    // bar, which then owns it.
    auto* button = new OverlayButton(this);
    button->iconSize = size;
    button->setColor(QColor(Qt::transparent));
    button->setFlat(true);
    // Half the icon plus the 8 px padding: a 34 px icon gives 25, half of the 50 px that icon and
    // padding take, hence a round button.
    button->setRadius(size / 2.0 + 8);
    button->setFocusScale(1.15);
    button->setPadding(QMargins(8, 8, 8, 8));
    button->setContentsMargins(4, 4, 4, 4);
    button->setProperty("remoteOwnArrows", true);
    if (!handle.isEmpty())
        button->setObjectName(handle);
    if (!tooltip.isEmpty())
        button->setToolTip(tooltip);
    button->icon = new QLabel(button);
    button->icon->setFixedSize(size, size);
    button->icon->setAlignment(Qt::AlignCenter);
    button->contentLayout()->addWidget(button->icon);
    // Needs iconSize and the icon label, both set above: the pixmap is drawn at that size and put
    // into that label.
    setButtonIcon(button, icon);
    button->setOnActivate(std::move(action));
    // setInteractive() goes through this list, so a button missing from it would keep its focus
    // policy and its mouse events when the overlay is switched off.
    m_buttons.append(button);
    return button;
}

void PlayerOverlay::setButtonIcon(FocusTile* tile, const QString& icon)
{
    // Valid only for tiles from makeButton(); another kind of FocusTile has no icon label or name
    // to work on.
    auto* button = static_cast<OverlayButton*>(tile);
    // refresh() calls this every time for the play button; comparing names spares drawing the same
    // icon again.
    if (button->iconName == icon)
        return;
    button->iconName = icon;
    const QIcon drawn = Icons::icon(icon, QColor(Qt::white), button->iconSize);
    // When no icon can be drawn for the name, the picture already in the label stays.
    if (!drawn.isNull())
        button->icon->setPixmap(drawn.pixmap(button->iconSize, button->iconSize));
}

void PlayerOverlay::showLogo()
{
    const QList<PlayItem>& items = m_session->items();
    const int index = m_session->index();
    const QString& url = items.at(index).logo;
    // The logo is touched only when the address changes. An address not loaded yet gives a null
    // pixmap from value(), which clears the last channel's logo at once, and takeLogo() fills the
    // space later.
    if (url != m_logoUrl) {
        m_logoUrl = url;
        m_logo->setVisible(!url.isEmpty());
        m_logo->setPixmap(m_logos.value(url));
        if (!url.isEmpty() && !m_logos.contains(url))
            fetchLogo(url);
    }
    // The channels a zap reaches next.
    if (items.size() > 1) {
        // Adding the size before the modulo keeps the index from going negative and wraps at both
        // ends: with 5 items at index 0, step -1 gives (0 - 1 + 5) % 5 = 4. With two items both
        // steps lead to the same one, and fetchLogo() skips a logo it already has or awaits.
        for (const int step : {1, -1})
            fetchLogo(items.at((index + step + items.size()) % items.size()).logo);
    }
}

void PlayerOverlay::fetchLogo(const QString& address)
{
    if (address.isEmpty() || m_logos.contains(address) || m_logoRequests.contains(address))
        return;
    const QUrl url(address);
    // Only web addresses are passed to the loader; an item with any other kind of address shows an
    // empty logo space.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return;
    // Fetched at the first need, so the signal is connected once. The loader is shared and reports
    // addresses others asked for as well; remove() returns true only for one this overlay awaits.
    if (!m_images) {
        m_images = ImageLoader::instance();
        connect(m_images, &ImageLoader::ready, this, [this](const QString& ready) {
            if (m_logoRequests.remove(ready))
                takeLogo(ready);
        });
    }
    if (!m_images->cached(address).isNull()) {
        takeLogo(address);
        return;
    }
    // A failed fetch is tried again when its channel is shown next.
    m_images->forgetFailure(address);
    // Noted before the request is made, so that ready finds the address in the set however soon it
    // arrives.
    m_logoRequests.insert(address);
    m_images->request(address, this);
}

void PlayerOverlay::takeLogo(const QString& address)
{
    const QImage image = m_images->cached(address);
    // A logo that did not load leaves the space empty until it is asked for again.
    if (image.isNull())
        return;
    // Scaled in device pixels and then marked with the ratio, so the logo is sharp and still fits
    // the 56 x 40 label. At a ratio of 2 the box is 112 x 80 pixels: a square logo becomes 80 x 80
    // and shows as 40 x 40.
    const qreal dpr = m_logo->devicePixelRatioF();
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(QSize(56, 40) * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(dpr);
    m_logos.insert(address, pixmap);
    // Only the channel still shown takes it: a zap may have moved on meanwhile.
    if (address == m_logoUrl)
        m_logo->setPixmap(pixmap);
}

void PlayerOverlay::setGuide(GuideData* guide)
{
    // Drops the old guide's connections to this overlay first; otherwise its changes would go on
    // redrawing the line, and setting the same guide twice would connect it twice.
    if (m_guide)
        disconnect(m_guide, nullptr, this, nullptr);
    m_guide = guide;
    if (guide)
        connect(guide, &GuideData::guideChanged, this, [this] {
            if (m_programme && !m_session->items().isEmpty())
                showProgramme();
        });
    // During construction the label does not exist yet, and without items there is no current
    // channel to look up.
    if (m_programme && !m_session->items().isEmpty())
        showProgramme();
}

void PlayerOverlay::showProgramme()
{
    const QList<PlayItem>& items = m_session->items();
    const int index = m_session->index();
    const QString& id = items.at(index).epgId;
    QString now;
    // The stored guide goes first; the short list fetched from the server serves only channels it
    // does not have. This flag also decides below whether an archive programme can be named.
    const bool stored = m_guide && !id.isEmpty() && m_guide->hasChannel(id);
    const QList<EpgEntry> entries =
        stored ? storedNowAndNext(*m_guide, id, QDateTime::currentDateTimeUtc(), 2) : m_programmes.value(id);
    // On air: the programme now with its times, and the one after it with its start.
    QString upNext;
    const QLocale clock = QLocale::c();
    const auto at = [&](const QDateTime& when) { return clock.toString(when.time(), QStringLiteral("HH:mm")); };
    for (int i = 0; i < entries.size(); ++i) {
        const EpgEntry& entry = entries.at(i);
        // Takes the first entry on air and then the one behind it in the list as next, so the
        // entries must be in order of time. If none is on air, both texts stay empty.
        if (!entry.isNow())
            continue;
        // The times in a left-to-right isolate: they keep their order beside an Arabic title.
        now = Tr::isolatedLtr(at(entry.start()) + QStringLiteral(" – ") + at(entry.end())) + QStringLiteral("  ")
              + entry.title();
        if (i + 1 < entries.size())
            upNext = Tr::tr(m_lang, QStringLiteral("epgNext")) + QStringLiteral("  ")
                     + Tr::isolatedLtr(at(entries.at(i + 1).start())) + QStringLiteral("  ") + entries.at(i + 1).title();
        break;
    }
    // From the archive: the programme on screen, not the one on air.
    if (m_session->timeShifted()) {
        // What is on air now would be wrong beside an archive picture, so both texts are dropped.
        // Only the stored guide can name the past programme; without it the line is left to the
        // archive mark below.
        now.clear();
        upNext.clear();
        const QDateTime at = m_session->playingAt();
        if (stored && at.isValid()) {
            // The guide is asked for a range, so a one-second span around the playing moment
            // stands for that moment; isOn() then picks the programme that really covers it.
            for (const GuideProgramme& p : m_guide->programmes(id, at, at.addSecs(1))) {
                if (p.isOn(at))
                    now = p.title;
            }
        }
    }
    if (const int days = items.at(index).archiveDays; days > 0) {
        const QString mark = ArchiveWindow::mark(m_lang, days);
        // The mark follows the programme, or stands alone when no programme is known, so that a
        // channel with an archive can still be told apart.
        now = now.isEmpty() ? mark : now + QStringLiteral("  ·  ") + mark;
    }
    if (m_programme->text() != now) {
        m_programme->setText(now);
        m_programme->update();
    }
    m_programme->setVisible(!now.isEmpty());
    if (m_upNext->text() != upNext)
        m_upNext->setText(upNext);
    m_upNext->setVisible(!upNext.isEmpty());
    // When the answer arrives it calls showProgramme() again, which leads back here. It stops
    // there because the id is in m_programmes by then.
    fetchProgramme(id);
    // The channels a zap reaches next.
    if (m_session->live() && items.size() > 1) {
        for (const int step : {1, -1})
            fetchProgramme(items.at((index + step + items.size()) % items.size()).epgId);
    }
}

void PlayerOverlay::fetchProgramme(const QString& epgId)
{
    if (epgId.isEmpty() || m_programmes.contains(epgId) || m_programmeRequests.contains(epgId))
        return;
    // The stored guide has it: nothing to ask.
    if (m_guide && m_guide->hasChannel(epgId))
        return;
    AppState* state = m_session->state();
    std::shared_ptr<CatalogSource> api = state ? state->source() : nullptr;
    if (!api)
        return;
    // Marks the request as running. refresh() and guide changes come through here repeatedly and
    // would otherwise ask again before the answer is in.
    m_programmeRequests.insert(epgId);
    // Never fails: an empty list when the server has nothing or does not answer.
    runFor(this, api->shortEpg(epgId, 2), [this, id = epgId](const QList<EpgEntry>& entries) {
        m_programmeRequests.remove(id);
        m_programmes.insert(id, entries);
        if (m_session->item().epgId == id)
            showProgramme();
    });
}

// Names that can be focus targets, plus the button row as a whole. The result is null for an
// unknown name and for a seek bar that was not built; rowKey() takes null as no target and leaves
// the key unused.
QWidget* PlayerOverlay::handle(const QString& name) const
{
    if (name == QLatin1String("play"))
        return m_play;
    if (name == QLatin1String("top"))
        return m_fit;
    if (name == QLatin1String("seekbar"))
        return m_seekBar;
    if (name == QLatin1String("bottomRow"))
        return m_bottomRow;
    return nullptr;
}

PlayerOverlay::~PlayerOverlay()
{
    // The logos still on their way are no longer wanted (the loader may be gone already at
    // the program's end).
    if (m_images)
        m_images->releaseAll(this);
}

int PlayerOverlay::controlsHeight() const
{
    // The bar sits at the bottom at the height its layout asks for (a stretch above it).
    return qMax(0, m_bottomBar->sizeHint().height() - kBottomShade);
}

// Brings each control in line with the session; it keeps no progress of its own and can be called
// as often as wanted. The session must have a current item.
void PlayerOverlay::refresh()
{
    const PlayItem& item = m_session->item();
    const AppPalette& palette = AppPalette::byId(m_settings ? m_settings->paletteId() : QString());
    showLogo();
    showProgramme();
    m_number->setVisible(!item.number.isEmpty());
    m_number->setText(item.number + QStringLiteral("  "));
    QPalette numberPalette = m_number->palette();
    numberPalette.setColor(QPalette::WindowText, palette.accent);
    m_number->setPalette(numberPalette);
    if (m_title->text() != item.title) {
        m_title->setText(item.title);
        m_title->update();
    }

    const bool choices = m_session->hasTrackChoices();
    m_topTracks->setVisible(choices);
    if (m_bottomTracks)
        m_bottomTracks->setVisible(choices);

    PlaybackEngine* engine = m_session->engine();
    // The session may have no engine; the button then offers play.
    const bool playing = engine && engine->playing();
    setButtonIcon(m_play, playing ? QStringLiteral("pause") : QStringLiteral("play_arrow"));

    // A paused live channel counts as behind live as well, even before anything plays from the
    // archive. The flag swaps the live badge for the way back to live and brings up the seek row.
    const bool shifted = m_session->timeShifted() || m_session->livePaused();
    // Behind live, the live badge would say otherwise.
    m_badge->setVisible(m_session->live() && !shifted);
    if (m_backToLive)
        m_backToLive->setVisible(shifted);
    // Offered only at the live edge, and only when the channel has an archive and the stored guide
    // knows the channel.
    if (m_startOver)
        m_startOver->setVisible(!shifted && m_session->hasArchive() && m_guide && m_guide->hasChannel(item.epgId));
    // For a film the row stays visible; only a live channel shows it on and off.
    if (m_seekRow && m_session->live())
        m_seekRow->setVisible(shifted);
    if (m_behindLive) {
        const std::optional<std::chrono::milliseconds> behind = m_session->behindLive();
        m_behindLive->setVisible(behind.has_value());
        // The session counts in milliseconds and formatTime() takes microseconds: 65,000 ms become
        // 65,000,000 and show as "01:05".
        if (behind)
            m_behindLive->setText(Tr::tr(m_lang, QStringLiteral("behindLive"))
                                      .arg(formatTime(std::chrono::microseconds(behind->count() * 1000))));
    }
    if (m_slider) {
        const qint64 position = m_session->position().count();
        const qint64 duration = m_session->length().count();
        m_elapsed->setText(formatTime(std::chrono::microseconds(position * 1000)));
        m_total->setText(formatTime(std::chrono::microseconds(duration * 1000)));
        // QSlider works with int, so a length beyond INT_MAX milliseconds, about 24.8 days, is cut
        // there. Without a length the range is 0 to 1 and the value below is held at 0.
        const int maximum = duration > 0 ? int(std::min<qint64>(duration, INT_MAX)) : 1;
        m_slider->setMaximum(maximum);
        // Without a length there is nothing to drag to.
        m_slider->setAttribute(Qt::WA_TransparentForMouseEvents, duration <= 0 || !m_interactive);
        // A position outside the range is clamped: before the start it gives 0, past the end the
        // maximum. During a drag the handle belongs to the user.
        if (!m_dragging && !m_slider->isSliderDown())
            m_slider->setValue(int(std::clamp<qint64>(position, 0, duration > 0 ? maximum : 0)));
    }
}

void PlayerOverlay::setInteractive(bool on)
{
    if (m_interactive == on)
        return;
    m_interactive = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    for (FocusTile* button : m_buttons) {
        // The back button is for the pointer only and must not gain a focus policy when the others
        // get theirs back.
        if (button != m_back)
            button->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
        button->setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    }
    if (m_seekBar)
        m_seekBar->setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    // The slider's mouse setting depends on m_interactive and on the length together, and
    // refresh() is where the two are combined.
    refresh();
}

bool PlayerOverlay::rowKey(QKeyEvent* event, QWidget* up, QWidget* down, QWidget* row)
{
    // Only presses move the focus; a release passed on here would otherwise move it a second time.
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = event->key();
    if (row && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        QList<QWidget*> members;
        for (QWidget* w : row->findChildren<QWidget*>()) {
            if (isFocusable(w))
                members.append(w);
        }
        // Sorted by place on the screen, not by order of creation, so Left and Right match what
        // the user sees in either layout direction.
        std::stable_sort(members.begin(), members.end(), [](QWidget* a, QWidget* b) {
            return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
        });
        const qsizetype at = std::find_if(members.cbegin(), members.cend(), [](QWidget* w) { return w->hasFocus(); })
                             - members.cbegin();
        // The focus is on none of the row's controls, so there is no place to move from and the
        // key is left to the caller.
        if (at >= members.size())
            return false;
        const qsizetype to = key == Qt::Key_Left ? at - 1 : at + 1;
        // At either end the focus stays put but the key still counts as used, so it cannot leave
        // the row sideways. With four buttons and the last one focused, Right gives index 4, and
        // nothing moves.
        if (to >= 0 && to < members.size())
            members[to]->setFocus(Qt::OtherFocusReason);
        emit interacted();
        return true;
    }
    // A direction without a target stays null and the key goes unused: the top buttons pass no
    // target for Up, the bottom row none for Down.
    QWidget* target = key == Qt::Key_Up ? up : key == Qt::Key_Down ? down : nullptr;
    if (target) {
        target->setFocus(Qt::OtherFocusReason);
        emit interacted();
        return true;
    }
    return false;
}

bool PlayerOverlay::onSeekBarKey(QKeyEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (event->key() == Qt::Key_Right) {
            // The arrows jump five minutes here, against the ten seconds of the rewind and forward
            // buttons. A held key repeats as further presses, each one another jump.
            m_session->seekBy(300s);
            return true;
        }
        if (event->key() == Qt::Key_Left) {
            m_session->seekBy(-300s);
            return true;
        }
    }
    // Left and Right were dealt with above, so only the vertical moves remain: up to the top bar,
    // down to the play button.
    return rowKey(event, handle(QStringLiteral("top")), handle(QStringLiteral("play")));
}

QString PlayerOverlay::formatTime(std::chrono::microseconds duration)
{
    // Negative times show as zero. Each part is cut, not rounded: 3,725,000,000 µs give 1 hour, 62
    // - 60 = 2 minutes and 3725 - 62 * 60 = 5 seconds, shown as "1:02:05".
    const qint64 d = std::max<qint64>(0, duration.count());
    const qint64 hours = d / 3'600'000'000LL;
    const qint64 minutes = d / 60'000'000LL - hours * 60;
    const qint64 seconds = d / 1'000'000LL - (d / 60'000'000LL) * 60;
    const QString mm = QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
    const QString ss = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    // Below one hour the hours are left out, so 65 seconds read "01:05". Hours are not padded and
    // may grow past two digits.
    if (hours < 1)
        return mm + QLatin1Char(':') + ss;
    return QString::number(hours) + QLatin1Char(':') + mm + QLatin1Char(':') + ss;
}
