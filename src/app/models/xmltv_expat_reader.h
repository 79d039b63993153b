/*
 * Declares the reader that owns one libexpat parser from construction to destruction and feeds it
 * pieces through parse().
 */
#pragma once

#include "xmltv_reader.h"

struct XML_ParserStruct;

// The XMLTV reader over libexpat's stream parser.
class XmltvExpatReader : public XmltvReader
{
public:
    explicit XmltvExpatReader(XmltvHandler::Callbacks callbacks);
    ~XmltvExpatReader() override;

    bool feed(const char* data, size_t size) override;
    bool finish() override;

private:
    bool parse(const char* data, size_t size, bool last);
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* data, int length);

    XML_ParserStruct* m_parser = nullptr;
    // Set by onStart before it stops the parser, so that parse() reports a wrong root and not a
    // syntax error.
    bool m_notGuide = false;
};
