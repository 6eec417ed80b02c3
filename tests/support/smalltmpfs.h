#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <sys/mount.h>

// A small tmpfs mounted over a folder, for full-disk faults; unmounted when the object
// goes (lazily, so a file still open cannot keep it mounted). Mounting needs root
// (CAP_SYS_ADMIN): where that is not allowed, the test skips with skipReason().
//
//   const SmallTmpfs disk(folder, "size=16k,mode=0700");
//   if (!disk.mounted())
//       QSKIP(SmallTmpfs::skipReason());
class SmallTmpfs
{
public:
    SmallTmpfs(const QString &folder, const char *options)
        : m_point(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = mount("tmpfs", m_point.constData(), "tmpfs", 0, options) == 0;
    }
    ~SmallTmpfs()
    {
        if (m_mounted)
            umount2(m_point.constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_mounted; }
    static const char *skipReason()
    {
        return "mounting a small tmpfs needs root (CAP_SYS_ADMIN); the full-disk fault is not run here";
    }

private:
    QByteArray m_point;
    bool m_mounted = false;
};
