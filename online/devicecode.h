#pragma once
#include <QString>
#include <string>

// The device code and system description that requests to the maker's services carry.

// Text for the log copies of answers, owned by the caller (delete[]). Linux text is
// UTF-8 already, so this is a copy; a null text gives an empty string.
char *utf8ToAnsi(const char *text);

// The machine's SID-shaped identity; the text stays as passed in when there is none.
bool readMachineIdentity(std::wstring &sid);

// The machine identity directly followed by the product code "QXMRDA".
std::wstring makeDeviceCode();

// The last word of a product name as its Chinese edition word ("Pro" -> "专业版", ...).
QString localizeWindowsEdition(const QString &name);

// Product name (edition word localised), a blank, and the version.
QString windowsSystemInfo();
