/*
 * Turns a request into its route's answer. answerRoute calls the handler that routeOf found in the
 * table; handlers hand out bytes the context holds ready or go through the Session. The POST
 * handlers act on the session, then answer with its new state or a command's progress, so the
 * client needs no second request to see the effect. What a handler throws becomes an error status
 * when answerRoute knows its type.
 */
#include "cli/serve/routes.h"

#include <filesystem>

#include "cli/failures.h"
#include "cli/serve/api_json.h"
#include "cli/serve/server_guard.h"
#include "meshio/mesh.h"

namespace cli::serve {
namespace {

// What the page may load and talk to: this server only.
constexpr const char *pagePolicy = "default-src 'self'; img-src 'self' data: blob:; style-src 'self' 'unsafe-inline'; "
                                   "worker-src 'self' blob:; connect-src 'self'; object-src 'none'; base-uri 'none'; "
                                   "form-action 'none'; frame-ancestors 'none'";

// Takes a shared pointer, so the page and the geometry, made once, are handed on without a copy
// made here.
HttpResponse bytesAnswer(std::shared_ptr<const std::string> bytes, const char *type)
{
    HttpResponse response;
    response.body = std::move(bytes);
    response.header("Content-Type", type);
    return response;
}

HttpResponse textAnswer(std::string text, const char *type)
{
    return bytesAnswer(std::make_shared<const std::string>(std::move(text)), type);
}

HttpResponse stateAnswer(Session &session) { return textAnswer(session.withView(stateText), jsonType); }

// The view is taken after run or answerDialog has returned, so the text pairs their step with the
// session as it stands by then.
HttpResponse progressAnswer(Session &session, const CommandProgress &step)
{
    return textAnswer(session.withView([&](const SessionView &view) { return progressText(step, view); }), jsonType);
}

// The file name a download is offered under: the mesh's, in plain characters.
std::string downloadName(const std::string &meshPath, const std::string &format)
{
    // The name goes between quotes in the Content-Disposition header, so no quote or line break
    // may survive in it. The path "parts/my part.v2.obj" has the stem "my part.v2" and, with a
    // format named "stl", gives "my_part.v2.stl".
    std::string stem = std::filesystem::path(meshPath).stem().string();
    for (char &c : stem)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') c = '_';
    return (stem.empty() ? std::string("mesh") : stem) + "." + format;
}

// The cookie is set only when the query held the right token; a request let in by header or cookie
// gets the page without it.
HttpResponse page(ServeContext &context, const HttpRequest &request)
{
    HttpResponse response = bytesAnswer(context.html, "text/html; charset=utf-8");
    // The page's own requests for its script and style carry the token as a cookie.
    if (sameToken(request.queryValue("token").value_or(""), context.token))
        response.header("Set-Cookie", context.cookie + "=" + context.token + "; Path=/; HttpOnly; SameSite=Strict");
    response.header("Content-Security-Policy", pagePolicy);
    return response;
}

HttpResponse script(ServeContext &context, const HttpRequest &) { return bytesAnswer(context.script, scriptType); }

HttpResponse style(ServeContext &context, const HttpRequest &)
{
    if (!context.style) return errorAnswer(404, "the page has no style sheet");
    return bytesAnswer(context.style, "text/css; charset=utf-8");
}

HttpResponse icon(ServeContext &, const HttpRequest &)
{
    HttpResponse response;
    response.status = 204;
    return response;
}

HttpResponse meta(ServeContext &context, const HttpRequest &)
{
    Session &session = context.session;
    return textAnswer(
        jsonText(session.withView([&](const SessionView &view) { return metaJson(session, view, context.tables); })),
        jsonType);
}

HttpResponse geometry(ServeContext &context, const HttpRequest &)
{
    return bytesAnswer(context.geometry, "application/octet-stream");
}

HttpResponse state(ServeContext &context, const HttpRequest &) { return stateAnswer(context.session); }

HttpResponse download(ServeContext &context, const HttpRequest &request)
{
    // Parsed first, so a format that is refused ends the request before the session makes the
    // download.
    const DownloadFormat &format = parseDownloadFormat(request.queryValue("format"));
    std::string name = downloadName(context.session.meshPath(), format.name);
    HttpResponse response = textAnswer(context.session.download(name), format.contentType);
    response.header("Content-Disposition", "attachment; filename=\"" + name + "\"");
    return response;
}

HttpResponse select(ServeContext &context, const HttpRequest &request)
{
    // The body is parsed in full before applySelect runs, so one that fails to parse leaves the
    // session as it was.
    applySelect(context.session, parseSelect(parseBody(request.body), context.tables), context.tables);
    return stateAnswer(context.session);
}

HttpResponse mode(ServeContext &context, const HttpRequest &request)
{
    context.session.setMode(parseMode(parseBody(request.body)));
    return stateAnswer(context.session);
}

HttpResponse layers(ServeContext &context, const HttpRequest &request)
{
    context.session.setForeground(parseForeground(parseBody(request.body)));
    return stateAnswer(context.session);
}

HttpResponse run(ServeContext &context, const HttpRequest &request)
{
    return progressAnswer(context.session, context.session.run(parseCommand(parseBody(request.body))));
}

HttpResponse dialog(ServeContext &context, const HttpRequest &request)
{
    auto [id, reply] = parseDialogAnswer(parseBody(request.body));
    return progressAnswer(context.session, context.session.answerDialog(id, reply));
}

HttpResponse undo(ServeContext &context, const HttpRequest &)
{
    context.session.undo();
    return stateAnswer(context.session);
}

HttpResponse redo(ServeContext &context, const HttpRequest &)
{
    context.session.redo();
    return stateAnswer(context.session);
}

HttpResponse step(ServeContext &context, const HttpRequest &request)
{
    context.session.jump(parseStep(parseBody(request.body)));
    return stateAnswer(context.session);
}

// routeOf takes the first row whose path matches, so a second row for the same path would never be
// reached: one path, one method. The method also decides the checks, as screen in server.cpp tests
// the Origin and the body's type only on routes that are not GET. A route that changes the session
// therefore belongs under POST.
constexpr Route table[] = {
    {"/", "GET", page},
    {"/app.js", "GET", script},
    {"/app.css", "GET", style},
    {"/favicon.ico", "GET", icon},
    {"/api/meta", "GET", meta},
    {"/api/geometry", "GET", geometry},
    {"/api/state", "GET", state},
    {"/api/download", "GET", download},
    {"/api/select", "POST", select},
    {"/api/mode", "POST", mode},
    {"/api/layers", "POST", layers},
    {"/api/run", "POST", run},
    {"/api/dialog", "POST", dialog},
    {"/api/undo", "POST", undo},
    {"/api/redo", "POST", redo},
    {"/api/step", "POST", step},
};

}  // namespace

// Compares whole paths, so "/api/state/" finds nothing. The pointer leads into the constant table
// and stays valid while the program runs.
const Route *routeOf(std::string_view path)
{
    for (const Route &route : table)
        if (route.path == path) return &route;
    return nullptr;
}

bool takesMethod(const Route &route, std::string_view method)
{
    return method == route.method || (route.method == "GET" && method == "HEAD");
}

std::string allowedMethods(const Route &route)
{
    return route.method == "GET" ? "GET, HEAD" : std::string(route.method);
}

// The server's request checks and its refusal handler use this too, which gives their errors the
// same JSON form as the routes'.
HttpResponse errorAnswer(int status, const std::string &what)
{
    HttpResponse response = textAnswer(jsonText(Json{{"error", what}}), jsonType);
    response.status = status;
    return response;
}

// Exceptions of other types than the three caught here go on to the caller.
HttpResponse answerRoute(ServeContext &context, const Route &route, const HttpRequest &request)
{
    try {
        return route.answer(context, request);
    } catch (const Refusal &refusal) {
        // Every kind but bad becomes 409, so a kind added later does too unless it is named here.
        return errorAnswer(refusal.kind() == Refusal::bad ? 400 : 409, refusal.what());
    } catch (const UsageError &error) {
        return errorAnswer(400, error.what());
    } catch (const meshio::Error &error) {
        return errorAnswer(400, error.what());
    }
}

}  // namespace cli::serve
