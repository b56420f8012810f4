#include "cli/running/report_codec.h"

namespace cli {

namespace {

using children::Decoder;
using children::Encoder;

void encodeLayers(Encoder &out, const std::vector<meshio::Layer> &layers)
{
    out.put(static_cast<uint64_t>(layers.size()));
    for (const meshio::Layer &layer : layers) out.put(layer.number).put(layer.name);
}

std::vector<meshio::Layer> decodeLayers(Decoder &in)
{
    std::vector<meshio::Layer> layers(in.count(sizeof(uint16_t) + sizeof(uint64_t)));
    for (meshio::Layer &layer : layers) {
        layer.number = in.get<uint16_t>();
        layer.name = in.text();
    }
    return layers;
}

void encodeOptional(Encoder &out, const std::optional<std::string> &text)
{
    out.put(static_cast<uint8_t>(text.has_value()));
    if (text) out.put(*text);
}

std::optional<std::string> decodeOptional(Decoder &in)
{
    if (in.get<uint8_t>() == 0) return std::nullopt;
    return in.text();
}

}  // namespace

void encode(Encoder &out, const meshio::Selection &selection)
{
    out.put(selection.points).put(selection.polygons).put(selection.edges);
}

meshio::Selection decodeSelection(Decoder &in)
{
    meshio::Selection selection;
    selection.points = in.numbers<uint32_t>();
    selection.polygons = in.numbers<uint32_t>();
    selection.edges = in.pairs();
    return selection;
}

void encode(Encoder &out, const sim::DialogRecord &dialog)
{
    out.put(dialog.title).put(dialog.controlTypes).put(dialog.controlLabels);
    out.put(dialog.initial).put(dialog.answered).put(static_cast<uint8_t>(dialog.accepted));
    out.put(dialog.x).put(dialog.y).put(dialog.width).put(dialog.height);
    out.put(static_cast<uint64_t>(dialog.textLines.size()));
    for (const std::vector<std::string> &lines : dialog.textLines) out.put(lines);
    out.put(dialog.events);
}

sim::DialogRecord decodeDialog(Decoder &in)
{
    sim::DialogRecord dialog;
    dialog.title = in.text();
    dialog.controlTypes = in.texts();
    dialog.controlLabels = in.texts();
    dialog.initial = in.get<int32_t>();
    dialog.answered = in.get<int32_t>();
    dialog.accepted = in.get<uint8_t>() != 0;
    dialog.x = in.get<int32_t>();
    dialog.y = in.get<int32_t>();
    dialog.width = in.get<int32_t>();
    dialog.height = in.get<int32_t>();
    dialog.textLines.resize(in.count(sizeof(uint64_t)));
    for (std::vector<std::string> &lines : dialog.textLines) lines = in.texts();
    dialog.events = in.texts();
    return dialog;
}

void encode(Encoder &out, const RunRecord &run)
{
    out.put(run.command).put(run.result).put(run.milliseconds);
    out.put(static_cast<uint64_t>(run.hostCommands.size()));
    for (const sim::JournalEntry &entry : run.hostCommands) {
        out.put(entry.name).put(static_cast<uint64_t>(entry.args.size()));
        for (const std::optional<std::string> &arg : entry.args) encodeOptional(out, arg);
    }
    out.put(static_cast<uint64_t>(run.messages.size()));
    for (const sim::Message &message : run.messages) {
        out.put(static_cast<uint8_t>(message.kind)).put(message.text);
        encodeOptional(out, message.detail);
    }
    out.put(static_cast<uint64_t>(run.dialogs.size()));
    for (const sim::DialogRecord &dialog : run.dialogs) encode(out, dialog);
    out.put(run.breaches).put(run.notServed);
}

RunRecord decodeRunRecord(Decoder &in)
{
    RunRecord run;
    run.command = in.text();
    run.result = in.get<int32_t>();
    run.milliseconds = in.get<double>();
    run.hostCommands.resize(in.count(2 * sizeof(uint64_t)));
    for (sim::JournalEntry &entry : run.hostCommands) {
        entry.name = in.text();
        entry.args.resize(in.count(sizeof(uint8_t)));
        for (std::optional<std::string> &arg : entry.args) arg = decodeOptional(in);
    }
    run.messages.resize(in.count(2 + sizeof(uint64_t)));
    for (sim::Message &message : run.messages) {
        auto kind = in.get<uint8_t>();
        if (kind > static_cast<uint8_t>(sim::MessageKind::Warning)) throw children::PayloadError("a message kind");
        message.kind = static_cast<sim::MessageKind>(kind);
        message.text = in.text();
        message.detail = decodeOptional(in);
    }
    run.dialogs.resize(in.count(65));  // the least a dialog's record takes
    for (sim::DialogRecord &dialog : run.dialogs) dialog = decodeDialog(in);
    run.breaches = in.texts();
    run.notServed = in.texts();
    return run;
}

std::string encodeMeshRun(const MeshRun &run)
{
    const RunReport &report = run.report;
    Encoder out;
    out.put(report.input);
    encodeLayers(out, report.layers);
    encodeLayers(out, report.otherLayers);
    out.put(static_cast<uint64_t>(report.runs.size()));
    for (const RunRecord &record : report.runs) encode(out, record);
    encode(out, report.before);
    encode(out, report.after);
    for (size_t count : report.foregroundSelected) out.put(static_cast<uint64_t>(count));
    out.put(static_cast<uint64_t>(report.foregroundPoints)).put(static_cast<uint64_t>(report.foregroundPolygons));
    out.put(report.warnings);
    out.put(static_cast<uint8_t>(report.geometryChanged.has_value()));
    if (const std::optional<RunReport::Geometry> &geometry = report.geometryChanged)
        for (size_t count :
             {geometry->pointsBefore, geometry->polygonsBefore, geometry->pointsAfter, geometry->polygonsAfter})
            out.put(static_cast<uint64_t>(count));
    out.put(run.layers).put(run.buildingMilliseconds);
    return out.take();
}

MeshRun decodeMeshRun(const std::string &payload)
{
    Decoder in(payload);
    MeshRun run;
    RunReport &report = run.report;
    report.input = in.text();
    report.layers = decodeLayers(in);
    report.otherLayers = decodeLayers(in);
    report.runs.resize(in.count(60));  // the least a run's record takes
    for (RunRecord &record : report.runs) record = decodeRunRecord(in);
    report.before = decodeSelection(in);
    report.after = decodeSelection(in);
    for (size_t &count : report.foregroundSelected) count = static_cast<size_t>(in.get<uint64_t>());
    report.foregroundPoints = static_cast<size_t>(in.get<uint64_t>());
    report.foregroundPolygons = static_cast<size_t>(in.get<uint64_t>());
    report.warnings = in.texts();
    if (in.get<uint8_t>() != 0) {
        RunReport::Geometry geometry;
        for (size_t *count :
             {&geometry.pointsBefore, &geometry.polygonsBefore, &geometry.pointsAfter, &geometry.polygonsAfter})
            *count = static_cast<size_t>(in.get<uint64_t>());
        report.geometryChanged = geometry;
    }
    run.layers = in.numbers<uint32_t>();
    run.buildingMilliseconds = in.get<double>();
    if (!in.atEnd()) throw children::PayloadError("bytes after the report");
    return run;
}

}  // namespace cli
