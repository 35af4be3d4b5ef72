// ruzeruvodo-host: opens the RUZERUvodo bundle the way a music host does and
// renders audio through it from the command line.
#include "host/App.h"
#include "host/EditorCommand.h"

int main(int argc, char** argv) {
  CLI::App app{"ruzeruvodo-host: run the RUZERUvodo plug-in from the command line", "ruzeruvodo-host"};
  host::HostContext ctx;
  host::AddCommonOptions(app, ctx);
  host::AddVersionFlag(app, ctx);
  host::AddListCommand(app, ctx);
  host::AddParamsCommand(app, ctx);
  host::AddRenderCommand(app, ctx);
  host::AddEditorCommand(app, ctx);
  host::AddPresetsCommand(app, ctx);
  return host::RunApp(app, argc, argv);
}
