#pragma once

#include "screens/app_context.h"
#include "screens/settings/settings_card.h"

#include <QString>

class FocusTile;
class QLabel;

// The Settings card of the parental lock: whether a PIN is set, what it keeps closed, and
// "Set PIN" (or "Change PIN") and "Remove PIN", which ask through PinGate (changing or
// removing asks for the current PIN first). Follows ParentalLock::changed. Reachable by
// keyboard and remote. UI thread only.
class PinCard : public SettingsCard
{
    Q_OBJECT

public:
    explicit PinCard(AppContext context, QWidget* parent = nullptr);

    void retranslate(const QString& lang);
    void render();

    FocusTile* setButton() const { return m_set; }
    FocusTile* removeButton() const { return m_remove; }
    QString stateText() const;

private:
    FocusTile* button(const QString& objectName, const QString& icon, QLabel** label);

    AppContext m_context;
    QString m_lang = QStringLiteral("en");
    QLabel* m_state = nullptr;
    QLabel* m_hint = nullptr;
    FocusTile* m_set = nullptr;
    QLabel* m_setLabel = nullptr;
    FocusTile* m_remove = nullptr;
    QLabel* m_removeLabel = nullptr;
    bool m_busy = false;  // a PIN page is open
};
