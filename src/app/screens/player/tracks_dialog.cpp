/*
 * Builds a modal card over its parent from the track lists the engine reports at construction, and
 * applies the user's choice to that engine. The constructor lays out the option tiles, the size
 * picker and the close button; open() then covers the parent and places the focus. Choosing an
 * option, Close, Escape or Back, and a press beside the card all end in done(), which hides the
 * dialog, emits finished() and schedules the deletion. The lists are not read again, so a later
 * change of tracks needs a new dialog.
 */
#include "screens/player/tracks_dialog.h"

#include "l10n.h"
#include "screens/player/track_names.h"
#include "screens/settings/subtitle_size_binding.h"
#include "theme/xt.h"
#include "widgets/controls/clamped_label.h"
#include "widgets/controls/label_fit.h"
#include "widgets/input/focus_tile.h"
#include "widgets/input/remote_keys.h"
#include "widgets/controls/subtitle_size.h"

#include <QBoxLayout>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

namespace {

// The radio mark of an option: a ring, filled with the primary colour when marked.
class RadioMark : public QWidget
{
public:
    RadioMark(bool marked, QWidget* parent)
        : QWidget(parent)
        , m_marked(marked)
    {
        setFixedSize(20, 20);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = Xt::of(this).accent;
        p.setPen(QPen(m_marked ? primary : QColor(255, 255, 255, 150), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on the outline, so the ring covers 1 to 19 and stays inside the
        // 20 px widget. The 8 px dot starts at 6 to share its centre.
        p.drawEllipse(QRectF(2, 2, 16, 16));
        if (m_marked) {
            p.setPen(Qt::NoPen);
            p.setBrush(primary);
            p.drawEllipse(QRectF(6, 6, 8, 8));
        }
    }

private:
    bool m_marked;
};

QLabel* header(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    f.setPixelSize(15);
    label->setFont(f);
    alignToStart(label);
    return label;
}

// A line of text at the start side, as every label of the dialog.
QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    alignToStart(label);
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
    return line;
}

} // namespace

TracksDialog::TracksDialog(PlaybackEngine* engine, Settings* settings, const QString& lang, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("tracksDialog"));
    RemoteKeys::setFocusScope(this);
    setFocusPolicy(Qt::NoFocus);

    m_card = new QFrame(this);
    m_card->setObjectName(QStringLiteral("tracksCard"));
    m_card->setFixedWidth(420);
    // The selector names the card, so the background and the rounded corners do not spread to the
    // widgets inside it. It must match the object name set above.
    m_card->setStyleSheet(QStringLiteral("#tracksCard { background: %1; border-radius: 16px; }")
                              .arg(Xt::of(parent).card.name()));
    auto* cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(20, 18, 20, 14);
    cardColumn->setSpacing(10);

    auto* title = header(Tr::tr(lang, QStringLiteral("tracks")), m_card);
    // header() has already made the font bold; only the size is raised here, from 15 to 19.
    QFont titleFont = title->font();
    titleFont.setPixelSize(19);
    title->setFont(titleFont);
    cardColumn->addWidget(title);

    auto* scroll = new QScrollArea(m_card);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);

    // Without an engine both lists are empty: the dialog then shows the two notes and the Close
    // button, and open() focuses Close.
    const QList<EngineTrack> audio = engine ? engine->audioTracks() : QList<EngineTrack>();
    const QList<EngineTrack> subtitles = engine ? engine->subtitleTracks() : QList<EngineTrack>();

    list->addWidget(header(Tr::tr(lang, QStringLiteral("audio")), body));
    // A single audio track offers no choice, so it gets a note and m_audio stays empty. open()
    // relies on this to start in the subtitles instead.
    if (audio.size() < 2) {
        list->addWidget(note(Tr::tr(lang, QStringLiteral("noOtherAudio")), body));
    } else {
        for (const EngineTrack& track : audio) {
            // The track is captured by value because the list is local to the constructor while
            // the tile lives on. m_engine is a QPointer: if the engine is destroyed first, a
            // choice merely closes the dialog.
            m_audio.append(optionTile(body, trackDisplayName(track, lang), track.selected, [this, track] {
                if (m_engine)
                    m_engine->selectAudio(track);
                done();
            }));
            list->addWidget(m_audio.last());
        }
    }
    list->addWidget(divider(body));
    list->addWidget(header(Tr::tr(lang, QStringLiteral("subtitles")), body));
    if (subtitles.isEmpty()) {
        list->addWidget(note(Tr::tr(lang, QStringLiteral("noSubtitles")), body));
    } else {
        // The engine needs no check here, since a list with subtitles can only have come from one.
        // "Off" comes first, so m_subtitles holds one tile more than there are tracks: three
        // tracks give four tiles.
        m_subtitles.append(optionTile(body, Tr::tr(lang, QStringLiteral("off")), engine->subtitlesOff(), [this] {
            if (m_engine)
                m_engine->selectSubtitle(std::nullopt);
            done();
        }));
        list->addWidget(m_subtitles.last());
        for (const EngineTrack& track : subtitles) {
            m_subtitles.append(optionTile(body, trackDisplayName(track, lang), track.selected, [this, track] {
                if (m_engine)
                    m_engine->selectSubtitle(track);
                done();
            }));
            list->addWidget(m_subtitles.last());
        }
    }
    // Takes up spare height at the bottom, so a short list stays at the top of the card and its
    // rows are not spread out.
    list->addStretch(1);
    scroll->setWidget(body);
    cardColumn->addWidget(scroll, 1);
    // The size buttons stay below the lists, outside their scrolling, so a short window
    // scrolls the tracks and never hides them.
    if (!subtitles.isEmpty()) {
        cardColumn->addWidget(divider(m_card));
        cardColumn->addWidget(header(Tr::tr(lang, QStringLiteral("subtitleSize")), m_card));
        m_picker = new SubtitleSizePicker(m_card);
        bindToSettings(m_picker, settings);
        cardColumn->addWidget(m_picker);
    }

    m_close = new FocusTile(m_card);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setColor(QColor(Qt::transparent));
    m_close->setFlat(true);
    m_close->setPadding(QMargins(16, 8, 16, 8));
    auto* closeText = new QLabel(Tr::tr(lang, QStringLiteral("close")), m_close);
    QFont closeFont = closeText->font();
    closeFont.setBold(true);
    closeText->setFont(closeFont);
    m_close->contentLayout()->addWidget(closeText);
    m_close->setOnActivate([this] { done(); });
    cardColumn->addWidget(m_close, 0, Qt::AlignTrailing);

    // Centred on the player; in a short window the card takes the height there is and its
    // lists scroll.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    auto* centreRow = new QHBoxLayout;
    centreRow->addStretch(1);
    centreRow->addWidget(m_card);
    centreRow->addStretch(1);
    // The card has no stretch and the spacers around it have one each, so free space is shared
    // equally on both sides and the card stays in the middle.
    outer->addLayout(centreRow, 0);
    outer->addStretch(1);
}

// Makes a row of radio mark and one-line label whose activation runs `action`. The current choice
// is shown by the filled ring and bold text, not by the tile's selected state, which is switched
// off.
FocusTile* TracksDialog::optionTile(QWidget* parent, const QString& text, bool marked, std::function<void()> action)
{
    auto* tile = new FocusTile(parent);
    tile->setColor(QColor(Qt::transparent));
    tile->setFlat(true);
    tile->setPadding(QMargins(10, 8, 10, 8));
    tile->setSelected(false);
    // open() reads this property back to find the tile of the current choice, so the name must be
    // the same in both places.
    tile->setProperty("marked", marked);
    auto* row = new QWidget(tile);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new RadioMark(marked, row));
    auto* label = new ClampedLabel(1, row);
    label->setObjectName(QStringLiteral("label"));
    label->setFullText(text);
    if (marked) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
    }
    layout->addWidget(label, 1);
    tile->contentLayout()->addWidget(row);
    tile->setOnActivate(std::move(action));
    return tile;
}

void TracksDialog::open()
{
    // The dialog covers its whole parent, which is what brings a press beside the card to
    // mousePressEvent.
    if (QWidget* p = parentWidget())
        setGeometry(p->rect());
    show();
    raise();
    // The focus starts on the current choice of the first list there is.
    const QList<FocusTile*>& options = !m_audio.isEmpty() ? m_audio : m_subtitles;
    FocusTile* first = options.isEmpty() ? m_close : options.first();
    for (FocusTile* option : options) {
        if (option->property("marked").toBool()) {
            first = option;
            break;
        }
    }
    first->setFocus(Qt::OtherFocusReason);
}

void TracksDialog::done()
{
    // Several ways of closing can follow one another before the deletion runs. The flag lets the
    // first one through, so finished() is emitted once.
    if (m_done)
        return;
    m_done = true;
    hide();
    emit finished();
    // done() is often called from the handler of a tile inside this dialog. Deleting later lets
    // that handler return before the tile and its stored action are destroyed.
    deleteLater();
}

void TracksDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        // The repeats of a held key are swallowed without closing, so closing takes a fresh press.
        if (!event->isAutoRepeat())
            done();
        event->accept();
        return;
    }
    // Keys stay inside the modal dialog.
    event->accept();
}

void TracksDialog::mousePressEvent(QMouseEvent* event)
{
    // The card is a direct child, so its geometry is in the same coordinates as the event. A press
    // on the card is accepted as well and does not reach the player underneath.
    if (!m_card->geometry().contains(event->position().toPoint()))
        done();
    event->accept();
}

void TracksDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // An alpha of 138 out of 255 dims the player by a little over half and leaves it visible.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}
