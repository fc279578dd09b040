// palkor-cli: the viewer's core operations without a display. The commands that draw are
// carried out by helpers, so that the others do not load the GL libraries at all:
// palkor-render (render, thumbnails) and palkor-sheet (contact-sheet, which alone loads
// Qt for its labels). They are not commands of their own: installed, they are in the
// libexec folder (PALKOR_HELPERS_FROM_BIN, relative to palkor-cli's folder); in the build
// folder they are beside palkor-cli.
#include "cli/CliSupport.h"
#include "cli/RenderArgs.h"
#include "cli/ThumbnailArgs.h"

#include "platform/Files.h"

#include <cstdio>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

char** Arguments = nullptr;

// A helper beside palkor-cli, else where it is installed.
std::string Helper(const std::string& name) {
  const std::string folder = palkor::ProgramFolder();
  const std::string beside = folder + name;
  return ::access(beside.c_str(), X_OK) == 0 ? beside : folder + PALKOR_HELPERS_FROM_BIN + name;
}

// Each runs its helper with the same arguments, once palkor-cli has found them valid.
void ExecRender(palkor::cli::TRenderArgs&) {
  palkor::cli::ExecWithArguments(Helper("palkor-render"), Arguments);
}

void ExecThumbnails(palkor::cli::TThumbnailArgs&) {
  palkor::cli::ExecWithArguments(Helper("palkor-render"), Arguments);
}

// The contact sheet sets its labels through Qt, which only palkor-sheet loads.
void ExecContactSheet(palkor::cli::TThumbnailArgs&) {
  palkor::cli::ExecWithArguments(Helper("palkor-sheet"), Arguments);
}

} // namespace

int main(int argc, char** argv) {
  using namespace palkor;
  Arguments = argv;
  try {
    auto makeApp = [] {
      auto app = std::make_unique<CLI::App>(
          "palkor-cli: the viewer's work on the game's model archives, without a display",
          "palkor-cli");
      app->set_version_flag("--version", std::string("palkor-cli ") + PALKOR_VERSION);
      app->require_subcommand(1);
      return app;
    };
    // In the order of the help text.
    const std::vector<cli::TCommandGroup> groups = {
        {{"members", "extract", "replace"}, cli::AddArchiveCommands},
        {{"add", "remove", "rename", "compact", "pack", "unpack", "check"},
         cli::AddArchiveEditCommands},
        {{"tex", "tex-import"}, cli::AddTexCommands},
        {{"pose"}, cli::AddFieldCommands},
        {{"battle"}, cli::AddBattleCommands},
        {{"catalogue", "anims", "details"}, cli::AddCatalogueCommands},
        {{"render"}, [](CLI::App& app) { cli::AddRenderCommand(app, ExecRender); }},
        {{"thumbnails", "contact-sheet"},
         [](CLI::App& app) { cli::AddThumbnailCommands(app, ExecThumbnails, ExecContactSheet); }},
        {{"texturise"}, cli::AddTexturiseCommands},
        {{"export", "export-all", "import-anim", "import-model"}, cli::AddExportCommands},
    };
    return cli::RunCommandLine(makeApp, groups, argc, argv);
  } catch (const std::bad_alloc&) {
    // Not even the commands could be set up.
    std::fputs("palkor-cli: Not enough memory\n", stderr);
    return 1;
  }
}
