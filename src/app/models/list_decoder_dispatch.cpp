#include "list_decoder_p.h"

#include <simdjson.h>

// The decoders of the kernel the program's compiler flags target, and those of the other
// kernels the build compiled (cmake/decoder_kernels.cmake defines CORVEL_DECODER_KERNEL_<NAME>
// for each).
CORVEL_DECLARE_LIST_DECODER_KERNEL(SIMDJSON_BUILTIN_IMPLEMENTATION)
#ifdef CORVEL_DECODER_KERNEL_FALLBACK
CORVEL_DECLARE_LIST_DECODER_KERNEL(fallback)
#endif
#ifdef CORVEL_DECODER_KERNEL_HASWELL
CORVEL_DECLARE_LIST_DECODER_KERNEL(haswell)
#endif
#ifdef CORVEL_DECODER_KERNEL_ICELAKE
CORVEL_DECLARE_LIST_DECODER_KERNEL(icelake)
#endif

namespace {

const ListDecoderKernel& activeKernel()
{
    static const ListDecoderKernel* const kernels[] = {
        &ListDecoderKernels::SIMDJSON_BUILTIN_IMPLEMENTATION::decoders,
#ifdef CORVEL_DECODER_KERNEL_FALLBACK
        &ListDecoderKernels::fallback::decoders,
#endif
#ifdef CORVEL_DECODER_KERNEL_HASWELL
        &ListDecoderKernels::haswell::decoders,
#endif
#ifdef CORVEL_DECODER_KERNEL_ICELAKE
        &ListDecoderKernels::icelake::decoders,
#endif
    };
    // simdjson has checked that the CPU runs its active kernel; the walk compiled for the same
    // instruction sets runs on it too.
    const std::string& active = simdjson::get_active_implementation()->name();
    for (const ListDecoderKernel* kernel : kernels) {
        if (active == kernel->name)
            return *kernel;
    }
    return *kernels[0];
}

} // namespace

const char* listDecoderKernel()
{
    return activeKernel().name;
}

QList<Category> decodeCategories(QByteArray body)
{
    return activeKernel().categories(std::move(body));
}

QList<LiveStream> decodeLiveStreams(QByteArray body)
{
    return activeKernel().liveStreams(std::move(body));
}

QList<VodStream> decodeVodStreams(QByteArray body)
{
    return activeKernel().vodStreams(std::move(body));
}

QList<Series> decodeSeriesList(QByteArray body)
{
    return activeKernel().seriesList(std::move(body));
}
