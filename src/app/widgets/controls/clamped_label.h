#pragma once

#include <QLabel>

// A word-wrapped label of at most `maxLines` lines: a longer text ends in an ellipsis on the
// last line (at the text's logical end), laid out again whenever the width changes. Each
// line reads in the text's own direction and sits on the side alignment() names in the
// label's layout direction (the interface's), whatever the script: a Latin title in an
// Arabic row starts at the right edge and keeps its ellipsis after its last word.
// text() gives the lines shown; fullText() what was set. UI thread only.
class ClampedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ClampedLabel(int maxLines, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    int maxLines() const { return m_maxLines; }

    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    int m_maxLines;
    QString m_fullText;
};
