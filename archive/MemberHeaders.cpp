#include "archive/MemberHeaders.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/MappedFile.h"
#include "platform/Memory.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include <sys/stat.h>

namespace palkor {

namespace {

constexpr int64_t HeaderSize = 24;
// A read's size: large enough that the calls are few, small enough that the buffer stays
// in the processor's cache while its headers are taken out.
constexpr int64_t ReadSize = 128 * 1024;
// Headers copied out of a mapping at a time, into a buffer on the stack.
constexpr size_t GatherBatch = 512;

} // namespace

void ReadMemberHeaders(int handle, int64_t fileSize, std::span<const int64_t> offsets,
                       const std::function<void(size_t k, const uint8_t* header)>& take) {
  for (const int64_t at : offsets)
    if (at < 0 || at > fileSize - HeaderSize) throw EReadError();
  // The headers in the order they lie; a table written in that order needs no sort.
  std::vector<uint32_t> order;
  if (!std::is_sorted(offsets.begin(), offsets.end())) {
    order.resize(offsets.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
  }
  auto index = [&](size_t j) { return order.empty() ? j : size_t(order[j]); };
  // Mapped, the file gives its headers without the rest of its bytes being copied: a
  // member a few kilobytes long costs its header's page being mapped, not read whole.
  if (const TMappedFile mapped(handle, fileSize); mapped) {
    int64_t at[GatherBatch];
    uint8_t headers[GatherBatch * HeaderSize];
    for (size_t first = 0; first < offsets.size(); first += GatherBatch) {
      const size_t batch = std::min(GatherBatch, offsets.size() - first);
      for (size_t j = 0; j < batch; ++j) at[j] = offsets[index(first + j)];
      if (!mapped.Gather(std::span(at, batch), HeaderSize, headers)) throw EReadError();
      for (size_t j = 0; j < batch; ++j) take(index(first + j), headers + j * HeaderSize);
    }
    // A mapping reads as zeros past the end of the file up to the end of its last page:
    // a file shorter than the caller was told is no file of these headers.
    struct stat now;
    if (::fstat(handle, &now) != 0 || now.st_size < fileSize) throw EReadError();
    return;
  }
  // Otherwise one thread reads them all: the copying out of the page cache is bound by
  // the memory's speed, and a second thread (tried) made the pass slower, not faster.
  const int64_t bufferSize = std::clamp<int64_t>(fileSize, HeaderSize, ReadSize);
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[size_t(bufferSize)]);
  PrefaultForWrite(buffer.get(), size_t(bufferSize));
  int64_t start = 0, end = 0; // the stretch of the file the buffer holds
  for (size_t j = 0; j < offsets.size(); ++j) {
    const int64_t at = offsets[index(j)];
    if (at < start || at + HeaderSize > end) {
      start = at;
      end = std::min(fileSize, at + bufferSize);
      ReadHandleAt(handle, buffer.get(), end - start, start);
    }
    take(index(j), buffer.get() + (at - start));
  }
}

} // namespace palkor
