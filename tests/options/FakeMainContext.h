#pragma once
// A main window for the parts under test: real settings file, catalogue and callsign lines,
// scripted dialogs, and a record of what was asked of the window.
#include <QWidget>
#include <functional>
#include <vector>

#include "hb/Catalogue.h"
#include "hb/Dialogs.h"
#include "hb/MainContext.h"
#include "hb/inifile.h"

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

class FakeMainContext : public hb::MainContext {
 public:
  explicit FakeMainContext(const QString& settingsPath)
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
  hb::TItemRef selected;
  int initializeCount = 0;
  std::function<void()> onInitialize;
  bool progressShown = false;
  QStringList headlines;
  int hideCount = 0;
  std::vector<Progress> progress;

  QWidget* Window() override { return &window; }
  hb::Catalogue& Catalog() override { return catalogue; }
  hb::ini::IniFile& Settings() override { return settings; }
  QStringList& Callsigns() override { return callsigns; }
  hb::Dialogs& Dialog() override { return dialogs; }
  bool SelectedItem(hb::TItemRef& ref, QString& caption) const override {
    if (!hasSelection) return false;
    ref = selected;
    caption = QStringLiteral("selected");
    return true;
  }
  void ReplaceListThumbnail(int, const QImage&) override {}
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
  void InitializeApplication() override {
    ++initializeCount;
    if (onInitialize) onInitialize();
  }
  // The progress window's Cancel, as the command set it (empty: no Cancel shown).
  std::function<void()> cancel;
  void SetProgressCancel(std::function<void()> onCancel) override { cancel = std::move(onCancel); }

  // Dialog calls of one kind, in order.
  std::vector<hb::ScriptedDialogs::Call> Calls(const QString& kind) const {
    std::vector<hb::ScriptedDialogs::Call> out;
    for (const auto& c : dialogs.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
};

}  // namespace hbtest
