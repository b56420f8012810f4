#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "sysdeps/console.h"
#include "sysdeps/console_control.h"
#include "sysdeps/names.h"
#include "sysdeps/program_start.h"

namespace {

// std::cerr, written through to standard error by sysdeps::writeAll: a
// console shows UTF-8 text whole, anything else gets the bytes.
class StandardError final : public std::streambuf {
protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        char byte = traits_type::to_char_type(c);
        return sysdeps::writeAll(sysdeps::Stream::Error, std::string_view(&byte, 1)) == 0 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char *text, std::streamsize count) override
    {
        if (sysdeps::writeAll(sysdeps::Stream::Error, std::string_view(text, static_cast<size_t>(count))) != 0)
            return 0;
        return count;
    }
};

// A console that draws the progress line's escapes ("\r\033[K") rather than
// showing them.
void letConsoleDrawEscapes()
{
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode)) SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

int wmain(int argc, wchar_t **wideArguments)
{
    // A fault ends the program as the system ends it, with no dialog to wait on.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    for (FILE *stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);
    static StandardError standardError;
    std::cerr.rdbuf(&standardError);
    letConsoleDrawEscapes();
    sysdeps::handleConsoleEvents();

    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(sysdeps::utf8Of(wideArguments[i]));
    std::vector<char *> arguments;
    for (std::string &word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    return programMain(argc, arguments.data());
}
