/*
 * Turns an engine track's language code, title and label into the line a user reads. trackLanguage
 * maps the code to a QLocale language, languageName words that language for the interface, and
 * trackDisplayName joins the name with the title or falls back to a label or number.
 */
#include "screens/player/track_names.h"

#include "l10n.h"

namespace {

// Codes that say the track has no one language: undetermined, several, none, uncoded.
bool namesNoLanguage(const QString& code)
{
    return code.isEmpty() || code == QLatin1String("und") || code == QLatin1String("mul")
        || code == QLatin1String("zxx") || code == QLatin1String("mis");
}

QString numbered(const QString& lang, const QString& id)
{
    return QString(Tr::tr(lang, QStringLiteral("trackNumber"))).replace(QStringLiteral("{n}"), id);
}

} // namespace

QLocale::Language trackLanguage(const QString& code)
{
    const QString lower = code.trimmed().toLower();
    // Other lengths are not looked up: "en-US" has five characters and gives AnyLanguage, so
    // languageName shows it as given.
    if (namesNoLanguage(lower) || (lower.size() != 2 && lower.size() != 3))
        return QLocale::AnyLanguage;
    const QLocale::LanguageCodeTypes types = lower.size() == 2 ? QLocale::LanguageCodeTypes(QLocale::ISO639Part1)
                                                               : QLocale::LanguageCodeTypes(QLocale::ISO639Part2);
    const QLocale::Language language = QLocale::codeToLanguage(lower, types);
    return language == QLocale::C ? QLocale::AnyLanguage : language;
}

QString languageName(const QString& code, const QString& lang)
{
    const QString given = code.trimmed();
    if (namesNoLanguage(given.toLower()))
        return QString();
    const QLocale::Language language = trackLanguage(given);
    if (language == QLocale::AnyLanguage)
        return given;
    // "ara" and "ar" both end at the key "langName_ar". A language without a two-letter code gives
    // the bare key "langName_".
    const QString key = QStringLiteral("langName_") + QLocale::languageToCode(language, QLocale::ISO639Part1);
    const QString named = Tr::tr(lang, key);
    // Getting the key itself back counts as having no entry in the text tables.
    if (named != key)
        return named;
    if (lang == QLatin1String("ar")) {
        const QString native = QLocale(language).nativeLanguageName();
        if (!native.isEmpty())
            return native;
    }
    return QLocale::languageToString(language);
}

QString trackDisplayName(const EngineTrack& track, const QString& lang)
{
    const QString title = track.title.trimmed();
    const QString name = languageName(track.language, lang);
    // The title is tested trimmed here but raw below. A track with the code "und" has no name, yet
    // it did give a part, so it is numbered and its label is passed over.
    if (title.isEmpty() && name.isEmpty()) {
        // No parts from the engine: its own label, unless that is only the track's number.
        if (track.title.isEmpty() && track.language.isEmpty() && !track.label.isEmpty()
            && !track.label.startsWith(QLatin1Char('#')))
            return track.label;
        return numbered(lang, track.id);
    }
    if (name.isEmpty())
        return title;
    // A title that only repeats the language ("English", "eng", "العربية") says nothing more.
    const QLocale::Language language = trackLanguage(track.language);
    const auto same = [&title](const QString& other) { return title.compare(other, Qt::CaseInsensitive) == 0; };
    // With the code "eng", the title "english" gives just the language name, while "Commentary" is
    // added after the dot. An empty title counts as a repeat, which avoids a trailing separator.
    const bool repeats = title.isEmpty() || same(track.language.trimmed()) || same(name)
        || (language != QLocale::AnyLanguage
            && (same(QLocale::languageToString(language)) || same(QLocale(language).nativeLanguageName())));
    return repeats ? name : name + QStringLiteral(" \u00B7 ") + title;
}
