// Archive bytes from the fuzzer: the ordinary and the verifying open, every lookup, and
// every member read must either succeed inside the file or fail with a message. A name
// looked up alone (through the lookup table after the table of contents) is found
// wherever the table has it; check says what is wrong without failing; and a compact
// that succeeds leaves an archive check finds nothing wrong with.
#include "archive/ArchiveEdit.h"
#include "archive/LGPCheck.h"
#include "archive/LGPFile.h"
#include "platform/StringList.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace palkor;

namespace {

const std::string& ArchivePath() {
  static const std::string path = "/dev/shm/palkor-fuzz-" + std::to_string(::getpid()) + ".lgp";
  return path;
}

void Exercise(TLGPFile& archive, bool readMembers) {
  for (int32_t i = 0; i < archive.Count(); ++i) {
    TLGPEntry entry = archive.GetEntry(i);
    if (archive.IndexOf(entry.Name) < 0) __builtin_trap();
    archive.GetEntryByOffset(i);
    if (!readMembers || i >= 64) continue;
    try {
      TMemoryStream data;
      archive.ReadMember(i, data);
      if (data.Size() > 64 * 1024 * 1024) __builtin_trap();
    } catch (const Exception&) {
    }
  }
}

// Each of the first names of the table, looked up alone in an archive just opened, is
// found, and found as a member of that name.
void LookUpAlone(const std::string& path) {
  std::vector<std::string> names;
  try {
    auto archive = TLGPFile::Create(path, false);
    for (int32_t i = 0; i < archive->Count() && i < 8; ++i)
      names.push_back(archive->GetEntry(i).Name);
  } catch (const Exception&) {
    return;
  }
  for (const std::string& name : names) {
    try {
      auto archive = TLGPFile::Create(path, false);
      const int32_t index = archive->IndexOf(name);
      if (index < 0 || !SameTextASCII(archive->GetEntry(index).Name, name)) __builtin_trap();
    } catch (const Exception&) {
    }
  }
}

void CheckAndCompact(const std::string& path) {
  TArchiveKind kind;
  kind.Path = path;
  try {
    CheckArchive(kind);
  } catch (const Exception&) {
  }
  try {
    EditArchive(kind, {});
  } catch (const Exception&) {
    return;
  }
  if (!CheckArchive(kind).empty()) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool verify : {false, true}) {
    try {
      TMemoryStream stream(bytes);
      auto archive = TLGPFile::CreateFromStream(stream, verify);
      Exercise(*archive, false);
    } catch (const Exception&) {
    }
  }
  if (FILE* f = std::fopen(ArchivePath().c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (bool verify : {false, true}) {
    try {
      auto archive = TLGPFile::Create(ArchivePath(), verify);
      Exercise(*archive, true);
      archive->ReloadOffsets();
      archive->VerifyMembers();
    } catch (const Exception&) {
    }
  }
  LookUpAlone(ArchivePath());
  CheckAndCompact(ArchivePath());
  return 0;
}
