/*
 * Ties the picker to the settings in both directions, using one function for the first display and
 * for each later change.
 */
#include "screens/settings/subtitle_size_binding.h"

#include "services/settings.h"
#include "widgets/controls/subtitle_size.h"

void bindToSettings(SubtitleSizePicker* picker, Settings* settings)
{
    if (!picker || !settings)
        return;
    const auto show = [picker, settings] {
        picker->setLanguage(settings->language());
        picker->setScale(settings->subtitleScale());
    };
    // With the picker as context object, the connection ends when the picker is destroyed, and the
    // captured pointer is not used afterwards.
    QObject::connect(settings, &Settings::changed, picker, show);
    QObject::connect(picker, &SubtitleSizePicker::scaleChosen, settings, &Settings::setSubtitleScale);
    show();
}
