// palkor-sheet: palkor-cli's contact-sheet, run by palkor-cli with its own arguments. Of
// the helpers that draw only it loads Qt, which sets the sheet's labels in a system font.
#include "cli/CliSupport.h"
#include "cli/ThumbnailArgs.h"

#include <cstdio>
#include <new>

int main(int argc, char** argv) {
  using namespace palkor;
  try {
    CLI::App app{"palkor-cli contact-sheet: every model drawn into one picture, headless",
                 "palkor-cli"};
    app.require_subcommand(1);
    cli::AddThumbnailCommands(app, cli::RunThumbnails, cli::RunContactSheet);
    return cli::RunCommandLine(app, argc, argv);
  } catch (const std::bad_alloc&) {
    // Not even the command could be set up.
    std::fputs("palkor-cli: Not enough memory\n", stderr);
    return 1;
  }
}
