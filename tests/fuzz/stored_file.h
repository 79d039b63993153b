#pragma once

// The stored-file targets write each input to a file in a private folder and open it with the
// real reader; the folder is emptied before each input (an unreadable file is moved aside, a
// database leaves its journal beside it).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <utility>

class StoredFileFixture
{
public:
    explicit StoredFileFixture(QString fileName = QStringLiteral("stored.json"))
        : m_fileName(std::move(fileName))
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

    QString path() const { return m_dir.filePath(m_fileName); }

private:
    QTemporaryDir m_dir;
    QString m_fileName;
};
