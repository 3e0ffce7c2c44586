#include "hb/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace hb {
namespace {

class QtDialogsImpl final : public Dialogs {
 public:
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }

  void ShowMessage(QWidget* parent, const QString& title, const QString& text,
                   Icon icon) override {
    QMessageBox box(ToQt(icon), title, text, QMessageBox::Ok, parent);
    box.exec();
  }

  QString OpenFile(QWidget* parent, const QString& title, const QString& folder,
                   const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
  }

  QString SaveFile(QWidget* parent, const QString& title, const QString& presetPath,
                   const QString& filter, const QString& defaultSuffix) override {
    QFileDialog dlg(parent, title, presetPath, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
  }

  QString ChooseFolder(QWidget* parent, const QString& title,
                       const QString& initialFolder) override {
    return QFileDialog::getExistingDirectory(parent, title, initialFolder);
  }

  bool Print(QWidget* parent, QPrinter* printer) override {
    QPrintDialog dlg(printer, parent);
    return dlg.exec() == QDialog::Accepted;
  }

 private:
  static QMessageBox::Icon ToQt(Icon icon) {
    switch (icon) {
      case Icon::Information: return QMessageBox::Information;
      case Icon::Question: return QMessageBox::Question;
      case Icon::Warning: return QMessageBox::Warning;
      case Icon::Critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
  }
};

Dialogs* g_current = nullptr;

template <typename T>
T PopOr(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}

}  // namespace

Dialogs& QtDialogs() {
  static QtDialogsImpl dialogs;
  return dialogs;
}

Dialogs& CurrentDialogs() { return g_current ? *g_current : QtDialogs(); }
void SetCurrentDialogs(Dialogs* dialogs) { g_current = dialogs; }

bool ScriptedDialogs::AskYesNo(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("AskYesNo"), title, text});
  return PopOr(yesNo, false);
}

void ScriptedDialogs::ShowMessage(QWidget*, const QString& title, const QString& text, Icon) {
  calls.push_back({QStringLiteral("ShowMessage"), title, text});
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& title, const QString& folder,
                                  const QString&) {
  calls.push_back({QStringLiteral("OpenFile"), title, folder});
  return PopOr(files, QString());
}

QString ScriptedDialogs::SaveFile(QWidget*, const QString& title, const QString& presetPath,
                                  const QString&, const QString&) {
  calls.push_back({QStringLiteral("SaveFile"), title, presetPath});
  return PopOr(files, QString());
}

QString ScriptedDialogs::ChooseFolder(QWidget*, const QString& title,
                                      const QString& initialFolder) {
  calls.push_back({QStringLiteral("ChooseFolder"), title, initialFolder});
  return PopOr(files, QString());
}

bool ScriptedDialogs::Print(QWidget*, QPrinter*) {
  calls.push_back({QStringLiteral("Print"), QString(), QString()});
  return PopOr(print, false);
}

}  // namespace hb
