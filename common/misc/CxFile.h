#pragma once

#include <cstdio>

// A text file written line by line through stdio; lines end with CR LF.
class CxFile {
public:
    CxFile();
    virtual ~CxFile();  // closes a file still open

    // Opens path with a stdio mode ("ab", "wb", "rb" ...). A file still open is closed first.
    bool Open(const char* path, const char* mode);
    bool Close();
    // Writes the text and CR LF; a null text writes an empty line. False when no file is
    // open or the write fails.
    bool WriteLine(const char* text);
    bool IsOpen() const { return m_pFile != nullptr; }

private:
    CxFile(const CxFile&) = delete;
    CxFile& operator=(const CxFile&) = delete;

    FILE* m_pFile;
};

// Size of the file in bytes; -1 when the path is null or empty or the file cannot be read.
long GetFileLength(const char* path);
