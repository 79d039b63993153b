// The stored recordings list (a JSON array kept as a preferences text), read with the real
// store: no row without an id or a channel is kept, none is left "recording" (a run that was
// killed), a list written back reads the same, and removing every row deletes no file outside
// the recordings folder whatever path a row names.
#include "fuzz_input.h"
#include "stored_file.h"

#include "file_preferences.h"
#include "services/recording/recording_store.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* rule)
{
    if (condition)
        return;
    std::fprintf(stderr, "stored_recordings: %s\n", rule);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "stored_recordings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StoredFileFixture fixture(QStringLiteral("preferences.json"));

    // A folder of recordings and a file beside it that no row may take with it.
    const QString base = QFileInfo(fixture.write(nullptr, 0)).absolutePath();
    const QString folder = base + QStringLiteral("/recordings");
    QDir().mkpath(folder);
    const QString outside = base + QStringLiteral("/keep.ts");
    {
        QFile keep(outside);
        check(keep.open(QIODevice::WriteOnly) && keep.write("kept") == 4, "the fixture cannot be written");
    }
    const QString key = RecordingStore::kPrefix + QStringLiteral("pl");
    FilePreferences preferences(base + QStringLiteral("/preferences.json"));
    preferences.setString(key, fuzzText(data, size));

    RecordingStore store(&preferences);
    store.setFolder(folder);
    store.load(QStringLiteral("pl"));
    for (const Recording& r : store.recordings()) {
        check(!r.id.isEmpty() && !r.channelId.isEmpty(), "a row without an id or a channel was kept");
        check(r.state != RecordingState::Recording, "a row was left recording");
        check(r.size >= 0, "a negative size was kept");
    }

    // Written back (a put stores the whole list), it reads the same.
    const QList<Recording> first = store.recordings();
    if (!first.isEmpty()) {
        check(store.put(first.last()), "a row could not be stored again");
        RecordingStore again(&preferences);
        again.load(QStringLiteral("pl"));
        check(again.recordings().size() == store.recordings().size(), "a written list reads back a different length");
        for (qsizetype i = 0; i < store.recordings().size(); ++i)
            check(again.recordings().at(i) == store.recordings().at(i), "a written row reads back different");
    }

    for (const Recording& r : first)
        store.remove(r.id);
    check(store.recordings().isEmpty(), "a row survived its removal");
    check(QFile::exists(outside), "removing a row deleted a file outside the recordings folder");
    return 0;
}
