// The small part of the Zarvel image library that gridleaf uses: argument
// initialisation and binary PBM output, one row at a time.  Every routine
// that can fail reports the failure itself, as one line on standard error
// headed by the program name, and exits with status 1.
//
// The header and rows gather in the library's one output buffer and go out
// with the system's write when it fills and at pm_close, so a write error
// may be reported by a later call than the one whose bytes it lost.  The
// library writes one stream at a time: once a stream is written to here,
// nothing else should write to it, and no other stream may be written here,
// before pm_close.
#ifndef GRIDLEAF_ZARVEL_H
#define GRIDLEAF_ZARVEL_H

#include <cstdio>

// Remembers argv[0] as the program name that every message begins with.
// It recognises no option, so *argc and argv are left as they are.
void pbm_init(int *argc, char **argv);

// Writes the PBM header for a cols x rows image.  forceplain must be 0: only
// the binary form is written.  Exits on a write error.
void pbm_writepbminit(std::FILE *file, int cols, int rows, int forceplain);

// Returns a row buffer of cols elements of size bytes each, never null: exits
// when the memory cannot be had.
unsigned char *pm_allocrow(int cols, int size);

// Writes the first cols elements of row as one PBM row: a nonzero element is
// black, zero is white.  Exits on a write error.
void pbm_writepbmrow(std::FILE *file, const unsigned char *row, int cols,
                     int forceplain);

void pm_freerow(unsigned char *row);

// Flushes and closes file; exits when anything written to it was lost.
void pm_close(std::FILE *file);

// Prints "<program>: <message>" and a line feed on standard error, in one
// system call however long the name is (on Windows, the name and the rest
// in two), and exits with status 1.
[[noreturn]] void pm_error(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

#endif
