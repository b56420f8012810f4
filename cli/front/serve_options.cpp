#include "cli/front/serve_options.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include "cli/failures.h"
#include "cli/front/arguments.h"

namespace cli {

void addServeOptions(CLI::App &serve, ServeArguments &a)
{
    serve.add_option("MESH", a.run.options.meshPath, "mesh file (.lwo, .obj, .json)")->required()->type_name("FILE");
    addHostSetupOptions(serve, a.run);
    addLimitOption(serve, a.run.limits);
    serve.add_option("--port", a.port, "the port to listen on (default: a free one)")->type_name("N");
    serve
        .add_option("--listen", a.options.listen,
                    "listen on this address instead of 127.0.0.1, so that other machines may reach the server")
        ->type_name("ADDRESS");
    serve.add_flag("--open", a.options.open,
                   "open the page in the desktop's web browser (xdg-open), through a file of your own that holds the "
                   "address, so that its token is on no command line");
    serve.add_option("--rate", a.rate, "requests a second with the token the server answers at most (default 200)")
        ->type_name("N");
}

ServeOptions checkServeArguments(ServeArguments &a)
{
    ServeOptions options = std::move(a.options);
    options.run = checkRunArguments(a.run);
    options.port = static_cast<uint16_t>(parseInteger(a.port, "--port", 0, 65535));
    options.rate = static_cast<double>(parseInteger(a.rate, "--rate", 1, 100000));
    unsigned char address[16];
    if (inet_pton(AF_INET, options.listen.c_str(), address) != 1 &&
        inet_pton(AF_INET6, options.listen.c_str(), address) != 1)
        throw UsageError("--listen: \"" + options.listen + "\" is not an IP address (such as 127.0.0.1 or ::1)");
    return options;
}

}  // namespace cli
