/*
 * Builds the nested widgets of a page from the outside in: background, holder with the top row,
 * scroll area, centred column, each only if the options ask for it. Whichever comes outermost goes
 * through fill(), and the rest is laid out inside it. The caller then adds its rows to bodyLayout.
 */
#include "widgets/controls/page_frame.h"

#include "widgets/controls/app_background.h"
#include "widgets/controls/clear_scroll_area.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PageFrame PageFrame::make(QWidget* page, const Options& options)
{
    PageFrame frame;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    BgScaffold* scaffold = nullptr;
    if (options.background) {
        scaffold = new BgScaffold(nullptr, page);
        outer->addWidget(scaffold);
    }
    // The one widget that fills the page (inside the background when there is one).
    const auto fill = [&](QWidget* widget) {
        if (scaffold)
            scaffold->setContent(widget);
        else
            outer->addWidget(widget);
    };

    // With a top row: a holder with the row above the (scrolling) rest.
    QWidget* holder = nullptr;
    // Stays null without a top row, which the steps below test to choose where the body goes.
    QVBoxLayout* holderLayout = nullptr;
    if (options.topRow) {
        holder = new QWidget;
        holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(options.margins);
        // Puts the holder in the page before topRow() makes widgets in it.
        fill(holder);
        holderLayout->addLayout(options.topRow(holder));
    }

    QWidget* content = nullptr;
    if (options.scrolls) {
        // Under a background alone it starts without a parent, as setContent() takes ownership.
        auto* scroll = new ClearScrollArea(holder ? holder : scaffold ? nullptr : page);
        frame.scroll = scroll;
        if (holderLayout)
            holderLayout->addWidget(scroll, 1);
        else
            fill(scroll);
        content = new QWidget;
        scroll->setWidget(content);
    } else {
        content = new QWidget(holder);
        if (holderLayout)
            holderLayout->addWidget(content, 1);
        else
            fill(content);
    }

    if (options.maxWidth > 0) {
        auto* centre = new QHBoxLayout(content);
        // The holder already applies the margins, and repeating them here would double them.
        centre->setContentsMargins(holder ? QMargins() : options.margins);
        frame.body = new QWidget(content);
        frame.body->setMaximumWidth(options.maxWidth);
        centre->addStretch(1);
        // The high stretch gives the column nearly all the width until it reaches its maximum; the
        // sides then share the rest. At 1000 px with a maximum of 600, each side gets 200.
        centre->addWidget(frame.body, 100);
        centre->addStretch(1);
    } else {
        frame.body = content;
    }
    frame.bodyLayout = new QVBoxLayout(frame.body);
    frame.bodyLayout->setContentsMargins(options.bodyMargins);
    frame.bodyLayout->setSpacing(options.spacing);
    return frame;
}
