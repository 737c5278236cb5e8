#pragma once
// Opening files through the C library for the game, the font and the hosts: only regular files are
// read, and every file written is made new under a name of its own, whole, before it takes its name.

#include <cstdio>
#include <functional>
#include <string>

namespace pc {

// Opens `name` as std::fopen does with `mode` ("rb", "r+b" or "wb"), but only a regular file: a
// named pipe, socket, device or directory under the name opens as nothing, at once, like a file
// that cannot be read (errno says why). Opening never waits, not even for the other end of a pipe.
std::FILE* openfile(const char* name, const char* mode);
// Reads `path` for `name` when the working folder has no `name`: the font where the game is
// installed. Only reading looks there, never writing; an empty `path` stops it.
void readelsewhere(const std::string& name, const std::string& path);

// A file to be written whole and then to take the name `path`. It is made in the folder of `path`
// under a new name of its own, which nothing had before: never through a link or into a pipe or
// device left there, whatever was planted beside the name.
class NewFile {
public:
    enum class Replace { yes, no };

    explicit NewFile(std::string path);
    // What was not kept is removed.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Null when it could not be made; errno then says why.
    std::FILE* file() const { return out; }
    // The file gets `permissions`, instead of those the umask leaves a new file.
    void permit(unsigned permissions);
    // The file reaches the disk before it takes the name, and the name after.
    void syncfirst();
    // Closes it and gives it the name `path`, in place of what has the name now, or, with
    // Replace::no, only when nothing has it. False, with errno and nothing left behind, when
    // writing, closing or naming failed (EEXIST: the name was taken).
    bool keep(Replace replace = Replace::yes);

private:
    void discard();

    std::string path;
    std::string temporary;
    std::FILE* out = nullptr;
    unsigned mode = 0;
    bool modegiven = false;
    bool durable = false;
};

// Where the links starting at `name` end: `name` itself when it is no link, and the file a chain
// of links names, whether or not that exists. False, with errno, when a link cannot be read or the
// chain goes on longer than the system would follow.
bool linkend(const std::string& name, std::string& end);

// Whether `entry`, a name in a folder, is one that NewFile makes for a file named `name`: one left
// behind by a program that was killed while it wrote.
bool istemporaryof(const std::string& entry, const std::string& name);

// Writes `path` whole or not at all through `write`, which is given the open file and says whether
// all went well. False, with errno, and nothing written, when it or the file failed.
bool writewhole(const std::string& path, const std::function<bool(std::FILE*)>& write,
                NewFile::Replace replace = NewFile::Replace::yes);

} // namespace pc
