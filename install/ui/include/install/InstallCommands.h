#pragma once
// Install Aircraft, Remove Aircraft, Install Texture, Remove Texture and their undo, as the
// window shows them: the feature makes its actions and hands them to the window, which places
// them (the aircraft list's context menu, the File menu) and says when a build runs. Every
// command shows what will happen and asks first; reading and unpacking run on a worker behind
// the progress window; the message after each command offers its undo; then the catalogue is
// built again as Reload does. Removals and undo run on the worker too (the trash can be slow).
#include <QDialog>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "common/Command.h"
#include "install/AircraftFit.h"
#include "install/Install.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
namespace Ui {
class InstallAircraftDialog;
class InstallTextureDialog;
}  // namespace Ui

namespace hb {

class Catalogue;
class Dialogs;
class InstallTexturesDialog;
class UpdateChoice;
class ProgressSink;
namespace undo {
class UndoStore;
}

// The preview of Install Texture (laid out in InstallTextureDialog.ui). Editing the title or the
// renumber choice asks for a new plan (planChanged), which the command shows again with Show().
class InstallTextureDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InstallTextureDialog(QWidget* parent = nullptr);
  ~InstallTextureDialog() override;
  void Show(const install::TexturePlan& plan);
  // The aircraft to choose from when the download's sim= or model= is not the target's: the
  // target first, then those of the catalogue that use them (none: the row stays hidden).
  void SetAircraftChoices(const QString& target, const std::vector<install::AircraftUse>& others);
  // The warning when the plan's target does not fit (hidden when it does).
  void ShowFit(const install::AircraftFit& fit, bool othersListed);

  QLabel* targetLabel;
  QLabel* numberLabel;
  QLabel* gapLabel;
  QCheckBox* renumberCheck;
  QLabel* folderLabel;
  QLineEdit* titleEdit;
  QLabel* titleNote;
  QPlainTextEdit* sectionText;
  QLabel* refusalLabel;
  QPushButton* installButton;
  QPushButton* cancelButton;
  QLabel* copyLabel;
  QLabel* fitLabel;
  QLabel* aircraftCaption;
  QComboBox* aircraftCombo;
  UpdateChoice* updateChoice;  // shown when the download is installed already

 Q_SIGNALS:
  void planChanged();
  // The user chose another aircraft.cfg to install into.
  void targetChosen(const QString& cfg);

 private:
  std::unique_ptr<Ui::InstallTextureDialog> ui_;
};

// The preview of Install Aircraft (laid out in InstallAircraftDialog.ui): the folder they go
// into and a name for each.
class InstallAircraftDialog : public QDialog {
  Q_OBJECT
 public:
  explicit InstallAircraftDialog(QWidget* parent = nullptr);
  ~InstallAircraftDialog() override;
  void Show(const install::AircraftPlan& plan, const QStringList& folders);
  // The plan with the folder and the names as the user left them.
  install::AircraftPlan Edited(const install::AircraftPlan& plan) const;

  QComboBox* intoCombo;
  QTableWidget* aircraftTable;
  QLabel* noteLabel;
  QPushButton* installButton;
  QPushButton* cancelButton;

 Q_SIGNALS:
  void intoChanged();

 private:
  std::unique_ptr<Ui::InstallAircraftDialog> ui_;
};

class InstallCommands : public Command {
  Q_OBJECT
 public:
  // store: the undo store (empty = the user's own). Joins the context's writers.
  InstallCommands(CommandContext context, const Catalogue& catalogue,
                  std::shared_ptr<undo::UndoStore> store = {}, QObject* parent = nullptr);
  // Cancels work still running on the worker and waits for it.
  ~InstallCommands() override;

  // Actions for the window to place (object names actInstallAircraft, actRemoveAircraft,
  // actInstallTexture, actRemoveTexture, actUndoInstall).
  QAction* installAircraft = nullptr;
  QAction* removeAircraft = nullptr;
  QAction* installTexture = nullptr;
  QAction* removeTexture = nullptr;
  QAction* undo = nullptr;
  QList<QAction*> Actions() const;

  // Test seams: how the previews are shown (default exec()).
  std::function<int(InstallTextureDialog&)> runTextureDialog;
  std::function<int(InstallAircraftDialog&)> runAircraftDialog;
  std::function<int(InstallTexturesDialog&)> runTexturesDialog;

 public Q_SLOTS:
  void InstallTexture();
  // Install Texture for downloads dropped on the list (archives, folders, or a file of an
  // unpacked download), into the selected variation's aircraft.
  void InstallTextureFiles(const QStringList& files);
  void RemoveTexture();
  void InstallAircraft();
  void RemoveAircraft();
  void Undo();

 protected:
  // Gives Undo its caption ("Undo Install" / "Undo Remove").
  void Refresh() override;

 private:
  struct Selected {
    QString cfg;     // aircraft.cfg on disk
    int number = 0;  // N of its [fltsim.N]
    QString caption;
  };
  bool Selection(Selected& out) const;
  QString ChoosePackage(const QString& title);
  QStringList ChoosePackages(const QString& title);
  void InstallTextureFrom(const Selected& sel, const QStringList& sources);
  void InstallOneTexture(const Selected& sel, const QString& source);
  void InstallManyTextures(const Selected& sel, const QStringList& sources);
  // A download read on the worker and what it offers.
  template <class Offer>
  struct PackageRead {
    std::optional<install::Package> package;
    std::vector<Offer> offers;
    QString error;
    std::atomic<bool> stop{false};  // Cancel while reading: the result is dropped
  };
  template <class Offer>
  void ReadPackage(const QString& title, const QString& source,
                   std::vector<Offer> (*offersOf)(const install::Package&,
                                                  const std::atomic<bool>*),
                   std::function<void(const std::shared_ptr<PackageRead<Offer>>&)> then);
  // The Install Texture preview of an offer; others: the aircraft that fit it better.
  void PreviewTexture(const std::shared_ptr<PackageRead<install::TextureOffer>>& st,
                      const install::TextureOffer& offer, install::TexturePlan plan,
                      const std::vector<install::AircraftUse>& others);
  void Done(const QString& title, const install::Outcome& outcome);
  // Undoes the step named (stepId) on the worker, and no other; afterCommand: offered by a
  // command's message, which shows only a failure and builds again in any case.
  void RunUndo(const QString& title, bool afterCommand, const QString& stepId);

  const Catalogue& catalogue_;
  std::shared_ptr<undo::UndoStore> store_;
};

}  // namespace hb
