#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace palkor {

// An open file's bytes mapped read-only into memory, for a pass that needs a few bytes
// at many places across a large file (a member header every few kilobytes): the pass
// touches the pages it looks at and copies out only the bytes it takes, where reading
// the file would copy every byte of it. The mapping is the system's view of the file as
// it is now: a file that another program shortens while it is mapped cannot crash the
// pass, as Gather says so instead.
class TMappedFile {
public:
  // Maps the first size bytes of the open handle, which stays the caller's. When the
  // system cannot map it (a pipe, an empty file, a file system without mappings) the
  // object is empty and the caller reads the file another way.
  TMappedFile(int handle, int64_t size);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  explicit operator bool() const { return FData != nullptr; }

  // Copies pieceSize bytes from each of offsets in turn to out, one piece after another.
  // Every piece must lie inside the bytes mapped. False when a page of a piece is
  // no longer in the file (it has been shortened since it was mapped); out then holds
  // the pieces before it.
  bool Gather(std::span<const int64_t> offsets, size_t pieceSize, uint8_t* out) const;

  // Whether files mapped from now on are mapped at all (tests read both ways).
  static void AllowMapping(bool allow);

private:
  const uint8_t* FData = nullptr;
  int64_t FSize = 0;
};

} // namespace palkor
