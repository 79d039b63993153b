#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per profile. The first start listens on a local socket in the user's
// runtime folder; a later start with the same profile connects to it, hands over its
// arguments, waits for the answer and ends, and the first one reports `activated` (the host
// raises its window). The socket's name comes from the configuration folder, so a separate
// profile (the demo's, a test's) is a separate program. UI thread only.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class Role { First, Forwarded, Failed };

    // `name` is the socket's name in the runtime folder, e.g. from nameForProfile().
    explicit SingleInstance(QString name, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket name for the configuration folder `configDir`.
    static QString nameForProfile(const QString& configDir);

    // Either becomes the first instance (listening from now on), or forwards `arguments`
    // to the running one and returns Forwarded once it has answered. Failed: a running
    // instance did not answer, or the socket could not be made; `error()` says why.
    Role claim(const QStringList& arguments);
    QString error() const { return m_error; }
    // The socket's full path while listening.
    QString serverPath() const;

signals:
    // A later start handed over its arguments (without the program name).
    void activated(const QStringList& arguments);

private:
    bool forward(QLocalSocket& socket, const QStringList& arguments);
    void onConnection();

    QString m_name;
    QString m_error;
    QLocalServer* m_server = nullptr;
};
