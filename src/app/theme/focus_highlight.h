#pragma once

#include <QObject>

// The process-wide focus highlight mode. Traditional: the last input came from a keyboard,
// remote, mouse or trackpad, and the focused element shows its focus. Touch: the last input
// was a touch; focus is kept but not shown. The mode follows the input as it arrives (an
// application event filter installed on first use). UI thread only.
class FocusHighlight : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Traditional, Touch };
    Q_ENUM(Mode)

    // The one instance; created on first use, parented to the application.
    static FocusHighlight* instance();
    static Mode mode() { return instance()->m_mode; }
    static bool showsFocus() { return mode() == Mode::Traditional; }

    // Sets the mode directly (the filter does this from input events).
    void setMode(Mode mode);

signals:
    void modeChanged(FocusHighlight::Mode mode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusHighlight(QObject* parent);
    Mode m_mode = Mode::Traditional;
};
