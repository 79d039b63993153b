#pragma once

#include <QString>
#include <QWidget>

// The mark of a running recording over the picture: a red dot and the time recorded so far,
// in the top corner on the reading side's start. Paints itself; takes no focus and lets the
// pointer through.
class RecordMark : public QWidget
{
    Q_OBJECT

public:
    explicit RecordMark(QWidget* parent = nullptr);

    // The elapsed time shown (milliseconds).
    void setElapsed(qint64 ms);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};
