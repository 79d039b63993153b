// An M3U playlist as a server or a file gives it: the reader, then every accessor of every
// entry (addresses joined from their shared starts, groups, headers unpacked, catch-up facts).
#include "models/m3u_reader.h"

#include <QByteArray>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const M3uReadResult result = M3uReader::read(bytes, QUrl(QStringLiteral("http://lists.test/a/list.m3u")));
    const M3uPlaylist& p = result.playlist;
    qsizetype seen = p.header().guideUrls.size() + p.memoryBytes();
    for (const M3uEntry& e : p.entries()) {
        seen += p.title(e).size() + p.url(e).size() + p.logo(e).size() + p.guideId(e).size();
        seen += p.groups(e).size() + p.catchupSourceOf(e).size() + p.catchupDaysOf(e);
        const StreamHeaders h = p.headers(e);
        seen += h.userAgent.size() + h.referrer.size() + h.extra.size();
        M3uEpisodeMark mark;
        seen += m3uEpisodeMark(p.title(e), &mark) ? mark.show.size() : 0;
    }
    (void)seen;
    return 0;
}
