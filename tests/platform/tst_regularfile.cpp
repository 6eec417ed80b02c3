// A picture is opened once, and that open is the check: a regular file (also through a
// link) opens for blocking reads; a FIFO, a socket, a device, a folder or nothing at all
// is refused at once, never waited on; a file swapped after the open is not read.
#include "fifowatch.h"
#include "filebytes.h"
#include "regularfile.h"
#include "smalltmpfs.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening Unix socket at path, for as long as the object lives.
class SocketFile
{
public:
    // A step that fails leaves m_made false, so the caller has to check made() before relying on
    // the file. An opened descriptor is kept in either case and closed by the destructor.
    explicit SocketFile(const QString &path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // sun_path is a fixed array, 108 bytes on Linux, and the name needs room for its closing
        // zero: 107 bytes fit, 108 are refused. Without the check qstrncpy would cut the name and
        // bind would make the socket at another path.
        if (m_fd < 0 || name.size() >= int(sizeof(address.sun_path)))
            return;
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
        // It is bind that creates the file; closing the descriptor does not remove it, so it stays
        // until the test's folder is deleted.
        m_made = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0 && ::listen(m_fd, 1) == 0;
    }
    ~SocketFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketFile(const SocketFile &) = delete;
    SocketFile &operator=(const SocketFile &) = delete;
    bool made() const { return m_made; }

private:
    int m_fd = -1;
    bool m_made = false;
};

} // namespace

class RegularFileTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void refusesWhatIsNoRegularFile_data();
    void refusesWhatIsNoRegularFile();
    void opensARegularFileForBlockingReads_data();
    void opensARegularFileForBlockingReads();
    void readsTheFileItOpenedWhateverTakesItsName();
    void copiesOnlyARegularFile();
    void copyOntoAFullDiskLeavesNothing();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void RegularFileTest::init()
{
    // QtTest calls init before each test function and each data row. Replacing the pointer
    // destroys the former QTemporaryDir, which deletes its folder, so fixed names such as
    // picture.jpg do not meet leftovers.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void RegularFileTest::refusesWhatIsNoRegularFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("throughLink");
    // Six kinds, each direct and through a link, give twelve rows. A kind that starts with a slash
    // is itself the path to open; the others are made in the test's folder, except "missing",
    // which no branch creates.
    for (const char *kind : {"fifo", "socket", "/dev/zero", "/dev/null", "folder", "missing"}) {
        QTest::addRow("%s", kind) << kind << false;
        QTest::addRow("link to %s", kind) << kind << true;
    }
}

void RegularFileTest::refusesWhatIsNoRegularFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, throughLink);
    QString target = path(QStringLiteral("picture.jpg"));
    // Held outside the branches so that the FIFO or the listening socket still exists when the
    // open is tried.
    std::unique_ptr<FifoWatch> fifo;
    std::unique_ptr<SocketFile> socket;
    if (kind == QLatin1String("fifo")) {
        fifo = std::make_unique<FifoWatch>(target);
        QVERIFY(fifo->made());
    } else if (kind == QLatin1String("socket")) {
        socket = std::make_unique<SocketFile>(target);
        QVERIFY(socket->made());
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(target));
    } else if (kind.startsWith(QLatin1Char('/'))) {
        target = kind;
    }
    QString opened = target;
    if (throughLink) {
        opened = path(QStringLiteral("link.png"));
        // A symbolic link may point at nothing, so this succeeds for "missing" too and gives a
        // dangling link.
        QVERIFY(QFile::link(target, opened));
    }

    QVERIFY(!Platform::openRegularFile(opened));
    if (fifo)
        QVERIFY2(!fifo->readerWaited(), "the open waited in the FIFO");
}

void RegularFileTest::opensARegularFileForBlockingReads_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("file") << false;
    QTest::newRow("link to a file") << true;
}

void RegularFileTest::opensARegularFileForBlockingReads()
{
    QFETCH(bool, throughLink);
    // The space, brackets and percent sign must reach the open unchanged; a name taken as a
    // pattern or a format would miss the file.
    const QString file = path(QStringLiteral("a picture [1] %d.jpg"));
    QVERIFY(writeFile(file, "picture bytes"));
    QString opened = file;
    if (throughLink) {
        opened = path(QStringLiteral("-link.jpg"));
        QVERIFY(QFile::link(file, opened));
    }
    const auto picture = Platform::openRegularFile(opened);
    QVERIFY(picture);
    QVERIFY(picture->isOpen());
    QCOMPARE(picture->openMode(), QIODevice::ReadOnly);
    const int flags = ::fcntl(picture->handle(), F_GETFL);
    QVERIFY(flags >= 0);
    // O_NONBLOCK keeps an open from waiting on a FIFO, but the file handed out must not carry it.
    QCOMPARE(flags & O_NONBLOCK, 0);
    QVERIFY(::fcntl(picture->handle(), F_GETFD) & FD_CLOEXEC);
    QCOMPARE(picture->readAll(), QByteArray("picture bytes"));
}

void RegularFileTest::readsTheFileItOpenedWhateverTakesItsName()
{
    const QString file = path(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(file, "the listed picture"));
    const auto picture = Platform::openRegularFile(file);
    QVERIFY(picture);
    // Removing the name leaves the data reachable through the open descriptor, so the read below
    // still gets the old bytes while a new open by name meets the FIFO.
    QVERIFY(QFile::remove(file));
    FifoWatch fifo(file);
    QVERIFY(fifo.made());
    QCOMPARE(picture->readAll(), QByteArray("the listed picture"));
    QVERIFY(!Platform::openRegularFile(file));
    QVERIFY2(!fifo.readerWaited(), "the open waited in the FIFO");
}

void RegularFileTest::copiesOnlyARegularFile()
{
    const QString file = path(QStringLiteral("photo.jpg"));
    // 3 << 20 is 3,145,728 bytes; the three bytes of "end" make the size uneven, so a copy that
    // loses its last short piece fails the comparison.
    QVERIFY(writeFile(file, QByteArray(3 << 20, 'x') + "end"));
    const QString copy = path(QStringLiteral("copy.jpg"));
    QVERIFY(Platform::copyRegularFile(file, copy));
    QCOMPARE(readFile(copy), readFile(file));
    // An existing file is never replaced.
    QVERIFY(!Platform::copyRegularFile(file, copy));

    FifoWatch fifo(path(QStringLiteral("pipe.jpg")));
    QVERIFY(fifo.made());
    QVERIFY(!Platform::copyRegularFile(fifo.path(), path(QStringLiteral("from-pipe.jpg"))));
    QVERIFY(!QFile::exists(path(QStringLiteral("from-pipe.jpg"))));
    QVERIFY2(!fifo.readerWaited(), "the open waited in the FIFO");
}

// A copy that does not fit (the picture-with-words upload and cache copies) answers false
// and leaves no cut file behind, which would pass for the picture.
void RegularFileTest::copyOntoAFullDiskLeavesNothing()
{
    const QString file = path(QStringLiteral("photo.jpg"));
    QVERIFY(writeFile(file, QByteArray(3 << 20, 'x') + "end"));
    const QString point = path(QStringLiteral("full"));
    const SmallTmpfs disk(point, "size=1m,mode=0700");
    if (!disk.mounted())
        QSKIP(SmallTmpfs::skipReason());

    QVERIFY(!Platform::copyRegularFile(file, point + QStringLiteral("/copy.jpg")));
    // Hidden entries count too, so a leftover under a dotted temporary name is also caught.
    QCOMPARE(QDir(point).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_MAIN(RegularFileTest)
#include "tst_regularfile.moc"
