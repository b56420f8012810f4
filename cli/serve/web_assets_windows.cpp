// The page of wextools.exe serve: the bundle of web/ built into the
// program at build time (the assembler's .incbin of index.html and app.js),
// so that the program is the one file to copy.
#include "cli/serve/web_assets.h"

#ifdef WEXTOOLS_WEB_DIR
#define WEXTOOLS_EMBED(symbol, file)                                                                                   \
    asm(".section .rdata,\"dr\"\n.balign 16\n.global " #symbol "\n" #symbol ":\n.incbin \"" WEXTOOLS_WEB_DIR "/" file  \
        "\"\n.global " #symbol "End\n" #symbol "End:\n.text\n")
WEXTOOLS_EMBED(wextoolsPageHtml, "index.html");
WEXTOOLS_EMBED(wextoolsPageScript, "app.js");
extern "C" const char wextoolsPageHtml[], wextoolsPageHtmlEnd[], wextoolsPageScript[], wextoolsPageScriptEnd[];
#endif

namespace cli::serve {

std::vector<std::string> webAssetFolders() { return {}; }

std::optional<WebAssets> findWebAssets()
{
#ifdef WEXTOOLS_WEB_DIR
    return WebAssets{"", std::string(wextoolsPageHtml, wextoolsPageHtmlEnd),
                     std::string(wextoolsPageScript, wextoolsPageScriptEnd), std::nullopt};
#else
    return std::nullopt;
#endif
}

WebAssets standInPage()
{
    WebAssets page;
    page.html = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>wextools serve</title></head>
<body>
<h1>wextools serve</h1>
<p>This wextools.exe was built without its page (the build found no Node.js
and npm). The JSON API answers meanwhile: <code>api/meta</code>,
<code>api/state</code>, <code>api/geometry</code> (docs/page.md, "The API").</p>
</body>
</html>
)";
    return page;
}

std::string missingPageLine()
{
    return "wextools serve: this program was built without its page (the build found no Node.js and npm); the API "
           "answers meanwhile";
}

}  // namespace cli::serve
