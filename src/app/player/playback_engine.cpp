/*
 * Builds the mpv-backed engine, the options overload settling the subtitle language before calling
 * the other, and tells file paths from addresses.
 */
#include "player/playback_engine.h"

#include "player/engine_options.h"
#include "player/mpv_engine.h"

std::unique_ptr<PlaybackEngine> PlaybackEngine::create(const QString& decoder, const QString& audioLang,
                                                       const QString& subLang, AwakeLock* awakeLock, bool live)
{
    MpvEngineOptions options;
    options.live = live;
    return std::make_unique<MpvEngine>(decoder, audioLang, subLang, awakeLock, options);
}

std::unique_ptr<PlaybackEngine> PlaybackEngine::create(const EngineOptions& options, bool live, AwakeLock* awakeLock)
{
    QString subLang = options.subLang;
    // Empty is tested before "off" is cleared; the other way round, "off" would end up as the
    // interface language.
    if (subLang.isEmpty())
        subLang = options.language;
    else if (subLang == QLatin1String("off"))
        subLang.clear();
    return create(options.decoder, options.audioLang, subLang, awakeLock, live);
}

bool PlaybackEngine::isLocalFile(const QString& url)
{
    return !url.contains(QLatin1String("://"));
}
