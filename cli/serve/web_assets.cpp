#include "cli/serve/web_assets.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli::serve {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readWhole(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return bytes.str();
}

fs::path programFolder()
{
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path(error) : self.parent_path();
}

}  // namespace

std::vector<std::string> webAssetFolders()
{
    fs::path bin = programFolder();
    return {(bin.parent_path() / "share" / "wextools" / "web").string(), (bin.parent_path() / "web").string(),
            (bin / "web").string()};
}

std::optional<WebAssets> findWebAssets()
{
    for (const std::string &folder : webAssetFolders()) {
        std::optional<std::string> html = readWhole(fs::path(folder) / "index.html");
        std::optional<std::string> script = readWhole(fs::path(folder) / "app.js");
        if (!html || !script) continue;
        return WebAssets{folder, std::move(*html), std::move(*script), readWhole(fs::path(folder) / "app.css")};
    }
    return std::nullopt;
}

WebAssets standInPage()
{
    WebAssets page;
    page.html = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>wextools serve</title></head>
<body>
<h1>wextools serve</h1>
<p>The page is not built. Build it with <code>cmake --build --preset release</code>
(it needs Node.js and npm; <code>scripts/test</code> installs them), then start
<code>wextools serve</code> again.</p>
<p>The JSON API answers meanwhile: <code>api/meta</code>, <code>api/state</code>,
<code>api/geometry</code> (docs/page.md, "The API").</p>
</body>
</html>
)";
    return page;
}

std::string missingPageLine()
{
    std::string folders;
    for (const std::string &folder : webAssetFolders()) folders += (folders.empty() ? "" : ", ") + folder;
    return "wextools serve: the page is not built (no index.html and app.js in " + folders +
           "); build it with cmake --build --preset release (it needs Node.js and npm, which scripts/test "
           "installs); the API answers meanwhile";
}

}  // namespace cli::serve
