#pragma once

#include "screens/app_context.h"
#include "screens/settings/chip_row.h"

#include <QList>
#include <QMap>
#include <QWidget>

class BrandMark;
class FocusTile;
class GuideCard;
class RecordingCard;
class PinCard;
class PaletteSwatch;
class QBoxLayout;
class QLabel;
class SectionHeader;
class QScrollArea;
class QVBoxLayout;
class SettingsCard;
class SubtitleSizePicker;
class WhatsAppButton;

// The Settings section: the device's MAC and the version, then cards for appearance
// (language, appearance, colour palette), the player (live stream format, decoder, preferred
// audio and subtitle languages, subtitle size), content and network (hidden categories,
// speed test) and, when the provider gives a number, support. Every chip writes its setting
// at once; there is no save button. Two columns when the window is wider than 760 logical
// pixels. Re-renders in place when Settings or AppState change. UI thread only.
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsScreen(AppContext context, QWidget* parent = nullptr);

    // The chips of a group: "language", "appearance", "liveFormat", "decoder", "audioLang",
    // "subLang"; null for another name.
    ChipRow* chips(const QString& group) const { return m_chipRows.value(group); }
    QList<PaletteSwatch*> swatches() const { return m_swatches; }
    SubtitleSizePicker* subtitleSizePicker() const { return m_sizePicker; }
    // The cards: "appearance", "player", "content", "guide" (when a stored guide is kept),
    // "support".
    SettingsCard* card(const QString& id) const { return m_cards.value(id); }
    FocusTile* hidePackagesRow() const { return m_hideRow; }
    FocusTile* speedTestRow() const { return m_speedRow; }
    WhatsAppButton* supportButton() const { return m_support; }
    QString headerLine() const;
    bool twoColumns() const { return m_twoColumns; }

    // The width above which the cards are set in two columns.
    static constexpr int kTwoColumnWidth = 760;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildAppearanceCard();
    void buildPlayerCard();
    void buildContentCard();
    void buildSupportCard();
    void buildGuideCard();
    FocusTile* linkRow(const QString& objectName, const QString& icon, QLabel** label);
    ChipRow* addChipGroup(SettingsCard* card, const QString& group, const QString& hintKey,
                          QList<ChipRow::Choice> choices, std::function<void(const QString&)> setter,
                          std::function<QString()> current);
    void render();
    void retranslate();
    void arrange();
    void applySizes();
    QString lang() const;

    AppContext m_context;
    SectionHeader* m_header = nullptr;
    BrandMark* m_brand = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_line = nullptr;
    QWidget* m_accountButton = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_columnsHost = nullptr;
    QVBoxLayout* m_left = nullptr;
    QVBoxLayout* m_right = nullptr;
    QBoxLayout* m_page = nullptr;
    QMap<QString, SettingsCard*> m_cards;
    GuideCard* m_guideCard = nullptr;
    RecordingCard* m_recordingCard = nullptr;
    PinCard* m_pinCard = nullptr;
    QMap<QString, ChipRow*> m_chipRows;
    QMap<QString, std::function<QString()>> m_currentOf;
    // Labels set from a localisation key on every change of language.
    QList<std::pair<QLabel*, QString>> m_texts;
    QList<PaletteSwatch*> m_swatches;
    SubtitleSizePicker* m_sizePicker = nullptr;
    FocusTile* m_hideRow = nullptr;
    FocusTile* m_speedRow = nullptr;
    QLabel* m_hideLabel = nullptr;
    QLabel* m_speedLabel = nullptr;
    QList<QLabel*> m_chevrons;
    WhatsAppButton* m_support = nullptr;
    bool m_twoColumns = false;
    bool m_arranged = false;
    QString m_lastLang;
};
