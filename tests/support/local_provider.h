#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The local provider (tools/fake-provider) on a free port of 127.0.0.1, with a small media set
// of its own (a few MPEG-TS packets stand for the looping media) and a request log; stopped
// through its own process when this object goes. UI thread only.
class LocalProvider
{
public:
    LocalProvider() = default;
    ~LocalProvider();
    LocalProvider(const LocalProvider&) = delete;
    LocalProvider& operator=(const LocalProvider&) = delete;

    // Starts it with these arguments added to the port, log and media ones; true when it
    // listens. liveFile: real MPEG-TS its channels play (a copy; otherwise a few packets that
    // only stand for media).
    bool start(const QStringList& args = {}, const QString& liveFile = {});
    // "http://127.0.0.1:<port>".
    QString base() const { return m_base; }
    // The file each request is logged to, one JSON object a line.
    QString requestLog() const { return m_log; }
    // Flips one of its switches through its control address ("name=value&…"); true on 200.
    bool control(const QString& query);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_base;
    QString m_log;
};
