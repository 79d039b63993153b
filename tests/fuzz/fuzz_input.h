#pragma once

// What the fuzz targets share: the input as the readers get it.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// A copy of the input (the readers take ownership and pad it as they need).
inline QByteArray fuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as text, as a text field or a stored string would hold it.
inline QString fuzzText(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}
