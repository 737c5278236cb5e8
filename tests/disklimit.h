#pragma once
// A disk that is full for this process and what it starts, as far as tests can make one: no file
// grows beyond `bytes`, and a write past that fails (EFBIG) instead of ending the process.

#include <sys/resource.h>

#include <csignal>

class DiskLimit {
public:
    explicit DiskLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before);
        const rlimit limit{bytes, before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
    }
    ~DiskLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before);
        signal(SIGXFSZ, SIG_DFL);
    }
    DiskLimit(const DiskLimit&) = delete;
    DiskLimit& operator=(const DiskLimit&) = delete;

private:
    rlimit before{};
};
