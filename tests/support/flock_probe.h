// Another process's view of the holds our programs take on files, seen
// with plain flock calls on the host path, independent of the file layer.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace flockprobe {

// True when another process could take an exclusive flock on path now.
inline bool free_for_others(const std::string& path) {
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) _exit(2);
        _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A process that keeps a lock on path from construction until it is
// destroyed: an exclusive flock (the hold of a program changing the file)
// or a whole-file fcntl write lock (a program in the middle of a write).
// holding() tells whether it got it.
class Holder {
  public:
    enum class Kind { flock, write };

    explicit Holder(const std::string& path, Kind kind = Kind::flock) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // What the child inherited (the parent's own locks among it) must
            // not outlive the parent's use of it.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != ready[1]) close(fd);
            const int fd =
                open(path.c_str(), (kind == Kind::flock ? O_RDONLY : O_RDWR) | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && (kind == Kind::flock
                                                 ? flock(fd, LOCK_EX | LOCK_NB) == 0
                                                 : fcntl(fd, F_SETLK, &whole) == 0);
            const char ok = locked ? 'h' : 'x';
            (void)!write(ready[1], &ok, 1);
            while (true) pause();
        }
        char c = 0;
        holding_ = pid_ > 0 && read(ready[0], &c, 1) == 1 && c == 'h';
        close(ready[0]);
        close(ready[1]);
    }
    ~Holder() { let_go(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool holding() const { return holding_; }
    void let_go() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        holding_ = false;
    }

  private:
    pid_t pid_ = -1;
    bool holding_ = false;
};

} // namespace flockprobe
