#pragma once

#include <QMainWindow>

// The program's one window: titled "Corvel Player", 1280 × 760 on opening and never smaller
// than 960 × 560, centred on the screen. The app puts its root in it (runApp).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
};
