/*
 * Runs a built program as a child process, feeds it scripted input and reports its output and how
 * it ended, with small file and directory helpers around that. RunCommand builds the environment
 * and argument strings before fork; the child then sets up its streams, limits, user and directory
 * and calls execve. The parent serves the three pipes in one poll loop, so a long input and a long
 * output can pass at the same time. Ignoring SIGPIPE and changing the working directory affect the
 * whole test process.
 */
#include "support/run_command.h"

#include "platform/paths.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace kovax::test {

// The old directory is read before the body changes it. If dir cannot be entered, the constructor
// throws and the destructor does not run.
InDirectory::InDirectory(const std::filesystem::path& dir)
    : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

InDirectory::~InDirectory() {
    std::error_code ignored; // a test whose directory went away must not throw here
    std::filesystem::current_path(before_, ignored);
}

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so it needs a writable buffer, and pattern holds the
    // real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "kovax-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Tests make parts of the tree read-only; give the owner write access back first.
    for (auto it = fs::recursive_directory_iterator(path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Removing an entry takes write access to its directory, not to the entry, so files stay
        // as they are. The change comes before the iterator steps into the directory.
        if (it->is_directory(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The iterator does not visit the root itself.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

namespace {

void SetNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

CommandResult RunCommand(const Command& command) {
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe(inPipe) != 0 || ::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child gets our environment without the names in command.env, then those with a value are
    // added. A PATH mapped to nullopt is dropped by the first loop and not added by the second.
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        if (command.env.count(key) == 0) {
            envStrings.push_back(entry);
        }
    }
    for (const auto& [key, value] : command.env) {
        if (value) {
            envStrings.push_back(key + "=" + *value);
        }
    }
    // These pointers lead into envStrings, which must not change from here until execve.
    std::vector<char*> envp;
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = command.argv;
    std::vector<char*> argv;
    for (auto& s : argvCopy) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (command.closeStdin) {
            ::close(0);
        } else {
            ::dup2(inPipe[0], 0);
        }
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        // While the child held inPipe[1], a write end of its own standard input, it would not see
        // end of file there.
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
            ::close(fd);
        }
        if (command.fileSizeLimit) {
            ::signal(SIGXFSZ, command.defaultFileSizeSignal ? SIG_DFL : SIG_IGN);
            rlimit limit{*command.fileSizeLimit, *command.fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (command.addressSpaceLimit) {
            rlimit limit{*command.addressSpaceLimit, *command.addressSpaceLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (command.unprivileged && ::geteuid() == 0) {
            // Groups and group id go first, because after setuid the process has no right to
            // change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                ::_exit(125);
            }
        }
        // Entered after the user change, so that user needs access to it, and a relative argv[0]
        // is looked up from here. Exit codes 125, 126 and 127 tell a failed user change, chdir and
        // execve apart.
        if (!command.cwd.empty() && ::chdir(command.cwd.c_str()) != 0) {
            ::_exit(126);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    std::thread beside;
    if (command.whileRunning) {
        beside = std::thread(command.whileRunning, static_cast<int>(pid));
    }

    std::string input = command.input.value_or("");
    std::size_t written = 0;
    int inFd = inPipe[1];
    ::signal(SIGPIPE, SIG_IGN);
    // poll promises room for some bytes, not for the whole rest; a blocking write could stall
    // while the child waits for its full output pipe to be read.
    SetNonBlocking(inFd);
    SetNonBlocking(outPipe[0]);
    SetNonBlocking(errPipe[0]);
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }

    CommandResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.timeoutSeconds);
    bool outOpen = true, errOpen = true;
    // Ends when both output pipes reach end of file, which also waits for descendants that still
    // hold them open. Unsent input does not keep it going.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int n = 0;
        if (outOpen)
            fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        // The 100 ms limit brings the loop back to the deadline check while the child is silent.
        int ready = ::poll(fds, static_cast<nfds_t>(n), 100);
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        if (ready <= 0) {
            continue;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == inFd) {
                ssize_t put = ::write(inFd, input.data() + written, input.size() - written);
                if (put > 0) {
                    written += static_cast<std::size_t>(put);
                }
                // An error, such as EPIPE from a child that stopped reading, drops the rest of the
                // input; output is still collected.
                if (put < 0 || written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                (fds[i].fd == outPipe[0] ? result.out : result.err).append(buffer, got);
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                (fds[i].fd == outPipe[0] ? outOpen : errOpen) = false;
            }
        }
    }
    if (inFd >= 0) {
        ::close(inFd);
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    if (beside.joinable()) {
        beside.join();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child still running at the deadline comes out with signal SIGKILL and exitCode -1.
    if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

std::string FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    return platform::FindOnSearchPath(name, path != nullptr ? path : "");
}

// Tries limits upwards from 1 MB, so the first success is the smallest. A probe killed by a signal
// has exitCode -1 and counts as a failure.
std::uint64_t StartingAddressSpace(Command probe) {
    constexpr std::uint64_t kStep = 256u << 10;
    for (std::uint64_t limit = 4 * kStep; limit <= (64u << 20); limit += kStep) {
        probe.addressSpaceLimit = limit;
        if (RunCommand(probe).exitCode == 0) {
            return limit;
        }
    }
    return 0;
}

bool HaveTool(const std::string& name) {
    return !FindTool(name).empty();
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const fs::path& file) {
    auto bytes = ReadBytes(file);
    return {bytes.begin(), bytes.end()};
}

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state, so this check reports that too.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void WriteText(const fs::path& file, const std::string& text) {
    WriteBytes(file, {text.begin(), text.end()});
}

} // namespace kovax::test
