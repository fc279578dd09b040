#include "platform/MappedFile.h"

#include <atomic>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <mutex>

#include <sys/mman.h>

namespace palkor {

namespace {

// A page of a mapped file that is no longer in the file raises SIGBUS when touched. A
// Gather in progress on the thread, over the pages it reads, takes the signal and
// returns false; any other SIGBUS is handled as it was before ours was set.
struct TGatherGuard {
  sigjmp_buf Jump;
  const uint8_t* Begin;
  const uint8_t* End;
};

// Volatile: the stores around the copying are to be made, though the code between them
// reads nothing the compiler knows of.
thread_local TGatherGuard* volatile ActiveGuard = nullptr;
std::atomic<bool> MappingAllowed{true};
struct sigaction PreviousBusAction;

void OnBusError(int signal, siginfo_t* info, void* context) {
  TGatherGuard* guard = ActiveGuard;
  const auto* at = static_cast<const uint8_t*>(info->si_addr);
  if (guard && info->si_code > 0 && at >= guard->Begin && at < guard->End)
    siglongjmp(guard->Jump, 1);
  // Not a Gather's: handled as it was before this handler was set. A handler of the
  // program's own is called; otherwise the earlier action is put back, and a fault comes
  // again as soon as this returns, to be handled by it, and a signal that a program sent
  // is sent again.
  const struct sigaction& before = PreviousBusAction;
  if (before.sa_flags & SA_SIGINFO) return before.sa_sigaction(signal, info, context);
  if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN)
    return before.sa_handler(signal);
  ::sigaction(signal, &before, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

void WatchBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &PreviousBusAction);
  });
}

// The copying, in a frame of its own that holds nothing to destroy: a jump out of it
// from the signal handler leaves nothing behind.
bool GatherGuarded(TGatherGuard& guard, const uint8_t* data, std::span<const int64_t> offsets,
                   size_t pieceSize, uint8_t* out) {
  if (sigsetjmp(guard.Jump, 1) != 0) {
    ActiveGuard = nullptr;
    return false;
  }
  ActiveGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  for (size_t j = 0; j < offsets.size(); ++j)
    std::memcpy(out + j * pieceSize, data + offsets[j], pieceSize);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  ActiveGuard = nullptr;
  return true;
}

} // namespace

void TMappedFile::AllowMapping(bool allow) {
  MappingAllowed = allow;
}

TMappedFile::TMappedFile(int handle, int64_t size) {
  if (!MappingAllowed || size <= 0 || uint64_t(size) > SIZE_MAX) return;
  void* mapped = ::mmap(nullptr, size_t(size), PROT_READ, MAP_PRIVATE, handle, 0);
  if (mapped == MAP_FAILED) return;
  FData = static_cast<const uint8_t*>(mapped);
  FSize = size;
}

TMappedFile::~TMappedFile() {
  if (FData) ::munmap(const_cast<uint8_t*>(FData), size_t(FSize));
}

bool TMappedFile::Gather(std::span<const int64_t> offsets, size_t pieceSize, uint8_t* out) const {
  if (!FData) return false;
  WatchBusErrors();
  TGatherGuard guard;
  guard.Begin = FData;
  guard.End = FData + FSize;
  return GatherGuarded(guard, FData, offsets, pieceSize, out);
}

} // namespace palkor
