// Writing the picture's file: whole, or not at all.  Its bytes go to a
// temporary file beside it, named for the process, which is renamed in its
// place once they are all written and closed.
#include <cerrno>
#include <cstdio>
#include <string>

#include "picture.h"

#ifdef _WIN32
#include <windows.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32

// The name in UTF-16, as Windows takes names in any language; empty where
// the UTF-8 is not valid.
std::wstring wide_of(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return L"";
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.c_str(), -1, &out[0], n);
    out.pop_back();
    return out;
}

bool is_folder(const std::string &path)
{
    struct _stat64 status;
    return _wstat64(wide_of(path).c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

std::FILE *open_for_writing(const std::string &path)
{
    const std::wstring wide = wide_of(path);
    if (wide.empty()) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide.c_str(), L"wb");
}

void remove_file(const std::string &path)
{
    _wremove(wide_of(path).c_str());
}

// Windows' rename does not replace a file; MoveFileEx does.
bool rename_over(const std::string &from, const std::string &to)
{
    if (MoveFileExW(wide_of(from).c_str(), wide_of(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0)
        return true;
    errno = GetLastError() == ERROR_ACCESS_DENIED ? EACCES : EIO;
    return false;
}

unsigned long process_id() { return GetCurrentProcessId(); }

// Windows gives no file a number through _wstat64: the names, made whole,
// are compared as its file systems compare them, letters' case aside.
bool same_existing_file(const std::string &a, const std::string &b)
{
    struct _stat64 status;
    if (_wstat64(wide_of(a).c_str(), &status) != 0 || _wstat64(wide_of(b).c_str(), &status) != 0)
        return false;
    wchar_t whole_a[4096], whole_b[4096];
    return _wfullpath(whole_a, wide_of(a).c_str(), 4096) != nullptr &&
           _wfullpath(whole_b, wide_of(b).c_str(), 4096) != nullptr && _wcsicmp(whole_a, whole_b) == 0;
}

#else

bool is_folder(const std::string &path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::FILE *open_for_writing(const std::string &path) { return std::fopen(path.c_str(), "wb"); }

void remove_file(const std::string &path) { std::remove(path.c_str()); }

bool rename_over(const std::string &from, const std::string &to) { return std::rename(from.c_str(), to.c_str()) == 0; }

unsigned long process_id() { return static_cast<unsigned long>(getpid()); }

bool same_existing_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

#endif

}  // namespace

bool same_file(const std::string &a, const std::string &b) { return same_existing_file(a, b); }

picture_file::~picture_file()
{
    if (file != nullptr)
        std::fclose(file);
    if (!temporary.empty())
        remove_file(temporary);
}

bool open_picture_file(const std::string &path, picture_file &out, int &error)
{
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    // A folder would take the temporary file, but not the rename.
    if (is_folder(path)) {
        error = EISDIR;
        return false;
    }
    const std::string temporary = path + "." + std::to_string(process_id()) + ".part";
    errno = 0;
    std::FILE *file = open_for_writing(temporary);
    if (file == nullptr) {
        error = errno != 0 ? errno : EIO;
        return false;
    }
    out.path = path;
    out.temporary = temporary;
    out.file = file;
    return true;
}

bool finish_picture_file(picture_file &file, const std::vector<std::uint8_t> &bytes, int &error)
{
    errno = 0;
    bool done = file.file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file.file) == bytes.size() &&
                std::fflush(file.file) == 0;
    int failed = errno;
    if (file.file != nullptr && std::fclose(file.file) != 0 && done) {
        done = false;
        failed = errno;
    }
    file.file = nullptr;
    if (done && !rename_over(file.temporary, file.path)) {
        done = false;
        failed = errno;
    }
    if (done)
        file.temporary.clear();
    else
        error = failed != 0 ? failed : EIO;
    return done;
}
