// wextools serve --open: the desktop's browser started on the server's
// address without the address on any command line, where every user of
// the machine could read its token: the browser is given a file of the
// user's own that sends it on to the address.
#pragma once

#include <string>

namespace cli::serve {

// A page that sends the browser on to url: a file only its owner may read
// (mode 0600), in a folder only its owner may enter (made in
// $XDG_RUNTIME_DIR, else $TMPDIR or /tmp; on Windows in the user's %TEMP%,
// the folder's access list its owner's alone), removed with the folder
// when the object goes.
class ForwardingPage {
public:
    // Throws Failure when the file cannot be written.
    explicit ForwardingPage(const std::string &url);
    ~ForwardingPage();
    ForwardingPage(const ForwardingPage &) = delete;
    ForwardingPage &operator=(const ForwardingPage &) = delete;

    const std::string &path() const { return path_; }

private:
    std::string folder_, path_;
};

// Starts xdg-open on the file or address given, with the signals as a
// program starts with them (on Windows, the shell opens it in the default
// browser); says on standard error when it cannot.
void openInBrowser(const std::string &target);

}  // namespace cli::serve
