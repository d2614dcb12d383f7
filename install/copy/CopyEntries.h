#pragma once
// The words of a tree copy that its pool of workers (install/copy/CopyPool.h) and its caller
// (install/copy/ParallelCopy.h) share: the entries, the failures, the plan and the clock.
#include <string>

// One entry of a tree copy, in the order the walk found it: a folder to make (also when it stays
// empty) or a file to copy.
struct TParallelEntry {
    std::wstring Source;        // a file's source path; empty for a folder
    std::wstring Destination;   // the file's or the folder's destination path
    std::wstring Name;          // the file's name, as hooks.File receives it
    unsigned long long Size = 0;
};

// A file of the copy that could not be copied, with the system's reason.
struct TParallelFailure {
    std::wstring Source, Destination;
    unsigned long Code = 0;
};

// How the copy is spread: readers take the files one at a time in the entries' order, each
// reading its file chunk by chunk into a shared set of buffers; writers write the chunks where
// they belong in their file (positioned writes), so a file's reading and writing overlap, and so
// do two files'. From an optical drive one reader: a CD's head reads one file at a time. With no
// writers, each reader writes what it read itself (one thread per file, nothing handed over).
struct TParallelPlan {
    unsigned Readers = 2;
    unsigned Writers = 2;
};

// Seconds on the system's steady high-resolution clock: a medium's rate is measured with it.
double SteadySeconds();
