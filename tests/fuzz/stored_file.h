#pragma once

// The stored-file targets write each input to a file in a private folder and open it with the
// real reader; the folder is emptied after each input (an unreadable file is moved aside).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

class StoredFileFixture
{
public:
    StoredFileFixture()
    {
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }

    // The input as the file at path().
    QString write(const uint8_t* data, size_t size)
    {
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        QFile file(path());
        if (file.open(QIODevice::WriteOnly))
            file.write(reinterpret_cast<const char*>(data), qint64(size));
        return path();
    }

    QString path() const { return m_dir.filePath(QStringLiteral("stored.json")); }

private:
    QTemporaryDir m_dir;
};
