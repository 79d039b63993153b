// The preferences file read at start-up, every value through every getter.
#include "fuzz_input.h"
#include "stored_file.h"

#include "file_preferences.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "preferences_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StoredFileFixture fixture;
    const QString path = fixture.write(data, size);
    FilePreferences preferences(path);
    // The keys as the file names them (whatever the reader made of them).
    const QJsonObject values = QJsonDocument::fromJson(fuzzBytes(data, size)).object().value(u"values").toObject();
    for (const QString& key : values.keys()) {
        if (!preferences.contains(key))
            continue;
        (void)preferences.getString(key);
        (void)preferences.getBool(key);
        (void)preferences.getInt(key);
        (void)preferences.getDouble(key);
        (void)preferences.getStringList(key);
    }
    return 0;
}
