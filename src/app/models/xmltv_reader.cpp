/*
 * Creates the reader for the library asked for and records a reading's failure.
 */
#include "xmltv_reader.h"

#include "xmltv_expat_reader.h"
#include "xmltv_libxml_reader.h"

std::unique_ptr<XmltvReader> XmltvReader::create(XmltvHandler::Callbacks callbacks, Library library)
{
    if (library == Library::Expat)
        return std::make_unique<XmltvExpatReader>(std::move(callbacks));
    return std::make_unique<XmltvLibxmlReader>(std::move(callbacks));
}

void XmltvReader::fail(const QString& error)
{
    // The first error stands, so a later one cannot replace the original cause.
    if (m_failed)
        return;
    m_failed = true;
    m_error = error;
}
