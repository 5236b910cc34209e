// Files: the one byte-stream interface every data file is read through.
//
// `File` is abstract; the platform library gives three implementations: `ANSIFile` over a
// stdio stream (made by OpenFileObject in kri/filesystem.h), `SubFile` over a window of
// another File (one lump of a WAD) and `MemFile` over a block already in memory. Package
// code adds a zip-entry implementation of its own.
//
// Rules for callers:
// - Whoever receives a File pointer owns it and deletes it (the destructor is virtual).
// - A SubFile's parent and a non-copying MemFile's block are not owned: they must outlive it.
// - Positions and sizes are ints. A Seek outside 0..Size() fails and keeps the position
//   (ANSIFile leaves seeks past the end to stdio, where they succeed). Short reads are not
//   errors: ReadBytes returns what it got.
// - Each object is used by one thread at a time; no locks are taken.

#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

// Seek origins; the same numbers as SEEK_SET, SEEK_CUR and SEEK_END.
constexpr int kSeekpointStart = 0;    // offset from the start
constexpr int kSeekpointCurrent = 1;  // offset from the current position
constexpr int kSeekpointEnd = 2;      // offset from the end

class File
{
public:
    virtual ~File() = default;

    virtual int Size() const = 0;  // length in bytes
    virtual int Tell() const = 0;  // read position, from 0
    // Reads up to `count` bytes at the position, advances by the number read and returns
    // it; fewer than `count` means the end was reached (or a read error).
    virtual unsigned int ReadBytes(void *dest, unsigned int count) = 0;
    // Writes `count` bytes at the position; returns how many were written.
    virtual unsigned int Write(const void *src, unsigned int count) = 0;
    // Moves the position; true on success, and a failure leaves the position unchanged.
    virtual bool Seek(int offset, int seekpoint) = 0;

    // Reads at most `max_size` bytes from the position into a new array with a NUL after
    // the data (so text can be used as a C string). Null when fewer bytes arrive than
    // expected. The buffer grows with the bytes that arrive, so a size the file declares but
    // does not hold costs no memory. The caller frees the array with delete[].
    uint8_t *LoadIntoMemory(int max_size = std::numeric_limits<int>::max());
    // The whole file from its start, embedded NULs kept; empty when the read fails.
    std::string LoadAsString();
};

// A stdio stream, owned and closed by the destructor.
class ANSIFile : public File
{
public:
    explicit ANSIFile(FILE *stream);
    ~ANSIFile() override;

    ANSIFile(const ANSIFile &) = delete;
    ANSIFile &operator=(const ANSIFile &) = delete;

    int Size() const override;
    int Tell() const override;
    unsigned int ReadBytes(void *dest, unsigned int count) override;
    unsigned int Write(const void *src, unsigned int count) override;
    // A seekpoint other than the three kSeekpoint values is fatal.
    bool Seek(int offset, int seekpoint) override;

private:
    FILE *fp_;
};

// A read-only window of `length` bytes at `start` in a parent file. The parent is sought
// again before every read, so several windows can share one parent. Writing is fatal.
class SubFile : public File
{
public:
    SubFile(File *parent, int start, int length);
    ~SubFile() override = default;

    int Size() const override { return length_; }
    int Tell() const override { return pos_; }
    unsigned int ReadBytes(void *dest, unsigned int count) override;
    unsigned int Write(const void *src, unsigned int count) override;
    bool Seek(int offset, int seekpoint) override;

private:
    File *parent_;  // not owned
    int start_;
    int length_;
    int pos_ = 0;
};

// A read-only file over a memory block. With `copy` set the block is copied and the copy
// owned; without it the caller's bytes are read as they are at each read. Writing is fatal.
class MemFile : public File
{
public:
    MemFile(const uint8_t *block, int len, bool copy = false);
    ~MemFile() override;

    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;

    int Size() const override { return length_; }
    int Tell() const override { return pos_; }
    unsigned int ReadBytes(void *dest, unsigned int count) override;
    unsigned int Write(const void *src, unsigned int count) override;
    bool Seek(int offset, int seekpoint) override;

private:
    const uint8_t *data_ = nullptr;  // null for an empty block
    int length_ = 0;
    int pos_ = 0;
    bool copied_ = false;  // data_ is our own copy, freed with delete[]
};
