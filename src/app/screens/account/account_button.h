#pragma once

#include "screens/app_context.h"
#include "widgets/input/focus_tile.h"

// The 44 × 44 person button of the top bars: it opens the account menu over the window.
class AccountButton : public FocusTile
{
    Q_OBJECT

public:
    explicit AccountButton(AppContext context, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppContext m_context;
};
