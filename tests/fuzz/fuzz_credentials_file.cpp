// The fallback credentials file.
#include "fuzz_input.h"
#include "stored_file.h"

#include "credential_file.h"

// Stores each input as a file, then looks up every id the reader lists from it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv, so they must outlive it.
    static int argc = 1;
    static char name[] = "credentials_file";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static StoredFileFixture fixture;
    CredentialFile file(fixture.write(data, size));
    for (const QString& id : file.ids())
        (void)file.value(id);
    return 0;
}
