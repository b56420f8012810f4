// What wextools serve answers: one table of its routes (path, method, and
// the function that answers), which both answers the requests that pass
// the server's checks and tells a path it lacks (404) from a method a
// route is not asked with (405).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "cli/serve/api_json.h"
#include "cli/serve/http_server.h"
#include "cli/serve/session.h"

namespace cli::serve {

// What the routes answer from, for as long as the server runs.
struct ServeContext {
    Session &session;
    const PolygonTables &tables;                             // what the polygons' attributes index, made once
    std::shared_ptr<const std::string> geometry;             // geometryBytes, made once
    std::shared_ptr<const std::string> html, script, style;  // the page; style null when it has none
    std::string token;
    std::string cookie;  // the name of the token's cookie: one of this server's port
};

struct Route {
    std::string_view path;
    std::string_view method;  // "GET" routes answer HEAD too
    HttpResponse (*answer)(ServeContext &context, const HttpRequest &request);
};

// The route of a path, nullptr when there is none.
const Route *routeOf(std::string_view path);
// Whether the route is asked for with that method.
bool takesMethod(const Route &route, std::string_view method);
// The Allow header of a route: "GET, HEAD" or "POST".
std::string allowedMethods(const Route &route);

// The route's answer, what the session refuses answered as its status
// (400 for a bad request, 409 for one that has to wait or names something
// gone).
HttpResponse answerRoute(ServeContext &context, const Route &route, const HttpRequest &request);

// {"error": what}, with its status.
HttpResponse errorAnswer(int status, const std::string &what);

// The types of what the server sends. Each text type names its charset.
inline constexpr const char *jsonType = "application/json; charset=utf-8";
inline constexpr const char *scriptType = "application/javascript; charset=utf-8";

}  // namespace cli::serve
