/*
 * Gives a test its own folder, runs the program with that folder and reads back the files left
 * there. The folder lasts only as long as the object, so put inputs before the run and read
 * results before it is destroyed.
 */
#include "tests/headless.h"

#include <fstream>

namespace fs = std::filesystem;

HeadlessRun::HeadlessRun() : work(makefolder("tumblix-run")) {}

HeadlessRun::~HeadlessRun()
{
    // With an error_code a failed removal does not throw, which would terminate the program from a
    // destructor.
    std::error_code ignored;
    fs::remove_all(work, ignored);
}

void HeadlessRun::put(const std::string& name, const std::string& bytes) const
{
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before a run starts.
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
    std::vector<std::string> words = {TUMBLIX_HEADLESS};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runprogram(words, work, {}, seconds);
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
