#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include "common/system_failures.h"
#include "procedures/file_replace.h"

namespace velquor {

namespace {

// A name beside the file, hidden, that no other save of this or another process takes.
std::string temporary_name(const std::string& path, int attempt) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return folder + "." + base + "." + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string((now + attempt) & 0xFFFFFF) +
           ".tmp";
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The folder's entry of the new name reaches the disk too; a filesystem that cannot sync a
// folder loses nothing of the file itself, so that failure is not the save's.
void sync_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> replace_file(const std::string& path, std::string_view bytes) {
    // The new file keeps the older one's permissions; a first one gets the usual ones.
    struct stat older {};
    const bool replaces = ::stat(path.c_str(), &older) == 0;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name(path, attempt);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return file_errno_text(errno);
    }
    const auto give_up = [&temporary](int error, int open_fd) {
        if (open_fd >= 0) {
            ::close(open_fd);
        }
        ::unlink(temporary.c_str());
        return file_errno_text(error);
    };
    if (replaces && ::fchmod(fd, older.st_mode & 07777) != 0) {
        return give_up(errno, fd);
    }
    if (!write_all(fd, bytes)) {
        return give_up(errno, fd);
    }
    // A filesystem may report a full disk only here, once the data is really placed.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        return give_up(errno, fd);
    }
    // Linux closes the descriptor even when close reports an error: it must not be closed again.
    if (::close(fd) != 0 && errno != EINTR) {
        return give_up(errno, -1);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return give_up(errno, -1);
    }
    sync_folder(path);
    return std::nullopt;
}

}  // namespace velquor
