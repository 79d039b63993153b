#pragma once

// Internal to the models: the list decoders of one simdjson kernel. list_decoder.cpp is compiled
// once for each kernel the build offers (cmake/decoder_kernels.cmake); list_decoder_dispatch.cpp
// runs the one of the kernel simdjson has chosen for this CPU.

#include "list_decoder.h"

struct ListDecoderKernel
{
    const char* name; // simdjson's name of the kernel ("haswell", ...)
    QList<Category> (*categories)(QByteArray);
    QList<LiveStream> (*liveStreams)(QByteArray);
    QList<VodStream> (*vodStreams)(QByteArray);
    QList<Series> (*seriesList)(QByteArray);
};

// Declares ListDecoderKernels::<kernel>::decoders, defined by the copy of list_decoder.cpp
// compiled for that kernel.
#define CORVEL_DECLARE_LIST_DECODER_KERNEL(kernel)                                                 \
    namespace ListDecoderKernels::kernel {                                                         \
    extern const ListDecoderKernel decoders;                                                       \
    }
