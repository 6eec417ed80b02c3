/*
 * Checks how the program describes the machine it runs on, from the device code and the system and
 * processor texts to the access modes of the files it keeps. Most tests follow one path: write a
 * small fixture file, point a Platform setter at it, call the function and compare the text. The
 * setters change state of the whole process, so cleanup puts them back after each row and no test
 * sees another's fixture. The last two tests look at real files instead and read their modes with
 * stat.
 */
#include "appdatafolder.h"
#include "devicecode.h"
#include "machineidentity.h"
#include "programfolder.h"
#include "registrysettings.h"
#include "systemdescription.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {
// The device code test searches its result for the first eight characters of this id, so they
// should stay distinctive.
const char kMachineId[] = "4f1c0e9a7b2d4c3e8a6b5d4c3b2a1f0e";

// Returns the path, or a null string when the file can't be opened or takes fewer bytes than
// given. Opening with WriteOnly truncates, so rows may reuse a name. The file is closed on return,
// which puts the content on disk before a reader gets the path.
QString writeFixture(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    return path;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky: a
// regular file's 0100600 becomes 0600. A failed stat gives -1, which equals no mode, so a missing
// file fails the comparison.
int modeOf(const QString &path)
{
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QString currentDeviceCode()
{
    return QString::fromStdWString(makeDeviceCode());
}
} // namespace

class DeviceCodeTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void deviceCode_data();
    void deviceCode();
    void sameIdSameCodeOtherIdOtherCode();

    void edition_data();
    void edition();

    void systemInfo_data();
    void systemInfo();
    void processorName_data();
    void processorName();

    void utf8ToAnsiCopies_data();
    void utf8ToAnsiCopies();

    void registryFileStaysPrivate();
    void userDataFolderIsPrivate();

private:
    QTemporaryDir m_dir;
};

// Runs after each row, also after a failed one, so a path into this class's fixtures never reaches
// the next row.
void DeviceCodeTest::cleanup()
{
    Platform::setMachineIdPath(QString());
    Platform::setOsReleasePath(QString());
    Platform::setCpuInfoPath(QString());
    Platform::setProgramFolder(QString());
}

void DeviceCodeTest::deviceCode_data()
{
    QTest::addColumn<QByteArray>("machineId"); // "-" for no file at all
    QTest::addColumn<bool>("hasIdentity");

    QTest::newRow("machine id with line end") << QByteArray(kMachineId) + "\n" << true;
    QTest::newRow("no machine id file: bare product code") << QByteArray("-") << false;
    QTest::newRow("empty machine id: bare product code") << QByteArray("\n") << false;
}

void DeviceCodeTest::deviceCode()
{
    QFETCH(QByteArray, machineId);
    QFETCH(bool, hasIdentity);

    // The marker "-" picks a path that no test writes, which is a different case from a file that
    // exists but holds only a line end.
    const QString path = machineId == "-" ? m_dir.filePath("absent") : writeFixture(m_dir, "machine-id", machineId);
    Platform::setMachineIdPath(path);
    const QString code = currentDeviceCode();
    if (!hasIdentity) {
        QCOMPARE(code, QStringLiteral("QXMRDA"));
        return;
    }
    // Shaped like a machine account SID, each number a 32-bit value, then the product code.
    const QRegularExpressionMatch match =
        QRegularExpression("^S-1-5-21-(\\d{1,10})-(\\d{1,10})-(\\d{1,10})QXMRDA$").match(code);
    QVERIFY2(match.hasMatch(), qPrintable(code));
    // Ten digits can spell up to 9999999999, more than the 4294967295 that fits into 32 bits, so
    // the pattern alone is not enough. The 64-bit conversion can't overflow on ten digits.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(match.captured(i).toULongLong() <= 0xffffffffULL);
    // The raw id must not show through in the code. Case is ignored because hexadecimal digits
    // could come back in capitals.
    QVERIFY(!code.contains(QString::fromLatin1(kMachineId).left(8), Qt::CaseInsensitive));
}

void DeviceCodeTest::sameIdSameCodeOtherIdOtherCode()
{
    Platform::setMachineIdPath(writeFixture(m_dir, "id-a", kMachineId));
    const QString first = currentDeviceCode();
    QCOMPARE(currentDeviceCode(), first);
    // Surrounding white space is not part of the id.
    Platform::setMachineIdPath(writeFixture(m_dir, "id-a2", QByteArray(" ") + kMachineId + "\n\n"));
    QCOMPARE(currentDeviceCode(), first);
    // A different id has to give a different code; without this, a constant result would pass all
    // the comparisons above.
    Platform::setMachineIdPath(writeFixture(m_dir, "id-b", "0000000000000000000000000000000a"));
    QVERIFY(currentDeviceCode() != first);

    // A missing id file counts as success and leaves the caller's string as it was. The caller
    // therefore can't tell from the return value whether an identity was found, only from the
    // string.
    std::wstring sid = L"kept";
    Platform::setMachineIdPath(m_dir.filePath("absent"));
    QVERIFY(readMachineIdentity(sid));
    QCOMPARE(sid, std::wstring(L"kept"));
}

// The rows fix one rule: only the text after the last blank is looked up, as a whole word and with
// its case. "Windows 10 Pro" ends in a known word, while "Windows 10 Pro for Workstations" ends in
// "Workstations" and stays as it is.
void DeviceCodeTest::edition_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("localized");

    QTest::newRow("Pro") << "Windows 10 Pro" << QStringLiteral("Windows 10 专业版");
    QTest::newRow("Professional") << "Windows 7 Professional" << QStringLiteral("Windows 7 专业版");
    QTest::newRow("Home") << "Windows 10 Home" << QStringLiteral("Windows 10 家庭版");
    QTest::newRow("Enterprise") << "Windows 11 Enterprise" << QStringLiteral("Windows 11 企业版");
    QTest::newRow("Education") << "Windows 11 Education" << QStringLiteral("Windows 11 教育版");
    QTest::newRow("Pro for Workstations stays") << "Windows 10 Pro for Workstations"
                                                << "Windows 10 Pro for Workstations";
    QTest::newRow("Home China stays") << "Windows 10 Home China" << "Windows 10 Home China";
    QTest::newRow("no blank: the whole name is the word") << "Pro" << QStringLiteral("专业版");
    QTest::newRow("case matters") << "Windows 10 pro" << "Windows 10 pro";
    QTest::newRow("distribution name stays") << "Debian GNU/Linux" << "Debian GNU/Linux";
    QTest::newRow("empty") << "" << "";
}

void DeviceCodeTest::edition()
{
    QFETCH(QString, name);
    QFETCH(QString, localized);
    QCOMPARE(localizeWindowsEdition(name), localized);
}

// The description is NAME, one blank and VERSION_ID, with the quotes removed. PRETTY_NAME plays no
// part: the Debian row gives "Debian GNU/Linux 12" without "(bookworm)". The blank is there even
// if one or both values are missing.
void DeviceCodeTest::systemInfo_data()
{
    QTest::addColumn<QByteArray>("osRelease"); // "-" for no file
    QTest::addColumn<QString>("description");

    QTest::newRow("Debian, quoted values")
        << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n")
        << "Debian GNU/Linux 12";
    QTest::newRow("unquoted and single-quoted") << QByteArray("NAME=Fedora\nVERSION_ID='40'\n") << "Fedora 40";
    QTest::newRow("edition word localised") << QByteArray("NAME=\"Windows 10 Pro\"\nVERSION_ID=22H2\n")
                                            << QStringLiteral("Windows 10 专业版 22H2");
    QTest::newRow("no version: the blank stays") << QByteArray("NAME=\"Arch Linux\"\n") << "Arch Linux ";
    QTest::newRow("no file: only the blank") << QByteArray("-") << " ";
}

void DeviceCodeTest::systemInfo()
{
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, description);
    Platform::setOsReleasePath(osRelease == "-" ? m_dir.filePath("absent") : writeFixture(m_dir, "os-release", osRelease));
    QCOMPARE(windowsSystemInfo(), description);
}

// With several processors listed, the first model name wins. A file without such a line gives an
// empty name and not some other field.
void DeviceCodeTest::processorName_data()
{
    QTest::addColumn<QByteArray>("cpuInfo");
    QTest::addColumn<QString>("name");

    QTest::newRow("first model name") << QByteArray("processor\t: 0\nmodel name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\n"
                                                    "\nprocessor\t: 1\nmodel name\t: Other CPU\n")
                                      << "Intel(R) Xeon(R) CPU @ 2.20GHz";
    QTest::newRow("none (some ARM systems)") << QByteArray("processor\t: 0\nBogoMIPS\t: 48.00\n") << "";
}

void DeviceCodeTest::processorName()
{
    QFETCH(QByteArray, cpuInfo);
    QFETCH(QString, name);
    Platform::setCpuInfoPath(writeFixture(m_dir, "cpuinfo", cpuInfo));
    QCOMPARE(Platform::processorName(), name);
}

void DeviceCodeTest::utf8ToAnsiCopies_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty: one NUL byte") << QByteArray("");
    QTest::newRow("Chinese stays UTF-8") << QStringLiteral("{\"msg\":\"等待扫码\"}").toUtf8();
}

// The result is an array from new[] that the caller must delete[], for empty text too. Were the
// input pointer handed back, the delete[] here would hit memory owned by the QByteArray. Comparing
// through QByteArray(copy) also relies on the closing NUL.
void DeviceCodeTest::utf8ToAnsiCopies()
{
    QFETCH(QByteArray, text);
    char *copy = utf8ToAnsi(text.constData());
    QVERIFY(copy != text.constData());
    QCOMPARE(QByteArray(copy), text);
    delete[] copy;
}

void DeviceCodeTest::registryFileStaysPrivate()
{
    QTemporaryDir program;
    Platform::setProgramFolder(program.path());
    const QString path = program.filePath("registry.ini");
    QCOMPARE(Platform::registryFilePath(), path);
    {
        // The mode is checked before the first value is stored, so the token never sits in a file
        // that others can read.
        auto settings = Platform::registrySettings();
        QCOMPARE(modeOf(path), 0600);
        settings->setValue("token", "device-token");
        settings->setValue("Uninstall/DisplayVersion", "1.0.2");
        QVERIFY(Platform::syncRegistry(*settings));
    }
    // Checked again once the settings object is gone, since writing the values could have left the
    // file with another mode.
    QCOMPARE(modeOf(path), 0600);
    QSettings reread(path, QSettings::IniFormat);
    QCOMPARE(reread.value("token").toString(), QStringLiteral("device-token"));
    QCOMPARE(reread.value("Uninstall/DisplayVersion").toString(), QStringLiteral("1.0.2"));

    // A file someone left readable is made private again when opened.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    // The returned settings are dropped on purpose: opening alone must repair the mode, without a
    // value being written.
    Platform::registrySettings();
    QCOMPARE(modeOf(path), 0600);
}

void DeviceCodeTest::userDataFolderIsPrivate()
{
    // AppDataLocation contains the application name, so the name has to be set before the folder
    // is asked for.
    QCoreApplication::setApplicationName("Varotesk");
    const QString folder = Platform::userDataFolder();
    QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/User Data");
    QVERIFY(folder.startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
    // Also shows that the folder exists after the call, since modeOf gives -1 for a missing path.
    QCOMPARE(modeOf(folder), 0700);
}

QTEST_GUILESS_MAIN(DeviceCodeTest)
#include "tst_devicecode.moc"
