#pragma once

class Settings;
class SubtitleSizePicker;

// Makes the picker show the subtitleScale setting and the interface language, follow their
// changes, and store a chosen size through Settings::setSubtitleScale. Without settings the
// picker selects nothing and stores nothing. The settings are not owned and outlive the picker.
void bindToSettings(SubtitleSizePicker* picker, Settings* settings);
