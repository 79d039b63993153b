#pragma once

#include "player/playback_engine.h"

#include <QLocale>
#include <QString>

// The names the audio and subtitle dialog shows for the engine's tracks. Pure functions.

// The language an ISO 639-1 or 639-2 code names ("ar", "ara", "eng", "fre" or "fra"), in any
// letter case; QLocale::AnyLanguage for an empty code, "und" and a code of no language.
QLocale::Language trackLanguage(const QString& code);

// The name of the language of `code` in the interface language lang ("ara": "العربية" in
// Arabic, "Arabic" in English); a language the text tables do not name is given in English
// in the English interface and by its own name in the Arabic one; a code that names no
// language is shown as given.
QString languageName(const QString& code, const QString& lang);

// What the dialog lists for a track: its language's name, then its title where the title
// says more than the language ("English · Commentary"); the title alone without a language;
// "Track 2" when the track has neither (or the engine's label when it gives no parts).
QString trackDisplayName(const EngineTrack& track, const QString& lang);
