#pragma once
#include <QString>

// An ext4 file system in an image file, mounted through a loop device. A copy of the image
// file made while it is mounted holds what had reached the device: the state a power cut
// at that moment leaves. Needs root and loop devices; unavailableReason() says when not.
class LoopImage
{
public:
    ~LoopImage();

    static QString unavailableReason();
    // A fresh file system of the given size in path.
    static bool create(const QString &path, int megabytes, QString *error);
    // Copies the image file as it is now; the device's own state is what it holds.
    static bool copy(const QString &from, const QString &to);

    bool mount(const QString &image, const QString &point, QString *error);
    // Unmounts, bringing what was written to the image (lazily, without that, should a
    // started program still hold a file), and frees the loop device.
    void unmount();

private:
    QString m_point;
};
