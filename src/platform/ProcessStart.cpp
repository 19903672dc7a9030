#include "ProcessStart.h"

#include "OwnedDescriptor.h"
#include "PathCodec.h"

#include <QStandardPaths>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

int StartDetachedProcess(const QString& program, const QStringList& arguments) {
    if (program.isEmpty()) return ENOENT;
    // A bare command name is found on PATH here, as a desktop launcher finds it, so a name that
    // is not there fails with its own reason before anything is forked.
    QString executable = program;
    if (!program.contains(u'/')) {
        executable = QStandardPaths::findExecutable(program);
        if (executable.isEmpty()) return ENOENT;
    }
    const QByteArray executableBytes = PathToBytes(executable);
    std::vector<QByteArray> bytes;
    bytes.push_back(PathToBytes(program));
    for (const QString& argument : arguments) bytes.push_back(PathToBytes(argument));
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return errno;
    OwnedDescriptor reportRead(pipeEnds[0]);
    OwnedDescriptor reportWrite(pipeEnds[1]);
    const pid_t child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        // A second fork leaves the program to init, so no zombie is left behind. Only
        // async-signal-safe calls from here on: the descriptors' owners never run in this child.
        ::close(reportRead.Get());
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execv(executableBytes.constData(), argv.data());
            const int error = errno;
            (void)!::write(reportWrite.Get(), &error, sizeof error);
            ::_exit(127);
        }
        if (grandchild < 0) {
            const int error = errno;
            (void)!::write(reportWrite.Get(), &error, sizeof error);
        }
        ::_exit(0);
    }
    reportWrite.Close();
    int status = 0;
    RetryOnInterrupt([&] { return ::waitpid(child, &status, 0); });
    int error = 0;
    const ssize_t got = RetryOnInterrupt([&] { return ::read(reportRead.Get(), &error, sizeof error); });
    return got == ssize_t(sizeof error) ? error : 0;
}

int RemoveFile(const QString& path) {
    return ::unlink(PathToBytes(path).constData()) == 0 ? 0 : errno;
}
