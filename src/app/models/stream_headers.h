#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The request headers one stream is opened with, as its playlist entry asks for them: a
// User-Agent and a Referer of its own, and any other header fields. Empty fields are not
// sent; an empty User-Agent leaves the program's own. Immutable value.
struct StreamHeaders
{
    QString userAgent;
    QString referrer;
    QList<std::pair<QByteArray, QByteArray>> extra;

    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty() && extra.isEmpty(); }
    friend bool operator==(const StreamHeaders&, const StreamHeaders&) = default;
};
