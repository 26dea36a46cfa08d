/*
 * Wraps one stdio FILE* that CxFile owns: Open closes any earlier handle first, the destructor
 * closes what is left, and WriteLine adds CR LF to each text. GetFileLength measures a file apart
 * from any CxFile by opening it for reading and seeking to its end.
 */
#include "CxFile.h"

#include <sys/stat.h>

CxFile::CxFile() : m_pFile(nullptr)
{
}

CxFile::~CxFile()
{
    Close();
}

bool CxFile::Open(const char* path, const char* mode)
{
    if (path == nullptr || *path == '\0' || mode == nullptr || *mode == '\0')
        return false;
    // Reopening must not leak the earlier handle.
    Close();
    m_pFile = std::fopen(path, mode);
    return m_pFile != nullptr;
}

bool CxFile::Close()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    // Returns true even when nothing was open.
    return true;
}

bool CxFile::WriteLine(const char* text)
{
    if (m_pFile == nullptr)
        return false;
    return std::fprintf(m_pFile, "%s\r\n", text ? text : "") >= 0;
}

long GetFileLength(const char* path)
{
    if (path == nullptr || *path == '\0')
        return -1;
    FILE* fp = std::fopen(path, "rb");
    if (fp == nullptr)
        return -1;
    long length = -1;
    // A folder opens for reading here but has no length.
    struct stat st;
    if (fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(fp, 0, SEEK_END) == 0)
        length = std::ftell(fp);
    std::fclose(fp);
    return length;
}
