#pragma once

#include <QWidget>

class PlaybackSession;
class QLabel;
class QPushButton;
class QVariantAnimation;

// The player's state indicator: a turning ring while the engine buffers, and the ring with
// "Reconnecting..." on a half-transparent black backdrop while a reconnection runs.
// Transparent to the pointer. Owned by its PlayerScreen.
class PlayerStatusLayer : public QWidget
{
    Q_OBJECT

public:
    enum class Mode { None, Buffering, Reconnecting };

    explicit PlayerStatusLayer(const QString& reconnectingText, QWidget* parent = nullptr);

    // Shows the session's state from now on: "Reconnecting..." while it reconnects, the ring
    // while it waits for data (not once it has failed). The session must outlive the layer
    // or be disposed first.
    void follow(PlaybackSession* session);
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the ring is drawn in the current mode.
    QRectF ringRect() const;

    Mode m_mode = Mode::None;
    QString m_text;
    qreal m_angle = 0;
    QVariantAnimation* m_spin = nullptr;
};

// The box shown when reconnection gave up: an error icon, "This content could not be
// played" and a Retry button. Owned by its PlayerScreen.
class PlayerErrorBox : public QWidget
{
    Q_OBJECT

public:
    PlayerErrorBox(const QString& message, const QString& retryText, QWidget* parent = nullptr);

    // Shows while the session has failed, saying the session's reason when it gives one (a
    // text key of lang's table), else the box's message; Retry reopens it. The session must
    // outlive the box.
    void follow(PlaybackSession* session, const QString& lang);
    QPushButton* retryButton() const { return m_retry; }
    QString message() const;

signals:
    void retryRequested();

private:
    QString m_usual;
    QLabel* m_message = nullptr;
    QPushButton* m_retry = nullptr;
};
