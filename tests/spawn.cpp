/*
 * Starts programs for the tests with fork and execve and reads back what they leave. runprogram
 * makes a temporary folder, has spawn send the child's two output streams into files there, waits
 * for the child, reads the files and then removes the folder. A caller of spawn itself gets only
 * the process id, and has to wait for the child.
 */
#include "tests/spawn.h"

#include <fcntl.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace {

// The pointers borrow the strings' own buffers, so `strings` must outlive the list and stay
// unchanged. The null at the end is how execve finds where the list stops.
std::vector<char*> pointers(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    for (std::string& text : strings) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

} // namespace

std::string readall(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

long cputicks(pid_t pid)
{
    const std::string text = readall("/proc/" + std::to_string(pid) + "/stat");
    // The program's name stands in parentheses and may itself hold spaces or a ')', so the fields
    // are counted from the last one.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long ticks = 0;
    // The first word after the name is field 3; fields 14 and 15 are the user and system ticks.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stol(field);
        }
    }
    return ticks;
}

std::filesystem::path makefolder(const std::string& prefix)
{
    // mkdtemp writes the name it chose over the six X's in place.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    return pattern;
}

pid_t spawn(std::vector<std::string> words, std::vector<std::string> environment, const std::filesystem::path& folder,
            const std::filesystem::path& errors, unsigned seconds, const std::filesystem::path& output)
{
    // Everything the child needs is made before the fork: after it, only plain system calls.
    const std::vector<char*> argv = pointers(words);
    const std::vector<char*> envp = pointers(environment);
    char* const* const variables = environment.empty() ? environ : envp.data();
    const std::string foldername = folder.string();
    const std::string errorsname = errors.string();
    const std::string outputname = output.empty() ? "/dev/null" : output.string();

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        // The files are opened before chdir, so relative names for them start from the caller's
        // folder, while a relative argv[0] is looked up from `folder`.
        const int errorsfile = open(errorsname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDWR);
        const int outputfile = open(outputname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errorsfile < 0 || nothing < 0 || outputfile < 0 || chdir(foldername.c_str()) != 0) {
            _exit(127);
        }
        dup2(nothing, 0);
        dup2(outputfile, 1);
        dup2(errorsfile, 2);
        // A pending alarm survives execve, so it counts against the new program.
        alarm(seconds);
        execve(argv[0], argv.data(), variables);
        _exit(127);
    }
    return child;
}

Finished runprogram(std::vector<std::string> words, const std::filesystem::path& folder,
                    std::vector<std::string> environment, unsigned seconds)
{
    const std::filesystem::path streams = makefolder("tumblix-streams");
    const pid_t child =
        spawn(std::move(words), std::move(environment), folder, streams / "errors", seconds, streams / "output");
    int raw = 0;
    rusage usage{};
    while (wait4(child, &raw, 0, &usage) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for a program");
        }
    }
    // A run ended by the alarm gives 128 + 14 = 142.
    Finished finished{WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), readall(streams / "output"),
                      readall(streams / "errors"), usage.ru_maxrss};
    std::filesystem::remove_all(streams);
    return finished;
}
