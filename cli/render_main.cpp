// palkor-render: palkor-cli's commands that draw (render, thumbnails), run by palkor-cli
// with its own arguments, so that palkor-cli loads no GL libraries. It loads no Qt either:
// the contact sheet, whose labels Qt sets, is palkor-sheet's, beside it.
#include "cli/CliSupport.h"
#include "cli/RenderArgs.h"
#include "cli/ThumbnailArgs.h"

#include "platform/Files.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
  using namespace palkor;
  try {
    auto contactSheet = [argv](cli::TThumbnailArgs&) {
      cli::ExecWithArguments(ProgramFolder() + "palkor-sheet", argv);
    };
    CLI::App app{"palkor-cli render, thumbnails and contact-sheet: pictures drawn headless",
                 "palkor-cli"};
    app.require_subcommand(1);
    cli::AddRenderCommand(app, cli::RunRender);
    cli::AddThumbnailCommands(app, cli::RunThumbnails, contactSheet);
    return cli::RunCommandLine(app, argc, argv);
  } catch (const std::bad_alloc&) {
    // Not even the command could be set up.
    std::fputs("palkor-cli: Not enough memory\n", stderr);
    return 1;
  }
}
