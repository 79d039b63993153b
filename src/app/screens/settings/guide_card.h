#pragma once

#include "screens/settings/settings_card.h"

#include <QString>

class ChipRow;
class ChoiceTile;
class FocusTile;
class GuideStore;
class QLabel;
class Settings;

// The Settings card of the programme guide: how old the stored guide may get before it is
// fetched again (chips), the playlist's time correction (a step back, the value, a step on),
// a line with the guide's age, the progress of a fetch (bytes and programmes) and the last
// result, and "Refresh guide" under it (so the line shows whenever the button does). Everything is reachable by keyboard or remote. It reads and
// writes the store and the settings it is given (neither owned) and follows their signals.
// UI thread only.
class GuideCard : public SettingsCard
{
    Q_OBJECT

public:
    GuideCard(GuideStore* guide, Settings* settings, QWidget* parent = nullptr);

    void retranslate(const QString& lang);
    void render();

    ChipRow* ageChips() const { return m_age; }
    ChoiceTile* earlierButton() const { return m_earlier; }
    ChoiceTile* laterButton() const { return m_later; }
    FocusTile* refreshButton() const { return m_refresh; }
    QString offsetText() const;
    QString statusText() const;

    // The correction as the card shows it: "0", "+1:30", "−0:45".
    static QString formatOffset(int minutes);

private:
    GuideStore* m_guide;
    Settings* m_settings;
    QString m_lang = QStringLiteral("en");
    ChipRow* m_age = nullptr;
    QLabel* m_ageCaption = nullptr;
    QLabel* m_offsetCaption = nullptr;
    QLabel* m_offsetHint = nullptr;
    QLabel* m_offset = nullptr;
    ChoiceTile* m_earlier = nullptr;
    ChoiceTile* m_later = nullptr;
    FocusTile* m_refresh = nullptr;
    QLabel* m_refreshLabel = nullptr;
    QLabel* m_status = nullptr;
};
