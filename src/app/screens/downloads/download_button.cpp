/*
 * Shows the state of one download and acts on it when activated. The manager's entry for the
 * request's key goes through downloadButtonLook(), which yields label, icon, ring and action
 * together. render() uses the visible part and onActivate() the action, each from a fresh lookup,
 * so neither depends on a stored copy of the state.
 */
#include "screens/downloads/download_button.h"

#include "l10n.h"
#include "screens/downloads/download_texts.h"
#include "services/downloads.h"
#include "services/settings.h"
#include "theme/icons.h"
#include "theme/xt.h"
#include "widgets/controls/progress_ring.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

// The two forms create different widgets: m_ring exists only in the compact one and m_text only in
// the wide one, so other code must check m_compact before using either. The compact tile is a 40
// by 40 circle (radius 20) with ring and glyph in the same grid cell, which centres the glyph over
// the ring.
DownloadButton::DownloadButton(AppContext context, DownloadRequest request, bool compact, QWidget* parent)
    : FocusTile(parent)
    , m_context(context)
    , m_request(std::move(request))
    , m_compact(compact)
{
    setObjectName(QStringLiteral("downloadButton"));
    setOutlined(!compact);
    if (compact) {
        setRadius(20);
        setFocusScale(1.1);
        setPadding(QMargins());
        setFixedSize(40, 40);
        auto* holder = new QWidget(this);
        auto* grid = new QGridLayout(holder);
        grid->setContentsMargins(0, 0, 0, 0);
        m_ring = new ProgressRing(holder);
        grid->addWidget(m_ring, 0, 0);
        m_glyph = new QLabel(holder);
        m_glyph->setAlignment(Qt::AlignCenter);
        grid->addWidget(m_glyph, 0, 0, Qt::AlignCenter);
        setChild(holder);
    } else {
        setRadius(12);
        setFocusScale(1.04);
        setPadding(QMargins(18, 10, 20, 10));
        auto* row = new QWidget(this);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        m_glyph = new QLabel(row);
        m_glyph->setFont(Icons::font(20));
        layout->addWidget(m_glyph);
        m_text = new QLabel(row);
        QFont f = m_text->font();
        f.setBold(true);
        f.setPixelSize(15);
        m_text->setFont(f);
        layout->addWidget(m_text);
        setChild(row);
    }
    setOnActivate([this] { onActivate(); });
    // The signal covers the whole manager, so render() also runs for changes to other downloads
    // and should stay cheap when nothing differs here.
    if (m_context.downloads)
        connect(m_context.downloads, &Downloads::changed, this, &DownloadButton::render);
    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &DownloadButton::render);
    render();
}

QString DownloadButton::language() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QString());
}

// Without a manager the entry is empty, just as for a key the manager does not know.
void DownloadButton::render()
{
    const std::optional<Download> entry =
        m_context.downloads ? m_context.downloads->byKey(m_request.key) : std::nullopt;
    const DownloadButtonLook look = downloadButtonLook(entry, language());
    m_label = look.label;
    m_icon = look.icon;
    setAccessibleName(look.label);
    m_glyph->setText(Icons::glyph(look.icon));
    const QString colour = look.accentIcon ? QStringLiteral("color: %1;").arg(Xt::of(this).accent.name()) : QString();
    // Setting a style sheet makes Qt restyle the widget even if the text is the same, so it is
    // skipped when unchanged.
    if (m_glyph->styleSheet() != colour)
        m_glyph->setStyleSheet(colour);
    if (m_compact) {
        setToolTip(look.label);
        m_ring->setVisible(look.ring);
        // The ring branch dereferences the entry, so a look may ask for a ring only when an entry
        // exists. Progress 0 is passed as no fraction, while 0.4 is passed as it is.
        if (look.ring)
            m_ring->setFraction(entry->progress > 0 ? std::optional<double>(entry->progress) : std::nullopt);
        m_glyph->setFont(Icons::font(look.ring ? 20 : 26));
        return;
    }
    // Glyph and colour are already up to date here; only the label and the width depending on it
    // are skipped.
    if (m_text->text() == look.label)
        return;
    // The new text comes first because the size hint is measured from it. A hint of 155 at scale
    // 1.04 gives 161.2, rounded up to 162, plus 2 makes 164.
    m_text->setText(look.label);
    // At rest the tile draws its content shrunk by the focus scale: room for the whole label.
    setMinimumWidth(int(std::ceil(sizeHint().width() * focusScale())) + 2);
}

// The entry is looked up again at the press, so the action fits the download's state now, not that
// of the last render.
void DownloadButton::onActivate()
{
    Downloads* downloads = m_context.downloads;
    if (!downloads)
        return;
    const std::optional<Download> entry = downloads->byKey(m_request.key);
    switch (downloadButtonLook(entry, language()).action) {
    case DownloadAction::Start:
        downloads->add(m_request);
        break;
    // Pause and Resume dereference the entry, so downloadButtonLook() must return them only for an
    // existing one.
    case DownloadAction::Pause:
        downloads->pause(*entry);
        break;
    case DownloadAction::Resume:
        downloads->resume(*entry);
        break;
    case DownloadAction::None:
    case DownloadAction::Play:
        break;
    }
}
