// A module file whose start-up never returns, for the tests of the wextools
// program: loading it must not hold the program for ever.
#include <unistd.h>

#include "host/host.h"

namespace {

const ServerTag tags[] = {{"Wextools", TAG_CODE_GROUP, 0}, {nullptr, 0, 0}};
const ServerEntry servers[] = {{nullptr, nullptr, nullptr, nullptr}};

void *start()
{
    while (true) ::pause();
}
void stop(void *) {}

}  // namespace

MODULE_DESCRIPTOR_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_VALUE, MODULE_VERSION, MODULE_MACHINE_TYPE, 0, start, stop, servers,
};
