#pragma once
// What the main window offers the parts it composes (pages, options, callsigns, archive
// command), so they need not know the window class. TfrmMain implements it.
#include <QImage>
#include <functional>
#include <QString>
#include <QStringList>

#include "hb/ItemRef.h"

class QWidget;

namespace hb {

class Catalogue;
class Dialogs;
namespace ini { class IniFile; }

class MainContext {
 public:
  virtual ~MainContext() = default;

  virtual QWidget* Window() = 0;
  virtual Catalogue& Catalog() = 0;
  virtual ini::IniFile& Settings() = 0;
  virtual QStringList& Callsigns() = 0;
  virtual Dialogs& Dialog() = 0;

  // The aircraft list's selected item: its record and caption. False when nothing is selected.
  virtual bool SelectedItem(TItemRef& ref, QString& caption) const = 0;
  // Replaces picture imageIndex of AirIcons (the list's thumbnails) after a new thumbnail.
  virtual void ReplaceListThumbnail(int imageIndex, const QImage& image) = 0;

  // The progress window.
  virtual void ShowProgressWindow(const QString& headline) = 0;
  virtual void HideProgressWindow() = 0;
  virtual void SetProgress(const QString& caption, int position, int maximum) = 0;
  // Cancel on the progress window, for work that can be abandoned: onCancel runs when it is
  // clicked, and the window keeps the rest of the program's input while it shows. Empty hides it.
  virtual void SetProgressCancel(std::function<void()> onCancel) {}
  // Re-evaluates which commands are enabled (work running in the background ended).
  virtual void UpdateCommands() {}

  // Start-up sequence (build, tree, callsigns, welcome page); rerun by Reload and Options.
  // The build runs in the background: this returns when it has started.
  virtual void InitializeApplication() = 0;
};

}  // namespace hb
