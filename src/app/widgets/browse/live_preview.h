#pragma once

#include "models/live_stream.h"
#include "widgets/input/focus_tile.h"

// The preview card of the live screen: the channel logo large, a red "LIVE" pill in the
// top start corner, a play mark in the middle and, over a dark gradient at the bottom, the
// channel name and the "press to watch" hint. Activating it plays the channel.
class LivePreview : public FocusTile
{
    Q_OBJECT

public:
    explicit LivePreview(QWidget* parent = nullptr);
    ~LivePreview() override;

    void setChannel(const LiveStream& channel);
    const LiveStream& channel() const { return m_channel; }
    void setLanguage(const QString& lang);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Face;
    LiveStream m_channel;
    QString m_lang = QStringLiteral("en");
    Face* m_face = nullptr;
};
