#pragma once
// What the main window hands the parts under test: real settings file, catalogue and callsign
// lines, scripted dialogs, a selection, and a progress window recording what was asked of it.
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

#include "catalogue/Catalogue.h"
#include "common/Command.h"
#include "common/Dialogs.h"
#include "common/ItemRef.h"
#include "common/ProgressSink.h"
#include "text/inifile.h"

namespace hbtest {

// Scripted dialogs that also keep the filters and default suffixes asked for.
class RecordingDialogs : public hb::ScriptedDialogs {
 public:
  QStringList filters;
  QStringList suffixes;
  QString OpenFile(QWidget* parent, const QString& title, const QString& folder,
                   const QString& filter) override {
    filters << filter;
    return ScriptedDialogs::OpenFile(parent, title, folder, filter);
  }
  QString SaveFile(QWidget* parent, const QString& title, const QString& presetPath,
                   const QString& filter, const QString& defaultSuffix) override {
    filters << filter;
    suffixes << defaultSuffix;
    return ScriptedDialogs::SaveFile(parent, title, presetPath, filter, defaultSuffix);
  }
};

class FakeMainWindow : public hb::ProgressSink {
 public:
  explicit FakeMainWindow(const QString& settingsPath)
      : settings(settingsPath.toStdString(), hb::ini::IniFile::Reload::OnChange) {}

  struct Progress {
    QString caption;
    int position;
    int maximum;
    bool windowShown;
  };

  QWidget window;
  hb::Catalogue catalogue;
  hb::ini::IniFile settings;
  QStringList callsigns;
  RecordingDialogs dialogs;
  bool hasSelection = false;
  hb::NodeRef selected;
  int initializeCount = 0;
  std::function<void()> onInitialize;
  bool progressShown = false;
  QStringList headlines;
  int hideCount = 0;
  std::vector<Progress> progress;

  // The selection query the parts are given.
  bool SelectedItem(hb::NodeRef& ref, QString& caption) const {
    if (!hasSelection) return false;
    ref = selected;
    caption = QStringLiteral("selected");
    return true;
  }
  // The context the parts are given: this window, its dialogs and progress, and the selected
  // item; variations: the selected variations (none when empty).
  hb::CommandContext Context(std::function<std::vector<std::pair<int, int>>()> variations = {}) {
    hb::CommandContext context;
    context.window = &window;
    context.dialogs = &dialogs;
    context.progress = this;
    context.selection = [this, variations] {
      hb::Selection s;
      hb::NodeRef ref;
      if (SelectedItem(ref, s.caption)) s.current = ref;
      if (variations) s.variations = variations();
      return s;
    };
    return context;
  }
  void ShowProgressWindow(const QString& headline) override {
    progressShown = true;
    headlines << headline;
  }
  void HideProgressWindow() override {
    progressShown = false;
    ++hideCount;
  }
  void SetProgress(const QString& caption, int position, int maximum) override {
    progress.push_back({caption, position, maximum, progressShown});
  }
  // What the main window does on a part's rebuild request.
  void InitializeApplication() {
    ++initializeCount;
    if (onInitialize) onInitialize();
  }
  // The progress window's Cancel, as the command set it (empty: no Cancel shown).
  std::function<void()> cancel;
  void SetProgressCancel(std::function<void()> onCancel) override { cancel = std::move(onCancel); }

  // The catalogue built afresh from these folders, quietly and on one thread.
  void Build(const QStringList& folders) {
    catalogue.Clear();
    hb::BuildObserver quiet;
    hb::BuildDatabase(catalogue, folders, quiet, hb::BuildOptions{1});
  }
  // The kinds of the dialogs asked for, in order.
  QStringList Kinds() const {
    QStringList out;
    for (const auto& c : dialogs.calls) out << c.kind;
    return out;
  }
  // Dialog calls of one kind, in order.
  std::vector<hb::ScriptedDialogs::Call> Calls(const QString& kind) const {
    std::vector<hb::ScriptedDialogs::Call> out;
    for (const auto& c : dialogs.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

}  // namespace hbtest
