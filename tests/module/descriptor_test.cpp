// The module as the host reads it: the exported descriptor, the server list
// and the tag lists, byte for byte, and the start-up and shut-down calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/sim_support.h"

namespace {

// Reads a field of a host record at its byte offset, as the host would.
template <class T>
T readAt(const void *record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

const char *textAt(const void *record, size_t offset) { return readAt<const char *>(record, offset); }

TEST(Descriptor, HeaderBytes)
{
    const ModuleDescriptor &descriptor = support::wextools().descriptor();
    EXPECT_EQ(readAt<uint32_t>(&descriptor, 0), 0x04121994u);
    EXPECT_EQ(readAt<uint32_t>(&descriptor, 4), 3u);
    EXPECT_EQ(readAt<uint32_t>(&descriptor, 8), 0x300u);
    EXPECT_EQ(readAt<uint32_t>(&descriptor, 12), 0u);
    EXPECT_NE(readAt<void *>(&descriptor, 16), nullptr);
    EXPECT_NE(readAt<void *>(&descriptor, 24), nullptr);
    EXPECT_NE(readAt<void *>(&descriptor, 32), nullptr);
}

struct TagRow {
    const char *text;
    uint32_t code;
};

struct ServerRow {
    const char *command;
    std::vector<TagRow> tags;
    int tagList;  // which of the three shared lists the row points to
};

TEST(Descriptor, ServerListAndSharedTagLists)
{
    const std::vector<TagRow> attribute = {{"spol", 0x50000}, {"Wextools", 0x20000}};
    const std::vector<TagRow> type = {{"pol", 0x50000}, {"Wextools", 0x20000}};
    const std::vector<TagRow> tool = {{"Wextools", 0x20000}};
    const std::vector<ServerRow> rows = {
        {"TrovaSurf", attribute, 0}, {"TrovaPart", attribute, 0}, {"TrovaColor", attribute, 0},
        {"TrovaFace", type, 1},      {"TrovaSubP", type, 1},      {"Sel_IrregulaPol", tool, 2},
        {"RandomDeSel", tool, 2},    {"DeSelectsAll", tool, 2},   {"DeSelectsCur", tool, 2},
    };

    const void *servers = readAt<const void *>(&support::wextools().descriptor(), 32);
    const void *listOf[3] = {nullptr, nullptr, nullptr};
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].command);
        const unsigned char *entry = static_cast<const unsigned char *>(servers) + 32 * r;
        ASSERT_NE(textAt(entry, 0), nullptr);
        EXPECT_STREQ(textAt(entry, 0), "CommandSequence");
        ASSERT_NE(textAt(entry, 8), nullptr);
        EXPECT_STREQ(textAt(entry, 8), rows[r].command);
        EXPECT_NE(readAt<void *>(entry, 16), nullptr);

        const void *tags = readAt<const void *>(entry, 24);
        ASSERT_NE(tags, nullptr);
        const void *&shared = listOf[rows[r].tagList];
        if (shared == nullptr) shared = tags;
        EXPECT_EQ(tags, shared) << "rows naming one tag list point to the same list";

        const auto &expected = rows[r].tags;
        for (size_t t = 0; t <= expected.size(); ++t) {
            const unsigned char *pair = static_cast<const unsigned char *>(tags) + 16 * t;
            if (t == expected.size()) {
                EXPECT_EQ(textAt(pair, 0), nullptr);
                EXPECT_EQ(readAt<uint32_t>(pair, 8), 0u);
            } else {
                ASSERT_NE(textAt(pair, 0), nullptr);
                EXPECT_STREQ(textAt(pair, 0), expected[t].text);
                EXPECT_EQ(readAt<uint32_t>(pair, 8), expected[t].code);
            }
            EXPECT_EQ(readAt<uint32_t>(pair, 12), 0u);
        }
    }
    EXPECT_NE(listOf[0], listOf[1]);
    EXPECT_NE(listOf[1], listOf[2]);
    EXPECT_NE(listOf[0], listOf[2]);

    const unsigned char *end = static_cast<const unsigned char *>(servers) + 32 * rows.size();
    for (size_t offset = 0; offset < 32; offset += 8)
        EXPECT_EQ(readAt<void *>(end, offset), nullptr) << "tenth row, offset " << offset;

    ASSERT_EQ(support::wextools().commands().size(), rows.size());
}

TEST(Descriptor, StartupGivesFourEveryCallAndShutdownChangesNothing)
{
    const ModuleDescriptor &descriptor = support::wextools().descriptor();
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(descriptor.startup()), 4u) << "call " << call;
    for (uintptr_t token : {uintptr_t{0}, uintptr_t{4}, ~uintptr_t{0}})
        descriptor.shutdown(reinterpret_cast<void *>(token));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(descriptor.startup()), 4u);

    sim::Host host(support::MeshBuilder().polygon({.vertices = {0, 1, 2}}).build());
    EXPECT_EQ(support::runClean("TrovaFace", host), 0);
    EXPECT_EQ(support::selectedOf(host, sim::Kind::Polygon), std::vector<uint32_t>{0});
}

// The dynamic symbol table as the system's tools list it.
TEST(Descriptor, ExportsTheDescriptorAlone)
{
#ifdef _WIN32
    GTEST_SKIP() << "the export table of a Windows module is checked by its own build";
#else
    std::string command = std::string("nm -D --defined-only '") + WEXTOOLS_MODULE_PATH + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        auto blank = text.find_last_of(' ');
        if (blank == std::string::npos) continue;
        std::string kind = text.substr(0, blank);
        std::string name = text.substr(blank + 1);
        // Absolute symbols (version nodes) are not exports of code or data.
        if (kind.size() >= 1 && (kind.back() == 'A' || kind.back() == 'a')) continue;
        // The address sanitizer's build adds one marker per global it guards.
        if (name.rfind("__odr_asan", 0) == 0) continue;
        symbols.push_back(name);
    }
    EXPECT_EQ(symbols, std::vector<std::string>{"_mod_descrip"});
#endif
}

}  // namespace
