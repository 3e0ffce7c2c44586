// FSXHangarbook: the program entry.
#include <memory>

#include <unistd.h>

#include "hb/AppPaths.h"
#include "hb/Application.h"
#include "hb/HtmlView.h"
#include "hb/MainForm.h"
#include "hb/PagesController.h"
#include "hb/QuitSignals.h"
#include "hb/SplashForm.h"
#include "svt.h"

int main(int argc, char* argv[]) {
  // The archive library is bound before the main window exists and released at the very end.
  svt::LibraryScope archiveLibrary;
  // Chromium inside WebEngine refuses to start as root with its sandbox on; users are not root,
  // so the sandbox stays on for them.
  if (::geteuid() == 0) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox")) {
      flags += flags.isEmpty() ? "--no-sandbox" : " --no-sandbox";
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
  }
  hb::HtmlView::RegisterScheme();  // before the application object, as WebEngine requires
  hb::Application app(argc, argv);
  const hb::AppPaths paths = hb::ResolveAppPaths();
  auto window = std::make_unique<hb::TfrmMain>(paths);
  // Hidden until a build or an archive needs it; kept above the main window (and freed) by it.
  window->SetSplash(new hb::TfrmSplash(window.get()));
  hb::CloseOnQuitSignals(window.get(), [w = window.get()] { w->Pages().DiscardEdits(); });
  window->show();
  window->InitializeApplication();
  // A close asked for during the first build has already happened; then there is no loop to run.
  const int result = window->isVisible() ? app.exec() : 0;
  window.reset();  // FormDestroy
  return result;
}
