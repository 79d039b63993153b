#pragma once

// Internal to the models: the simdjson On-Demand plumbing shared by Json::parse and the list
// decoders. Not a public header (it pulls in simdjson).
//
// simdjson's On-Demand types live in the namespace of the kernel the compiler flags allow
// (SIMDJSON_BUILTIN_IMPLEMENTATION): this file and list_decoder.cpp are compiled once for each
// kernel (see cmake/decoder_kernels.cmake), and everything here sits in an inline namespace of
// the same name, so that the copies do not clash.

#include "json.h"

#include <simdjson.h>

#include <string>
#include <string_view>

namespace JsonOnDemand {
inline namespace SIMDJSON_BUILTIN_IMPLEMENTATION {

namespace od = simdjson::ondemand;

// Makes sure that simdjson's padding is allocated after the bytes; the view refers to
// `bytes` and starts after a leading byte-order mark. The UTF-8 is not checked here.
simdjson::padded_string_view prepare(QByteArray& bytes);

// This thread's parser (simdjson parsers are not thread-safe).
od::parser& threadParser();

// Releases the parser's buffers after a very large document, so that a worker thread does
// not keep hundreds of megabytes for the rest of the run.
void trimThreadParser();

// Starts a document on this thread's parser. Bytes that are not valid UTF-8 are repaired
// (`bytes` and `view` then refer to the repaired copy). Throws JsonError on failure.
od::document iterate(QByteArray& bytes, simdjson::padded_string_view& view);

// True when the whole document has been read (nothing trails the value).
bool atEnd(od::document& doc);

// Builds the tree of a value, or of a whole document (which must then be at its end).
// Throw JsonError.
// `depth` is the nesting level of the value (1 for a document's root): an array or an
// object deeper than kMaxJsonDepth throws JsonError.
Json buildValue(od::value value, int depth = 1);
// Checks a value without keeping it (the members a list record does not read). Throws
// JsonError when the value is not valid JSON.
void validateValue(od::value value, int depth = 1);

// Throws JsonError when a container at this nesting level is deeper than kMaxJsonDepth.
void checkDepth(int depth);

// `text` is the document's text (a document that is a single number is read from it).
Json buildDocument(od::document& doc, std::string_view text);

// The text form of a number token as it stands in the input (trailing white space allowed):
// an integer literal as written, any other number in its shortest form with ".0" when
// integral. Throws JsonError when the token is not a JSON number.
// `scratch` receives formatted text; the result points into the token or into scratch.
std::string_view numberText(std::string_view token, std::string& scratch);

// A number token without its trailing white space, checked against the JSON grammar (throws
// JsonError otherwise); `integer` tells whether it is an integer literal.
std::string_view checkedNumber(std::string_view token, bool& integer);

// The value of a well-formed number literal (infinity beyond the double range).
double numberValue(std::string_view literal);

} // namespace SIMDJSON_BUILTIN_IMPLEMENTATION
} // namespace JsonOnDemand
