/*
 * Decides at start whether this process listens for its profile or hands its arguments to the
 * process that already does. claim() makes the choice under a lock file: it tries to connect
 * first, and only when nobody answers does it clear the path and listen. The two ends exchange one
 * line each way, a compact JSON array out and "ok" back, with forward() as the sending end and
 * onConnection() as the receiving one.
 */
#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>

namespace {

constexpr int kAnswerMs = 5000;
// A start's arguments are a few short texts; anything longer is not ours.
constexpr qint64 kLargestMessage = 64 * 1024;
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

QString runtimeFolder()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::nameForProfile(const QString& configDir)
{
    // cleanPath() makes "/a/b/" and "/a/b" give the same name. Twelve hex digits of the hash keep
    // it short, since the path of a local socket has a small length limit.
    const QByteArray digest = QCryptographicHash::hash(QDir::cleanPath(configDir).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("corvel-player-") + QString::fromLatin1(digest.toHex().left(12)) + QStringLiteral(".socket");
}

QString SingleInstance::serverPath() const
{
    return m_server ? m_server->fullServerName() : QString();
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments)
{
    const QString folder = runtimeFolder();
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + m_name;
    // Two starts at the same moment: one listens, the other finds it.
    QLockFile lock(path + QStringLiteral(".lock"));
    // The lock lasts until claim() returns, so it covers the probe, the removal and the listen.
    // Without it a second start could remove the socket the first has just made.
    if (!lock.tryLock(kAnswerMs)) {
        m_error = QStringLiteral("another start holds %1").arg(lock.fileName());
        return Role::Failed;
    }
    {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(kAnswerMs))
            return forward(probe, arguments) ? Role::Forwarded : Role::Failed;
    }
    // Nobody answers: what is left is a socket of a program that ended without closing it.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return Role::Failed;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return Role::First;
}

bool SingleInstance::forward(QLocalSocket& socket, const QStringList& arguments)
{
    // Compact JSON escapes line breaks inside strings, so the one raw newline marks the end of the
    // message.
    socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
    QByteArray answer;
    while (!answer.contains('\n')) {
        if (!socket.waitForReadyRead(kAnswerMs)) {
            m_error = QStringLiteral("the running Corvel Player did not answer");
            return false;
        }
        answer += socket.readAll();
    }
    return answer == kAnswer;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The sockets are children of the server; without this they would pile up until the server
        // goes.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard] {
            if (!guard)
                return;
            // Data can arrive in pieces. Nothing is consumed until a whole line is there, and a
            // sender that passes 64 KiB without a newline is cut off.
            if (!guard->canReadLine()) {
                if (guard->bytesAvailable() > kLargestMessage)
                    guard->abort();
                return;
            }
            const QByteArray line = guard->readLine(kLargestMessage);
            const QJsonDocument message = QJsonDocument::fromJson(line);
            guard->write(kAnswer);
            // Closes only after pending bytes are written, so the answer still goes out.
            guard->disconnectFromServer();
            QStringList arguments;
            // A line that is not a JSON array gives an empty list and is still reported; an
            // element that is not a string becomes an empty one.
            for (const QJsonValue& value : message.array())
                arguments.append(value.toString());
            emit activated(arguments);
        });
    }
}
