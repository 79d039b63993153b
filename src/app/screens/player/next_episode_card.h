#pragma once

#include <QWidget>
#include <chrono>

class FocusTile;
class QLabel;
class QTimer;

// The card over the last picture of an episode: "Next episode in N s", the next episode's
// title and a Play now button. It counts down from start() and asks for the next episode when
// the time is up or Play now is activated; cancel() stops it (the last picture stays).
// Transparent to the pointer outside the card. Owned by its PlayerScreen; UI thread only.
class NextEpisodeCard : public QWidget
{
    Q_OBJECT

public:
    using Duration = std::chrono::milliseconds;

    explicit NextEpisodeCard(const QString& language, QWidget* parent = nullptr);

    // Shows the card and starts counting down `countdown` to `nextTitle`.
    void start(const QString& nextTitle, Duration countdown);
    // Hides the card and stops the countdown; nothing is asked for.
    void cancel();
    bool active() const { return m_active; }

    // The whole seconds the countdown shows now (rounded up).
    int secondsLeft() const;
    QString countdownText() const;
    QString nextTitle() const;
    FocusTile* playNowButton() const { return m_playNow; }

signals:
    // The countdown ran out or Play now was activated (once per start).
    void playNextRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish();
    void updateText();
    void place();

    QString m_language;
    bool m_active = false;
    Duration m_left{0};
    QWidget* m_card = nullptr;
    QLabel* m_countdown = nullptr;
    QLabel* m_title = nullptr;
    FocusTile* m_playNow = nullptr;
    QLabel* m_playNowLabel = nullptr;
    QTimer* m_deadline = nullptr;
    QTimer* m_tick = nullptr;
};
