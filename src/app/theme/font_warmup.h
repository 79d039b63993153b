#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// Prepares, while the program is idle, the fonts that the sections draw their texts with:
// the first use of a font size and weight costs a font-configuration match (1–3 ms each
// here), and the first drawing of each letter at that size its rasterisation. Done on the
// first visit of a section, a dozen of them add up to a visible stall; done here, it is one
// font per event-loop turn, each in its Latin and Arabic letters, drawn into an image of the
// window's own surface format so the glyph caches the window uses are the ones filled.
// UI thread only (font engines and glyph caches belong to the thread that uses them).
class FontWarmup : public QObject
{
public:
    explicit FontWarmup(QWidget* window);

    // Starts after delayMs (so start-up work and the first frames come first); later calls
    // do nothing.
    void start(int delayMs);
    bool finished() const { return m_next >= m_fonts.size() && m_started; }
    bool started() const { return m_started; }
    // How many fonts have been prepared so far.
    qsizetype prepared() const { return m_next; }

    // The fonts prepared, in order: the application font in the sizes and weights of the
    // sections' texts, then the icon font in the sizes the sections draw icons at.
    static QList<QFont> fonts();

private:
    void warmNext();

    QPointer<QWidget> m_window;
    QList<QFont> m_fonts;
    QTimer m_timer;
    qsizetype m_next = 0;
    bool m_started = false;
};
