#pragma once

#include "models/panel_update.h"
#include "screens/navigator.h"

#include <QPixmap>
#include <QWidget>

class QPushButton;

// The provider's update notice as a page over the whole window: a centred card with the
// title, the text, this version and the required one, "Update now" (when the notice has an
// address) and "Later" (optional notices only). A forced notice cannot be left; an optional
// one leaves with "Later" or Back and shows the screen below, dimmed, behind its card.
// The page only shows and closes itself; UpdateNotice decides when. UI thread only.
class UpdatePage : public QWidget, public BackHandler
{
    Q_OBJECT

public:
    // behind: the screen below (optional notices draw it dimmed), or null.
    UpdatePage(PanelUpdate update, QString language, QPixmap behind = {}, QWidget* parent = nullptr);

    const PanelUpdate& update() const { return m_update; }
    QPushButton* updateButton() const { return m_updateButton; }
    QPushButton* laterButton() const { return m_laterButton; }

    bool handleBack() override;

    // Opens an update address: as given, else a store link as the store's web page.
    // opener is tried with each candidate until one opens.
    static bool openUpdate(const QString& url, const std::function<bool(const QUrl&)>& opener);

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void close();

    PanelUpdate m_update;
    QPixmap m_behind;
    QPushButton* m_updateButton = nullptr;
    QPushButton* m_laterButton = nullptr;
};
