// Any bytes given to the OBJ reader make a mesh or a clear refusal,
// alike at once and in pieces, and a mesh read survives writing and reading
// back (see reader_check.h).
#include <cstdio>
#include <cstdlib>

#include "fuzz/reader_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string problem =
        readerfuzz::checkInput(std::string_view(reinterpret_cast<const char *>(data), size), meshio::Format::Obj);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
