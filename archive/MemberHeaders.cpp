#include "archive/MemberHeaders.h"

#include "platform/Exceptions.h"
#include "platform/Files.h"
#include "platform/Memory.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

namespace palkor {

namespace {

constexpr int64_t HeaderSize = 24;
// A read's size: large enough that the calls are few, small enough that the buffer stays
// in the processor's cache while its headers are taken out.
constexpr int64_t ReadSize = 128 * 1024;

} // namespace

size_t MemberHeadersBufferSize(int64_t fileSize) {
  return size_t(std::clamp<int64_t>(fileSize, HeaderSize, ReadSize));
}

void ReadMemberHeaders(int handle, int64_t fileSize, std::span<const int64_t> offsets,
                       const std::function<void(size_t k, const uint8_t* header)>& take,
                       uint8_t* buffer) {
  // The headers in the order they lie; a table written in that order needs no sort.
  std::vector<uint32_t> order;
  if (!std::is_sorted(offsets.begin(), offsets.end())) {
    order.resize(offsets.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return offsets[a] < offsets[b]; });
  }
  auto index = [&](size_t j) { return order.empty() ? j : size_t(order[j]); };
  // One thread reads them all: the copying out of the page cache is bound by the memory's
  // speed, and a second thread (tried) made the pass slower, not faster.
  const int64_t bufferSize = int64_t(MemberHeadersBufferSize(fileSize));
  std::unique_ptr<uint8_t[]> made;
  if (!buffer) {
    made.reset(new uint8_t[size_t(bufferSize)]);
    buffer = made.get();
    PrefaultForWrite(buffer, size_t(bufferSize));
  }
  int64_t start = 0, end = 0; // the stretch of the file the buffer holds
  for (size_t j = 0; j < offsets.size(); ++j) {
    const int64_t at = offsets[index(j)];
    if (at < 0 || at > fileSize - HeaderSize) throw EReadError();
    if (at < start || at + HeaderSize > end) {
      start = at;
      end = std::min(fileSize, at + bufferSize);
      ReadHandleAt(handle, buffer, end - start, start);
    }
    take(index(j), buffer + (at - start));
  }
}

} // namespace palkor
