// Guarded host memory: a text or record the host hands out sits in pages the
// module may only read, with an inaccessible page where it ends, so that a
// module writing into it, reading past what the host's release has, or
// keeping it past its time faults where it does so, and the fault handler
// can tell which of these it was.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/host_memory.h"
#include "sim/host_text.h"
#include "tests/support/sim_support.h"

namespace {

sim::Mesh surfaced() { return support::MeshBuilder().polygon({.vertices = {0, 1, 2}, .surface = "Skin"}).build(); }

const char *handedOut = nullptr;
const EditSession *sessionSeen = nullptr;
sim::HostMemoryPlace layerNumberPlace, pastTheText, lastByte, textPlace;

int32_t keepSurfaceText(int32_t, GlobalLookup, CommandInterface *c, void *)
{
    EditSession *session = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
    sessionSeen = session;
    layerNumberPlace = sim::hostMemoryAt(&session->layerNumber);
    session->scanPolygons(
        session->state,
        [](void *, const PolygonInfo *info) -> int32_t {
            handedOut = info->surface;
            textPlace = sim::hostMemoryAt(info->surface);
            lastByte = sim::hostMemoryAt(info->surface + std::strlen(info->surface));
            pastTheText = sim::hostMemoryAt(info->surface + std::strlen(info->surface) + 1);
            return 0;
        },
        nullptr, LAYER_SCOPE_FOREGROUND);
    session->finishEdit(session->state, FINISH_DISCARD, 0);
    return 0;
}

TEST(HostMemory, GuardedTextsAndRecordsAreToldApartAndGoneOnceTheActivationEnds)
{
    sim::Host host(surfaced());
    host.setGuardedMemory(true);
    handedOut = nullptr;
    sim::runActivation(keepSurfaceText, host);
    EXPECT_NO_BREACHES(host);
    ASSERT_NE(handedOut, nullptr);
    EXPECT_EQ(textPlace.kind, sim::HostMemoryKind::Readable);
    EXPECT_STREQ(textPlace.what, sim::hostTextName);
    EXPECT_EQ(lastByte.kind, sim::HostMemoryKind::Readable) << "the terminating zero is the text's";
    EXPECT_EQ(lastByte.offset, 4u);
    EXPECT_EQ(pastTheText.kind, sim::HostMemoryKind::Beyond);
    EXPECT_EQ(layerNumberPlace.kind, sim::HostMemoryKind::Readable);
    EXPECT_STREQ(layerNumberPlace.what, "EditSession");
    EXPECT_EQ(layerNumberPlace.offset, offsetof(EditSession, layerNumber));
    EXPECT_EQ(sim::hostMemoryAt(handedOut).kind, sim::HostMemoryKind::Gone);
}

TEST(HostMemory, PlainMemoryIsNoGuardedOne)
{
    sim::Host host(surfaced());
    handedOut = nullptr;
    sim::runActivation(keepSurfaceText, host);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(textPlace.kind, sim::HostMemoryKind::None);
    EXPECT_EQ(layerNumberPlace.kind, sim::HostMemoryKind::None);
}

// The host writes its records through a view of its own, and the module
// reads what it wrote there: the layer new elements go to, as setLayer
// changes it.
TEST(HostMemory, AGuardedRecordShowsWhatTheHostWritesAfterHandingItOut)
{
    sim::Mesh mesh = support::MeshBuilder().points(1, false, 0).points(1, false, 2).foreground({0, 2}).build();
    sim::Host host(std::move(mesh));
    host.setGuardedMemory(true);
    host.setChecks(sim::Checks::HostRules);
    static std::vector<int32_t> layers;
    layers.clear();
    sim::runActivation(
        [](int32_t, GlobalLookup, CommandInterface *c, void *) -> int32_t {
            EditSession *session = c->beginEdit(0, 0, EDIT_OPTIONS_SELECTION);
            layers.push_back(session->layerNumber);
            layers.push_back(session->setLayer(session->state, 3));
            layers.push_back(session->layerNumber);
            session->finishEdit(session->state, FINISH_DISCARD, 0);
            return 0;
        },
        host);
    EXPECT_NO_BREACHES(host);
    EXPECT_EQ(layers, (std::vector<int32_t>{1, 3, 3}));
}

#ifndef _WIN32
using HostMemoryDeathTest = testing::Test;

// Each of these ends the process where it is made: a write into a text, past
// it, into a record of the host; a read of a field an older release's record
// lacks.
TEST(HostMemoryDeathTest, WritesIntoHostMemoryAndReadsPastARecordFault)
{
    for (size_t past : {size_t{0}, size_t{5}}) {
        EXPECT_DEATH(
            {
                sim::HostText text = sim::HostText::copy("Skin", true);
                const_cast<char *>(text.get())[past] = 'x';
            },
            "");
    }
    EXPECT_DEATH(
        {
            sim::HostBlock record =
                sim::HostBlock::make(sizeof(EditSession), sizeof(EditSession), 8, true, "EditSession");
            record.moduleAs<EditSession>()->layerNumber = 2;
        },
        "");
    EXPECT_DEATH(
        {
            sim::HostBlock record =
                sim::HostBlock::make(sizeof(PointInfo), offsetof(PointInfo, edgeCount), 8, true, "PointInfo");
            volatile int32_t edges = record.moduleAs<PointInfo>()->edgeCount;
            static_cast<void>(edges);
        },
        "");
}
#endif

}  // namespace
