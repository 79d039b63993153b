#pragma once

#include <QScrollArea>

// A vertical scroll area without a frame or a background of its own, whose content widget
// follows its width: pages scroll over the screen background.
class ClearScrollArea : public QScrollArea
{
    Q_OBJECT

public:
    explicit ClearScrollArea(QWidget* parent = nullptr);
};
