// The page wextools serve shows: index.html, app.js and (when the bundle
// has one) app.css, built from web/ with npm and esbuild at build time and
// found beside the program (wextools.exe carries them inside:
// web_assets_windows.cpp). They are read once when the server starts; no
// request ever names a file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli::serve {

struct WebAssets {
    std::string folder;  // where they were found; "" for the stand-in page
    std::string html, script;
    std::optional<std::string> style;
};

// The folders looked in, in order: the install's share/wextools/web beside
// bin/, the build tree's web/ beside bin/, and web/ in the program's folder.
std::vector<std::string> webAssetFolders();

// The first folder holding index.html and app.js, or nullopt.
std::optional<WebAssets> findWebAssets();

// A page that says the real one is not built and how to build it.
WebAssets standInPage();

// The one line that says so, for standard error.
std::string missingPageLine();

}  // namespace cli::serve
