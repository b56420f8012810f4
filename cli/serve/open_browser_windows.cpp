// --open on Windows: the forwarding page in a folder of the user's
// temporary folder (%TEMP%, which is the user's own) that only its owner
// may enter, opened by the shell in the default browser.
#include <windows.h>
// After windows.h, whose types they use.
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <iostream>
#include <vector>

#include "cli/failures.h"
#include "cli/serve/open_browser.h"
#include "sysdeps/names.h"
#include "sysdeps/system_error.h"

namespace cli::serve {
namespace {

std::wstring temporaryFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = GetTempPathW(MAX_PATH + 1, path);
    if (length == 0 || length > MAX_PATH) return L".\\";
    return path;
}

std::string shown(const std::wstring &name) { return sysdeps::utf8Of(name); }

// The user this process runs as, as SDDL writes a SID ("S-1-5-21-..."), or
// "" when the system does not say.
std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    std::wstring text;
    LPWSTR sid = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
        text = sid;
        LocalFree(sid);
    }
    CloseHandle(token);
    return text;
}

// A folder of a name of its own in parent, whose access list lets the user
// alone in (protected: nothing inherited from the parent).
std::wstring privateFolder(const std::wstring &parent)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (std::wstring user = userSid(); !user.empty())
        ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;OICI;FA;;;" + user + L")").c_str(),
                                                             SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    DWORD error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::wstring folder = parent + L"wextools-serve-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount64() + static_cast<ULONGLONG>(attempt));
        if (CreateDirectoryW(folder.c_str(), descriptor != nullptr ? &attributes : nullptr)) {
            if (descriptor != nullptr) LocalFree(descriptor);
            return folder;
        }
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    if (descriptor != nullptr) LocalFree(descriptor);
    throw Failure("--open: cannot make a folder in " + shown(parent) + ": " + sysdeps::errorText(error));
}

}  // namespace

ForwardingPage::ForwardingPage(const std::string &url)
{
    std::wstring folder = privateFolder(temporaryFolder());
    std::wstring path = folder + L"\\open.html";
    folder_ = sysdeps::utf8Of(folder);
    path_ = sysdeps::utf8Of(path);
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        RemoveDirectoryW(folder.c_str());
        throw Failure("--open: cannot write " + path_ + ": " + sysdeps::errorText(error));
    }
    // The address is an IP address, a port and a hexadecimal token: nothing
    // in it needs escaping in an attribute.
    std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"refresh\" content=\"0;url=" +
                       url + "\">\n<title>wextools serve</title>\n</head>\n<body>\n<p><a href=\"" + url +
                       "\">Open the page of wextools serve</a></p>\n</body>\n</html>\n";
    DWORD written = 0;
    BOOL wrote = WriteFile(file, html.data(), static_cast<DWORD>(html.size()), &written, nullptr);
    DWORD error = GetLastError();
    CloseHandle(file);
    if (!wrote || written != html.size()) {
        DeleteFileW(path.c_str());
        RemoveDirectoryW(folder.c_str());
        throw Failure("--open: cannot write " + path_ + ": " + sysdeps::errorText(error));
    }
}

ForwardingPage::~ForwardingPage()
{
    DeleteFileW(sysdeps::wideOf(path_).c_str());
    RemoveDirectoryW(sysdeps::wideOf(folder_).c_str());
}

// The shell's own way to a file's program: the default browser, for a page.
void openInBrowser(const std::string &target)
{
    std::wstring file = sysdeps::wideOf(target);
    // The shell's handlers may be COM objects, which ask for an apartment.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    auto given =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (given <= 32)
        std::cerr << "wextools serve: --open: the shell cannot open " << target << " (error " << given << ")\n";
}

}  // namespace cli::serve
