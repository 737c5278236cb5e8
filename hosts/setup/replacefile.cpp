/*
 * Finds the real file behind the name, turns down anything there that is not a regular file, and
 * writes the replacement beside it.
 */
#include "hosts/setup/replacefile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/files.h"

bool replacefile(const std::string& name, const void* bytes, std::size_t size, std::string& error)
{
    std::string target;
    if (!pc::linkend(name, target)) {
        error = "cannot follow the link " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat old {};
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        error = target + " is not a file";
        return false;
    }
    pc::NewFile file(target);
    if (file.file() == nullptr) {
        error = "cannot make a new file beside " + target + ": " + std::strerror(errno);
        return false;
    }
    // A missing target has no permissions to copy; the mask drops the file type bits from the
    // mode.
    if (exists) {
        file.permit(old.st_mode & 07777);
    }
    file.syncfirst();
    // keep() runs only after a full write, so a short one is never kept.
    if (std::fwrite(bytes, 1, size, file.file()) != size || !file.keep()) {
        error = "cannot write " + target + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
