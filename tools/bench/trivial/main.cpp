// corvel-trivial-window: the reference of the cold-start benchmark. A bare window of the
// player's size that prints "first-paint" once it has been painted, then exits.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace {

// The reference: a bare window of the same size, which says when it was first painted.
class TrivialWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted)
            return;
        m_painted = true;
        QTimer::singleShot(0, qApp, [] {
            std::fputs("first-paint\n", stdout);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TrivialWindow window;
    window.setWindowTitle(QStringLiteral("trivial"));
    window.resize(1280, 760);
    window.show();
    return app.exec();
}

