/*
 * Builds the settings page from cards and keeps them in step with Settings and the app state.
 * Controls write straight to Settings; its changed signal leads back to render(), which reads the
 * values again and marks the chips and swatches. render() calls retranslate() only when the
 * language differs from m_lastLang, and a change of layout direction calls it too. arrange()
 * places the same card widgets in one or two columns, and applySizes() sets margins and header
 * sizes; both run on construction, resize and show. The build functions fill the maps and lists
 * that render() and retranslate() walk, so they must run first.
 */
#include "screens/settings/settings_screen.h"

#include "config.h"
#include "l10n.h"
#include "screens/account/account_button.h"
#include "screens/account/whatsapp_button.h"
#include "screens/navigator.h"
#include "screens/settings/guide_card.h"
#include "screens/settings/recording_card.h"
#include "screens/settings/hidden_categories_screen.h"
#include "screens/settings/palette_swatch.h"
#include "screens/settings/pin_card.h"
#include "screens/settings/settings_card.h"
#include "screens/settings/speed_test_screen.h"
#include "screens/settings/subtitle_size_binding.h"
#include "screens/tv_layout.h"
#include "services/app_state.h"
#include "services/guide/guide_store.h"
#include "services/settings.h"
#include "theme/app_palette.h"
#include "theme/icons.h"
#include "widgets/browse/browse_helpers.h"
#include "widgets/controls/clear_layout.h"
#include "widgets/controls/flow_layout.h"
#include "widgets/controls/label_fit.h"
#include "widgets/controls/page_frame.h"
#include "widgets/controls/section_header.h"
#include "widgets/controls/subtitle_size.h"
#include "widgets/images/gradient_icon.h"
#include "widgets/images/logo.h"
#include "widgets/input/choice_tile.h"
#include "widgets/input/focus_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SettingsScreen::SettingsScreen(AppContext context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("settingsScreen"));
    // In the home shell, which paints the background; the margins follow the size (applySizes).
    const PageFrame frame = PageFrame::make(this, {.background = false, .spacing = 20});
    m_scroll = frame.scroll;
    QWidget* page = frame.body;
    QVBoxLayout* pageLayout = frame.bodyLayout;
    m_page = pageLayout;

    // Header: brand mark, title with the MAC and version line, account button.
    m_header = new SectionHeader(false, page);
    QHBoxLayout* header = m_header->row();
    m_brand = new BrandMark(44, page);
    header->addWidget(m_brand);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(page);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    m_line = new QLabel(page);
    m_line->setObjectName(QStringLiteral("settingsDeviceLine"));
    m_line->setProperty("role", "secondary");
    m_line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_title);
    titles->addWidget(m_line);
    header->addLayout(titles, 1);
    m_accountButton = new AccountButton(m_context, page);
    header->addWidget(m_accountButton, 0, Qt::AlignVCenter);
    pageLayout->addWidget(m_header);

    // Cards are created as children of this host and get their place in m_left or m_right only in
    // arrange().
    m_columnsHost = new QWidget(page);
    auto* columns = new QHBoxLayout(m_columnsHost);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(20);
    m_left = new QVBoxLayout;
    m_left->setSpacing(20);
    m_right = new QVBoxLayout;
    m_right->setSpacing(20);
    columns->addLayout(m_left, 1);
    columns->addLayout(m_right, 1);
    pageLayout->addWidget(m_columnsHost);
    pageLayout->addStretch(1);

    // All of these must run before the render() below, which uses the recording card, the support
    // card and m_support without a null check. Only m_guideCard may be null.
    buildAppearanceCard();
    buildPlayerCard();
    buildContentCard();
    m_pinCard = new PinCard(m_context, m_columnsHost);
    m_cards.insert(QStringLiteral("parental"), m_pinCard);
    buildGuideCard();
    m_recordingCard = new RecordingCard(m_context.settings, m_columnsHost);
    buildSupportCard();

    if (m_context.settings)
        connect(m_context.settings, &Settings::changed, this, &SettingsScreen::render);
    if (m_context.state) {
        connect(m_context.state->panelSync(), &PanelSync::resellersChanged, this, &SettingsScreen::render);
        connect(m_context.state->accountStore(), &AccountStore::currentChanged, this, &SettingsScreen::render);
    }
    // Focus given to the screen goes to the first language chip, so the appearance card must have
    // been built by now.
    setFocusProxy(m_chipRows.value(QStringLiteral("language"))->chips().first());
    // m_lastLang is still empty here, so this first call also sets the texts through
    // retranslate().
    render();
    applySizes();
    arrange();
}

// Both the texts and the language chip use the resolved code, so the marked chip agrees with the
// language on screen. Without Settings, "ar" is what gets resolved.
QString SettingsScreen::lang() const
{
    return Tr::resolveLanguage(m_context.settings ? m_context.settings->language() : QStringLiteral("ar"));
}

// `group` does four jobs: suffix of the object name, localisation key of the caption, and key in
// both m_chipRows and m_currentOf. It must therefore be unique among the groups. "decoder" with
// "decoderHint" gives the object group_decoder, a caption from "decoder" and a hint from
// "decoderHint"; an empty hintKey leaves the hint out.
ChipRow* SettingsScreen::addChipGroup(SettingsCard* card, const QString& group, const QString& hintKey,
                                      QList<ChipRow::Choice> choices, std::function<void(const QString&)> setter,
                                      std::function<QString()> current)
{
    auto* row = new ChipRow(std::move(choices), std::move(setter));
    row->setObjectName(QStringLiteral("group_") + group);
    QLabel* hint = nullptr;
    QLabel* caption = card->addGroup(row, !hintKey.isEmpty(), &hint);
    m_texts.append({caption, group});
    if (hint)
        m_texts.append({hint, hintKey});
    m_chipRows.insert(group, row);
    // render() calls the function found here for each key of m_chipRows, and calling an empty
    // std::function throws, so the two maps must hold the same keys.
    m_currentOf.insert(group, std::move(current));
    return row;
}

void SettingsScreen::buildAppearanceCard()
{
    Settings* s = m_context.settings;
    auto* card = new SettingsCard(QStringLiteral("palette"), m_columnsHost);
    card->setObjectName(QStringLiteral("card_appearance"));
    m_cards.insert(QStringLiteral("appearance"), card);
    m_texts.append({card->title(), QStringLiteral("appearance")});

    // The language chips keep their own names in every language.
    addChipGroup(card, QStringLiteral("language"), {},
                 {{QStringLiteral("ar"), QStringLiteral("العربية"), true}, {QStringLiteral("en"), QStringLiteral("English"), true}},
                 [s](const QString& v) { s->setLanguage(v); }, [s] { return Tr::resolveLanguage(s->language()); });
    addChipGroup(card, QStringLiteral("appearance"), {},
                 {{QStringLiteral("light"), QStringLiteral("appearance_light")},
                  {QStringLiteral("dark"), QStringLiteral("appearance_dark")},
                  {QStringLiteral("system"), QStringLiteral("appearance_system")}},
                 [s](const QString& v) { s->setAppearance(v); }, [s] { return s->appearance(); });

    auto* swatches = new QWidget;
    swatches->setObjectName(QStringLiteral("group_theme"));
    auto* flow = new FlowLayout(swatches, 6, 6);
    // Each swatch keeps its own copy of the palette id and only writes it; the check mark moves
    // when render() compares the ids.
    for (const AppPalette& palette : AppPalette::all()) {
        auto* swatch = new PaletteSwatch(palette, [s, id = palette.id] { s->setPalette(id); }, swatches);
        flow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    m_texts.append({card->addGroup(swatches), QStringLiteral("theme")});
}

void SettingsScreen::buildPlayerCard()
{
    Settings* s = m_context.settings;
    auto* card = new SettingsCard(QStringLiteral("play_circle"), m_columnsHost);
    card->setObjectName(QStringLiteral("card_player"));
    m_cards.insert(QStringLiteral("player"), card);
    m_texts.append({card->title(), QStringLiteral("playerSection")});

    addChipGroup(card, QStringLiteral("liveFormat"), {},
                 {{QStringLiteral("ts"), QStringLiteral("MPEG-TS (.ts)"), true},
                  {QStringLiteral("m3u8"), QStringLiteral("HLS (.m3u8)"), true}},
                 [s](const QString& v) { s->setLiveFormat(v); }, [s] { return s->liveFormat(); });
    addChipGroup(card, QStringLiteral("decoder"), QStringLiteral("decoderHint"),
                 {{QStringLiteral("compat"), QStringLiteral("decoder_compat")},
                  {QStringLiteral("software"), QStringLiteral("decoder_software")}},
                 [s](const QString& v) { s->setDecoder(v); }, [s] { return s->decoder(); });
    addChipGroup(card, QStringLiteral("audioLang"), QStringLiteral("audioLangHint"),
                 {{QString(), QStringLiteral("audioLang_")},
                  {QStringLiteral("ar"), QStringLiteral("audioLang_ar")},
                  {QStringLiteral("en"), QStringLiteral("audioLang_en")}},
                 [s](const QString& v) { s->setAudioLang(v); }, [s] { return s->audioLang(); });
    addChipGroup(card, QStringLiteral("subLang"), QStringLiteral("subLangHint"),
                 {{QString(), QStringLiteral("subLang_")},
                  {QStringLiteral("ar"), QStringLiteral("subLang_ar")},
                  {QStringLiteral("en"), QStringLiteral("subLang_en")},
                  {QStringLiteral("off"), QStringLiteral("subLang_off")}},
                 [s](const QString& v) { s->setSubLang(v); }, [s] { return s->subLang(); });
    // The chips deal in strings and the setting is a bool: "on" is stored as true and anything
    // else as false, and the last function turns true back into "on" so that the right chip is
    // marked.
    addChipGroup(card, QStringLiteral("autoNext"), QStringLiteral("autoNextHint"),
                 {{QStringLiteral("on"), QStringLiteral("on")}, {QStringLiteral("off"), QStringLiteral("off")}},
                 [s](const QString& v) { s->setAutoNext(v == QLatin1String("on")); },
                 [s] { return s->autoNext() ? QStringLiteral("on") : QStringLiteral("off"); });
    m_sizePicker = new SubtitleSizePicker;
    bindToSettings(m_sizePicker, s);
    m_texts.append({card->addGroup(m_sizePicker), QStringLiteral("subtitleSize")});
}

FocusTile* SettingsScreen::linkRow(const QString& objectName, const QString& icon, QLabel** label)
{
    auto* tile = new FocusTile;
    tile->setObjectName(objectName);
    tile->setRadius(14);
    tile->setFocusScale(1.02);
    tile->setPadding(QMargins(14, 12, 14, 12));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(new GradientIcon(icon, 24, tile));
    *label = new QLabel(tile);
    row->addWidget(*label, 1);
    auto* chevron = new QLabel(tile);
    chevron->setFont(Icons::font(22));
    chevron->setProperty("role", "secondary");
    // The chevron has a font but no glyph yet: retranslate() picks the glyph from the layout
    // direction for every label in this list.
    m_chevrons.append(chevron);
    row->addWidget(chevron);
    tile->contentLayout()->addLayout(row);
    return tile;
}

void SettingsScreen::buildContentCard()
{
    auto* card = new SettingsCard(QStringLiteral("tune"), m_columnsHost);
    card->setObjectName(QStringLiteral("card_content"));
    m_cards.insert(QStringLiteral("content"), card);
    m_texts.append({card->title(), QStringLiteral("content")});
    m_hideRow = linkRow(QStringLiteral("hidePackagesRow"), QStringLiteral("visibility_off"), &m_hideLabel);
    m_speedRow = linkRow(QStringLiteral("speedTestRow"), QStringLiteral("speed"), &m_speedLabel);
    m_texts.append({m_hideLabel, QStringLiteral("hidePackages")});
    m_texts.append({m_speedLabel, QStringLiteral("speedTest")});
    card->addRow(m_hideRow);
    card->addRow(m_speedRow);
    // The screen is created inside the check, so nothing is built when there is no navigator; each
    // press makes a new one.
    m_hideRow->setOnActivate([this] {
        if (m_context.navigator)
            m_context.navigator->push(new HiddenCategoriesScreen(m_context));
    });
    m_speedRow->setOnActivate([this] {
        if (m_context.navigator)
            m_context.navigator->push(new SpeedTestScreen(m_context));
    });
}

void SettingsScreen::buildGuideCard()
{
    // Only the program's own store has fetches and corrections to show.
    auto* guide = qobject_cast<GuideStore*>(m_context.guide);
    // The cast also gives null for a null guide. m_guideCard then stays null, which render(),
    // retranslate() and arrange() check for.
    if (!guide)
        return;
    m_guideCard = new GuideCard(guide, m_context.settings, m_columnsHost);
    m_cards.insert(QStringLiteral("guide"), m_guideCard);
}

void SettingsScreen::buildSupportCard()
{
    auto* card = new SettingsCard(QStringLiteral("support_agent"), m_columnsHost);
    card->setObjectName(QStringLiteral("card_support"));
    m_cards.insert(QStringLiteral("support"), card);
    m_texts.append({card->title(), QStringLiteral("support")});
    m_support = new WhatsAppButton(QString());
    auto* line = new QWidget;
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(0, 0, 0, 0);
    lineLayout->addWidget(m_support);
    // The stretch takes the spare width, so the button is not pulled across the card.
    lineLayout->addStretch(1);
    card->addRow(line);
    m_support->setParent(line);
}

void SettingsScreen::render()
{
    const QString l = lang();
    // Texts are set again only for a new language, while the values below are read on every call.
    if (l != m_lastLang) {
        m_lastLang = l;
        retranslate();
    }
    // The marked chip comes from the stored value, not from the press, so a change made elsewhere
    // in Settings shows as well.
    for (auto it = m_chipRows.cbegin(); it != m_chipRows.cend(); ++it)
        it.value()->setCurrent(m_currentOf.value(it.key())());
    const QString paletteId = m_context.settings ? m_context.settings->paletteId() : QString();
    for (PaletteSwatch* swatch : m_swatches)
        swatch->setChosen(swatch->appPalette().id == paletteId);
    if (m_guideCard)
        m_guideCard->render();
    // The PIN card is not called here because it listens to ParentalLock::changed itself.
    m_recordingCard->render();

    const DeviceIdentity identity = m_context.state ? m_context.state->identity() : DeviceIdentity();
    // Read left to right in every language, under the title.
    m_line->setText(QChar(0x202A) + QStringLiteral("MAC: ") + identity.mac() + QStringLiteral("   \u2022   ")
                    + Tr::tr(l, QStringLiteral("version")) + QLatin1Char(' ') + QString::fromLatin1(Config::version)
                    + QChar(0x202C));
    m_brand->setLogoUrl(m_context.state ? m_context.state->brandLogo() : QString());

    const QString number = m_context.state ? m_context.state->supportNumber() : QString();
    m_support->setNumber(number);
    SettingsCard* support = m_cards.value(QStringLiteral("support"));
    // isHidden() is the card's own flag, so it also holds while the screen is not showing. An
    // empty number with the card not hidden gives false != true, so it is hidden; a number with a
    // hidden card gives true != false, so it is shown.
    if (support->isHidden() != number.isEmpty())
        support->setVisible(!number.isEmpty());
}

void SettingsScreen::retranslate()
{
    const QString l = lang();
    for (const auto& [label, key] : m_texts)
        label->setText(Tr::tr(l, key));
    m_title->setText(Tr::tr(l, QStringLiteral("settings")));
    for (ChipRow* row : m_chipRows)
        row->retranslate(l);
    for (PaletteSwatch* swatch : m_swatches)
        swatch->setLanguage(l);
    m_support->setLanguage(l);
    if (m_guideCard)
        m_guideCard->retranslate(l);
    m_recordingCard->retranslate(l);
    m_pinCard->retranslate(l);
    // Must follow the m_texts loop, which gives the two labels their new text.
    m_hideRow->setAccessibleName(m_hideLabel->text());
    m_speedRow->setAccessibleName(m_speedLabel->text());
    for (QLabel* chevron : m_chevrons)
        chevron->setText(Icons::glyph(Icons::chevronEnd(layoutDirection())));
    // The device line reads left to right, under the title at the start side.
    alignToStart(m_line);
}

void SettingsScreen::arrange()
{
    // The window's width decides, not the screen's own: a 760 pixel window gives one column and
    // 761 gives two.
    const int width = window() ? window()->width() : this->width();
    const bool two = width > kTwoColumnWidth;
    // A resize that keeps the number of columns leaves the layout and the tab order alone.
    // m_arranged is needed because m_twoColumns starts as false: a first run at 700 pixels also
    // gives false, and without the flag the cards would not be placed.
    if (m_arranged && two == m_twoColumns)
        return;
    m_arranged = true;
    m_twoColumns = two;
    // Cards are kept because the same widgets are added again below; the layouts must be emptied
    // first, or the closing stretches would pile up with each change.
    for (QVBoxLayout* column : {m_left, m_right})
        clearLayout(column, LayoutDisposal::Keep);
    SettingsCard* appearance = m_cards.value(QStringLiteral("appearance"));
    SettingsCard* player = m_cards.value(QStringLiteral("player"));
    SettingsCard* content = m_cards.value(QStringLiteral("content"));
    SettingsCard* support = m_cards.value(QStringLiteral("support"));
    SettingsCard* guide = m_guideCard;
    SettingsCard* recording = m_recordingCard;
    if (two) {
        m_left->addWidget(appearance);
        m_left->addWidget(content);
        if (guide)
            m_left->addWidget(guide);
        m_right->addWidget(player);
        m_right->addWidget(m_pinCard);
        m_right->addWidget(recording);
        m_right->addWidget(support);
    } else {
        for (SettingsCard* card : {appearance, player, content, static_cast<SettingsCard*>(m_pinCard), guide, recording, support})
            if (card)
                m_left->addWidget(card);
    }
    m_left->addStretch(1);
    m_right->addStretch(1);
    // The right column takes no room in one column.
    static_cast<QHBoxLayout*>(m_columnsHost->layout())->setStretch(1, two ? 1 : 0);

    // Keyboard order follows the reading order of the cards.
    QList<QWidget*> order{m_accountButton};
    const QList<SettingsCard*> cards = two ? QList<SettingsCard*>{appearance, content, guide, player, recording, support}
                                           : QList<SettingsCard*>{appearance, player, content, guide, recording, support};
    for (SettingsCard* card : cards)
        if (card)
            for (QWidget* w : card->findChildren<QWidget*>())
            if (w->focusPolicy() & Qt::TabFocus)
                order.append(w);
    // setTabOrder() links two widgets, so the chain is built in pairs: for a, b, c it is called
    // with (a, b) and then (b, c). The account button at the front comes before the cards.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void SettingsScreen::applySizes()
{
    const bool phone = isPhone(this);
    const int side = SectionHeader::pageSide(phone);
    m_page->setContentsMargins(side, SectionHeader::pageTop(phone), side, tabBarSpace(m_context.state) + 16);
    m_header->setPhone(phone);
    m_brand->setFixedHeight(phone ? 34 : 44);
    // Works on a copy of the current font, so the family is kept and only the size and weight
    // change.
    QFont font = m_title->font();
    font.setPixelSize(phone ? 22 : 28);
    font.setWeight(QFont::Black);
    m_title->setFont(font);
}

void SettingsScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applySizes();
    arrange();
}

void SettingsScreen::showEvent(QShowEvent* event)
{
    // The constructor may have run before the screen was put in its window, when window() is the
    // screen itself; on show the real window's width is known.
    QWidget::showEvent(event);
    applySizes();
    arrange();
}

void SettingsScreen::changeEvent(QEvent* event)
{
    // The chevrons and the alignment of the device line depend on the direction, which can change
    // while the language stays the same, a case render() does not catch.
    if (event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QWidget::changeEvent(event);
}

QString SettingsScreen::headerLine() const
{
    // Cuts off the first and last character, the U+202A and U+202C marks that render() puts around
    // the line to force left-to-right reading. The text must hold both marks, so render() has to
    // run first, as it does in the constructor.
    return m_line->text().mid(1).chopped(1);
}
