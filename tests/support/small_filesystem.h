#pragma once
// A small filesystem of its own (a tmpfs mounted on a fresh folder) that a test fills to the brim
// or nearly, to see what a save does when the disk runs out. Mounting needs root (or the right to
// mount); where the test cannot mount, skip_reason() says why and the test skips. The filesystem
// is unmounted when the object goes, whatever the test did. Other systems have no tmpfs to mount:
// there every such test skips.

#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace velquor::testing {

#ifdef __linux__

class SmallFilesystem {
  public:
    explicit SmallFilesystem(std::int64_t size_bytes) {
        if (::geteuid() != 0) {
            skip_reason_ = "mounting a small filesystem needs root";
            return;
        }
        if (!holder_.isValid()) {
            skip_reason_ = "no temporary folder";
            return;
        }
        root_ = holder_.path().toStdString();
        const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0755";
        if (::mount("tmpfs", root_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            skip_reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallFilesystem() {
        if (mounted_ && ::umount2(root_.c_str(), 0) != 0) {
            ::umount2(root_.c_str(), MNT_DETACH);  // a file a child left open
        }
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    // Empty when the filesystem is mounted.
    const std::string& skip_reason() const { return skip_reason_; }

    std::string path(const std::string& name) const { return root_ + "/" + name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }

    // Bytes that a file can still take.
    std::int64_t free_bytes() const {
        struct statvfs s {};
        if (::statvfs(root_.c_str(), &s) != 0) {
            return -1;
        }
        return static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize);
    }

    // Fills the filesystem with one file of zeros until it takes no more, then gives back about
    // `leave_free` bytes (whole pages). True when it came out that way.
    bool fill(std::int64_t leave_free = 0) {
        const std::string filler = path(".relleno");
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        static const char zeros[4096] = {};
        std::int64_t written = 0;
        bool full = false;
        // Bounded by the filesystem's size: every pass writes at least one byte or ends.
        for (;;) {
            const ssize_t n = ::write(fd, zeros, sizeof zeros);
            if (n > 0) {
                written += n;
                continue;
            }
            full = n < 0 && errno == ENOSPC;
            break;
        }
        bool ok = full;
        if (ok && leave_free > 0) {
            ok = written >= leave_free && ::ftruncate(fd, written - leave_free) == 0;
        }
        ::close(fd);
        return ok && (leave_free > 0 ? free_bytes() >= leave_free : free_bytes() == 0);
    }

    // The names in the filesystem's top folder, the filler left out.
    QStringList names() const {
        QStringList all =
            QDir(QString::fromStdString(root_)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        all.removeAll(QStringLiteral(".relleno"));
        return all;
    }

  private:
    QTemporaryDir holder_;
    std::string root_;
    std::string skip_reason_;
    bool mounted_ = false;
};

#else

class SmallFilesystem {
  public:
    explicit SmallFilesystem(std::int64_t) {}
    const std::string& skip_reason() const { return skip_reason_; }
    std::string path(const std::string& name) const { return name; }
    QString qpath(const std::string& name) const { return QString::fromStdString(path(name)); }
    std::int64_t free_bytes() const { return -1; }
    bool fill(std::int64_t = 0) { return false; }
    QStringList names() const { return {}; }

  private:
    std::string skip_reason_ = "a small filesystem of its own needs Linux's tmpfs";
};

#endif

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

}  // namespace velquor::testing

// Skips the test, with the reason, where the small filesystem could not be mounted.
#define VELQUOR_NEED_SMALL_FILESYSTEM(fs)       \
    do {                                        \
        if (!(fs).skip_reason().empty()) {      \
            GTEST_SKIP() << (fs).skip_reason(); \
        }                                       \
    } while (false)
