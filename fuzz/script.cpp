// The headless runner's script language: the input is a script. A malformed one must be refused
// line by line, in order; a good one runs for up to two minutes of game time and ends cleanly.
// Every picture and state it asks for goes to one file in the working folder.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fresh.h"
#include "hosts/headless/runner.h"
#include "hosts/headless/script.h"
#include "hosts/headless/virtualhost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const headless::Script script = headless::parsescript(text);
    int lines = 0;
    for (char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    int previous = 0;
    for (const headless::ScriptError& error : script.errors) {
        require(error.line > previous && error.line <= lines + 1, "an error names the wrong line");
        require(!error.message.empty(), "an error without a message");
        previous = error.line;
    }
    if (!script.errors.empty()) {
        return 0;
    }

    pc::VirtualHost start(0);
    freshstart(start);
    headless::RunOptions options;
    options.stopafter = 120'000;
    options.everyfile = "out";
    std::istringstream in(text);
    headless::Program program;
    std::vector<headless::ScriptError> errors;
    require(headless::readscript(in, program, errors) && errors.empty(), "the script reads otherwise a second time");
    const int status = headless::runscript(program, "fuzz", options);
    require(status == 0, "a good script did not end cleanly");
    leave();
    return 0;
}
