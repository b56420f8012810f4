// Every input kept in fuzz/corpus (seeds and the inputs that once broke a
// reader) passes the reader fuzzers' check: it reads as a mesh or fails
// with an Error, alike at once and in pieces of every size, and a mesh read
// survives writing and reading back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fuzz/reader_check.h"
#include "meshio/meshio.h"
#include "tests/meshio/mesh_builders.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FuzzCorpus, ReadersPassTheFuzzersCheck)
{
    fs::path corpus = fs::path(WEXTOOLS_SOURCE_DIR) / "fuzz" / "corpus";
    const std::pair<const char *, meshio::Format> formats[] = {
        {"lwo", meshio::Format::Lwo}, {"json", meshio::Format::Json}, {"obj", meshio::Format::Obj}};
    for (auto [folder, format] : formats) {
        for (const auto &entry : fs::directory_iterator(corpus / folder)) {
            SCOPED_TRACE(entry.path().string());
            std::string data = contents(entry.path());
            EXPECT_EQ(readerfuzz::checkInput(data, format), "");
            meshtest::expectSameInPieces(data, format);
        }
    }
}

}  // namespace
