#include "common/Dialogs.h"

#include <memory>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace hb {
namespace {

// Qt's own file dialog with a preview of the selected picture beside the file list. Its name
// filters match regardless of letter case (THUMBNAIL.JPG is listed under *.jpg).
class PictureDialog final : public QFileDialog {
 public:
  PictureDialog(QWidget* parent, const QString& title, const QString& folder,
                const QString& filter)
      : QFileDialog(parent, title, folder, filter) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setSizeGripEnabled(true);
    resize(900, 520);
    preview_ = new QLabel(this);
    preview_->setObjectName(QStringLiteral("picturePreview"));
    preview_->setAlignment(Qt::AlignCenter);
    preview_->setMinimumSize(kPreview, kPreview);
    preview_->setFrameShape(QFrame::StyledPanel);
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
      grid->addWidget(preview_, 0, grid->columnCount(), grid->rowCount(), 1);
    }
    connect(this, &QFileDialog::currentChanged, this, &PictureDialog::ShowPreview);
    // A file picked in the list, and a name typed into the name field, preview too.
    if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
      connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) ShowPreview(files.constFirst());
      });
    }
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
      connect(name, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty()) ShowPreview(directory().filePath(text));
      });
    }
  }

 private:
  static constexpr int kPreview = 200;

  void ShowPreview(const QString& path) {
    QImageReader reader(path);
    QSize size = reader.size();
    if (size.isValid()) {
      size.scale(kPreview, kPreview, Qt::KeepAspectRatio);
      reader.setScaledSize(size);
    }
    const QImage image = reader.read();
    if (image.isNull()) {
      preview_->setPixmap(QPixmap());
      preview_->setText(QString());
    } else {
      preview_->setPixmap(QPixmap::fromImage(image));
    }
  }

  QLabel* preview_ = nullptr;
};

// A list to pick one entry from, the first one selected; a double click picks too.
class ChooseOneDialog final : public QDialog {
 public:
  ChooseOneDialog(QWidget* parent, const QString& title, const QString& text,
                  const QStringList& items)
      : QDialog(parent) {
    setObjectName(QStringLiteral("dlgChooseOne"));
    setWindowTitle(title);
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("lbChooseOne"));
    label->setWordWrap(true);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstChooseOne"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSpacing(2);
    list_->addItems(items);
    if (!items.isEmpty()) list_->setCurrentRow(0);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(560, 240);
  }

  int Chosen() const { return list_->currentRow(); }

 private:
  QListWidget* list_ = nullptr;
};

}  // namespace

std::unique_ptr<QMessageBox> MakeSaveDiscardCancelBox(QWidget* parent, const QString& title,
                                                      const QString& text) {
  auto box = std::make_unique<QMessageBox>(
      QMessageBox::Question, title, text,
      QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
  // Focus on the button that changes nothing: a key typed on past the question (a Space
  // meant for the next field) must not write.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setEscapeButton(QMessageBox::Cancel);
  // The standard texts carry no access keys of their own.
  box->button(QMessageBox::Save)->setText(QCoreApplication::translate("hb::Dialogs", "&Save"));
  box->button(QMessageBox::Discard)->setText(QCoreApplication::translate("hb::Dialogs", "&Discard"));
  box->button(QMessageBox::Cancel)->setText(QCoreApplication::translate("hb::Dialogs", "&Cancel"));
  return box;
}

namespace {

class QtDialogsImpl final : public Dialogs {
 public:
  bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override {
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  }

  Choice AskSaveDiscardCancel(QWidget* parent, const QString& title,
                              const QString& text) override {
    const std::unique_ptr<QMessageBox> box = MakeSaveDiscardCancelBox(parent, title, text);
    switch (box->exec()) {
      case QMessageBox::Save: return Choice::Save;
      case QMessageBox::Discard: return Choice::Discard;
      default: return Choice::Cancel;
    }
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

  QStringList OpenFiles(QWidget* parent, const QString& title, const QString& folder,
                        const QString& filter) override {
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
  }

  QString OpenPicture(QWidget* parent, const QString& title, const QString& folder,
                      const QString& filter) override {
    PictureDialog dlg(parent, title, folder, filter);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().constFirst();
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

  int ChooseOne(QWidget* parent, const QString& title, const QString& text,
                const QStringList& items) override {
    ChooseOneDialog dlg(parent, title, text, items);
    if (dlg.exec() != QDialog::Accepted) return -1;
    return dlg.Chosen();
  }

  bool ShowDone(QWidget* parent, const QString& title, const QString& text,
                const QString& undoCaption) override {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    QPushButton* undo = box.addButton(
        undoCaption.contains(u'&') ? undoCaption : QStringLiteral("&") + undoCaption,
        QMessageBox::ActionRole);
    undo->setObjectName(QStringLiteral("btnUndo"));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == undo;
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


template <typename T>
T PopOr(std::deque<T>& queue, T fallback) {
  if (queue.empty()) return fallback;
  T value = std::move(queue.front());
  queue.pop_front();
  return value;
}

}  // namespace

QString Dialogs::KeptFolder(const QString& place) const {
  QString folder;
  if (store_) folder = store_->Folder(place);
  if (folder.isEmpty()) {
    const auto it = kept_.find(place);
    if (it != kept_.end()) folder = it->second;
  }
  // A folder removed since, or a value that names none, leaves the command's own start.
  if (folder.isEmpty() || !QFileInfo(folder).isAbsolute() || !QFileInfo(folder).isDir()) return {};
  return folder;
}

void Dialogs::KeepFolder(const QString& place, const QString& folder) {
  if (folder.isEmpty()) return;
  kept_[place] = folder;
  if (store_) store_->Keep(place, folder);
}

QString Dialogs::OpenFileAt(const QString& place, QWidget* parent, const QString& title,
                            const QString& folder, const QString& filter) {
  const QString kept = KeptFolder(place);
  const QString chosen = OpenFile(parent, title, kept.isEmpty() ? folder : kept, filter);
  if (!chosen.isEmpty()) KeepFolder(place, QFileInfo(chosen).absolutePath());
  return chosen;
}

QStringList Dialogs::OpenFilesAt(const QString& place, QWidget* parent, const QString& title,
                                 const QString& folder, const QString& filter) {
  const QString kept = KeptFolder(place);
  const QStringList chosen = OpenFiles(parent, title, kept.isEmpty() ? folder : kept, filter);
  if (!chosen.isEmpty()) KeepFolder(place, QFileInfo(chosen.front()).absolutePath());
  return chosen;
}

QString Dialogs::OpenPictureAt(const QString& place, QWidget* parent, const QString& title,
                               const QString& folder, const QString& filter) {
  const QString kept = KeptFolder(place);
  const QString chosen = OpenPicture(parent, title, kept.isEmpty() ? folder : kept, filter);
  if (!chosen.isEmpty()) KeepFolder(place, QFileInfo(chosen).absolutePath());
  return chosen;
}

QString Dialogs::SaveFileAt(const QString& place, QWidget* parent, const QString& title,
                            const QString& presetPath, const QString& filter,
                            const QString& defaultSuffix) {
  const QString kept = KeptFolder(place);
  const QString preset =
      kept.isEmpty() ? presetPath : QDir(kept).filePath(QFileInfo(presetPath).fileName());
  const QString chosen = SaveFile(parent, title, preset, filter, defaultSuffix);
  if (!chosen.isEmpty()) KeepFolder(place, QFileInfo(chosen).absolutePath());
  return chosen;
}

QString Dialogs::ChooseFolderAt(const QString& place, QWidget* parent, const QString& title,
                                const QString& initialFolder) {
  const QString kept = KeptFolder(place);
  const QString chosen = ChooseFolder(parent, title, kept.isEmpty() ? initialFolder : kept);
  if (!chosen.isEmpty()) KeepFolder(place, QDir::cleanPath(chosen));
  return chosen;
}

Dialogs& QtDialogs() {
  static QtDialogsImpl dialogs;
  return dialogs;
}


bool ScriptedDialogs::AskYesNo(QWidget*, const QString& title, const QString& text) {
  calls.push_back({QStringLiteral("AskYesNo"), title, text});
  return PopOr(yesNo, false);
}

Dialogs::Choice ScriptedDialogs::AskSaveDiscardCancel(QWidget*, const QString& title,
                                                      const QString& text) {
  calls.push_back({QStringLiteral("AskSaveDiscardCancel"), title, text});
  return PopOr(saveDiscard, Choice::Cancel);
}

void ScriptedDialogs::ShowMessage(QWidget*, const QString& title, const QString& text, Icon) {
  calls.push_back({QStringLiteral("ShowMessage"), title, text});
}

bool ScriptedDialogs::ShowDone(QWidget*, const QString& title, const QString& text,
                               const QString&) {
  calls.push_back({QStringLiteral("ShowDone"), title, text});
  if (undoNow.empty()) return false;
  const bool undo = undoNow.front();
  undoNow.pop_front();
  return undo;
}

QString ScriptedDialogs::OpenFile(QWidget*, const QString& title, const QString& folder,
                                  const QString&) {
  calls.push_back({QStringLiteral("OpenFile"), title, folder});
  return PopOr(files, QString());
}

QStringList ScriptedDialogs::OpenFiles(QWidget* parent, const QString& title,
                                       const QString& folder, const QString& filter) {
  if (fileLists.empty()) return Dialogs::OpenFiles(parent, title, folder, filter);
  calls.push_back({QStringLiteral("OpenFiles"), title, folder});
  QStringList answer = std::move(fileLists.front());
  fileLists.pop_front();
  return answer;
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

int ScriptedDialogs::ChooseOne(QWidget*, const QString& title, const QString& text,
                               const QStringList& items) {
  calls.push_back({QStringLiteral("ChooseOne"), title, text});
  choiceLists.push_back(items);
  return PopOr(choices, -1);
}

}  // namespace hb
