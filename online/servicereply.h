#pragma once
#include <QJsonObject>
#include <QJsonValue>

#include <string>

// The answer envelope of the maker's services: an integer "code" (200 is success) and a
// "data" payload. The HTTP status never decides success; only "code" does.
struct ServiceReply
{
    static constexpr int kSuccess = 200;

    int code = 0;     // a missing or non-numeric "code" (even the text "200") reads as 0
    QJsonValue data;

    bool isSuccess() const { return code == kSuccess; }
    QJsonObject dataObject() const { return data.toObject(); }

    // An answer that is not a JSON object reads as an empty envelope: code 0, no data.
    static ServiceReply fromAnswer(const std::string &answer);
};
