// A stand-in for ImageMagick's converter, steered by environment variables:
//   VAROTESK_FAKE_LOG     append one JSON array of the arguments per run to this file
//   VAROTESK_FAKE_MODE    "copy" (default): copy the first existing file argument to the
//                         last argument ("%%" in it read as "%"), exit 0;
//                         "fail": print VAROTESK_FAKE_STDERR to stderr, exit VAROTESK_FAKE_EXIT (default 1);
//                         "hang": sleep until killed;
//                         "failon:TEXT": fail as above only when an argument equals TEXT, else copy.
//   VAROTESK_FAKE_DELAY_MS wait this long before acting, for a slow run
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    const QString logPath = qEnvironmentVariable("VAROTESK_FAKE_LOG");
    if (!logPath.isEmpty()) {
        QFile log(logPath);
        if (log.open(QIODevice::Append)) {
            log.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
            log.write("\n");
        }
    }

    if (qEnvironmentVariableIsSet("VAROTESK_FAKE_DELAY_MS"))
        QThread::msleep(static_cast<unsigned long>(qEnvironmentVariableIntValue("VAROTESK_FAKE_DELAY_MS")));

    QString mode = qEnvironmentVariable("VAROTESK_FAKE_MODE", QStringLiteral("copy"));
    if (mode.startsWith(QLatin1String("failon:")))
        mode = arguments.contains(mode.mid(7)) ? QStringLiteral("fail") : QStringLiteral("copy");

    if (mode == QLatin1String("hang")) {
        for (;;)
            QThread::sleep(1);
    }
    if (mode == QLatin1String("fail")) {
        const QByteArray text = qgetenv("VAROTESK_FAKE_STDERR");
        fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
        return qEnvironmentVariableIsSet("VAROTESK_FAKE_EXIT") ? qEnvironmentVariableIntValue("VAROTESK_FAKE_EXIT") : 1;
    }
    if (arguments.size() >= 2) {
        QString out = arguments.last();
        out.replace(QLatin1String("%%"), QLatin1String("%"));
        for (const QString &argument : arguments.mid(0, arguments.size() - 1)) {
            if (QFileInfo(argument).isFile()) {
                if (argument != out) {
                    QFile::remove(out);
                    QFile::copy(argument, out);
                }
                break;
            }
        }
    }
    return 0;
}
