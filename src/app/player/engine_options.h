#pragma once

#include <QString>

// What the player's engine is built with, as the user chose it: handed by the player screen
// to the playback session, which hands it to the engine factory. A value type.
struct EngineOptions
{
    // "compat" or "software".
    QString decoder = QStringLiteral("compat");
    // The preferred audio language; empty: no preference.
    QString audioLang;
    // The preferred subtitle language; empty: the interface language, "off": no preference.
    QString subLang;
    // The interface language ("ar" or "en").
    QString language;
};
