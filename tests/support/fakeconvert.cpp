// A stand-in for ImageMagick's converter, steered by environment variables:
//   VAROTESK_FAKE_LOG     append one JSON object per run to this file: "args", the arguments
//                         as given; "resolved", the same with every argument that names a
//                         file (or, for the last, a file in an existing folder) as the
//                         absolute path it reaches, links followed; "cwd", where it ran;
//                         "lcAll" and "language", those variables of its environment
//   VAROTESK_FAKE_MODE    "copy" (default): copy the first existing file argument to the
//                         last argument ("%%" in it read as "%"), exit 0;
//                         "fail": print VAROTESK_FAKE_STDERR to stderr, exit VAROTESK_FAKE_EXIT (default 1);
//                         "hang": sleep until killed;
//                         "copythenhangon:TEXT": when an argument equals TEXT, copy as
//                         above and then sleep until killed; else copy.
//                         "failon:TEXT": fail as above only when an argument equals TEXT, else copy.
//   VAROTESK_FAKE_DELAY_MS wait this long before acting, for a slow run
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QThread>
#include <cstdio>

namespace {

// An input may carry the converter's "[0]" frame selector.
QString withoutFrame(const QString &argument)
{
    return argument.endsWith(QLatin1String("[0]")) ? argument.left(argument.size() - 3) : argument;
}

QString resolved(const QString &argument, bool last)
{
    const QFileInfo file(withoutFrame(argument));
    if (file.exists())
        return file.canonicalFilePath() + argument.mid(withoutFrame(argument).size());
    if (last && !argument.startsWith(QLatin1Char('-')) && QFileInfo(file.absolutePath()).isDir())
        return QFileInfo(file.absolutePath()).canonicalFilePath() + QLatin1Char('/') + file.fileName();
    return argument;
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    const QString logPath = qEnvironmentVariable("VAROTESK_FAKE_LOG");
    if (!logPath.isEmpty()) {
        QFile log(logPath);
        if (log.open(QIODevice::Append)) {
            QStringList resolvedArguments;
            for (int i = 0; i < arguments.size(); ++i)
                resolvedArguments << resolved(arguments.at(i), i == arguments.size() - 1);
            QJsonObject run;
            run.insert(QStringLiteral("args"), QJsonArray::fromStringList(arguments));
            run.insert(QStringLiteral("resolved"), QJsonArray::fromStringList(resolvedArguments));
            run.insert(QStringLiteral("cwd"), QDir::currentPath());
            run.insert(QStringLiteral("lcAll"), qEnvironmentVariable("LC_ALL"));
            run.insert(QStringLiteral("language"), qEnvironmentVariableIsSet("LANGUAGE") ? qEnvironmentVariable("LANGUAGE")
                                                                                          : QStringLiteral("(unset)"));
            log.write(QJsonDocument(run).toJson(QJsonDocument::Compact));
            log.write("\n");
        }
    }

    if (qEnvironmentVariableIsSet("VAROTESK_FAKE_DELAY_MS"))
        QThread::msleep(static_cast<unsigned long>(qEnvironmentVariableIntValue("VAROTESK_FAKE_DELAY_MS")));

    QString mode = qEnvironmentVariable("VAROTESK_FAKE_MODE", QStringLiteral("copy"));
    if (mode.startsWith(QLatin1String("failon:"))) {
        // The trigger may be an argument as given or a file that an argument reaches.
        const QString trigger = mode.mid(7);
        const QString triggerFile = QFileInfo(trigger).exists() ? QFileInfo(trigger).canonicalFilePath() : trigger;
        bool hit = arguments.contains(trigger);
        for (int i = 0; i < arguments.size() && !hit; ++i)
            hit = withoutFrame(resolved(arguments.at(i), i == arguments.size() - 1)) == triggerFile;
        mode = hit ? QStringLiteral("fail") : QStringLiteral("copy");
    }
    bool hangAfterCopy = false;
    if (mode.startsWith(QLatin1String("copythenhangon:"))) {
        hangAfterCopy = arguments.contains(mode.mid(15));
        mode = QStringLiteral("copy");
    }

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
        for (const QString &given : arguments.mid(0, arguments.size() - 1)) {
            const QString argument = withoutFrame(given);
            if (QFileInfo(argument).isFile()) {
                if (QFileInfo(argument).canonicalFilePath() != QFileInfo(out).canonicalFilePath()) {
                    QFile::remove(out);
                    QFile::copy(argument, out);
                }
                break;
            }
        }
    }
    while (hangAfterCopy)
        QThread::sleep(1);
    return 0;
}
