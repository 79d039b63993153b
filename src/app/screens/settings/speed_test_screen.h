#pragma once

#include "screens/app_context.h"
#include "services/speed_test.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

class FigureCard;
class FocusTile;
class QLabel;
class QProgressBar;

// The speed test page: phase, a big running figure, the verdict when done, ping / download /
// upload cards and the start button; a second button opens a web speed-test page. Closing the
// page stops every transfer of a test in progress. UI thread only.
class SpeedTestScreen : public QWidget
{
    Q_OBJECT

public:
    // limits: the shape of the test (tests of the program shorten it).
    explicit SpeedTestScreen(AppContext context, SpeedTest::Limits limits = SpeedTest::Limits(), QWidget* parent = nullptr);
    ~SpeedTestScreen() override;

    // The test of the page (replaced by each start), or null before the first.
    SpeedTest* test() const { return m_test; }
    void start();

    QString phaseText() const;
    QString bigNumberText() const;
    QString verdictText() const;
    // The value shown in a figure card: "ping", "download", "upload".
    QString cardValue(const QString& key) const;
    bool progressShown() const;
    FocusTile* startButton() const { return m_start; }
    FocusTile* webButton() const { return m_web; }
    FocusTile* backTile() const { return m_back; }

signals:
    // A test ended (done or failed).
    void testEnded();

private:
    void render();
    QString lang() const;

    AppContext m_context;
    SpeedTest::Limits m_limits;
    QPointer<SpeedTest> m_test;
    FocusTile* m_back = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_phase = nullptr;
    QLabel* m_big = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_verdict = nullptr;
    QWidget* m_cards = nullptr;
    QMap<QString, FigureCard*> m_figures;
    FocusTile* m_start = nullptr;
    QLabel* m_startIcon = nullptr;
    QLabel* m_startLabel = nullptr;
    FocusTile* m_web = nullptr;
    QLabel* m_hint = nullptr;
};
