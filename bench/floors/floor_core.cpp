// The floor of a command that starts a Qt program on QtCore: it makes its application and ends.
// With --write FILE SIZE it also writes SIZE bytes to FILE as safely as a program can (a
// temporary file beside it, synced, renamed over it, the folder synced): the floor of a command
// that keeps a file it writes.
#include <QCoreApplication>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libgen.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) {
        const std::string file = argv[2];
        const std::string temp = file + ".floor";
        const std::string bytes(std::size_t(std::atol(argv[3])), 'x');
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || ::fsync(fd) != 0) return 1;
        ::close(fd);
        if (::rename(temp.c_str(), file.c_str()) != 0) return 1;
        std::string folder = file;
        const int dir = ::open(::dirname(folder.data()), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || ::fsync(dir) != 0) return 1;
        ::close(dir);
    }
    return 0;
}
