#pragma once

#include "widgets/input/focus_tile.h"

class QLabel;

// The green "Contact us" button: it asks the system to open a chat with the support number.
class WhatsAppButton : public FocusTile
{
    Q_OBJECT

public:
    explicit WhatsAppButton(const QString& number, QWidget* parent = nullptr);

    void setNumber(const QString& number) { m_number = number; }
    QString number() const { return m_number; }
    void setLanguage(const QString& lang);

private:
    QString m_number;
    QLabel* m_label = nullptr;
};
