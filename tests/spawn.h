#pragma once
// Starting a built program for a test: in a folder of its own, with nothing on its input and
// output, its errors into a file, and an alarm that ends it if it hangs.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// What a program left in the file at `path`, whole; empty when there is no such file.
std::string readall(const std::filesystem::path& path);

// The processor time a process has used so far (user and system), in clock ticks; 0 once it is gone.
long cputicks(pid_t pid);

// A new empty folder under the system's temporary folder, its name starting with `prefix`.
std::filesystem::path makefolder(const std::string& prefix);

// Starts words[0] with the rest of `words` as its arguments; `environment` empty keeps ours. Its
// output goes to the file `output` if one is named, otherwise nowhere; after `seconds` (0: never) an
// alarm ends it. Returns the child's process id.
pid_t spawn(std::vector<std::string> words, std::vector<std::string> environment, const std::filesystem::path& folder,
            const std::filesystem::path& errors, unsigned seconds, const std::filesystem::path& output = {});

struct Finished {
    int status;         // the exit status, or 128 + the signal that ended it
    std::string output; // what it wrote on stdout
    std::string errors; // and on stderr
    long peakkilobytes; // the most memory it held at once
};

// Runs words[0] in `folder` to its end, with the environment `environment` (empty: ours).
Finished runprogram(std::vector<std::string> words, const std::filesystem::path& folder,
                    std::vector<std::string> environment = {}, unsigned seconds = 60);
