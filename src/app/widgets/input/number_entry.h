#pragma once

#include <QString>
#include <QWidget>
#include <chrono>

class QKeyEvent;
class QTimer;

// A channel number being typed with the digit keys (the keyboard's row or keypad, a remote's
// number keys): a small box at the top end corner of its parent shows the digits as they come
// (up to four), and after a pause without a key, or at Enter, it reports the number. Backspace
// takes back the last digit, Escape drops the entry. The owner looks the number up and, when
// no channel has it, calls showMissing() to say so in the same box.
//
// The parent owns it; the parent's screen hands it its keys (handleKey) and keeps it raised.
// UI thread only.
class NumberEntry : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultPause{1500};
    static constexpr int kMaxDigits = 4;

    explicit NumberEntry(QWidget* parent);

    // How long after the last digit the number is taken (tests shorten it).
    void setPause(std::chrono::milliseconds pause);
    std::chrono::milliseconds pause() const { return m_pause; }
    // The interface language of the missing-number text ("ar" or "en").
    void setLanguage(const QString& code);

    // Takes a digit (starting or extending the entry), or Enter, Backspace or Escape while
    // an entry is open. Returns whether the key was used.
    bool handleKey(const QKeyEvent* event);
    // Digits typed and not yet taken; empty when no entry is open.
    QString typed() const { return m_digits; }
    bool typing() const { return !m_digits.isEmpty(); }
    // What the box shows now (the digits, or the missing-number text); empty when hidden.
    QString shownText() const { return isVisible() ? m_text : QString(); }

    // Says that no channel has this number, for a moment.
    void showMissing(int number);
    // Drops the entry and hides the box.
    void cancel();

signals:
    // The typed number, after the pause or Enter.
    void numberEntered(int number);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void commit();
    void showText(const QString& text);
    void place();

    std::chrono::milliseconds m_pause = kDefaultPause;
    QString m_language = QStringLiteral("en");
    QString m_digits;
    QString m_text;
    QTimer* m_commitTimer = nullptr;
    QTimer* m_hideTimer = nullptr;
};
