#pragma once

#include <QByteArray>

class QNetworkAccessManager;
class QObject;

// The program's network set-up: the one User-Agent that every request and every stream carry,
// and the access managers (connection pools) the services send through. The host makes one and
// hands it down; it must outlive the objects it is given to. A component given none makes a
// context of its own (tests).
//
// Every manager made here puts the User-Agent on the requests that do not name one. Each
// manager is its own connection pool: components whose connections must stay apart (an Xtream
// client's end with it, each speed-test connection is measured alone, the downloads and the
// image loader run on threads of their own) each ask for one.
//
// Threading: createManager() may be called from any thread; the manager belongs to that thread.
class NetworkContext
{
public:
    static constexpr const char* kUserAgent = "CorvelPlayer/1.0";
    static QByteArray userAgent() { return QByteArray(kUserAgent); }

    // A new connection pool, owned by parent (or by the caller when null).
    QNetworkAccessManager* createManager(QObject* parent = nullptr) const;
};
