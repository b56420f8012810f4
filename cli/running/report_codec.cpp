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

namespace {

template <typename Value, typename Put>
void encodeIf(Encoder &out, const std::optional<Value> &value, Put put)
{
    out.put(static_cast<uint8_t>(value.has_value()));
    if (value) put(*value);
}

bool present(Decoder &in) { return in.get<uint8_t>() != 0; }

}  // namespace

void encode(Encoder &out, const RunSettings &settings)
{
    out.put(settings.commands).put(settings.mode);
    encodeIf(out, settings.productWord, [&](uintptr_t word) { out.put(static_cast<uint64_t>(word)); });
    for (const std::optional<IndexList> *list : {&settings.points, &settings.polygons})
        encodeIf(out, *list, [&](const IndexList &given) { out.put(given.ranges); });
    encodeIf(out, settings.edges, [&](const std::vector<std::pair<uint32_t, uint32_t>> &edges) { out.put(edges); });
    out.put(static_cast<uint64_t>(settings.dialogs.size()));
    for (const sim::DialogScript &script : settings.dialogs) {
        out.put(static_cast<uint64_t>(script.size()));
        for (const sim::DialogStep &step : script) out.put(static_cast<uint8_t>(step.action)).put(step.value);
    }
    encodeIf(out, settings.layers, [&](const LayerChoice &choice) {
        out.put(static_cast<uint8_t>(choice.all)).put(choice.numbers).put(choice.option);
    });
    for (uint64_t limit : settings.limits.values) out.put(limit);
    encodeIf(out, settings.format, [&](meshio::Format format) { out.put(static_cast<uint8_t>(format)); });
    out.put(settings.memoryLimit);
}

RunSettings decodeSettings(Decoder &in)
{
    RunSettings settings;
    settings.commands = in.texts();
    settings.mode = in.get<int32_t>();
    if (present(in)) settings.productWord = static_cast<uintptr_t>(in.get<uint64_t>());
    for (std::optional<IndexList> *list : {&settings.points, &settings.polygons})
        if (present(in)) *list = IndexList{in.pairs()};
    if (present(in)) settings.edges = in.pairs();
    settings.dialogs.resize(in.count(sizeof(uint64_t)));
    for (sim::DialogScript &script : settings.dialogs) {
        script.resize(in.count(sizeof(uint8_t) + sizeof(int32_t)));
        for (sim::DialogStep &step : script) {
            step.action = static_cast<sim::DialogStep::Action>(in.get<uint8_t>());
            step.value = in.get<int32_t>();
        }
    }
    if (present(in)) {
        LayerChoice choice;
        choice.all = in.get<uint8_t>() != 0;
        choice.numbers = in.numbers<uint32_t>();
        choice.option = in.text();
        settings.layers = std::move(choice);
    }
    for (uint64_t &limit : settings.limits.values) limit = in.get<uint64_t>();
    if (present(in)) {
        auto format = in.get<uint8_t>();
        if (format > static_cast<uint8_t>(meshio::Format::Json)) throw children::PayloadError("no such format");
        settings.format = static_cast<meshio::Format>(format);
    }
    settings.memoryLimit = in.get<uint64_t>();
    return settings;
}

void encode(Encoder &out, const meshio::Mesh &mesh)
{
    out.putPlain(mesh.points).put(mesh.pointLayers).put(mesh.vertices).putPlain(mesh.polygons).put(mesh.names);
    encodeLayers(out, mesh.layers);
    encode(out, mesh.selection);
    out.put(static_cast<uint64_t>(mesh.readPast.size()));
    for (const auto &[statement, count] : mesh.readPast) out.put(statement).put(count);
}

meshio::Mesh decodeMesh(Decoder &in)
{
    meshio::Mesh mesh;
    mesh.points = in.plains<std::array<float, 3>>();
    mesh.pointLayers = in.numbers<uint32_t>();
    mesh.vertices = in.numbers<uint32_t>();
    mesh.polygons = in.plains<meshio::Polygon>();
    mesh.names = in.texts();
    mesh.layers = decodeLayers(in);
    mesh.selection = decodeSelection(in);
    mesh.readPast.resize(in.count(2 * sizeof(uint64_t)));
    for (auto &[statement, count] : mesh.readPast) {
        statement = in.text();
        count = in.get<uint64_t>();
    }
    // The readers' promises, which the host's mesh is built on.
    auto within = [](uint64_t index, size_t size) { return index < size; };
    bool sound = !mesh.layers.empty() && mesh.pointLayers.size() == mesh.points.size();
    for (uint32_t layer : mesh.pointLayers) sound = sound && within(layer, mesh.layers.size());
    for (uint32_t point : mesh.vertices) sound = sound && within(point, mesh.points.size());
    for (const meshio::Polygon &polygon : mesh.polygons) {
        sound = sound && uint64_t{polygon.firstVertex} + polygon.vertexCount <= mesh.vertices.size() &&
                within(polygon.layer, mesh.layers.size());
        for (meshio::NameId name : {polygon.surface, polygon.part, polygon.color})
            sound = sound && (name == meshio::noName || within(name, mesh.names.size()));
    }
    if (!sound) throw children::PayloadError("a mesh whose indices go past its arrays");
    return mesh;
}

}  // namespace cli
