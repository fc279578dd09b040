// thumbnails: every model of an archive drawn headless in its standard pose, a picture
// file each; and the drawing the contact sheet shares.
#include "cli/ThumbnailDrawing.h"

#include "cli/CliSupport.h"

#include "app/catalogue.h"
#include "app/exportjobs.h"
#include "archive/FolderArchive.h"
#include "platform/BatchedFiles.h"
#include "platform/Files.h"
#include "platform/images.h"
#include "render/offscreen.h"

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace palkor::cli {

std::vector<TThumbnailItem> ThumbnailItemsFor(const TArchiveKind& kind,
                                              const TThumbnailArgs& args) {
  auto archive = kind.Open();
  TCatalogue catalogue;
  catalogue.ArchivePath = args.Archive;
  catalogue.AnalyseArchive(*archive);
  if (!args.Filter.empty()) catalogue.FilterList.LoadFromFile(args.Filter);
  return ThumbnailItemsOf(*archive, catalogue, !args.Filter.empty());
}

// Mesa's software rasteriser splits every picture among threads of its own. For pictures
// this small the hand-overs cost more than the threads save, and --jobs already draws
// several at a time: each worker rasterises its own. A setting of the user's is kept.
void DrawOnWorkerThreads(const TThumbnailArgs& args) {
  if (args.Size <= 512) ::setenv("LP_NUM_THREADS", "0", 0);
}

namespace {

int32_t JobsOf(const TThumbnailArgs& args) {
  return args.Jobs > 0 ? args.Jobs : int32_t(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

std::vector<size_t>
DrawThumbnails(const TArchiveKind& kind, const std::vector<TThumbnailItem>& items,
               const TThumbnailArgs& args,
               const std::function<void(size_t, std::vector<uint8_t>&)>& picture) {
  TProgressBar bar(int32_t(items.size()));
  size_t shown = 0;
  TThumbnailProgress result = RenderThumbnails(
      kind, items, args.Size, JobsOf(args), picture, [&](const TThumbnailProgress& progress) {
        for (; shown < progress.Failures.size(); ++shown)
          bar.Message("palkor-cli: " + items[progress.Failures[shown].first].Name() + ": " +
                      progress.Failures[shown].second);
        bar.Show(progress.Done);
        return true;
      });
  std::vector<size_t> failed;
  for (const auto& failure : result.Failures) failed.push_back(failure.first);
  return failed;
}

void RunThumbnails(TThumbnailArgs& args) {
  DrawOnWorkerThreads(args);
  const TOffscreenDisplayWarmUp display; // while the models are listed
  const TArchiveKind kind = ArchiveKindForPath(args.Archive);
  const std::vector<TThumbnailItem> items = ThumbnailItemsFor(kind, args);
  MakeFolders(args.Out);
  // The pictures are put in place a batch at a time while the drawing goes on: one sync
  // of the file system for each batch, not one for each small file.
  TBatchedFiles pictures(args.Out, 128);
  const std::vector<size_t> failed =
      DrawThumbnails(kind, items, args, [&](size_t index, std::vector<uint8_t>& rgba) {
        // The name is a member's, and may hold any byte.
        CheckMemberFileName(items[index].Name());
        pictures.Add(items[index].Name() + ".png",
                     EncodePNG(args.Size, args.Size, rgba.data(), 4, false, TPNGRows::Unfiltered));
      });
  pictures.Finish();
  if (!failed.empty()) throw TQuietFailure();
}

} // namespace palkor::cli
