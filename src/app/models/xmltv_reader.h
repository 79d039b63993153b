#pragma once

#include "xmltv_handler.h"

#include <QString>

#include <memory>

// A push reader of XMLTV documents: fed the bytes in pieces of any size (the whole document
// on one line is no different), it hands each channel and programme to the callbacks while
// it reads, and never holds the document. A document that is not well-formed stops the
// reading where the fault is: what was handed on before stays valid, error() says where.
// Not thread-safe; one reader per document.
class XmltvReader
{
public:
    // The XML library underneath. Both read the same; libxml2's push parser was measured
    // faster on a large guide (corvel-bench epg-import prints both: 0.59 s against libexpat's
    // 1.12 s for 325 MB), so it is the one the program uses.
    enum class Library { Expat, Libxml2 };

    static std::unique_ptr<XmltvReader> create(XmltvHandler::Callbacks callbacks, Library library = Library::Libxml2);
    virtual ~XmltvReader() = default;

    // Reads the next piece. False once the document is known to be malformed or not a guide
    // (later calls do nothing).
    virtual bool feed(const char* data, size_t size) = 0;
    // The input has ended. False when the document is malformed, cut short or not a guide.
    virtual bool finish() = 0;

    bool failed() const { return m_failed; }
    // Why reading stopped ("line L, column C: ..."), or empty.
    QString error() const { return m_error; }
    const XmltvHandler& handler() const { return m_handler; }

protected:
    explicit XmltvReader(XmltvHandler::Callbacks callbacks) : m_handler(std::move(callbacks)) {}
    void fail(const QString& error);

    XmltvHandler m_handler;
    bool m_failed = false;
    QString m_error;
};
