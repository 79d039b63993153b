#pragma once

#include "category.h"
#include "live_stream.h"
#include "series.h"
#include "vod_stream.h"

#include <QByteArray>
#include <QList>

// The decoders of the Xtream list answers: raw body bytes straight into records (simdjson
// On-Demand; no intermediate tree). Bytes that are not valid UTF-8 are repaired first.
// An answer that is not an array gives an empty list; elements that are not objects are
// skipped; each object element reads as the record's fromJson would read it.
// Throws JsonError when the bytes are not JSON.
// Thread-safe: each thread uses its own parser. Pass the body with std::move to spare a copy.
QList<Category> decodeCategories(QByteArray body);
QList<LiveStream> decodeLiveStreams(QByteArray body);
QList<VodStream> decodeVodStreams(QByteArray body);
QList<Series> decodeSeriesList(QByteArray body);

// The name of the simdjson kernel the decoders run on ("westmere", "haswell", "icelake", ...;
// "fallback" is the slow portable one). They are compiled for each kernel the build offers and
// run the one simdjson has chosen for this CPU (simdjson::get_active_implementation(), looked
// at on each call); a kernel they were not compiled for gives the one the program's compiler
// flags target.
const char* listDecoderKernel();

// The same, chosen by record type: decodeList<VodStream>(body).
template <typename T>
QList<T> decodeList(QByteArray body);
template <> inline QList<Category> decodeList<Category>(QByteArray body) { return decodeCategories(std::move(body)); }
template <> inline QList<LiveStream> decodeList<LiveStream>(QByteArray body) { return decodeLiveStreams(std::move(body)); }
template <> inline QList<VodStream> decodeList<VodStream>(QByteArray body) { return decodeVodStreams(std::move(body)); }
template <> inline QList<Series> decodeList<Series>(QByteArray body) { return decodeSeriesList(std::move(body)); }
