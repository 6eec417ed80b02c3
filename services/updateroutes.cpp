// The update service (versions and their files) and the updater's renew request.
// The updates folder holds one folder per version id: version.json with "version",
// "versionDesc" and optionally "files" (per "installPath": "closeProcess", "startProcess",
// "openCommand"), and files/ with the version's files as they lie below the program folder.
// Versions a test sets up through the control port take the place of a folder's of the
// same id.
#include "servicecontext.h"
#include "servicestate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

#include <map>

namespace {

// Versions of the updates folder in ascending id order.
std::map<int, QJsonObject> readVersionFolders(const QString &updatesFolder)
{
    // Runs anew for each request that needs it, so changes in the folder show without a restart.
    std::map<int, QJsonObject> versions;
    if (updatesFolder.isEmpty())
        return versions;
    const QDir folder(updatesFolder);
    for (const QString &name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const int id = name.toInt(&ok);
        QFile file(folder.filePath(name + QStringLiteral("/version.json")));
        // Folders whose name is not a number, or that have no readable version.json, are passed
        // over. One whose JSON does not parse is still listed, with an empty object.
        if (!ok || !file.open(QIODevice::ReadOnly))
            continue;
        versions[id] = QJsonDocument::fromJson(file.readAll()).object();
    }
    return versions;
}

// Every offered version, each as its version object, by ascending id.
std::map<int, QJsonObject> readVersions(const ServiceContext &context)
{
    // Folder versions are cut down to id, version and versionDesc; "files" stays out and is read
    // separately by the appFiles route.
    std::map<int, QJsonObject> versions;
    for (const auto &version : readVersionFolders(context.updatesFolder))
        versions[version.first] = QJsonObject{{"id", version.first},
                                              {"version", version.second.value("version").toString()},
                                              {"versionDesc", version.second.value("versionDesc").toString()}};
    // Must come after the folder versions, because the later assignment wins for an id present in
    // both.
    for (const auto &version : context.updateScenario.versions())
        versions[version.first] = version.second;
    return versions;
}

// A missing or non-numeric parameter gives false and sets id to 0.
bool idParam(const httplib::Request &req, int *id)
{
    bool ok = false;
    *id = QString::fromStdString(req.get_param_value("appVersionId")).toInt(&ok);
    return ok;
}

// The files on disk decide what is listed. An entry in the description adds process names and a
// command to a file with the same installPath; an entry without such a file has no effect.
QJsonArray fileObjects(const ServiceContext &context, int id, const QJsonObject &description)
{
    std::map<QString, QJsonObject> extras;
    for (const QJsonValue &value : description.value("files").toArray())
        extras[value.toObject().value("installPath").toString()] = value.toObject();

    const QDir filesFolder(QDir(context.updatesFolder).filePath(QString::number(id) + QStringLiteral("/files")));
    QStringList relativePaths;
    QDirIterator it(filesFolder.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        relativePaths.append(filesFolder.relativeFilePath(it.next()));
    // QDirIterator promises no order, so sorting keeps the answer the same from one request to the
    // next.
    relativePaths.sort();

    QJsonArray files;
    for (const QString &relative : relativePaths) {
        const QString installPath = QLatin1Char('/') + relative;
        // A file without a description gets an empty object here, so its three texts are sent
        // empty.
        const QJsonObject extra = extras[installPath];
        // Slashes are kept and other special characters escaped. For version 12, "bin/a b.exe" has
        // the installPath "/bin/a b.exe" and an address ending in "/updates/12/bin/a%20b.exe",
        // which the updates route below answers.
        const QString url = context.publicBase + QStringLiteral("/updates/") + QString::number(id) + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(relative, "/"));
        files.append(QJsonObject{{"installPath", installPath},
                                 {"closeProcess", extra.value("closeProcess").toString()},
                                 {"startProcess", extra.value("startProcess").toString()},
                                 {"openCommand", extra.value("openCommand").toString()},
                                 {"downloadUrl", url}});
    }
    return files;
}

} // namespace

// The handlers keep a reference to context, so it must live as long as the server does.
void addUpdateRoutes(Routes &routes, ServiceContext &context)
{
    routes.get("/index.php/api/Sys/appVersion", [&context](const httplib::Request &req, httplib::Response &res) {
        if (req.get_param_value("sid") != "10" || req.get_param_value("clientType") != "1") {
            replyEnvelope(res, 400, QJsonObject(), QStringLiteral("unknown product"));
            return;
        }
        const auto versions = readVersions(context);
        // Having nothing to offer is no error: the client gets code 200 with an empty object.
        if (versions.empty()) {
            replyEnvelope(res, 200, QJsonObject());
            return;
        }
        // The map is ordered by id, so its last entry is the newest version. The version text
        // plays no part in the choice.
        replyEnvelope(res, 200, versions.rbegin()->second);
    });

    routes.get("/index.php/api/Sys/newerVersion", [&context](const httplib::Request &req, httplib::Response &res) {
        int installed = 0;
        if (!idParam(req, &installed)) {
            replyEnvelope(res, 400, QJsonArray(), QStringLiteral("bad appVersionId"));
            return;
        }
        QJsonArray newer;
        for (const auto &version : readVersions(context)) {
            // The installed version itself is left out: with 2, 3, 5 and 7 on offer, a client at 3
            // gets 5 and 7, in that order.
            if (version.first > installed)
                newer.append(version.second);
        }
        replyEnvelope(res, 200, newer);
    });

    routes.get("/index.php/api/Sys/appFiles", [&context](const httplib::Request &req, httplib::Response &res) {
        int id = 0;
        // Scenario versions are asked first, matching their precedence in readVersions. Otherwise
        // a folder with the same id would supply files that do not belong to the announced
        // version.
        if (idParam(req, &id) && context.updateScenario.hasVersion(id)) {
            replyEnvelope(res, 200, context.updateScenario.fileObjects(id));
            return;
        }
        const auto versions = readVersionFolders(context.updatesFolder);
        // An id that could not be parsed is 0 by now and is looked up like any other number.
        if (!versions.count(id)) {
            replyEnvelope(res, 404, QJsonArray(), QStringLiteral("no such version"));
            return;
        }
        replyEnvelope(res, 200, fileObjects(context, id, versions.at(id)));
    });

    routes.get(R"(/updates/(\d+)/(.+))", [&context](const httplib::Request &req, httplib::Response &res) {
        const QDir filesFolder(QDir(context.updatesFolder).filePath(QString::fromStdString(req.matches[1])
                                                                    + QStringLiteral("/files")));
        // Canonical paths have links and ".." resolved, so the prefix comparison below works on
        // real locations. Both are empty when the path does not exist.
        const QString root = filesFolder.canonicalPath();
        const QString wanted = QFileInfo(filesFolder.filePath(QString::fromStdString(req.matches[2]))).canonicalFilePath();
        // Only files inside that version's folder are served.
        QFile file(wanted);
        // The slash after root matters: without it a neighbour such as "files-old" would also
        // match the prefix "files". An empty root needs its own check, as the prefix would shrink
        // to "/". Opening comes last, so a path outside the folder is never opened.
        if (context.updatesFolder.isEmpty() || root.isEmpty() || wanted.isEmpty()
            || !wanted.startsWith(root + QLatin1Char('/')) || !file.open(QIODevice::ReadOnly)) {
            res.status = 404;
            return;
        }
        res.set_content(file.readAll().toStdString(), "application/octet-stream");
    });

    addScenarioFileRoute(routes, context);

    routes.post("/index.php/api/index/renew", [](const httplib::Request &req, httplib::Response &res) {
        // The updater sends its values unencoded; every key must be there, values may be empty.
        if (!hasFormKeys(req, {"device_code", "mac", "system_info", "device_model", "version", "token"})) {
            replyBadRequest(res, QStringLiteral("the renew form lacks a key"));
            return;
        }
        // This token is made on the spot and not stored in ServiceState, so userForToken does not
        // know it.
        replyEnvelope(res, 200, QJsonObject{{"token", randomToken()}});
    });
}

void addScenarioFileRoute(Routes &routes, ServiceContext &context)
{
    // Nine digits at most keep each number within int (999,999,999 against 2,147,483,647), so
    // std::stoi cannot throw. Longer numbers do not match the route. The second number is the
    // file's position within the version, counted from 0.
    routes.get(R"(/scenario/(\d{1,9})/(\d{1,9}))", [&context](const httplib::Request &req, httplib::Response &res) {
        QByteArray bytes;
        if (!context.updateScenario.fileBytes(std::stoi(req.matches[1]), std::stoi(req.matches[2]), &bytes)) {
            res.status = 404;
            return;
        }
        res.set_content(bytes.toStdString(), "application/octet-stream");
    });
}
