// A plain driver for a fuzz target: runs LLVMFuzzerTestOneInput once on every file named on
// the command line (a folder stands for the files in it, in name order), in one process, as
// the fuzzer's own regression mode does. The main build links it into its copies of the
// targets, so that make test runs the corpora without a fuzzer build of its own; make fuzz
// keeps the instrumented clang build.
//
// Of the fuzzer's options it knows the two limits a regression run relies on:
//   -timeout=SECONDS       one input running longer is a finding (the run aborts)
//   -malloc_limit_mb=MB    one allocation larger than that is a finding (the run aborts)
// Every other option (a word starting with '-') is taken and ignored.
//
// The engine is built without exceptions here: the fatal path's unwinding back to the target
// passes its frames by their unwind tables without running destructors, so what a refused
// input had allocated stays allocated. The targets reset the global state they use after
// every input either way.

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace
{
unsigned timeout_seconds = 0;
size_t allocation_limit = 0;  // bytes; 0 is none
// The limit holds while the target runs, not for the driver's own copy of an input.
bool allocation_limit_active = false;
// The input running now, for the messages of the time limit and the allocation limit.
const char *current_input = "";

// Async-signal-safe output of a few texts.
void WriteTexts(std::initializer_list<const char *> texts)
{
    for (const char *text : texts)
    {
        const ssize_t written = write(STDERR_FILENO, text, std::strlen(text));
        (void)written;
    }
}

void StopOnTimeout(int)
{
    WriteTexts({"fuzz driver: time-out after the time limit on ", current_input, "\n"});
    _exit(70);
}

[[maybe_unused]] void CheckAllocation(size_t size)
{
    if (!allocation_limit_active || allocation_limit == 0 || size <= allocation_limit)
        return;
    allocation_limit_active = false;  // the message's own allocations
    char text[32];
    std::snprintf(text, sizeof(text), "%zu", size);
    WriteTexts({"fuzz driver: an allocation of ", text, " bytes is over the limit, on ",
                current_input, "\n"});
    std::abort();
}

bool ReadWholeFile(const std::string &path, std::vector<uint8_t> *bytes)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bytes->clear();
    uint8_t buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes->insert(bytes->end(), buffer, buffer + count);
    const bool read_all = std::ferror(file) == 0;
    std::fclose(file);
    return read_all;
}

// The files a command-line word names: itself, or a folder's plain files in name order.
void CollectInputs(const std::string &path, std::vector<std::string> *inputs)
{
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
    {
        std::fprintf(stderr, "fuzz driver: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    if (!S_ISDIR(status.st_mode))
    {
        inputs->push_back(path);
        return;
    }
    DIR *folder = opendir(path.c_str());
    if (folder == nullptr)
    {
        std::fprintf(stderr, "fuzz driver: cannot read the folder %s\n", path.c_str());
        std::exit(1);
    }
    std::vector<std::string> names;
    while (const dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.')
            names.push_back(path + "/" + entry->d_name);
    closedir(folder);
    std::sort(names.begin(), names.end());
    for (const std::string &name : names)
        if (stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            inputs->push_back(name);
}

// A number option "-NAME=VALUE"; false when the word is not that option.
bool ReadOption(const char *word, const char *name, unsigned long *value)
{
    const size_t length = std::strlen(name);
    if (std::strncmp(word + 1, name, length) != 0 || word[1 + length] != '=')
        return false;
    *value = std::strtoul(word + 2 + length, nullptr, 10);
    return true;
}
}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// The allocation limit over every allocation by new (the containers' among them). Under
// AddressSanitizer its allocator keeps the limit (max_allocation_size_mb).
void *operator new(size_t size)
{
    CheckAllocation(size);
    void *const block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}
void *operator new[](size_t size)
{
    return operator new(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    CheckAllocation(size);
    return std::malloc(size == 0 ? 1 : size);
}
void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
// The blocks of the replaced new come from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void *block) noexcept
{
    std::free(block);
}
void operator delete[](void *block) noexcept
{
    std::free(block);
}
void operator delete(void *block, size_t) noexcept
{
    std::free(block);
}
void operator delete[](void *block, size_t) noexcept
{
    std::free(block);
}
#pragma GCC diagnostic pop

// And over the engine's own malloc, calloc and realloc calls (linked with --wrap).
extern "C" void *__real_malloc(size_t size);
extern "C" void *__real_calloc(size_t count, size_t size);
extern "C" void *__real_realloc(void *block, size_t size);
extern "C" void *__wrap_malloc(size_t size)
{
    CheckAllocation(size);
    return __real_malloc(size);
}
extern "C" void *__wrap_calloc(size_t count, size_t size)
{
    if (size != 0 && count > SIZE_MAX / size)
        return nullptr;
    CheckAllocation(count * size);
    return __real_calloc(count, size);
}
extern "C" void *__wrap_realloc(void *block, size_t size)
{
    CheckAllocation(size);
    return __real_realloc(block, size);
}
#endif

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize != nullptr)
        LLVMFuzzerInitialize(&argc, &argv);
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++)
    {
        unsigned long value = 0;
        if (argv[i][0] != '-')
            CollectInputs(argv[i], &inputs);
        else if (ReadOption(argv[i], "timeout", &value))
            timeout_seconds = static_cast<unsigned>(value);
        else if (ReadOption(argv[i], "malloc_limit_mb", &value))
            allocation_limit = static_cast<size_t>(value) << 20;
    }
    if (timeout_seconds > 0)
        signal(SIGALRM, StopOnTimeout);
    std::vector<uint8_t> bytes;
    for (const std::string &input : inputs)
    {
        if (!ReadWholeFile(input, &bytes))
        {
            std::fprintf(stderr, "fuzz driver: cannot read %s\n", input.c_str());
            return 1;
        }
        std::fprintf(stderr, "Running: %s\n", input.c_str());
        current_input = input.c_str();
        // A copy of its own, as the fuzzer hands it: a read past the end stays past the end.
        std::vector<uint8_t> copy(bytes);
        alarm(timeout_seconds);
        allocation_limit_active = true;
        LLVMFuzzerTestOneInput(copy.data(), copy.size());
        allocation_limit_active = false;
        alarm(0);
    }
    std::fprintf(stderr, "Executed %zu inputs\n", inputs.size());
    return 0;
}
