// The programme guide as the server sends it: the body's decompression (gzip, xz or plain)
// and the XMLTV reader over each XML library, fed in two pieces split where the first byte says.
#include "models/stream_decompressor.h"
#include "models/xmltv_reader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = size_t(data[0]) * size / 256;
    for (const auto library : {XmltvReader::Library::Expat, XmltvReader::Library::Libxml2}) {
        size_t seen = 0;
        XmltvHandler::Callbacks callbacks;
        callbacks.channel = [&](const XmltvChannel& c) { seen += c.id.size() + c.displayNames.size(); };
        callbacks.programme = [&](const XmltvProgramme& p) {
            seen += p.channel.size() + p.titles.size() + p.descriptions.size();
            if (const XmltvText* t = preferredText(p.titles, "ar"))
                seen += t->text.size();
        };
        auto reader = XmltvReader::create(callbacks, library);
        StreamDecompressor decompressor([&](const char* bytes, size_t n) { return reader->feed(bytes, n); });
        const char* bytes = reinterpret_cast<const char*>(data);
        if (decompressor.feed(bytes, split) && decompressor.feed(bytes + split, size - split) && decompressor.finish())
            reader->finish();
        (void)seen;
    }
    return 0;
}
