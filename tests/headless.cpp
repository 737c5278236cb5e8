#include "tests/headless.h"

#include "tests/spawn.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string readall(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

} // namespace

HeadlessRun::HeadlessRun()
{
    root = makefolder("tumblix-run");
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

HeadlessResult HeadlessRun::run(const std::string& script, const std::vector<std::string>& arguments,
                                unsigned seconds) const
{
    put("script.txt", script);
    std::vector<std::string> words = arguments;
    words.push_back("script.txt");
    return runwith(words, seconds);
}

HeadlessResult HeadlessRun::runwith(const std::vector<std::string>& arguments, unsigned seconds) const
{
    const fs::path errorsfile = root / "stderr";
    std::vector<std::string> words = {TUMBLIX_HEADLESS};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const pid_t child = spawn(words, {}, work, errorsfile, seconds);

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
