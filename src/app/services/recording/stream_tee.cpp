/*
 * The UI-thread side of the relay: it owns the thread and hands each job to the TeeWorker there
 * through blocking calls. start() must succeed before relayAddress() is of use, since the address
 * contains the port.
 */
#include "services/recording/stream_tee.h"

#include "services/recording/tee_worker.h"

#include <QMetaObject>
#include <QMutexLocker>

StreamTee::StreamTee(QObject* parent)
    : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("recording"));
}

StreamTee::~StreamTee()
{
    // The worker is deleted on its own thread, where its sockets live, and before quit() ends the
    // event loop that runs this call.
    if (m_worker) {
        QMetaObject::invokeMethod(m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
        m_worker = nullptr;
    }
    m_thread.quit();
    m_thread.wait();
}

// A second call repeats the first result; a failed listen is not tried again.
bool StreamTee::start()
{
    if (m_worker)
        return m_port != 0;
    m_thread.start();
    m_worker = new TeeWorker(this);
    m_worker->moveToThread(&m_thread);
    quint16 port = 0;
    QMetaObject::invokeMethod(m_worker, [this, &port] { port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    m_port = port;
    return m_port != 0;
}

QString StreamTee::relayAddress(const QString& upstream)
{
    QMutexLocker lock(&m_mutex);
    // Entries are not removed, so an index stays valid; the second distinct address becomes /s/1.
    qsizetype index = m_upstreams.indexOf(upstream);
    if (index < 0) {
        m_upstreams.append(upstream);
        index = m_upstreams.size() - 1;
    }
    return QStringLiteral("http://127.0.0.1:%1/s/%2").arg(m_port).arg(index);
}

bool StreamTee::startWriting(const QString& path)
{
    if (!m_worker)
        return false;
    bool opened = false;
    QMetaObject::invokeMethod(m_worker, [this, &opened, path] { opened = m_worker->openFile(path); },
                              Qt::BlockingQueuedConnection);
    return opened;
}

void StreamTee::stopWriting()
{
    if (!m_worker)
        return;
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->closeFile(); }, Qt::BlockingQueuedConnection);
}
