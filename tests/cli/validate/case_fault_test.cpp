// What a case's process tells when a fault ends it, for each place in
// guarded host memory a module may fault at and each kind of access: told
// as the rule it breaks, a write into or past a text, or a crash.
#include <gtest/gtest.h>

#include <string>

#include "cli/validate/case_protocol.h"
#include "host/host.h"
#include "sim/host_memory.h"
#include "sim/host_text.h"

namespace {

// One fault to describe and what caseFault must make of it. The address is a function because the
// text and the record are made anew for each test.
struct PlaceCase {
    const char *name;
    // The address in the blocks below the fault touched.
    const void *(*address)(const sim::HostText &text, const sim::HostBlock &record, const void *gone);
    bool write;
    cli::Category category;
    // Empty unless the category is Breach.
    const char *rule;
    const char *line;  // what the line begins with
};

// "Skin" fills bytes 0 to 3 and its terminator byte 4, so get() + 1 lies inside the text and get()
// + 5 just past it. The last case takes the address of this table, which is in no host block.
const PlaceCase placeCases[] = {
    {"WriteIntoAText",
     [](const sim::HostText &t, const sim::HostBlock &, const void *) -> const void * { return t.get() + 1; }, true,
     cli::Category::TextWrite, "", "write into a host text"},
    {"WritePastAText",
     [](const sim::HostText &t, const sim::HostBlock &, const void *) -> const void * { return t.get() + 5; }, true,
     cli::Category::TextWrite, "", "write past the end of a host text"},
    {"ReadPastAText",
     [](const sim::HostText &t, const sim::HostBlock &, const void *) -> const void * { return t.get() + 5; }, false,
     cli::Category::Crash, "", "SIGSEGV, a read past the end of a host text"},
    {"WriteIntoARecord",
     [](const sim::HostText &, const sim::HostBlock &r, const void *) -> const void * {
         // The line expected below states this member's offset, 20, so it changes with the layout
         // of PointInfo.
         return &r.moduleAs<PointInfo>()->flags;
     },
     true, cli::Category::Breach, "record-write", "module+0x10: a write into the host's PointInfo at offset 20"},
    {"ReadPastARecordOfTheRelease",
     [](const sim::HostText &, const sim::HostBlock &r, const void *) -> const void * {
         // The first member the record made in the test leaves out.
         return &r.moduleAs<PointInfo>()->edgeCount;
     },
     false, cli::Category::Breach, "release-member",
     "module+0x10: a read of the host's PointInfo at offset 56, past what the host's release has of it"},
    {"ReadOfMemoryTakenBack", [](const sim::HostText &, const sim::HostBlock &, const void *g) { return g; }, false,
     cli::Category::Breach, "stale-record", "module+0x10: a read of EditSession the host had taken back"},
    {"ElsewhereAtAll",
     [](const sim::HostText &, const sim::HostBlock &, const void *) -> const void * { return &placeCases; }, true,
     cli::Category::Crash, "", "SIGSEGV at module+0x10, address 0x"},
};

class FaultLine : public testing::TestWithParam<PlaceCase> {};

// No fault is raised: the test fills in a Fault by hand, with an address from the blocks it made,
// and reads the line back.
TEST_P(FaultLine, TellsWhereInHostMemoryAndHowTheModuleFaulted)
{
    const PlaceCase &c = GetParam();
    sim::HostText text = sim::HostText::copy("Skin", true);
    // The second size ends what the release has just before edgeCount, while the type itself goes
    // on.
    sim::HostBlock record =
        sim::HostBlock::make(sizeof(PointInfo), offsetof(PointInfo, edgeCount), 8, true, "PointInfo");
    const void *gone = nullptr;
    {
        // Its scope ends before caseFault is called, so gone points into a block already given up;
        // only the address is used, nothing is read through it.
        sim::HostBlock session = sim::HostBlock::make(sizeof(EditSession), sizeof(EditSession), 8, true, "EditSession");
        gone = session.module();
    }
    cli::children::Fault fault;
    fault.name = "SIGSEGV";
    fault.memory = true;
    fault.write = c.write;
    fault.address = c.address(text, record, gone);
    // 0x1010 less the base 0x1000 is the 0x10 of "module+0x10", and it lies below the module's
    // end.
    fault.pc = 0x1010;
    fault.moduleBase = 0x1000;
    fault.moduleEnd = 0x2000;
    cli::children::FaultLine told = cli::caseFault(fault);
    std::string line = told.line.text;
    EXPECT_EQ(told.category, static_cast<uint8_t>(c.category)) << line;
    EXPECT_STREQ(told.rule, c.rule) << line;
    // Only the beginning is compared, as the crash elsewhere goes on with an address that differs
    // between runs.
    EXPECT_EQ(line.rfind(c.line, 0), 0u) << line;
    // It names the place in the module.
    EXPECT_NE(line.find("module+0x10"), std::string::npos) << line;
}

// The case names become part of the test names, so they must be unique and hold no blanks.
INSTANTIATE_TEST_SUITE_P(Places, FaultLine, testing::ValuesIn(placeCases),
                         [](const testing::TestParamInfo<PlaceCase> &param) { return std::string(param.param.name); });

}  // namespace
