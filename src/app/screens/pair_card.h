#pragma once

#include "screens/app_context.h"

#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

class Json;
class QLabel;
class QTimer;

// QR pairing on the sign-in screen: a white card with a QR code of the panel's pairing
// address and a short code; the user opens the address on a phone and types the
// subscription there. The card polls the panel every 3 seconds and hands what the phone sent
// to onPaired. A code is replaced when it runs out, when the panel calls it expired and after
// each pairing; while the panel cannot be reached a new start is tried every 20 seconds.
// UI thread only.
class PairCard : public QWidget
{
    Q_OBJECT

public:
    using Paired = std::function<void(const QString& username, const QString& password, const QString& code)>;

    PairCard(AppContext context, Paired onPaired, QWidget* parent = nullptr);
    ~PairCard() override;

    QString code() const { return m_code; }
    QString url() const { return m_url; }
    int secondsLeft() const { return m_secondsLeft; }
    // The QR code drawn now (null while there is no code).
    const QImage& qrImage() const { return m_qr; }
    // "9:05": minutes and seconds of a count of seconds.
    static QString countdown(int seconds);
    // The QR code of a text, one pixel per module with a 4-module quiet zone (null on failure).
    static QImage qrCode(const QString& text);

signals:
    void codeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void start();
    void check();
    void applyPoll(const Json& answer);
    void tick();
    void render();

    AppContext m_context;
    Paired m_onPaired;
    QString m_code;
    QString m_url;
    QString m_page;
    int m_secondsLeft = 0;
    bool m_polling = false;
    QImage m_qr;
    QTimer* m_countdown = nullptr;
    QTimer* m_poll = nullptr;
    QTimer* m_retry = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_qrArea = nullptr;
    QLabel* m_loading = nullptr;
    QLabel* m_or = nullptr;
    QLabel* m_codeLabel = nullptr;
    QLabel* m_wait = nullptr;
};
