// Host texts, on the heap or in guarded pages.
#include "sim/host_text.h"

#include <cstring>

namespace sim {

HostText HostText::copy(std::string_view text, bool guarded)
{
    HostText result;
    const size_t bytes = text.size() + 1;
    result.block_ = HostBlock::make(bytes, bytes, 1, guarded, hostTextName, HostBlock::Tail::Inaccessible,
                                    HostBlock::Views::Sealed);
    std::memcpy(result.block_.host(), text.data(), text.size());
    result.block_.host()[text.size()] = '\0';
    result.block_.seal();
    return result;
}

}  // namespace sim
