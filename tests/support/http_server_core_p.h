#pragma once

// Internal to TestHttpServer: the listening socket and its connections.

#include "http_server.h"

#include <QObject>

#include <memory>

namespace testhttp {

constexpr qint64 kChunk = 64 * 1024;  // bytes written per step
constexpr int kPatternPeriod = 251;   // generated bodies repeat with this prime period

// kChunk + kPatternPeriod bytes of the generated pattern, starting at offset 0.
const QByteArray& patternBuffer();
// A query or form body decoded as an HTML form ("+" is a blank, then %XX), in order.
QList<std::pair<QString, QString>> formItemsOf(const QByteArray& query);

}  // namespace testhttp

// Lives on the server's thread; every call is made there.
class TestHttpServerCore : public QObject
{
public:
    explicit TestHttpServerCore(TestHttpServer* owner);
    ~TestHttpServerCore() override;

    bool listen(quint16 port);
    quint16 port() const;
    bool isListening() const;
    void stopListening();
    void dropAll();
    void release(const QString& gate);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
