// The control port: plain HTTP on loopback, for tests and for a local run. Tests script
// answers and scenarios here; a local run "scans" the login code here.
#include "controlroom.h"
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"

#include <QJsonDocument>

#include <cstdlib>

namespace {

// A missing, empty, non-numeric or overflowing value yields the fallback instead of an error:
// count=abc counts as the default. A caller that must tell bad input from the default has to parse
// the text itself, as /update/version does.
int intParam(const httplib::Request &req, const char *name, int fallback)
{
    if (!req.has_param(name))
        return fallback;
    bool ok = false;
    const int value = QString::fromStdString(req.get_param_value(name)).toInt(&ok);
    return ok ? value : fallback;
}

// A missing parameter gives an empty string, so has_param is needed where absent and empty must
// differ.
QString textParam(const httplib::Request &req, const char *name)
{
    return QString::fromStdString(req.get_param_value(name));
}

// Only "1" switches a flag on; "true" or an empty value means off.
bool flagParam(const httplib::Request &req, const char *name)
{
    return req.get_param_value(name) == "1";
}

// Returns nothing, so that a handler can write "return refuse(...)" and leave in one statement. It
// does not stop the handler by itself.
void refuse(httplib::Response &res, const char *why)
{
    res.status = 400;
    res.set_content(why, "text/plain");
}

void ok(httplib::Response &res)
{
    res.set_content("ok", "text/plain");
}

void addScriptRoutes(httplib::Server &control, ServiceContext &context)
{
    // /fault?path=/index.php/...&status=500&count=2&stallMs=3000
    control.Post("/fault", [&context](const httplib::Request &req, httplib::Response &res) {
        ControlRoom::Fault fault;
        fault.path = req.has_param("path") ? req.get_param_value("path") : std::string("*");
        fault.remaining = intParam(req, "count", 1);
        fault.stallMs = intParam(req, "stallMs", 0);
        // The default depends on the stall. With stallMs=3000 alone the status is 0, so the route
        // answers normally but three seconds late; with neither given it is 500 at once. Naming
        // both gives a late failure.
        fault.status = intParam(req, "status", fault.stallMs > 0 ? 0 : 500);
        // applyFault serves a fault before it counts down, so a count of 0 would still hit one
        // request.
        if (fault.remaining < 1)
            return refuse(res, "count must be at least 1");
        context.control.addFault(fault);
        ok(res);
    });
    // /script?path=...&kind=answer|stall|drop|cut|flood|notfound|redirect&status=&contentType=
    // &location=&stallMs=&count=&bytes=&chunked=, the body being the answer's body (flood:
    // bytes of filler, 0 without end; chunked=1 announces no length).
    control.Post("/script", [&context](const httplib::Request &req, httplib::Response &res) {
        ScriptedAnswers::Script script;
        // kindFromName is handed the script itself, so it has to run before the overrides below,
        // one of which also depends on the kind.
        if (!req.has_param("path") || !ScriptedAnswers::kindFromName(req.get_param_value("kind"), &script))
            return refuse(res, "path and a known kind are needed");
        // The fallback is the script's own status, so a status left out keeps what the script
        // already has. The content type, location, size and body are likewise replaced only when
        // given.
        script.status = intParam(req, "status", script.status);
        if (req.has_param("contentType"))
            script.contentType = req.get_param_value("contentType");
        if (req.has_param("location"))
            script.location = req.get_param_value("location");
        // A 302 needs a target to be followed, so one without a location points to /moved under
        // the public base. A location given in the request is kept.
        if (script.kind == ScriptedAnswers::Kind::Answer && script.status == 302 && script.location.empty())
            script.location = context.publicBase.toStdString() + "/moved";
        script.stallMs = intParam(req, "stallMs", 0);
        if (req.has_param("bytes"))
            script.floodBytes = std::atoll(req.get_param_value("bytes").c_str());
        script.floodChunked = req.get_param_value("chunked") == "1";
        if (!req.body.empty())
            script.body = req.body;
        const int count = intParam(req, "count", 1);
        // Checked once everything is parsed and before anything is queued, so a refused request
        // leaves no script behind. Statuses from 100 to 599 pass; 600 does not.
        if (count < 1 || script.status < 100 || script.status > 599 || script.stallMs < 0
            || script.floodBytes < 0)
            return refuse(res, "count, status or stallMs out of range");
        context.control.addScript(req.get_param_value("path"), script, count);
        ok(res);
    });
}

// Works in two steps: the poems parameter is checked first, and only then are the switches
// changed. A refused request therefore changes none of them, even if its other parameters were
// fine.
void addSwitchRoute(httplib::Server &control, ServiceContext &context)
{
    // /switch with any of recordIdAsNumber=0|1, listCount=N (-1: the true count),
    // poems=own|given|missing (given: the body is a JSON array of lines),
    // singleUseAiKeys=0|1, avatarUrl=..., visionClockOffset=seconds
    control.Post("/switch", [&context](const httplib::Request &req, httplib::Response &res) {
        QStringList lines;
        if (req.get_param_value("poems") == "given") {
            // The body is parsed only for poems=given; with other modes it is ignored. A JSON
            // object or broken JSON is refused, while an empty array is accepted and gives no
            // lines.
            const QJsonDocument given = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
            if (!given.isArray())
                return refuse(res, "poems=given needs a JSON array body");
            // An element that is not a string becomes an empty line, so ["a", 5] gives "a" and "".
            for (const QJsonValue &line : given.array())
                lines.append(line.toString());
        } else if (req.has_param("poems") && req.get_param_value("poems") != "own"
                   && req.get_param_value("poems") != "missing") {
            return refuse(res, "poems is own, given or missing");
        }
        // The request's changes are made in one call, and a switch it does not name keeps its
        // value. The function holds req and lines by reference, so it must not be kept for later
        // than this call.
        context.switches.change([&req, &lines](Switches &switches) {
            if (req.has_param("recordIdAsNumber"))
                switches.recordIdAsNumber = flagParam(req, "recordIdAsNumber");
            // A value that is not a number falls back to -1, which means the true count.
            if (req.has_param("listCount"))
                switches.listCount = intParam(req, "listCount", -1);
            if (req.has_param("poems")) {
                const std::string mode = req.get_param_value("poems");
                switches.poemsMode = mode == "given" ? Switches::Poems::Given
                    : mode == "missing"              ? Switches::Poems::Missing
                                                     : Switches::Poems::Own;
                // For own and missing the list is empty here, so lines from an earlier poems=given
                // do not linger.
                switches.poems = lines;
            }
            if (req.has_param("singleUseAiKeys"))
                switches.singleUseAiKeys = flagParam(req, "singleUseAiKeys");
            if (req.has_param("avatarUrl"))
                switches.avatarUrl = textParam(req, "avatarUrl");
            if (req.has_param("visionClockOffset"))
                switches.visionClockOffset = intParam(req, "visionClockOffset", 0);
        });
        ok(res);
    });
}

// A version has to be added before its files, because /update/file attaches each file to a version
// by id. /reset clears both again.
void addUpdateScenarioRoutes(httplib::Server &control, ServiceContext &context)
{
    // /update/version?id=7&version=1.0.7, the body being the notes (UTF-8)
    control.Post("/update/version", [&context](const httplib::Request &req, httplib::Response &res) {
        // This variable hides the ok() helper inside the handler, which is why the answer is
        // written out below.
        bool ok = false;
        // A missing id is an empty string and fails to parse, so it is refused and not taken as 0.
        const int id = textParam(req, "id").toInt(&ok);
        if (!ok)
            return refuse(res, "id must be a number");
        context.updateScenario.addVersion(id, textParam(req, "version"), QString::fromStdString(req.body));
        res.set_content("ok", "text/plain");
    });
    // /update/file?versionId=7&installPath=/x&closeProcess=&startProcess=&openCommand=
    // &listener=https|http|wrong-certificate[&downloadUrl=...], the body being the file's bytes;
    // answers the file's downloadUrl.
    control.Post("/update/file", [&context](const httplib::Request &req, httplib::Response &res) {
        UpdateScenario::File file;
        file.installPath = textParam(req, "installPath");
        file.closeProcess = textParam(req, "closeProcess");
        file.startProcess = textParam(req, "startProcess");
        file.openCommand = textParam(req, "openCommand");
        file.bytes = QByteArray::fromStdString(req.body);
        // No listener parameter means https, but an empty one is refused like any unknown name.
        const std::string listener = req.has_param("listener") ? req.get_param_value("listener") : "https";
        if (listener == "http")
            file.listener = UpdateScenario::Listener::PlainHttp;
        else if (listener == "wrong-certificate")
            file.listener = UpdateScenario::Listener::WrongCertificate;
        else if (listener != "https")
            return refuse(res, "listener is https, http or wrong-certificate");
        // Kept apart from the value, so that an empty downloadUrl= differs from no downloadUrl at
        // all. Without the parameter, an empty result below is answered with 404.
        file.urlGiven = req.has_param("downloadUrl");
        file.downloadUrl = textParam(req, "downloadUrl");
        bool ok = false;
        const int versionId = textParam(req, "versionId").toInt(&ok);
        // An id that does not parse skips addFile and leaves the address empty, so it is handled
        // together with an unknown version.
        const QString url = ok ? context.updateScenario.addFile(versionId, file, context.listeners) : QString();
        if (url.isEmpty() && !file.urlGiven) {
            res.status = 404;
            res.set_content("no such version, or that listener does not run", "text/plain");
            return;
        }
        res.set_content(url.toStdString(), "text/plain");
    });
}

} // namespace

// These routes are registered straight on the control server and do not go through
// ControlRoom::answer, so reading the log adds nothing to it and a fault for "*" does not block
// /reset. The handlers keep a reference to context, which must outlive the server.
void addControlRoutes(httplib::Server &control, ServiceContext &context)
{
    // Touches no shared state, so a test can poll it to learn that the control port is answering.
    control.Get("/ready", [](const httplib::Request &, httplib::Response &res) { ok(res); });
    control.Get("/log", [&context](const httplib::Request &, httplib::Response &res) {
        res.set_content(QJsonDocument(context.control.log()).toJson(QJsonDocument::Compact).toStdString(),
                        "application/json");
    });
    // The ports are read for each request, not when the route is registered, so ports filled in
    // later still show.
    control.Get("/ports", [&context](const httplib::Request &, httplib::Response &res) {
        res.set_content(QJsonDocument(QJsonObject{{"https", context.listeners.https},
                                                  {"plainHttp", context.listeners.plainHttp},
                                                  {"wrongCertificate", context.listeners.wrongCertificate}})
                            .toJson(QJsonDocument::Compact)
                            .toStdString(),
                        "application/json");
    });
    // Back to the start-up behaviour; what is stored (records, logins) stays.
    control.Post("/reset", [&context](const httplib::Request &, httplib::Response &res) {
        context.control.reset();
        context.switches.reset();
        context.updateScenario.clear();
        ok(res);
    });
    addScriptRoutes(control, context);
    addSwitchRoute(control, context);
    addUpdateScenarioRoutes(control, context);
    // /scan?scene=...&uid=1001&username=...: the user scans the QR code (newest without scene).
    control.Post("/scan", [&context](const httplib::Request &req, httplib::Response &res) {
        LoggedInUser user;
        user.id = intParam(req, "uid", 1001);
        // A username given as empty stays empty; the default name applies only when the parameter
        // is absent. The uid differs: empty or not a number, it becomes 1001.
        user.username = req.has_param("username") ? textParam(req, "username") : QStringLiteral("本地用户");
        // An unknown scene is reported as 404, so a test sees that its scan logged nobody in.
        if (!context.state.confirmScene(textParam(req, "scene"), user)) {
            res.status = 404;
            res.set_content("no such scene", "text/plain");
            return;
        }
        ok(res);
    });
    // Gives the newest scene as plain text, ready to be passed to /scan when a test wants to name
    // it explicitly.
    control.Get("/scene", [&context](const httplib::Request &, httplib::Response &res) {
        res.set_content(context.state.latestScene().toStdString(), "text/plain");
    });
}
