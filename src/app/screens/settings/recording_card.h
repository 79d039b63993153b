#pragma once

#include "screens/settings/settings_card.h"

#include <QString>

class ChipRow;
class QLabel;
class Settings;

// The Settings card of recording: how early a scheduled recording starts before its programme
// and how late it ends after it (chips of minutes), with a line saying what they do. Chips are
// reached by keyboard or remote as every chip row of the settings. The settings are not owned.
// UI thread only.
class RecordingCard : public SettingsCard
{
    Q_OBJECT

public:
    RecordingCard(Settings* settings, QWidget* parent = nullptr);

    void retranslate(const QString& lang);
    void render();

    ChipRow* earlyChips() const { return m_early; }
    ChipRow* lateChips() const { return m_late; }

private:
    Settings* m_settings;
    QString m_lang = QStringLiteral("en");
    ChipRow* m_early = nullptr;
    ChipRow* m_late = nullptr;
    QLabel* m_earlyCaption = nullptr;
    QLabel* m_lateCaption = nullptr;
    QLabel* m_hint = nullptr;
};
