#pragma once

#include "services/guide/guide_importer.h"

#include <QObject>
#include <QString>
#include <QUrl>

class NetworkContext;
class QThread;

// One fetch of an XMLTV address into a guide file, on a thread of its own: the body is read
// as it arrives, in bounded pieces (the reply buffers at most 1 MiB), and goes through the
// decompression, the reader and the database writer there (GuideImporter); the file is put in
// place only when all of it was read and stored. The UI thread only sees the signals.
//
// It asks for gzip itself, so Qt never inflates the body: a gzip transfer encoding and a
// gzip file are both recognised by their first bytes and inflated once.
//
// Destroying it (or cancel()) stops the fetch and leaves the guide file as it was; nothing is
// signalled after that. Made and used on the UI thread; the network context is not owned
// (null: a context of its own).
class GuideDownload : public QObject
{
    Q_OBJECT

public:
    // Why a fetch gave no new guide.
    enum class Failure { None, Refused, NoAnswer, Cut, NotGuide, Storage, Cancelled };

    struct Result
    {
        bool ok = false;
        Failure failure = Failure::None;
        // What went wrong, for the user and the log (never the address, which holds the
        // credentials); empty when it worked.
        QString error;
        int httpStatus = 0;
        qint64 bytes = 0;
        qint64 channels = 0;
        qint64 programmes = 0;
    };

    GuideDownload(const NetworkContext* network, QUrl url, QString target, GuideImporter::Options options,
                  QObject* parent = nullptr);
    ~GuideDownload() override;

    void start();
    void cancel();
    bool isRunning() const { return m_running; }

    // The longest time without a byte before the fetch is given up.
    static constexpr int kStallTimeoutMs = 60000;

signals:
    // Bytes received so far (as sent, before decompression) and programmes stored; a few
    // times a second at most.
    void progress(qint64 bytes, qint64 programmes);
    void finished(const GuideDownload::Result& result);

private:
    class Worker;
    void onWorkerDone(const GuideDownload::Result& result);

    QThread* m_thread = nullptr;
    Worker* m_worker = nullptr;
    bool m_running = false;
    bool m_started = false;
};

Q_DECLARE_METATYPE(GuideDownload::Result)
