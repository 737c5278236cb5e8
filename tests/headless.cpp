#include "tests/headless.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// A run that hangs is ended by the alarm it takes along, so a broken game fails a test, not the suite.
constexpr unsigned longestrun = 120;

std::string readall(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

HeadlessRun::HeadlessRun()
{
    std::string pattern = (fs::temp_directory_path() / "tumblix-run-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary directory");
    }
    root = pattern;
    work = root / "work";
    fs::create_directory(work);
}

HeadlessRun::~HeadlessRun()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

void HeadlessRun::put(const std::string& name, const std::string& bytes) const
{
    std::ofstream(work / name, std::ios::binary) << bytes;
}

HeadlessResult HeadlessRun::run(const std::string& script, const std::vector<std::string>& arguments) const
{
    put("script.txt", script);
    const fs::path errorsfile = root / "stderr";

    // Everything the child needs is made before the fork: after it, only plain system calls.
    std::vector<std::string> words = {TUMBLIX_HEADLESS};
    words.insert(words.end(), arguments.begin(), arguments.end());
    words.push_back("script.txt");
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const std::string workname = work.string();
    const std::string errorsname = errorsfile.string();

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        const int errors = open(errorsname.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nothing = open("/dev/null", O_RDWR);
        if (errors < 0 || nothing < 0 || chdir(workname.c_str()) != 0) {
            _exit(127);
        }
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(errors, 2);
        alarm(longestrun);
        execv(argv[0], argv.data());
        _exit(127);
    }

    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("cannot wait for tumblix-headless");
        }
    }
    HeadlessResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.errors = readall(errorsfile);
    return result;
}

bool HeadlessRun::exists(const std::string& name) const
{
    return fs::exists(work / name);
}

std::vector<unsigned char> HeadlessRun::bytes(const std::string& name) const
{
    const std::string contents = readall(work / name);
    return {contents.begin(), contents.end()};
}

std::string HeadlessRun::text(const std::string& name) const
{
    return readall(work / name);
}
