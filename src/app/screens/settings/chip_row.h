#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class ChoiceTile;

// A wrapping row of choice chips for one setting: one chip per value, the chip of the current
// value selected, activating a chip hands its value to the setter. Labels are either fixed
// texts or localisation keys, re-read by retranslate(). UI thread only.
class ChipRow : public QWidget
{
    Q_OBJECT

public:
    struct Choice
    {
        QString value;
        QString label;      // a localisation key, or the fixed text when fixedLabel is set
        bool fixedLabel = false;
    };

    ChipRow(QList<Choice> choices, std::function<void(const QString&)> setter, QWidget* parent = nullptr);

    void setCurrent(const QString& value);
    void retranslate(const QString& lang);

    // The chip of a value, or null.
    ChoiceTile* chip(const QString& value) const;
    QList<ChoiceTile*> chips() const { return m_chips; }

private:
    QList<Choice> m_choices;
    QList<ChoiceTile*> m_chips;
};
