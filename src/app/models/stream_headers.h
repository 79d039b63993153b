#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

// The request headers one stream asks for (a playlist entry's User-Agent, Referer and
// others): empty fields mean the program's own. Plain value.
struct StreamHeaders
{
    QString userAgent;
    QString referrer;
    QList<std::pair<QByteArray, QByteArray>> extra;

    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty() && extra.isEmpty(); }
    friend bool operator==(const StreamHeaders&, const StreamHeaders&) = default;
};
