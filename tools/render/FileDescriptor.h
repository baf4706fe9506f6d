#pragma once

#include <unistd.h>

// A file descriptor closed when its owner goes.
class FileDescriptor
{
public:
    explicit FileDescriptor (int descriptor = -1) : number (descriptor) {}
    ~FileDescriptor() { close(); }
    FileDescriptor (const FileDescriptor&) = delete;
    FileDescriptor& operator= (const FileDescriptor&) = delete;

    bool isOpen() const { return number >= 0; }
    int get() const { return number; }

    // Closes the descriptor held and takes another.
    void reset (int descriptor)
    {
        close();
        number = descriptor;
    }

    bool close()
    {
        const bool closed = number < 0 || ::close (number) == 0;
        number = -1;
        return closed;
    }

private:
    int number;
};
