#pragma once

#include "xmltv_reader.h"

struct _xmlParserCtxt;

// The XMLTV reader over libxml2's push parser with SAX2 callbacks (no tree is built).
class XmltvLibxmlReader : public XmltvReader
{
public:
    explicit XmltvLibxmlReader(XmltvHandler::Callbacks callbacks);
    ~XmltvLibxmlReader() override;

    bool feed(const char* data, size_t size) override;
    bool finish() override;

private:
    bool parse(const char* data, size_t size, bool last);
    void failFromContext();

    friend struct LibxmlCallbacks;
    _xmlParserCtxt* m_context = nullptr;
    bool m_notGuide = false;
};
