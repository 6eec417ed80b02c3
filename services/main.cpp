// varotesk-services: the local stand-in of the maker's user, update and image services
// and of the two cloud services, over HTTPS on loopback, with a plain-HTTP control port.
#include "controlroom.h"
#include "listeners.h"
#include "scenarioswitches.h"
#include "servicecontext.h"
#include "servicestate.h"
#include "updatescenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <malloc.h>
#include <cstdio>
#include <thread>

namespace {

// A signal handler is given nothing but the signal's number, so the servers have to be reachable
// from a global. The pointers do not own them: main's Listeners object does, and it lives until
// main ends.
std::vector<httplib::Server *> g_servers;

// Stopping the HTTPS server makes its listen call in Listeners::run() return; run() then joins the
// side threads and main ends normally.
void stopServers(int)
{
    // stop() only shuts sockets down, which is safe here.
    for (httplib::Server *server : g_servers)
        server->stop();
}

// An empty path, an unreadable file and an absent entry all end in empty strings instead of an
// error. The caller tests both halves of the pair for emptiness.
VisionKeys readVisionKeys(const QString &path)
{
    VisionKeys keys;
    if (path.isEmpty())
        return keys;
    const QSettings file(path, QSettings::IniFormat);
    keys.accessKeyId = file.value(QStringLiteral("visionAccessKeyId")).toString();
    keys.secretAccessKey = file.value(QStringLiteral("visionSecretAccessKey")).toString();
    return keys;
}

// Gives -1 for anything that is not a number from 0 to 65535, such as "abc" or "70000". Zero is a
// valid result and asks for a free port, so callers test for a negative value.
int portOption(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    bool ok = false;
    const int port = parser.value(option).toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? port : -1;
}

} // namespace

// Starts up in a fixed order: options, listeners, stored state, routes, signal handlers, then
// serving. It ends with 2 for a wrong command line, 1 when certificates, ports or state cannot be
// had, and 0 after a stop.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varotesk-services"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in of Varotesk's web services."));
    parser.addHelpOption();
    const QCommandLineOption port("port", "HTTPS port on 127.0.0.1 (0: any free port).", "port", "8443");
    const QCommandLineOption cert("cert", "Server certificate (PEM).", "file");
    const QCommandLineOption key("key", "Server private key (PEM).", "file");
    const QCommandLineOption data("data", "Folder that keeps records and logins.", "folder");
    const QCommandLineOption updates("updates", "Folder of the versions offered to the updater.", "folder");
    const QCommandLineOption controlPort("control-port", "Plain-HTTP control port on 127.0.0.1 (0: any).", "port",
                                         "8444");
    const QCommandLineOption visionKeys("vision-keys", "INI file with visionAccessKeyId and visionSecretAccessKey.",
                                        "file");
    const QCommandLineOption publicBase("public-base", "Address under which files are handed out.", "url");
    const QCommandLineOption wrongCert("wrong-cert",
                                       "Certificate (PEM) of an extra HTTPS listener that clients must refuse.", "file");
    const QCommandLineOption wrongKey("wrong-key", "Private key (PEM) of that listener.", "file");
    parser.addOptions({port, cert, key, data, updates, controlPort, visionKeys, publicBase, wrongCert, wrongKey});
    parser.process(app);

    if (!parser.isSet(cert) || !parser.isSet(key) || !parser.isSet(data)) {
        fprintf(stderr, "varotesk-services: --cert, --key and --data are required\n");
        return 2;
    }
    const int httpsPort = portOption(parser, port);
    const int wantedControlPort = portOption(parser, controlPort);
    if (httpsPort < 0 || wantedControlPort < 0) {
        fprintf(stderr, "varotesk-services: a port is a number from 0 to 65535\n");
        return 2;
    }
    // The two differ exactly when one option is given without the other. With neither, create()
    // gets an empty path and makes no such listener.
    if (parser.isSet(wrongCert) != parser.isSet(wrongKey)) {
        fprintf(stderr, "varotesk-services: --wrong-cert and --wrong-key go together\n");
        return 2;
    }
    // A client that goes away mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Request bodies of a megabyte and more are mapped and handed back when freed, so a
    // flood of them does not leave the heap grown.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);

    // Ports are bound before the state is loaded, so a second process started on the same ports
    // ends before it opens the data folder. The addresses put into the context below also need the
    // bound ports.
    Listeners listeners;
    if (!listeners.create(parser.value(cert), parser.value(key), parser.value(wrongCert), parser.value(wrongKey)))
        return 1;
    if (!listeners.bind(httpsPort, wantedControlPort))
        return 1;

    ServiceState state(QFileInfo(parser.value(data)).absoluteFilePath());
    QString stateError;
    if (!state.load(&stateError)) {
        fprintf(stderr, "varotesk-services: %s\n", qPrintable(stateError));
        return 1;
    }
    ControlRoom room;
    ScenarioSwitches switches;
    UpdateScenario updateScenario;
    // An empty string tells the routes that no updates folder was given.
    const QString updatesFolder = parser.isSet(updates) ? QFileInfo(parser.value(updates)).absoluteFilePath()
                                                        : QString();
    // Without --vision-keys the path is empty and so is the pair. That only brings a message; the
    // other services still start.
    const VisionKeys vision = readVisionKeys(parser.value(visionKeys));
    if (vision.accessKeyId.isEmpty() || vision.secretAccessKey.isEmpty())
        fprintf(stderr, "varotesk-services: no vision key pair (--vision-keys): the vision route refuses every "
                        "request\n");
    // The values go by position and must follow the order that ServiceContext expects. httpsBase()
    // and bases() name the ports that were really bound, so with --port 0 they carry the chosen
    // port and not 0.
    ServiceContext context{state,
                           room,
                           switches,
                           updateScenario,
                           parser.isSet(publicBase) ? parser.value(publicBase) : listeners.httpsBase(),
                           updatesFolder,
                           vision,
                           listeners.bases()};

    // All routes are added before run(), while no worker thread is reading the route tables yet.
    // The plain listener and the one with the wrong certificate get the scenario file route alone.
    Routes routes(*listeners.https, room);
    addUserRoutes(routes, context);
    addImageRoutes(routes, context);
    addCloudRoutes(routes, context);
    addUpdateRoutes(routes, context);
    Routes plainRoutes(*listeners.plain, room);
    addScenarioFileRoute(plainRoutes, context);
    // Declared outside the branch so that it lives as long as the other two Routes objects,
    // through the whole of run().
    std::unique_ptr<Routes> wrongRoutes;
    if (listeners.wrongCertificate) {
        wrongRoutes = std::make_unique<Routes>(*listeners.wrongCertificate, room);
        addScenarioFileRoute(*wrongRoutes, context);
    }
    addControlRoutes(*listeners.control, context);

    // The list is filled before the handlers are installed; a signal arriving between the two in
    // the other order would find no server to stop.
    g_servers = listeners.all();
    std::signal(SIGTERM, stopServers);
    std::signal(SIGINT, stopServers);

    // Tells whoever started the process which ports it got; they are bound by now. A
    // wrong-certificate port of 0 means that there is no such listener.
    printf("varotesk-services https=%d control=%d plain=%d wrong-certificate=%d\n", listeners.httpsPort,
           listeners.controlPort, listeners.plainPort, listeners.wrongCertificatePort);
    // Into a pipe, stdout is buffered in blocks, so without the flush a parent waiting for this
    // line would not see it while the servers run.
    fflush(stdout);
    listeners.run();
    return 0;
}
