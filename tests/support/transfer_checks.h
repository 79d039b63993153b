#pragma once

// What the download tests check of a transfer: the bytes of a file, the range of a request.

#include "http_server.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>

#include <utility>

inline QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The file's SHA-256 in hex; empty when it cannot be read.
inline QByteArray fileSha256(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// "bytes=A-B" / "bytes=A-" of a request: {A, B} (B = -1 when open); {-1, -1} without Range.
inline std::pair<qint64, qint64> rangeOf(const TestHttpServer::Request& request)
{
    static const QRegularExpression pattern(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const auto match = pattern.match(QString::fromLatin1(request.header("Range")));
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).toLongLong(), match.captured(2).isEmpty() ? -1 : match.captured(2).toLongLong()};
}
