#pragma once

#include "xmltv_records.h"

#include <QtGlobal>

#include <functional>
#include <string>
#include <string_view>

// The XMLTV element walk shared by the readers over libexpat and libxml2: they hand it the
// elements' starts and ends and the text between, it hands on each <channel> and each
// <programme> as soon as the element is closed. It keeps nothing of the document beyond the
// element being read, and bounds what it keeps of that (texts cut at a character boundary,
// a few names and languages per element). Not thread-safe; one per document.
class XmltvHandler
{
public:
    struct Callbacks
    {
        std::function<void(const XmltvChannel&)> channel;
        std::function<void(const XmltvProgramme&)> programme;
    };

    struct Attribute
    {
        std::string_view name;
        std::string_view value;
    };

    // The most of one text that is kept, in bytes: a title or a name, a description.
    static constexpr size_t kMaxName = 1024;
    static constexpr size_t kMaxDescription = 8192;
    // The most names or languages kept per element.
    static constexpr size_t kMaxTexts = 8;

    explicit XmltvHandler(Callbacks callbacks);

    // False when the root element is not <tv>: the document is not a guide (the reader stops).
    bool start(std::string_view name, const Attribute* attributes, int count);
    void text(const char* data, size_t length);
    void end(std::string_view name);

    bool sawRoot() const { return m_sawRoot; }
    qint64 channelCount() const { return m_channels; }
    qint64 programmeCount() const { return m_programmes; }
    // Programmes left out: no channel or no readable start.
    qint64 skippedCount() const { return m_skipped; }

private:
    enum class Capture { None, DisplayName, Title, Description };

    void finishText();
    // Keeps the texts' strings (and what they hold) for the next programme's.
    void recycle(std::vector<XmltvText>& texts);

    Callbacks m_callbacks;
    int m_depth = 0;
    bool m_sawRoot = false;
    bool m_inChannel = false;
    bool m_inProgramme = false;
    bool m_programmeValid = false;
    Capture m_capture = Capture::None;
    int m_captureDepth = 0;
    size_t m_captureLimit = 0;
    std::string m_lang;
    std::string m_text;
    XmltvChannel m_channel;
    XmltvProgramme m_programme;
    std::vector<XmltvText> m_spare;
    qint64 m_channels = 0;
    qint64 m_programmes = 0;
    qint64 m_skipped = 0;
};
