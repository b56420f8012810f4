// A run's records as a task sends them to the program (cli/children/codec.h):
// the report of a mesh run, one command's run, a selection; and what a task
// started afresh is given to run. Reading one back
// throws children::PayloadError for bytes that do not hold one.
#pragma once

#include <string>

#include "cli/children/codec.h"
#include "cli/outputs/run_report.h"
#include "cli/running/mesh_run.h"

namespace cli {

void encode(children::Encoder &out, const meshio::Selection &selection);
meshio::Selection decodeSelection(children::Decoder &in);

void encode(children::Encoder &out, const sim::DialogRecord &dialog);
sim::DialogRecord decodeDialog(children::Decoder &in);

void encode(children::Encoder &out, const RunRecord &run);
RunRecord decodeRunRecord(children::Decoder &in);

std::string encodeMeshRun(const MeshRun &run);
MeshRun decodeMeshRun(const std::string &payload);

// What a task is given where it is not forked (children::TaskRequest::given):
// the settings of a run and the mesh as read. A mesh read back is checked
// whole (every index in range) before it is handed on.
void encode(children::Encoder &out, const RunSettings &settings);
RunSettings decodeSettings(children::Decoder &in);
void encode(children::Encoder &out, const meshio::Mesh &mesh);
meshio::Mesh decodeMesh(children::Decoder &in);

}  // namespace cli
