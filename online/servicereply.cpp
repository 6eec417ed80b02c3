#include "servicereply.h"

#include <QByteArray>
#include <QJsonDocument>

ServiceReply ServiceReply::fromAnswer(const std::string &answer)
{
    const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    ServiceReply reply;
    // toInt gives 0 for text, fractions and a missing member alike.
    reply.code = envelope.value(QStringLiteral("code")).toInt();
    reply.data = envelope.value(QStringLiteral("data"));
    return reply;
}
