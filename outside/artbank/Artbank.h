#pragma once

// The one export of libArtbank.so. Looks up the resource `name` of kind
// `type` ("template" / "html" is the chat views' page) and answers its bytes:
// *data points into the library's constant data (valid while the library is
// loaded), *size is their count. Answers 0 and leaves both untouched when
// there is no such resource or an argument is null; 1 when found.

#include <cstddef>

extern "C" {
using ArtbankResourceFn = int(const char* name, const char* type, const char** data, std::size_t* size);
}
