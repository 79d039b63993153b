/*
 * Drives a libexpat parser and translates its C callbacks into calls on the handler the base class
 * holds. feed() and finish() both go through parse(), which runs the parser; during that call
 * onStart, onEnd and onText fire in document order. Failures are recorded through fail(), after
 * which parse() refuses more input.
 */
#include "xmltv_expat_reader.h"

#include <expat.h>

#include <array>
#include <climits>
#include <cstring>

XmltvExpatReader::XmltvExpatReader(XmltvHandler::Callbacks callbacks) : XmltvReader(std::move(callbacks))
{
    m_parser = XML_ParserCreate(nullptr);
    // The callbacks are static, so the object travels as user data and each callback casts it
    // back.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, onStart, onEnd);
    XML_SetCharacterDataHandler(m_parser, onText);
}

XmltvExpatReader::~XmltvExpatReader()
{
    XML_ParserFree(m_parser);
}

void XmltvExpatReader::onStart(void* self, const char* name, const char** attributes)
{
    auto* reader = static_cast<XmltvExpatReader*>(self);
    // The views point into libexpat's memory, valid during this callback; the handler copies what
    // it keeps. Attributes past the eighth are not passed on.
    std::array<XmltvHandler::Attribute, 8> list;
    int count = 0;
    // libexpat gives name and value pointers alternately, ended by a null name, hence the step of
    // two.
    for (const char** a = attributes; a[0] && count < int(list.size()); a += 2)
        list[count++] = {std::string_view(a[0]), std::string_view(a[1])};
    if (!reader->m_handler.start(std::string_view(name), list.data(), count)) {
        reader->m_notGuide = true;
        // XML_FALSE makes the stop final, so XML_Parse returns an error and parse() reads
        // m_notGuide to tell why.
        XML_StopParser(reader->m_parser, XML_FALSE);
    }
}

void XmltvExpatReader::onEnd(void* self, const char* name)
{
    static_cast<XmltvExpatReader*>(self)->m_handler.end(std::string_view(name));
}

void XmltvExpatReader::onText(void* self, const char* data, int length)
{
    static_cast<XmltvExpatReader*>(self)->m_handler.text(data, size_t(length));
}

bool XmltvExpatReader::parse(const char* data, size_t size, bool last)
{
    if (m_failed)
        return false;
    // Runs once even for size 0, because finish() needs one call with no data to mark the end.
    do {
        // XML_Parse takes an int length. 3 GiB goes in as three pieces of 1073741823 bytes and one
        // of 3; just the final piece may carry the end mark.
        const int piece = int(std::min<size_t>(size, INT_MAX / 2));
        if (XML_Parse(m_parser, data, piece, last && size_t(piece) == size ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            if (m_notGuide) {
                fail(QStringLiteral("not an XMLTV document (its root element is not <tv>)"));
            } else {
                fail(QStringLiteral("line %1, column %2: %3")
                         .arg(XML_GetCurrentLineNumber(m_parser))
                         .arg(XML_GetCurrentColumnNumber(m_parser) + 1)
                         .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(m_parser)))));
            }
            return false;
        }
        data += piece;
        size -= size_t(piece);
    } while (size > 0);
    return true;
}

bool XmltvExpatReader::feed(const char* data, size_t size)
{
    return parse(data, size, false);
}

bool XmltvExpatReader::finish()
{
    if (!parse("", 0, true))
        return false;
    if (!m_handler.sawRoot()) {
        fail(QStringLiteral("not an XMLTV document (no <tv> element)"));
        return false;
    }
    return true;
}
