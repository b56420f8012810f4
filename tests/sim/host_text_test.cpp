// Guarded host texts: a text the host hands out sits in read-only pages with
// an inaccessible page right behind its terminating zero, so that a module
// writing into it or past it faults where it does so.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/host_text.h"
#include "tests/support/sim_support.h"

namespace {

sim::Mesh surfaced() { return support::MeshBuilder().polygon({.vertices = {0, 1, 2}, .surface = "Skin"}).build(); }

#ifndef _WIN32
// Guarded pages are made where the platform allows: not on Windows, where the texts are plain copies.
const char *handedOut = nullptr;

int32_t keepSurfaceText(int32_t, GlobalLookup, CommandInterface *c, void *)
{
    EditSession *session = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    session->scanPolygons(
        session->state,
        [](void *, const PolygonInfo *info) -> int32_t {
            handedOut = info->surface;
            // Where the text is and where it ends, while it lives.
            EXPECT_EQ(sim::hostTextAt(info->surface), sim::HostTextPlace::Inside);
            EXPECT_EQ(sim::hostTextAt(info->surface + std::strlen(info->surface)), sim::HostTextPlace::Inside);
            EXPECT_EQ(sim::hostTextAt(info->surface + std::strlen(info->surface) + 1), sim::HostTextPlace::PastEnd);
            return 0;
        },
        nullptr, LAYER_SCOPE_FOREGROUND);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

TEST(HostText, GuardedTextIsTheNameAndIsToldApartUntilTheActivationEnds)
{
    sim::Host host(surfaced());
    host.setGuardedTexts(true);
    sim::runActivation(keepSurfaceText, host);
    EXPECT_NO_BREACHES(host);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(sim::hostTextAt(handedOut), sim::HostTextPlace::None);
}
#endif

TEST(HostText, PlainTextIsNoGuardedOne)
{
    sim::Host host(surfaced());
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            EditSession *session = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
            session->scanPolygons(
                session->state,
                [](void *, const PolygonInfo *info) -> int32_t {
                    EXPECT_STREQ(info->surface, "Skin");
                    EXPECT_EQ(sim::hostTextAt(info->surface), sim::HostTextPlace::None);
                    return 0;
                },
                nullptr, LAYER_SCOPE_FOREGROUND);
            session->finishEdit(session->state, FINISH_DISCARD, 0);
            return 0;
        },
        host);
    EXPECT_NO_BREACHES(host);
}

#ifndef _WIN32
using HostTextDeathTest = testing::Test;

// A write into the text, and one past its end, each end the process.
TEST(HostTextDeathTest, WritesIntoOrPastAGuardedTextFault)
{
    for (size_t past : {size_t{0}, size_t{5}}) {
        EXPECT_DEATH(
            {
                sim::HostText text = sim::HostText::copy("Skin", true);
                const_cast<char *>(text.get())[past] = 'x';
            },
            "");
    }
}
#endif

}  // namespace
