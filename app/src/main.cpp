// FSXHangarbook: the program entry.
#include <chrono>
#include <cstdio>
#include <memory>

#include <cstdlib>
#if HB_WEBENGINE
#include <unistd.h>
#endif

#include "common/AppPaths.h"
#include "common/Application.h"
#include "common/Dialogs.h"
#include "common/Heap.h"
#include "common/Translations.h"
#include "catalogue/BackgroundBuild.h"
#include "pages/PageView.h"
#include "app/MainWindow.h"
#include "catalogue/CatalogueBrowser.h"
#include "pages/PagesController.h"
#include "app/QuitSignals.h"
#include "common/ProgressWindow.h"
#include "archive/svt.h"
#include "thumbs/Thumbnailer.h"

int main(int argc, char* argv[]) {
  hb::SetUpHeap();
#ifdef Q_OS_WIN
  // Qt keeps each thread's PCRE2 JIT stack in a thread_local; with MinGW's runtime its
  // destructor can meet storage already freed as a worker thread ends (a crash seen in the
  // thumbnail workers). The interpreter needs no such stack; read before the first pattern.
  if (!qEnvironmentVariableIsSet("QT_ENABLE_REGEXP_JIT")) qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
  // The archive library is bound before the main window exists and released at the very end.
  svt::LibraryScope archiveLibrary;
#if HB_WEBENGINE
  // Chromium inside WebEngine refuses to start as root with its sandbox on; users are not root,
  // so the sandbox stays on for them.
  if (::geteuid() == 0) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--no-sandbox")) {
      flags += flags.isEmpty() ? "--no-sandbox" : " --no-sandbox";
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
  }
#endif
  hb::PageView::RegisterScheme();  // before the application object, as WebEngine requires
  hb::Application app(argc, argv);
  hb::InstallTranslations(QLocale::system(), hb::TranslationFolders());
  const hb::AppPaths paths = hb::ResolveAppPaths();
  auto window = std::make_unique<hb::MainWindow>(paths, hb::QtDialogs());
  // Hidden until a build or an archive needs it; kept above the main window (and freed) by it.
  window->SetProgressWindow(new hb::ProgressWindow(window.get()));
  hb::CloseOnQuitSignals(window.get(), [w = window.get()] { w->Pages().DiscardEdits(); });
  // The window closed is the program ending, even while a dialog or a command that waited on
  // one is still on the stack: every event loop ends, and none starts again.
  QObject::connect(window.get(), &hb::MainWindow::closed, &app, [] { QCoreApplication::exit(0); });
  window->show();
  window->Browser().Build();  // the build runs on while the event loop does
  const int result = app.exec();
  window.reset();  // the end of the run: the log's last line, the dump
  // A cancelled build ends after its current file; one stuck in a read that never returns
  // must not hold the program, nor run on while the process takes itself apart. Everything
  // of this run is written (the log flushes every line), so then the process just ends.
  // The thumbnailer's workers end after the picture each has in hand; what they made is
  // committed to the cache as the program's statics go.
  const bool thumbnailsDone =
      hb::thumbs::Thumbnailer::WaitForThreads(std::chrono::milliseconds(300));
  if (!hb::WaitForBuildThreads(std::chrono::milliseconds(300)) || !thumbnailsDone) {
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
