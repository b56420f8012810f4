#include "files/output_file.h"

namespace files {

const char *writeStepName(WriteStep step)
{
    switch (step) {
    case WriteStep::Inspect: return "inspect";
    case WriteStep::CreateUnnamed: return "create-unnamed";
    case WriteStep::CreateNamed: return "create-named";
    case WriteStep::Write: return "write";
    case WriteStep::SetOwner: return "set-owner";
    case WriteStep::SetAttributes: return "set-attributes";
    case WriteStep::SetMode: return "set-mode";
    case WriteStep::Sync: return "sync";
    case WriteStep::Link: return "link";
    case WriteStep::Close: return "close";
    case WriteStep::Rename: return "rename";
    }
    return "step";
}

}  // namespace files
