#pragma once

#include "json.h"

#include <QList>
#include <QString>
#include <QStringList>

// One host of a reseller: the panel's id for it (an account's dnsId), its address and its
// backup addresses.
struct PanelHost
{
    qint64 id = 0;
    QString url;
    QStringList backups;

    // Elements of an array that are objects with an integer "id" and a non-empty "url".
    static QList<PanelHost> listFromJson(const Json& value);
    friend bool operator==(const PanelHost&, const PanelHost&) = default;
};

// What the panel says about one reseller.
struct ResellerInfo
{
    QString status;
    QList<PanelHost> hosts;
    QString support;  // a phone number
    QString logo;     // an image address

    // The reseller's playlists may not be used.
    bool stopped() const
    {
        return status == QLatin1String("disabled") || status == QLatin1String("gone");
    }
    friend bool operator==(const ResellerInfo&, const ResellerInfo&) = default;
};
