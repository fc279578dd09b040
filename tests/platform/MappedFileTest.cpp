#include "platform/MappedFile.h"

#include "archive/MemberHeaders.h"
#include "fixtures/LGPWriter.h"
#include "fixtures/TempDir.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace palkor;
using namespace palkor::fixtures;

namespace {

struct TOpenFile {
  explicit TOpenFile(const std::string& path) : Handle(::open(path.c_str(), O_RDWR)) {}
  ~TOpenFile() { ::close(Handle); }
  int Handle;
};

} // namespace

// Pieces come out as the file holds them, the last bytes of the file too; a file that
// cannot be mapped gives an empty mapping, for the caller to read another way.
TEST(MappedFile, GathersPiecesAndIsEmptyWhereTheFileCannotBeMapped) {
  TTempDir dir;
  const std::string bytes = PatternBytes(300000, 3);
  WriteFile(dir.File("a.bin"), bytes);
  TOpenFile file(dir.File("a.bin"));
  const TMappedFile mapped(file.Handle, int64_t(bytes.size()));
  ASSERT_TRUE(mapped);
  const std::vector<int64_t> offsets = {299976, 0, 4090, 150000, 4090};
  std::vector<uint8_t> out(offsets.size() * 24);
  ASSERT_TRUE(mapped.Gather(offsets, 24, out.data()));
  for (size_t j = 0; j < offsets.size(); ++j)
    EXPECT_EQ(std::string(out.begin() + j * 24, out.begin() + (j + 1) * 24),
              bytes.substr(size_t(offsets[j]), 24))
        << offsets[j];

  WriteFile(dir.File("empty.bin"), "");
  TOpenFile empty(dir.File("empty.bin"));
  EXPECT_FALSE(TMappedFile(empty.Handle, 0));
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_FALSE(TMappedFile(pipe[0], 4096));
  ::close(pipe[0]);
  ::close(pipe[1]);
}

// A file shortened while it is mapped: a piece in the pages it lost fails the gather,
// which keeps the pieces before it, and gathers go on working afterwards; member headers
// read from a file shorter than said are a read error, not zeros.
TEST(MappedFile, AFileShortenedWhileMappedFailsTheGatherWithoutACrash) {
  TTempDir dir;
  const std::string bytes = PatternBytes(64 * 1024, 5);
  WriteFile(dir.File("a.bin"), bytes);
  TOpenFile file(dir.File("a.bin"));
  const TMappedFile mapped(file.Handle, int64_t(bytes.size()));
  ASSERT_TRUE(mapped);
  ASSERT_EQ(::ftruncate(file.Handle, 10000), 0);
  std::vector<uint8_t> out(3 * 8, 0);
  const std::vector<int64_t> offsets = {100, 40000, 200};
  EXPECT_FALSE(mapped.Gather(offsets, 8, out.data()));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 8), bytes.substr(100, 8));
  EXPECT_TRUE(mapped.Gather(std::vector<int64_t>{200}, 8, out.data()));
  EXPECT_EQ(std::string(out.begin(), out.begin() + 8), bytes.substr(200, 8));

  EXPECT_THROW(ReadMemberHeaders(file.Handle, 12000, std::vector<int64_t>{0, 11000},
                                 [](size_t, const uint8_t*) {}),
               EReadError);
}

// A bus error that is not a gather's ends the process as it would have without one:
// a fault on a page a file lost, touched outside a gather, and the signal sent.
TEST(MappedFileDeathTest, OtherBusErrorsStillEndTheProcess) {
  TTempDir dir;
  WriteFile(dir.File("a.bin"), PatternBytes(64 * 1024, 5));
  WriteFile(dir.File("b.bin"), PatternBytes(4096, 6));
  auto faultOutside = [&] {
    TOpenFile file(dir.File("a.bin"));
    const TMappedFile mapped(file.Handle, 64 * 1024);
    uint8_t piece[4];
    mapped.Gather(std::vector<int64_t>{0}, 4, piece); // its handler set
    auto* page = static_cast<volatile uint8_t*>(
        ::mmap(nullptr, 64 * 1024, PROT_READ, MAP_SHARED, file.Handle, 0));
    if (::ftruncate(file.Handle, 0) != 0) return;
    (void)page[40000];
  };
  EXPECT_EXIT(faultOutside(), testing::KilledBySignal(SIGBUS), "");
  auto sent = [&] {
    TOpenFile file(dir.File("b.bin"));
    const TMappedFile mapped(file.Handle, 4096);
    uint8_t piece[4];
    mapped.Gather(std::vector<int64_t>{0}, 4, piece);
    ::raise(SIGBUS);
  };
  EXPECT_EXIT(sent(), testing::KilledBySignal(SIGBUS), "");
}

// Mapped or read where the file cannot be mapped: every header given for its offset, in
// the order the headers lie (ties in the order given), and a file shorter than said a
// read error.
TEST(MappedFile, MemberHeadersAreTheSameMappedOrRead) {
  TTempDir dir;
  const std::string bytes = PatternBytes(600000, 9);
  WriteFile(dir.File("a.lgp"), bytes);
  TOpenFile file(dir.File("a.lgp"));
  // More than a batch of headers, unsorted, two at one offset, one at the very end, and
  // gaps longer than a read.
  std::vector<int64_t> offsets;
  for (int64_t at = 500000; at >= 16; at -= 700) offsets.push_back(at);
  offsets.insert(offsets.end(), {int64_t(bytes.size()) - 24, 300, 300, 599000});
  std::vector<size_t> byPlace(offsets.size());
  for (size_t k = 0; k < byPlace.size(); ++k) byPlace[k] = k;
  std::stable_sort(byPlace.begin(), byPlace.end(),
                   [&](size_t a, size_t b) { return offsets[a] < offsets[b]; });
  for (const bool mapping : {true, false}) {
    SCOPED_TRACE(mapping ? "mapped" : "read");
    TMappedFile::AllowMapping(mapping);
    std::vector<size_t> order;
    ReadMemberHeaders(file.Handle, int64_t(bytes.size()), offsets,
                      [&](size_t k, const uint8_t* header) {
                        order.push_back(k);
                        EXPECT_EQ(std::string(header, header + 24),
                                  bytes.substr(size_t(offsets[k]), 24));
                      });
    EXPECT_EQ(order, byPlace);
    EXPECT_THROW(ReadMemberHeaders(file.Handle, int64_t(bytes.size()) + 100, offsets,
                                   [](size_t, const uint8_t*) {}),
                 EReadError);
  }
  TMappedFile::AllowMapping(true);
}

namespace {

std::atomic<int> OwnBusErrors{0};

} // namespace

// A handler of the program's own, set before the first gather, is still the one called
// for a bus error that is not a gather's, and gathers go on failing safely after it has
// been: the first call ends well, a second would end the process with 9. (Run in a
// process of its own, started afresh, so that no gather has set its handler before.)
TEST(MappedFileDeathTest, AHandlerSetBeforeIsStillCalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TTempDir dir;
  WriteFile(dir.File("a.bin"), PatternBytes(64 * 1024, 7));
  auto chained = [&] {
    struct sigaction own = {};
    own.sa_handler = [](int) {
      if (++OwnBusErrors > 1) ::_exit(9);
    };
    sigemptyset(&own.sa_mask);
    ::sigaction(SIGBUS, &own, nullptr);
    TOpenFile file(dir.File("a.bin"));
    const TMappedFile mapped(file.Handle, 64 * 1024);
    uint8_t piece[4];
    mapped.Gather(std::vector<int64_t>{0}, 4, piece);
    ::raise(SIGBUS);
    if (::ftruncate(file.Handle, 0) != 0) ::_exit(2);
    const bool gathered = mapped.Gather(std::vector<int64_t>{40000}, 4, piece);
    ::_exit(OwnBusErrors == 1 && !gathered ? 7 : 8);
  };
  EXPECT_EXIT(chained(), testing::ExitedWithCode(7), "");
}
