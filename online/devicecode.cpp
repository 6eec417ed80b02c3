/*
 * Builds the device code and a system description from what the Platform functions report. The
 * code is the machine identity with a fixed suffix, the description a product name with its
 * edition word translated, then the version.
 */
#include "devicecode.h"

#include "machineidentity.h"
#include "systemdescription.h"

#include <cstring>

namespace {
const wchar_t kProductCode[] = L"QXMRDA";
}

char *utf8ToAnsi(const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // The trailing () zeroes the array, which supplies the terminator.
    char *copy = new char[length + 1]();
    if (length)
        std::memcpy(copy, text, length);
    return copy;
}

bool readMachineIdentity(std::wstring &sid)
{
    const QString identity = Platform::machineAccountSid();
    if (!identity.isEmpty())
        sid = identity.toStdWString();
    // True also without an identity: only an unchanged sid shows that.
    return true;
}

std::wstring makeDeviceCode()
{
    std::wstring code;
    // Without an identity the device code is the product code alone.
    readMachineIdentity(code);
    return code + kProductCode;
}

QString localizeWindowsEdition(const QString &name)
{
    // "Windows 10 Pro" has its last blank at 10: mid(11) is "Pro" and left(11) keeps "Windows 10 "
    // with the blank. A lone "Pro" gives -1, so left(0) adds nothing.
    const int blank = name.lastIndexOf(QLatin1Char(' '));
    const QString lastWord = blank < 0 ? name : name.mid(blank + 1);
    QString edition;
    if (lastWord == QLatin1String("Professional") || lastWord == QLatin1String("Pro"))
        edition = QStringLiteral("专业版");
    else if (lastWord == QLatin1String("Home"))
        edition = QStringLiteral("家庭版");
    else if (lastWord == QLatin1String("Enterprise"))
        edition = QStringLiteral("企业版");
    else if (lastWord == QLatin1String("Education"))
        edition = QStringLiteral("教育版");
    else
        return name;
    return name.left(blank + 1) + edition;
}

QString windowsSystemInfo()
{
    return localizeWindowsEdition(Platform::osProductName()) + QLatin1Char(' ') + Platform::osDisplayVersion();
}
