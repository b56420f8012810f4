#include "meshio/build.h"

namespace meshio::detail {

std::string pastLimit(const Limits &limits, Limits::Kind kind)
{
    static const char *const nouns[] = {"bytes of input", "points",         "polygons", "vertices",
                                        "distinct names", "bytes of names", "layers"};
    return "more than " + std::to_string(limits[kind]) + " " + nouns[kind] + ", the limit on " + Limits::name(kind);
}

NameIndex::NameIndex(Mesh &mesh, const Limits &limits, LimitFailure fail)
    : mesh_(mesh), limits_(limits), fail_(std::move(fail))
{
    for (size_t i = 0; i < mesh_.names.size(); ++i) {
        ids_.emplace(mesh_.names[i], static_cast<NameId>(i));
        bytes_ += mesh_.names[i].size();
    }
}

NameId NameIndex::operator()(std::string_view text)
{
    if (auto found = ids_.find(text); found != ids_.end()) return found->second;
    if (mesh_.names.size() >= limits_[Limits::Names]) fail_(Limits::Names, pastLimit(limits_, Limits::Names));
    if (text.size() > limits_[Limits::NameBytes] - bytes_)
        fail_(Limits::NameBytes, pastLimit(limits_, Limits::NameBytes));
    bytes_ += text.size();
    NameId id = static_cast<NameId>(mesh_.names.size());
    mesh_.names.emplace_back(text);
    ids_.emplace(mesh_.names.back(), id);
    return id;
}

}  // namespace meshio::detail
