/*
 * Turns start, text and end events into channel and programme records by counting depth: 1 is the
 * root, 2 opens a record, 3 may open a captured text. start() resets the record and chooses what
 * to capture, text() appends to one buffer, finishText() stores it, and end() hands the record
 * out. The calls must nest as in a well-formed document, since end() goes by depth and not by
 * name. Records and buffers are members that the next element overwrites.
 */
#include "xmltv_handler.h"

#include <utility>

namespace {

// A missing attribute and an empty one both give an empty view, so callers treat them alike.
std::string_view attribute(const XmltvHandler::Attribute* attributes, int count, std::string_view name)
{
    for (int i = 0; i < count; ++i) {
        if (attributes[i].name == name)
            return attributes[i].value;
    }
    return {};
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void cutAt(std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return;
    // text[end] is the first byte dropped. If it is a continuation byte (10xxxxxx), the cut moves
    // back to the start of that character: with limit 1024 and a two-byte character at 1023 and
    // 1024, the text ends at 1023 bytes.
    size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

void trim(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && isSpace(text[end - 1]))
        --end;
    size_t begin = 0;
    while (begin < end && isSpace(text[begin]))
        ++begin;
    if (begin > 0 || end < text.size())
        text = text.substr(begin, end - begin);
}

} // namespace

XmltvHandler::XmltvHandler(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

bool XmltvHandler::start(std::string_view name, const Attribute* attributes, int count)
{
    // Counted for unknown elements too, and undone in end(), or the levels below would shift.
    ++m_depth;
    if (m_depth == 1) {
        m_sawRoot = name == "tv";
        return m_sawRoot;
    }
    if (m_depth == 2) {
        if (name == "programme") {
            m_inProgramme = true;
            m_programme.channel.assign(attribute(attributes, count, "channel"));
            // The previous programme's texts go to m_spare here, not in end(), so the callback
            // still sees them in place.
            recycle(m_programme.titles);
            recycle(m_programme.descriptions);
            const std::optional<qint64> start = parseXmltvTime(attribute(attributes, count, "start"));
            std::optional<qint64> stop = parseXmltvTime(attribute(attributes, count, "stop"));
            // A stop equal to or before the start is dropped, but the programme itself is kept.
            if (start && stop && *stop <= *start)
                stop.reset();
            m_programme.start = start.value_or(0);
            m_programme.stop = stop;
            // The 0 stored for an unreadable start is never handed on, because end() skips the
            // programme when this is false.
            m_programmeValid = start.has_value() && !m_programme.channel.empty();
        } else if (name == "channel") {
            m_inChannel = true;
            m_channel.id.assign(attribute(attributes, count, "id"));
            m_channel.displayNames.clear();
        }
        return true;
    }
    // Elements inside a title are deeper than 3 and open no capture of their own; their text joins
    // the title's, so <title>A <b>B</b></title> gives "A B".
    if (m_depth == 3 && m_capture == Capture::None) {
        if (m_inProgramme && (name == "title" || name == "desc")) {
            const bool title = name == "title";
            std::vector<XmltvText>& texts = title ? m_programme.titles : m_programme.descriptions;
            if (texts.size() < kMaxTexts) {
                m_capture = title ? Capture::Title : Capture::Description;
                m_captureLimit = title ? kMaxName : kMaxDescription;
            }
        } else if (m_inChannel && name == "display-name" && m_channel.displayNames.size() < kMaxTexts) {
            m_capture = Capture::DisplayName;
            m_captureLimit = kMaxName;
        }
        if (m_capture != Capture::None) {
            // end() compares this with the current depth, so that closing a nested element does
            // not finish the text early.
            m_captureDepth = m_depth;
            m_lang.assign(attribute(attributes, count, "lang"));
            m_text.clear();
        }
    }
    return true;
}

// May be called several times for one text, as the parsers split it at entities and at piece
// boundaries; the parts are joined in m_text.
void XmltvHandler::text(const char* data, size_t length)
{
    if (m_capture == Capture::None)
        return;
    // Keeps a little more than the limit so that the cut falls on a character boundary.
    const size_t room = m_captureLimit + 4 > m_text.size() ? m_captureLimit + 4 - m_text.size() : 0;
    // With a limit of 1024 and 1020 bytes held, 8 more are taken; once 1028 are held, room is 0
    // and the rest is dropped.
    m_text.append(data, std::min(length, room));
}

void XmltvHandler::finishText()
{
    // Trimmed before the cut, so that surrounding white space does not use up the limit.
    trim(m_text);
    cutAt(m_text, m_captureLimit);
    if (m_capture == Capture::DisplayName) {
        if (!m_text.empty())
            m_channel.displayNames.push_back(m_text);
    } else {
        std::vector<XmltvText>& texts = m_capture == Capture::Title ? m_programme.titles : m_programme.descriptions;
        if (!m_text.empty()) {
            // The strings of earlier programmes' texts, so that no text allocates anew.
            if (m_spare.empty()) {
                texts.emplace_back();
            } else {
                texts.push_back(std::move(m_spare.back()));
                m_spare.pop_back();
            }
            // A recycled entry still holds an earlier programme's strings; assign overwrites both
            // and can reuse their capacity.
            texts.back().lang.assign(m_lang);
            texts.back().text.assign(m_text);
        }
    }
    m_capture = Capture::None;
}

void XmltvHandler::recycle(std::vector<XmltvText>& texts)
{
    for (XmltvText& t : texts)
        m_spare.push_back(std::move(t));
    texts.clear();
}

void XmltvHandler::end(std::string_view name)
{
    // Must come before the record is handed out and before the depth is lowered, as m_depth still
    // names the element being closed.
    if (m_capture != Capture::None && m_depth == m_captureDepth)
        finishText();
    if (m_depth == 2) {
        if (m_inProgramme) {
            m_inProgramme = false;
            if (m_programmeValid) {
                ++m_programmes;
                if (m_callbacks.programme)
                    m_callbacks.programme(m_programme);
            } else {
                ++m_skipped;
            }
        } else if (m_inChannel) {
            m_inChannel = false;
            // A channel without an id is dropped and, unlike a programme, not counted as skipped.
            if (!m_channel.id.empty()) {
                ++m_channels;
                if (m_callbacks.channel)
                    m_callbacks.channel(m_channel);
            }
        }
    }
    --m_depth;
}
