// The stored downloads: a task's text (the waiting queue in the preferences, and the task
// column of the record store) and the record store itself (an SQLite database). Each input
// is read both ways: as a task text, which must read back the same once written; and as the
// database file, opened with the real store, whose records and chunk lists must be ones a
// transfer can continue.
#include "fuzz_input.h"
#include "stored_file.h"

#include "download_store.h"
#include "platform/download_task.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Ends the input as a finding (libFuzzer stops on abort) and says which rule failed.
void check(bool condition, const char* rule)
{
    if (condition)
        return;
    std::fprintf(stderr, "stored_downloads: %s\n", rule);
    std::abort();
}

// No file of the downloads folder may lie outside it.
void checkTask(const DownloadTask& task)
{
    check(!task.taskId.isEmpty(), "a task without id was kept");
    check(!task.filename.contains(QLatin1Char('/')) && !task.filename.contains(QLatin1Char('\\'))
              && task.filename != QLatin1String(".."),
          "a file name with a folder was kept");
    check(!task.directory.contains(QLatin1String("..")) && !QDir::isAbsolutePath(task.directory)
              && !task.directory.startsWith(QLatin1Char('\\')),
          "a directory outside the base was kept");
    check(task.retries >= 0 && task.retries <= DownloadTask::kMaxRetries, "retries out of range");
    check(task.chunks >= 1 && task.chunks <= DownloadTask::kMaxChunks, "chunk count out of range");
}

void readTaskText(const QString& text)
{
    const DownloadTask task = DownloadTask::fromJsonText(text);
    if (task.taskId.isEmpty())
        return;
    checkTask(task);
    const QString written = task.toJsonText();
    const DownloadTask back = DownloadTask::fromJsonText(written);
    check(!back.taskId.isEmpty(), "a written task does not read back");
    check(back.toJsonText() == written, "a written task reads back different");
}

// The rules a transfer relies on, written out here apart from the store's own check.
void checkChunks(const QList<DownloadChunk>& chunks)
{
    constexpr qint64 limit = DownloadChunk::kMaxFileBytes;
    check(chunks.size() <= DownloadTask::kMaxChunks, "more chunks than a task has");
    if (chunks.size() == 1 && chunks[0].last == -1) {
        check(chunks[0].first == 0, "a chunk of unknown length not at byte 0");
        check(chunks[0].done >= 0 && chunks[0].done < limit, "a chunk of unknown length done out of range");
        return;
    }
    qint64 end = 0;  // one past the last byte of the chunks so far
    for (const DownloadChunk& chunk : chunks) {
        check(chunk.first == end, "chunks with a gap, an overlap or out of order");
        check(chunk.last >= chunk.first && chunk.last < limit, "a chunk that ends before it starts or past the limit");
        check(chunk.done >= 0 && chunk.done <= chunk.length(), "a chunk done out of its range");
        end = chunk.last + 1;
    }
}

void readDatabase(const QString& path)
{
    DownloadStore store(path);
    if (!store.open())
        return;
    for (const DownloadRecord& record : store.records()) {
        checkTask(record.task);
        check(record.progress >= 0 && record.progress <= 1, "progress out of 0..1");
        check(record.expectedSize == -1 || (record.expectedSize >= 0 && record.expectedSize < DownloadChunk::kMaxFileBytes),
              "expected size out of range");
        checkChunks(store.chunks(record.task.taskId));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "stored_downloads";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StoredFileFixture fixture(QStringLiteral("downloads.sqlite"));

    readTaskText(fuzzText(data, size));
    // SQLite takes an empty file for a new database and refuses any other file that does not
    // start with its header: only those two reach the store (the task texts need not).
    static const QByteArray header("SQLite format 3", 16);
    if (size != 0 && (size < size_t(header.size()) || std::memcmp(data, header.constData(), header.size()) != 0))
        return 0;

    readDatabase(fixture.write(data, size));
    return 0;
}
