// A libbfio handle whose reads are pread calls on a descriptor pwk opened.
#include "platform/dos/disk/container/bfio_file.h"

#include <fcntl.h>

#include <new>

namespace pwk {
namespace {

// The state behind one handle: the file, and the handle's own offset and open state.
struct FileState {
  const FileBlocks* file;
  off64_t offset = 0;
  bool open = false;
};

// libbfio carries the state as an opaque `intptr_t*`; the callbacks below turn it back here.
FileState* state(intptr_t* io_handle) {
  return reinterpret_cast<FileState*>(io_handle);
}

int free_state(intptr_t** io_handle, libbfio_error_t** /*error*/) {
  delete state(*io_handle);
  *io_handle = nullptr;
  return 1;
}

int clone_state(intptr_t** destination, intptr_t* source, libbfio_error_t** /*error*/) {
  // Cloning nothing succeeds and gives nothing. A real clone shares the file but starts closed at
  // offset 0, whatever the source's offset is.
  if (source == nullptr) {
    *destination = nullptr;
    return 1;
  }
  auto* copy = new (std::nothrow) FileState{state(source)->file};
  *destination = reinterpret_cast<intptr_t*>(copy);
  return copy != nullptr ? 1 : -1;
}

int open_state(intptr_t* io_handle, int access_flags, libbfio_error_t** /*error*/) {
  if ((access_flags & LIBBFIO_ACCESS_FLAG_WRITE) != 0 ||
      (access_flags & LIBBFIO_ACCESS_FLAG_TRUNCATE) != 0) {
    return -1;
  }
  state(io_handle)->open = true;
  state(io_handle)->offset = 0;
  return 1;
}

// For a close, libbfio takes 0 as success, unlike the 1 of the other callbacks.
int close_state(intptr_t* io_handle, libbfio_error_t** /*error*/) {
  state(io_handle)->open = false;
  return 0;
}

ssize_t read_state(intptr_t* io_handle, uint8_t* buffer, size_t size, libbfio_error_t** /*error*/) {
  FileState& s = *state(io_handle);
  if (!s.open || s.offset < 0) return -1;
  const auto offset = static_cast<uint64_t>(s.offset);
  const uint64_t bytes = s.file->size();
  // At or past the end, 0 bytes tell the library that the file is over. Just before the end the
  // read is shortened: of a 1000-byte file, 512 bytes asked for at offset 900 give 100.
  if (offset >= bytes) return 0;
  const std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(size, bytes - offset));
  if (s.file->read(offset, buffer, count) != BlockRead::kDone) return -1;
  s.offset += static_cast<off64_t>(count);
  return static_cast<ssize_t>(count);
}

ssize_t write_state(intptr_t*, const uint8_t*, size_t, libbfio_error_t**) {
  return -1;
}

off64_t seek_state(intptr_t* io_handle, off64_t offset, int whence, libbfio_error_t** /*error*/) {
  FileState& s = *state(io_handle);
  const auto bytes = static_cast<off64_t>(s.file->size());
  off64_t to;
  // The additions happen inside the conditions, which is why two branches are empty. An unknown
  // `whence` or a sum that overflows ends in the last branch. A target past the end is accepted,
  // and a read there then gives 0 bytes.
  if (whence == SEEK_SET) {
    to = offset;
  } else if (whence == SEEK_CUR && !__builtin_add_overflow(s.offset, offset, &to)) {
  } else if (whence == SEEK_END && !__builtin_add_overflow(bytes, offset, &to)) {
  } else {
    return -1;
  }
  if (to < 0) return -1;
  s.offset = to;
  return to;
}

int exists_state(intptr_t*, libbfio_error_t**) {
  return 1;
}

int is_open_state(intptr_t* io_handle, libbfio_error_t** /*error*/) {
  return state(io_handle)->open ? 1 : 0;
}

int size_state(intptr_t* io_handle, size64_t* size, libbfio_error_t** /*error*/) {
  *size = state(io_handle)->file->size();
  return 1;
}

}  // namespace

// The state borrows `file`. Once the handle is made, the managed flag leaves the state to the
// library, which releases it through free_state; when making the handle fails, it is deleted here.
libbfio_handle_t* new_bfio_handle(const FileBlocks& file) {
  auto* io_handle = new (std::nothrow) FileState{&file};
  if (io_handle == nullptr) return nullptr;
  libbfio_handle_t* handle = nullptr;
  if (libbfio_handle_initialize(
          &handle, reinterpret_cast<intptr_t*>(io_handle), free_state, clone_state, open_state,
          close_state, read_state, write_state, seek_state, exists_state, is_open_state, size_state,
          LIBBFIO_FLAG_IO_HANDLE_MANAGED | LIBBFIO_FLAG_IO_HANDLE_CLONE_BY_FUNCTION,
          nullptr) != 1) {
    delete io_handle;
    return nullptr;
  }
  return handle;
}

void free_bfio_handle(libbfio_handle_t* handle) {
  if (handle != nullptr) libbfio_handle_free(&handle, nullptr);
}

}  // namespace pwk
