// varotesk-services: the local stand-in of the maker's user, update and image services
// and of the two cloud services, over HTTPS on loopback, with a plain-HTTP control port.
#include "controlroom.h"
#include "servicecontext.h"
#include "servicestate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <csignal>
#include <cstdio>
#include <thread>

namespace {

const char kLoopback[] = "127.0.0.1";

httplib::SSLServer *g_server = nullptr;
httplib::Server *g_control = nullptr;

void stopServers(int)
{
    // Both stop() calls only shut sockets down, which is safe here.
    if (g_server)
        g_server->stop();
    if (g_control)
        g_control->stop();
}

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

int bindPort(httplib::Server &server, int port)
{
    if (port == 0)
        return server.bind_to_any_port(kLoopback);
    return server.bind_to_port(kLoopback, port) ? port : -1;
}

} // namespace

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
    parser.addOptions({port, cert, key, data, updates, controlPort, visionKeys, publicBase});
    parser.process(app);

    if (!parser.isSet(cert) || !parser.isSet(key) || !parser.isSet(data)) {
        fprintf(stderr, "varotesk-services: --cert, --key and --data are required\n");
        return 2;
    }

    httplib::SSLServer server(QFile::encodeName(parser.value(cert)).constData(),
                              QFile::encodeName(parser.value(key)).constData());
    if (!server.is_valid()) {
        fprintf(stderr, "varotesk-services: cannot load the certificate or key\n");
        return 1;
    }
    httplib::Server control;

    const int httpsPort = bindPort(server, parser.value(port).toInt());
    const int boundControlPort = bindPort(control, parser.value(controlPort).toInt());
    if (httpsPort <= 0 || boundControlPort <= 0) {
        fprintf(stderr, "varotesk-services: cannot listen on the given ports\n");
        return 1;
    }

    ServiceState state(QFileInfo(parser.value(data)).absoluteFilePath());
    ControlRoom room;
    const QString updatesFolder = parser.isSet(updates) ? QFileInfo(parser.value(updates)).absoluteFilePath()
                                                        : QString();
    ServiceContext context{state, room,
                           parser.isSet(publicBase) ? parser.value(publicBase)
                                                    : QStringLiteral("https://127.0.0.1:%1").arg(httpsPort),
                           updatesFolder, readVisionKeys(parser.value(visionKeys))};

    Routes routes(server, room);
    addUserRoutes(routes, context);
    addImageRoutes(routes, context);
    addCloudRoutes(routes, context);
    addUpdateRoutes(routes, context);
    room.addRoutes(control, state);

    g_server = &server;
    g_control = &control;
    std::signal(SIGTERM, stopServers);
    std::signal(SIGINT, stopServers);

    printf("varotesk-services https=%d control=%d\n", httpsPort, boundControlPort);
    fflush(stdout);

    std::thread controlThread([&control] { control.listen_after_bind(); });
    server.listen_after_bind();
    control.stop();
    controlThread.join();
    return 0;
}
