/*
 * Repeats a dialog that moves one channel's guide offset a step at a time. Each pass reads the
 * stored offset again, builds the text and buttons from it and stores the new value before the
 * next dialog, so closing needs no saving and undoes nothing.
 */
#include "screens/guide/channel_times.h"

#include "l10n.h"
#include "screens/navigator.h"
#include "services/guide/guide_data.h"
#include "services/guide/guide_offsets.h"
#include "services/settings.h"

#include <QPointer>

QCoro::Task<> adjustChannelTimes(AppContext context, LiveStream channel)
{
    QPointer<Navigator> navigator = context.navigator;
    QPointer<GuideData> guide = context.guide;
    const QString lang = Tr::resolveLanguage(context.settings ? context.settings->language() : QString());
    const QString id = channel.id();
    int focused = 0;
    // Both objects are held weakly, since either may go while a dialog is open.
    while (navigator && guide) {
        const int minutes = guide->channelOffsetMinutes(id);
        const QString text = Tr::tr(lang, QStringLiteral("channelTimesHint")).arg(channel.name()) + QStringLiteral("\n\n")
                             + Tr::tr(lang, QStringLiteral("channelTimesNow")).arg(GuideOffsets::format(minutes));
        QStringList buttons{Tr::tr(lang, QStringLiteral("guideEarlier")), Tr::tr(lang, QStringLiteral("guideLater"))};
        const bool canReset = minutes != 0;
        if (canReset)
            buttons.append(Tr::tr(lang, QStringLiteral("channelTimesReset")));
        buttons.append(Tr::tr(lang, QStringLiteral("done")));
        const int choice = co_await navigator->showDialog(Tr::tr(lang, QStringLiteral("channelTimes")), text, buttons,
                                                          std::min(focused, int(buttons.size()) - 1));
        // Done is the last button, at 2 without the reset and at 3 with it. It has to be tested
        // first, so that a 2 further down can only mean reset.
        if (choice < 0 || choice == buttons.size() - 1 || !guide)
            co_return;
        if (choice == 2) {
            guide->setChannelOffsetMinutes(id, 0);
            // The reset button is missing from the next dialog, so the focus returns to the first
            // one.
            focused = 0;
        } else {
            guide->setChannelOffsetMinutes(id, GuideOffsets::clamp(minutes + (choice == 0 ? -1 : 1) * GuideOffsets::kStep));
            focused = choice;
        }
    }
}
