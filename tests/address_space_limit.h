// Caps how much more memory a death test's child process may map, so that a reader which
// allocates what a broken file declares (gigabytes from a few hundred bytes) fails there at
// once instead of quietly succeeding on a big machine. Call it first inside EXPECT_EXIT.
//
// Builds with AddressSanitizer are left without the cap: the sanitizer's reserved shadow
// memory already exceeds any cap a test could set.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define MORV_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORV_TEST_ADDRESS_SANITIZER 1
#endif
#endif

// The process's mapped size now (VmSize), in bytes; 0 when it cannot be read.
inline size_t MappedBytesNow()
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return 0;
    char line[256];
    size_t kilobytes = 0;
    while (std::fgets(line, sizeof(line), status) != nullptr)
    {
        if (std::strncmp(line, "VmSize:", 7) == 0)
            std::sscanf(line + 7, "%zu", &kilobytes);
    }
    std::fclose(status);
    return kilobytes * 1024;
}

inline void LimitAddressSpaceGrowth(size_t extra_bytes)
{
#ifndef MORV_TEST_ADDRESS_SANITIZER
    const size_t now = MappedBytesNow();
    if (now == 0)
        return;
    const rlimit limit = {now + extra_bytes, now + extra_bytes};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)extra_bytes;
#endif
}
