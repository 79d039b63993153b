#include "allocator_tuning.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void tuneAllocator()
{
#if defined(__GLIBC__)
    // glibc raises its trim threshold (up to 64 MB) each time a large block is freed, so the
    // working memory of decoding a catalogue answer (tens of MB, freed once the records are
    // built) stayed with the process. A fixed threshold of 1 MB returns it: about 35 MB less
    // resident with a large catalogue open in every section.
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}
