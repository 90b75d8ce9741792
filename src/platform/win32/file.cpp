// File: a Win32 file handle with explicit share modes.
#include <windows.h>

#include "platform/platform.h"

namespace velmora::platform {

namespace {

// ReadFile and WriteFile take 32-bit counts; larger requests go in pieces of this size.
constexpr size_t kMaxPiece = 1u << 30;

// FILETIME counts 100-ns ticks from 1601-01-01; this many of them lie before 1970-01-01.
constexpr int64_t kTicksTo1970 = 116444736000000000;
constexpr int64_t kTicksPerSecond = 10000000;

int64_t UnixSeconds(const FILETIME& time) {
  const int64_t ticks = static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                             time.dwLowDateTime) -
                        kTicksTo1970;
  // Round towards minus infinity so that a time before 1970 keeps its second.
  int64_t seconds = ticks / kTicksPerSecond;
  // Example: -15000000 ticks (1.5 s before 1970) truncate to -1 with remainder -5000000, so the
  // result is -2.
  if (ticks % kTicksPerSecond < 0) --seconds;
  return seconds;
}

// Failure is mapped to nullptr, so the class has one "not open" value. CreateFileW's error stays
// in GetLastError for the caller.
HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

File::~File() {
  Close();
}

// A move hands the handle over and empties the source, so only the destination closes it.
File::File(File&& other) noexcept : handle_(other.handle_) {
  other.handle_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Any handle this object already holds is closed before it takes the other's.
    Close();
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

// Sharing::kRead lets other opens read meanwhile, and any other value shares nothing. A missing
// file gives a File whose IsOpen() is false.
File File::OpenRead(const std::wstring& path, Sharing sharing) {
  File file;
  file.handle_ =
      Open(path, GENERIC_READ, sharing == Sharing::kRead ? FILE_SHARE_READ : 0, OPEN_EXISTING);
  return file;
}

File File::Create(const std::wstring& path) {
  File file;
  // Any existing file is replaced by an empty one, opened for reading and writing with no sharing.
  file.handle_ = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  return file;
}

File File::CreateNew(const std::wstring& path) {
  File file;
  // This fails when the file exists; ExistsError recognises that failure by its error code.
  file.handle_ = Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
  return file;
}

bool File::ExistsError(ErrorCode code) {
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS;
}

bool File::IsOpen() const {
  return handle_ != nullptr;
}

// Reads until n bytes are in or a zero-byte read marks end of file. It returns the count, so a
// short count means end of file, and returns -1 on error. A 3 GiB request goes as three 1 GiB
// reads.
int64_t File::Read(void* buffer, size_t n) {
  if (handle_ == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return -1;
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const size_t ask = n - done < kMaxPiece ? n - done : kMaxPiece;
    DWORD got = 0;
    if (!ReadFile(handle_, out + done, static_cast<DWORD>(ask), &got, nullptr)) return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

// WriteFile may take fewer bytes than asked, hence the loop. A zero-byte write would loop forever,
// so it becomes ERROR_WRITE_FAULT.
bool File::Write(const void* buffer, size_t n) {
  if (handle_ == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const auto* in = static_cast<const char*>(buffer);
  size_t done = 0;
  while (done < n) {
    const size_t ask = n - done < kMaxPiece ? n - done : kMaxPiece;
    DWORD put = 0;
    if (!WriteFile(handle_, in + done, static_cast<DWORD>(ask), &put, nullptr)) return false;
    if (put == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    done += put;
  }
  return true;
}

bool File::WriteAt(uint64_t position, const void* buffer, size_t n) {
  // A synchronous handle moves its pointer with every write: remember it and go back.
  const int64_t at = Position();
  // The steps stop at the first failure. The old position is restored only when every earlier step
  // succeeded.
  return at >= 0 && Seek(position) && Write(buffer, n) && Seek(static_cast<uint64_t>(at));
}

bool File::Seek(uint64_t position) {
  // SetFilePointerEx takes a signed offset, so positions above INT64_MAX are refused before the
  // cast.
  if (position > static_cast<uint64_t>(INT64_MAX)) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return false;
  }
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  return handle_ != nullptr && SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN);
}

int64_t File::Position() {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER at;
  // Moving by zero from the current position reports that position without changing it.
  if (handle_ == nullptr || !SetFilePointerEx(handle_, zero, &at, FILE_CURRENT)) return -1;
  return at.QuadPart;
}

int64_t File::Size() {
  LARGE_INTEGER size;
  if (handle_ == nullptr || !GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

bool File::Truncate(uint64_t size) {
  // SetEndOfFile cuts (or extends) the file at the file pointer, which stays there.
  return Seek(size) && SetEndOfFile(handle_);
}

bool File::SetWriteTime(int64_t utc_seconds) {
  if (handle_ == nullptr) return false;
  // This reverses UnixSeconds: seconds become 100-ns ticks since 1601, split into FILETIME's two
  // 32-bit halves. For example, 0 becomes kTicksTo1970. The nullptr arguments leave creation and
  // access times unchanged.
  const auto ticks = static_cast<uint64_t>(utc_seconds * kTicksPerSecond + kTicksTo1970);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return SetFileTime(static_cast<HANDLE>(handle_), nullptr, nullptr, &time) != 0;
}

// The path is ignored; the information comes from the open handle.
bool File::GetInfo(FileInfo* info, const std::wstring&) {
  return GetInfo(info);
}

bool File::GetInfo(FileInfo* info) {
  BY_HANDLE_FILE_INFORMATION data;
  if (handle_ == nullptr || !GetFileInformationByHandle(handle_, &data)) return false;
  info->attributes = data.dwFileAttributes;
  // The size is combined from its two 32-bit halves, so files above 4 GiB report correctly.
  info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info->write_time = UnixSeconds(data.ftLastWriteTime);
  info->access_time = UnixSeconds(data.ftLastAccessTime);
  info->creation_time = UnixSeconds(data.ftCreationTime);
  return true;
}

void File::Close() {
  if (handle_ != nullptr) {
    // The handle is gone whatever CloseHandle says; keep the caller's error for its own report.
    const DWORD saved = GetLastError();
    CloseHandle(handle_);
    SetLastError(saved);
    handle_ = nullptr;
  }
}

}  // namespace velmora::platform
