// FSXHangarbook: the program entry.
#include <QApplication>
#include <memory>

#include "hb/AppPaths.h"
#include "hb/HtmlView.h"
#include "hb/MainForm.h"
#include "hb/QuitSignals.h"
#include "hb/SplashForm.h"

int main(int argc, char* argv[]) {
  hb::HtmlView::RegisterScheme();  // before the application object, as WebEngine requires
  QApplication app(argc, argv);
  const hb::AppPaths paths = hb::ResolveAppPaths();
  auto window = std::make_unique<hb::TfrmMain>(paths);
  hb::TfrmSplash splash;
  window->SetSplash(&splash);
  hb::CloseOnQuitSignals(window.get());
  window->show();
  window->InitializeApplication();
  // A close asked for during the first build has already happened; then there is no loop to run.
  const int result = window->isVisible() ? app.exec() : 0;
  window.reset();  // FormDestroy
  return result;
}
