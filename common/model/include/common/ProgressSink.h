#pragma once
// The progress window as the long-running commands see it (archive, restore, check): the main
// window implements it, tests record what was asked of it.
#include <QString>
#include <functional>

namespace hb {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;

  virtual void ShowProgressWindow(const QString& headline) = 0;
  virtual void HideProgressWindow() = 0;
  virtual void SetProgress(const QString& caption, int position, int maximum) = 0;
  // Cancel on the progress window, for work that can be abandoned: onCancel runs when it is
  // clicked, and the window keeps the rest of the program's input while it shows. Empty hides it.
  virtual void SetProgressCancel(std::function<void()> onCancel) = 0;
};

}  // namespace hb
