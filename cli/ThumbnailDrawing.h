#pragma once

// What thumbnails and contact-sheet share: the models to draw and their drawing.
#include "cli/ThumbnailArgs.h"

#include "app/thumbnailjobs.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace palkor::cli {

// The models of the archive, each field model with the animation it is drawn in: the
// first offered for it (by the filter file, when args names one).
std::vector<TThumbnailItem> ThumbnailItemsFor(const TArchiveKind& kind, const TThumbnailArgs& args);

// Sets up the GL driver for the size drawn; called before the driver is loaded and before
// any thread is started.
void DrawOnWorkerThreads(const TThumbnailArgs& args);

// Draws the items with a bar on a terminal, each failure said as it comes
// ("palkor-cli: NAME: MESSAGE"). The indexes of the items that failed.
std::vector<size_t>
DrawThumbnails(const TArchiveKind& kind, const std::vector<TThumbnailItem>& items,
               const TThumbnailArgs& args,
               const std::function<void(size_t, std::vector<uint8_t>&)>& picture);

} // namespace palkor::cli
