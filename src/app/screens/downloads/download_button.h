#pragma once

#include "screens/app_context.h"
#include "services/download_request.h"
#include "widgets/input/focus_tile.h"

class ProgressRing;
class QLabel;

// The download control of a movie (full form: an outlined button with icon and label) or of
// an episode (compact form: a 40 × 40 round tile with the label as its tooltip and, while the
// download is under way, a progress ring around a smaller icon). It starts a download of its
// request and then shows that download's state, redrawn in place whenever Downloads or
// Settings notify. Without a download manager in the context it shows "Download" and does
// nothing. UI thread only.
class DownloadButton : public FocusTile
{
    Q_OBJECT

public:
    DownloadButton(AppContext context, DownloadRequest request, bool compact, QWidget* parent = nullptr);

    const DownloadRequest& request() const { return m_request; }
    bool isCompact() const { return m_compact; }
    // The label shown (the tooltip of the compact form) and the icon's name.
    QString label() const { return m_label; }
    QString iconName() const { return m_icon; }
    // The progress ring of the compact form (null in the full form).
    ProgressRing* ring() const { return m_ring; }

private:
    void render();
    void onActivate();
    QString language() const;

    AppContext m_context;
    DownloadRequest m_request;
    bool m_compact = false;
    QString m_label;
    QString m_icon;
    QLabel* m_glyph = nullptr;
    QLabel* m_text = nullptr;
    ProgressRing* m_ring = nullptr;
};
