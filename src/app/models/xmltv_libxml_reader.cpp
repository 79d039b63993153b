/*
 * Feeds pieces to libxml2's push parser and passes its SAX2 events to the shared handler. The
 * constructor registers the static functions of LibxmlCallbacks, which find the reader through the
 * parser context. feed() and finish() share parse(), which checks the outcome after each chunk and
 * lets failFromContext() word the error. A small document object exists beside the events just to
 * hold entity declarations, and the destructor frees it.
 */
#include "xmltv_libxml_reader.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <array>
#include <climits>

struct LibxmlCallbacks
{
    // The context arrives as the callback argument, and its _private field holds the reader, set
    // in the constructor.
    static XmltvLibxmlReader* reader(void* context)
    {
        return static_cast<XmltvLibxmlReader*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void start(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes)
    {
        XmltvLibxmlReader* self = reader(context);
        std::array<XmltvHandler::Attribute, 8> list;
        int count = 0;
        // Five pointers per attribute: local name, prefix, URI, value start, value end.
        for (int i = 0; i < attributeCount && count < int(list.size()); ++i) {
            // The names end in a null byte but the value does not: it runs from a[3] up to a[4],
            // so its length has to be passed.
            const xmlChar* const* a = attributes + 5 * i;
            list[count++] = {std::string_view(reinterpret_cast<const char*>(a[0])),
                             std::string_view(reinterpret_cast<const char*>(a[3]), size_t(a[4] - a[3]))};
        }
        if (!self->m_handler.start(std::string_view(reinterpret_cast<const char*>(localName)), list.data(), count)) {
            // Set before stopping, as parse() and failFromContext() use it to recognise this case.
            self->m_notGuide = true;
            xmlStopParser(self->m_context);
        }
    }

    static void end(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*)
    {
        reader(context)->m_handler.end(std::string_view(reinterpret_cast<const char*>(localName)));
    }

    static void text(void* context, const xmlChar* data, int length)
    {
        reader(context)->m_handler.text(reinterpret_cast<const char*>(data), size_t(length));
    }

    // Errors are read from the context once parsing stops; nothing goes to stderr.
    static void quiet(void*, const xmlError*) {}
};

XmltvLibxmlReader::XmltvLibxmlReader(XmltvHandler::Callbacks callbacks) : XmltvReader(std::move(callbacks))
{
    xmlSAXHandler sax = {};
    // Without this mark libxml2 ignores the namespace-aware startElementNs and endElementNs.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = LibxmlCallbacks::start;
    sax.endElementNs = LibxmlCallbacks::end;
    sax.characters = LibxmlCallbacks::text;
    // CDATA joins ordinary text in the handler's buffer.
    sax.cdataBlock = LibxmlCallbacks::text;
    sax.serror = reinterpret_cast<xmlStructuredErrorFunc>(LibxmlCallbacks::quiet);
    // Entities declared in the document's own DTD, as libexpat reads them.
    sax.startDocument = xmlSAX2StartDocument;
    // These callbacks work on the document that startDocument creates in myDoc: the subset and its
    // entities are stored there and getEntity looks them up.
    sax.internalSubset = xmlSAX2InternalSubset;
    sax.entityDecl = xmlSAX2EntityDecl;
    sax.getEntity = xmlSAX2GetEntity;
    // The null user data makes libxml2 pass the context itself to the callbacks, which reader()
    // depends on. The library copies the handler struct, so a local one is enough.
    m_context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    m_context->_private = this;
    // Entities replaced in attribute values too (otherwise "&amp;" arrives as "&#38;"); no
    // network and no external DTD (it is never loaded); the handler above keeps it quiet.
    xmlCtxtUseOptions(m_context, XML_PARSE_NOENT | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
}

XmltvLibxmlReader::~XmltvLibxmlReader()
{
    // The document the DTD's declarations were kept in.
    if (m_context->myDoc)
        xmlFreeDoc(m_context->myDoc);
    // Freeing the context does not free myDoc, so the document has to go first, while the context
    // still leads to it.
    xmlFreeParserCtxt(m_context);
}

void XmltvLibxmlReader::failFromContext()
{
    // Checked first, since a deliberate stop is not a syntax error and the context's own message
    // would mislead.
    if (m_notGuide) {
        fail(QStringLiteral("not an XMLTV document (its root element is not <tv>)"));
        return;
    }
    const xmlError* error = xmlCtxtGetLastError(m_context);
    if (error && error->code != XML_ERR_OK) {
        fail(QStringLiteral("line %1, column %2: %3")
                 .arg(error->line)
                 .arg(error->int2)
                 .arg(QString::fromUtf8(error->message).trimmed()));
    } else {
        fail(QStringLiteral("the document is not well-formed"));
    }
}

bool XmltvLibxmlReader::parse(const char* data, size_t size, bool last)
{
    if (m_failed)
        return false;
    // Runs once even for size 0, so that finish() can send the terminating call.
    do {
        const int piece = int(std::min<size_t>(size, INT_MAX / 2));
        // Only the last piece of the last call ends the document; marking an earlier one would
        // make the rest an error.
        const bool final = last && size_t(piece) == size;
        const int code = xmlParseChunk(m_context, data, piece, final ? 1 : 0);
        // The flag and wellFormed are checked beside the return code, so that any one of the three
        // ends the reading.
        if (code != 0 || m_notGuide || !m_context->wellFormed) {
            failFromContext();
            return false;
        }
        data += piece;
        size -= size_t(piece);
    } while (size > 0);
    return true;
}

bool XmltvLibxmlReader::feed(const char* data, size_t size)
{
    return parse(data, size, false);
}

bool XmltvLibxmlReader::finish()
{
    // Ending the input is what exposes a document cut short, with elements still open.
    if (!parse(nullptr, 0, true))
        return false;
    if (!m_handler.sawRoot()) {
        fail(QStringLiteral("not an XMLTV document (no <tv> element)"));
        return false;
    }
    return true;
}
