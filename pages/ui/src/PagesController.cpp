#include "pages/PagesController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include "aircraftcfg/Paths.h"
#include "aircraftcfg/Vocabulary.h"
#include "catalogue/Catalogue.h"
#include "catalogue/NodeTree.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/Icons.h"
#include "common/SettingsText.h"
#include "files/files.h"
#include "pages/PageView.h"
#include "pages/SaveEdits.h"
#include "pages/Thumbnail.h"
#include "simulators/SimulatorFolder.h"
#include "simulators/SimulatorPath.h"
#include "text/TextHelpers.h"
#include "text/inifile.h"
#include "text/textcodec.h"
#include "undo/FileStep.h"

namespace hb {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QString DecodeValue(const std::string& bytes, text::Encoding enc) {
  return Q(text::Decode(bytes, enc));
}

std::string EncodeValue(const QString& s, text::Encoding enc) {
  return text::Encode(s.toStdU16String(), enc);
}

// The file as the catalogue names it, or its spelling on disk when only the letter case differs
// (aircraft come from a case-blind platform).
QString ResolveFile(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isFile()) return path;
  if (auto found = files::ResolveCaseInsensitive(path.toStdString()))
    return QString::fromStdString(*found);
  return path;
}

QString TitleError() { return QCoreApplication::translate("hb::PagesController", "Error"); }

// The section's keys in file order with their whole values (never the 2,047-byte read).
std::vector<pages::SectionEntry> WholeSection(const ini::IniFile& ini, const std::string& sec) {
  const text::Encoding enc = ini.encoding();
  std::vector<pages::SectionEntry> entries;
  for (const std::string& key : ini.ReadSectionKeys(sec))
    entries.push_back({DecodeValue(key, enc), DecodeValue(ini.ReadWholeString(sec, key, ""), enc)});
  return entries;
}

}  // namespace

PagesController::PagesController(CommandContext context, Catalogue& catalogue,
                                 ini::IniFile& settings, PageView* html, PageView* detailView,
                                 QObject* parent)
    : Command(std::move(context), parent),
      catalogue_(catalogue),
      settings_(settings),
      html_(html),
      detail_(detailView) {
  home_ = new QAction(icons::Home(), tr("&Home"), this);
  home_->setObjectName(QStringLiteral("actHome"));
  // Home leaves the page shown: an edited form is settled first.
  connect(home_, &QAction::triggered, this, [this] { Settled([this] { ShowHomePage(); }); });
  Place(home_, {{Spot::FileMenu, 10}, {Spot::MainToolBar, 11}});
  print_ = new QAction(icons::Print(), tr("&Print"), this);
  print_->setObjectName(QStringLiteral("actPrint"));
  print_->setShortcut(QKeySequence::Print);
  connect(print_, &QAction::triggered, this, &PagesController::Print);
  Place(print_, {{Spot::FileMenu, 40}, {Spot::ListToolBar, 12}});
  openFolder_ = new QAction(tr("&Open Aircraft Folder"), this);
  openFolder_->setObjectName(QStringLiteral("actOpenFolder"));
  QFont bold = openFolder_->font();
  bold.setBold(true);
  openFolder_->setFont(bold);
  connect(openFolder_, &QAction::triggered, this,
          [this] { DetailViewObjectClick(QStringLiteral("OpenAircraftFolder")); });
  connect(this, &PagesController::changeWritten, this, &Command::commandsChanged);
  Place(openFolder_, {{Spot::ListMenu, 10}}, [this] { return SelectionNow().current.has_value(); });
  // The detail viewer sits on a page not shown at start; it is made as soon as the welcome
  // page is there, so its first page is ready when the aircraft list is first shown.
  if (html_ && detail_) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(html_, &PageView::pageLoaded, this, [this, once](bool) {
      disconnect(*once);
      detail_->Prepare();
    });
  }
}

PagesController::~PagesController() = default;

bool PagesController::SelectedItem(NodeRef& ref, QString& caption) const {
  const Selection sel = SelectionNow();
  if (!sel.current) return false;
  ref = *sel.current;
  caption = sel.caption;
  return true;
}

void PagesController::AssignPage(PageView* viewer, const QString& html) {
  if (viewer == html_) homeWaits_ = false;  // another page took the viewer
  // The log names the viewer as the program always has, whatever its object is called.
  const QString name = viewer == html_     ? QStringLiteral("HTML")
                       : viewer == detail_ ? QStringLiteral("DetailView")
                       : viewer            ? viewer->objectName()
                                           : QString();
  WriteLog(u"Assign Page to %s", {name});
  if (viewer) viewer->SetPage(html);
}

void PagesController::ShowError(const QString& text) {
  dialogs().ShowMessage(window(), TitleError(), text, Dialogs::Icon::Critical);
}

void PagesController::FollowSelection(const std::function<void(const NodeRef&)>& reselect) {
  if (!Editing()) return ShowAircraftPage(0);
  const NodeRef edited = ShownItem().value_or(NodeRef{});
  ConfirmLeave([this] { ShowAircraftPage(0); }, [reselect, edited] { reselect(edited); });
}

bool PagesController::ShowsItem(const std::optional<NodeRef>& selected) const {
  return selected ? (shown_ && *shown_ == *selected) : !shown_;
}

void PagesController::FollowSearch(const std::optional<NodeRef>& selected,
                                   const std::function<void()>& showSelected,
                                   const std::function<void()>& relist) {
  if (selected && !ShowsItem(selected)) return showSelected();
  if (!selected && shown_) ConfirmLeave([this] { ShowNoSelectionPage(); }, relist);
}

void PagesController::ListRefilled(bool selected) {
  if (shown_ && !selected) ShowNoSelectionPage();
}

void PagesController::ShowHomePage() {
  WriteLog(u"Executing Home Page");
  Q_EMIT homePageWanted();
  if (lookupsAnswered_ < lookupsAsked_ || lookupsAsked_ == 0) {
    homeWaits_ = true;
    if (lookupsAsked_ == 0) LookUpSimulator();
    return;
  }
  AssignHomePage();
}

void PagesController::AssignHomePage() {
  try {
    const QString tmpl = LoadResourceText(QStringLiteral("html_welcome"));
    pages::HomeChecks checks;
    checks.noFolders = catalogue_.SearchFolders.isEmpty();
    ini::IniFile& settings = settings_;
    const QString callsigns =
        DecodeValue(settings.ReadString("Global", "CSCallsign", ""), settings.encoding());
    checks.noCallsignFile = callsigns.isEmpty() || !QFileInfo(callsigns).isFile();
    // The registry may not know a simulator whose aircraft the catalogue lists all the same.
    checks.noSimulator = IsBlank(simulator_.toStdU16String()) && !simulatorKnown_;
    const pages::FollowedInfo followed{catalogue_.FollowedSimulator,
                                       int(catalogue_.SimulatorFolders.size())};
    AssignPage(html_, pages::BuildHomePage(tmpl, checks, followed));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void PagesController::LookUpSimulator() {
  const int request = ++lookupsAsked_;
  struct Answer {
    QString folder;
    QStringList notes;
    bool known = false;  // a simulator is known without the registry
  };
  // Chosen in Options, or searched as one of the user's folders: read as the build reads them.
  const bool chosen = !ReadSettingText(settings_, "Simulator", "Folder").trimmed().isEmpty();
  const QStringList folders = SearchFoldersOf(settings_);
  // The build's reading of the registry; before the first build, one of its own.
  std::shared_ptr<const RegistrySnapshot> registry = catalogue_.Registry;
  if (!registry) registry = std::make_shared<const RegistrySnapshot>();
  auto* watcher = new QFutureWatcher<Answer>(this);
  connect(watcher, &QFutureWatcher<Answer>::finished, this, [this, watcher, request] {
    watcher->deleteLater();
    if (request != lookupsAsked_) return;  // a newer request answers
    const Answer answer = watcher->result();
    for (const QString& note : answer.notes) WriteLogMessage(note);
    simulator_ = answer.folder;
    simulatorKnown_ = answer.known;
    lookupsAnswered_ = request;
    if (homeWaits_) AssignHomePage();
  });
  watcher->setFuture(QtConcurrent::run([lookup = simulatorPath, registry, chosen, folders] {
    Answer answer;
    if (lookup) {
      answer.folder = lookup(answer.notes);
    } else {
      const std::vector<Simulator> found = registry->Simulators(&answer.notes);
      if (!found.empty()) answer.folder = found.front().folder;
    }
    answer.known = chosen || AnySimulatorFolder(folders);
    return answer;
  }));
}

void PagesController::AssignNoSelectionPage() {
  edit_ = {};
  shown_.reset();
  AssignPage(detail_, LoadResourceText(QStringLiteral("html_noselected")));
}

void PagesController::ShowNoSelectionPage() {
  try {
    AssignNoSelectionPage();
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void PagesController::ShowAircraftPage(int mode) {
  WriteLog(u"Trying ShowAircraft");
  try {
    NodeRef ref;
    QString caption;
    if (!SelectedItem(ref, caption)) return AssignNoSelectionPage();
    WriteLog(u"Executing ShowAircraft with SX=%d NX=%d",
             {int(ref.SectionIndex), int(ref.VariationIndex)});
    const pages::PageMode pageMode = mode == 1 ? pages::PageMode::Edit : pages::PageMode::Display;
    const QString tmpl = LoadResourceText(QStringLiteral("html_detail"));

    Catalogue& catalogue = catalogue_;
    TreeNode* aircraft = catalogue.Aircraft(ref.SectionIndex);
    TreeNode* variation = catalogue.Variation(ref.SectionIndex, ref.VariationIndex);
    const ThumbnailRecord* data = catalogue.AirData(ref.SectionIndex, ref.VariationIndex);
    if (!aircraft || !variation) return AssignNoSelectionPage();

    pages::DetailContent content;
    content.caption = caption;
    const QString thumbnail = data ? data->ThumbnailFile : QString();
    content.folder = aircraftcfg::FolderOf(thumbnail);
    content.thumbUrl = QString::fromLatin1(PageView::FileUrl(thumbnail).toEncoded());
    content.airType = Q(aircraft->AttributeValue(u"airtype"));
    content.airModel = Q(aircraft->AttributeValue(u"airmodel"));
    content.airCategory = Q(aircraft->AttributeValue(u"aircategory"));

    const QString file = Q(variation->AttributeValue(u"FileName"));
    const QString section = QStringLiteral("fltsim.") + Q(variation->AttributeValue(u"FileGroupIndex"));
    const std::string sec = section.toStdString();
    const ini::IniFile ini(ResolveFile(file).toStdString());
    const text::Encoding enc = ini.encoding();
    // The edit form holds every value whole, so a save never shortens one; the display reads
    // as the simulator does.
    std::vector<pages::SectionEntry> entries;
    if (pageMode == pages::PageMode::Edit) {
      entries = WholeSection(ini, sec);
      content.description = pages::DescriptionOf(entries);
      for (const pages::SectionEntry& e : entries) content.rows.emplace_back(e.key, e.value);
    } else {
      content.description = DecodeValue(ini.ReadString(sec, "description", "No description"), enc);
      for (const std::string& key : ini.ReadSectionKeys(sec))
        content.rows.emplace_back(DecodeValue(key, enc),
                                  DecodeValue(ini.ReadString(sec, key, ""), enc));
    }
    // A heading that would be blank names the variation by its title.
    if (IsBlank(content.caption.toStdU16String()))
      content.caption = DecodeValue(ini.ReadString(sec, "title", ""), enc);
    if (!data || !QFileInfo(thumbnail).isFile()) content.thumbUrl.clear();

    pages::DetailPage page = pages::BuildDetailPage(tmpl, pageMode, content);
    edit_ = {};
    if (pageMode == pages::PageMode::Edit)
      edit_ = EditState{true, ref, file, section, std::move(entries), caption};
    shown_ = ref;
    AssignPage(detail_, page.html);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void PagesController::DetailViewObjectClick(const QString& onclick, const QStringList& formLines) {
  NodeRef ref;
  QString caption;
  if (!SelectedItem(ref, caption)) return;
  ThumbnailRecord* data = catalogue_.AirData(ref.SectionIndex, ref.VariationIndex);
  if (!data) return;
  // A thumbnail still being made is there (its file was found); the page asked for it first.
  const QString source =
      data->HasThumbnail || data->ThumbnailPending ? data->ThumbnailFile : data->Folder;
  const std::u16string command = onclick.toStdU16String();
  auto is = [&](std::u16string_view name) { return SameTrimmedText(command, name); };

  if (is(u"OpenAircraftFolder")) {
    const QString folder = aircraftcfg::FolderOf(source);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
      dialogs().ShowMessage(window(), tr("Open Folder"),
                           tr("This desktop has no program set up to open folders. "
                                          "The folder is %1")
                               .arg(QDir::toNativeSeparators(folder)),
                           Dialogs::Icon::Information);
  } else if (is(u"EditAircraft")) {
    ShowAircraftPage(1);
  } else if (is(u"EditAircraft:Save")) {
    const SaveResult result = SaveAircraftEdits(formLines);
    // A refused write keeps the form and the user's edits on screen.
    if (result != SaveResult::WriteRefused) ShowAircraftPage(0);
  } else if (is(u"EditAircraft:Cancel")) {
    ShowAircraftPage(0);
  } else if (is(u"ChangeThumbnail")) {
    if (!pages::ThumbnailInsideAircraftFolder(*data)) {
      // A value that names no folder of the aircraft's own has no thumbnail path: the message
      // names the one it spells.
      const TreeNode* variation = catalogue_.Variation(ref.SectionIndex, ref.VariationIndex);
      const QString target =
          !data->ThumbnailFile.isEmpty() || !variation
              ? data->ThumbnailFile
              : data->Folder + aircraftcfg::ThumbnailIn(Q(aircraftcfg::TextureFolderName(
                                   variation->AttributeValue(u"texture"))));
      dialogs().ShowMessage(
          window(), TitleError(),
          tr("The thumbnail of this variation would be written to %1, outside its "
                         "aircraft folder %2. Nothing has been written.")
              .arg(target, data->Folder),
          Dialogs::Icon::Warning);
      return;
    }
    const QString folder = aircraftcfg::FolderOf(data->ThumbnailFile);
    const QString chosen =
        dialogs().OpenPictureAt(QStringLiteral("Thumbnail"), window(), QString(),
                               QFileInfo(folder).isDir() ? folder : data->Folder,
                               tr("JPEG-Grafikdatei (*.jpg)"));
    if (chosen.isEmpty()) return;
    undo::FileStep step(undoStore_.get(), tr("Change Thumbnail of %1").arg(caption));
    QString why;
    if (pages::ReplaceThumbnail(chosen, *data, &step, &why)) {
      Q_EMIT changeWritten();
    } else if (!why.isEmpty()) {
      ShowError(tr("The thumbnail %1 has not been replaced: %2")
                    .arg(data->ThumbnailFile, why));
    }
    LoadThumbnail(*data, catalogue_.Thumbnails);
    Q_EMIT thumbnailReplaced(ref.ImageIndex, ThumbnailOf(*data, catalogue_.Thumbnails.get()));
    ShowAircraftPage(0);
  }
}

PagesController::SaveResult PagesController::SaveAircraftEdits(const QStringList& formLines) {
  if (!dialogs().AskYesNo(
          window(), tr("Question"),
          tr("Do you really want to change this aircraft? Note: Only the selected "
                         "variation of this aircraft will be changed.")))
    return SaveResult::NotConfirmed;
  NodeRef ref;
  QString caption;
  TreeNode* variation = nullptr;
  if (SelectedItem(ref, caption))
    variation = catalogue_.Variation(ref.SectionIndex, ref.VariationIndex);
  if (!variation) {
    ShowNoSelectionPage();
    return SaveResult::NoSelection;
  }
  const QString file = Q(variation->AttributeValue(u"FileName"));
  const QString section = QStringLiteral("fltsim.") + Q(variation->AttributeValue(u"FileGroupIndex"));
  const QString path = ResolveFile(file);
  if (!QFileInfo(path).isFile()) {
    dialogs().ShowMessage(
        window(), TitleError(),
        tr("The file %1 does not exist any more. Nothing has been saved.").arg(file),
        Dialogs::Icon::Warning);
    return SaveResult::FileMissing;
  }
  // The form belongs to the variation it was built for; one of another item is not written
  // here.
  if (!(edit_.active && edit_.ref == ref && edit_.file == file && edit_.section == section)) {
    ShowError(tr("The edited values do not belong to the selected variation. Nothing "
                             "has been saved."));
    return SaveResult::WriteRefused;
  }
  return WriteEdits(formLines, path) ? SaveResult::Written : SaveResult::WriteRefused;
}

bool PagesController::WriteEdits(const QStringList& formLines, const QString& path) {
  ini::IniFile ini(path.toStdString());
  const text::Encoding enc = ini.encoding();
  const pages::EditWrites decided = pages::DecideEditWrites(edit_.entries, formLines, enc);
  if (decided.Refused()) {
    dialogs().ShowMessage(
        window(), TitleError(),
        tr("The field \"%1\" holds characters that the file %2 (%3) cannot hold: %4. "
                       "Nothing has been saved.")
            .arg(decided.refusedField, edit_.file, QLatin1StringView(text::EncodingName(enc)),
                 decided.refusedCharacters),
        Dialogs::Icon::Warning);
    return false;
  }
  std::vector<std::pair<std::string, std::string>> changes;
  for (const auto& [key, value] : decided.writes)
    changes.emplace_back(EncodeValue(key, enc), EncodeValue(value, enc));
  if (!changes.empty()) {
    undo::FileStep step(undoStore_.get(), tr("Save of %1").arg(edit_.caption));
    try {
      pages::SaveSectionEdits(ini, edit_.section.toStdString(), changes, &step);
    } catch (const std::exception& e) {
      ShowError(QString::fromUtf8(e.what()));
      return false;
    }
    Q_EMIT changeWritten();
  }
  edit_ = {};
  return true;
}

void PagesController::ConfirmLeave(std::function<void()> proceed, std::function<void()> stayed) {
  if (!edit_.active || !detail_) {
    if (proceed) proceed();
    return;
  }
  if (leaving_) return;
  leaving_ = true;
  QPointer<PagesController> self(this);
  auto answered = std::make_shared<bool>(false);
  auto decide = [self, answered, proceed, stayed](std::optional<QStringList> lines) {
    if (!self || *answered) return;
    *answered = true;
    self->leaving_ = false;
    if (!self->edit_.active) {
      if (proceed) proceed();
      return;
    }
    if (!lines) {  // the page did not answer: keep it
      if (stayed) stayed();
      return;
    }
    const QString path = ResolveFile(self->edit_.file);
    const ini::IniFile ini(path.toStdString());
    const pages::EditWrites decided =
        pages::DecideEditWrites(self->edit_.entries, *lines, ini.encoding());
    // Settled: the form goes (it could outlive a command that then changes nothing, such as a
    // reload answered No), then the interrupted command goes on.
    auto leave = [self, proceed] {
      self->edit_ = {};
      self->ShowAircraftPage(0);
      if (self && proceed) proceed();
    };
    if (decided.writes.empty() && !decided.Refused()) return leave();
    const Dialogs::Choice choice = self->dialogs().AskSaveDiscardCancel(
        self->window(), QCoreApplication::translate("hb::PagesController", "Question"),
        QCoreApplication::translate("hb::PagesController", "The aircraft has been edited. Do you want to save the changes?"));
    if (!self) return;
    if (choice == Dialogs::Choice::Discard) {
      leave();
    } else if (choice == Dialogs::Choice::Save && QFileInfo(path).isFile() &&
               self->WriteEdits(*lines, path)) {
      leave();
    } else {
      if (choice == Dialogs::Choice::Save && !QFileInfo(path).isFile())
        self->ShowError(
            QCoreApplication::translate("hb::PagesController", "The file %1 does not exist any more. Nothing has been saved.")
                .arg(self->edit_.file));
      if (stayed) stayed();
    }
  };
  detail_->FormLines([decide](const QStringList& lines) { decide(lines); });
  QTimer::singleShot(5000, this, [decide] { decide(std::nullopt); });
}

void PagesController::Print() {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  if (!dialogs().Print(window(), printer.get())) return;
  PrintTo(printer);
}

void PagesController::PrintTo(std::shared_ptr<QPrinter> printer) {
  if (!detail_ || !printer) return Q_EMIT printFinished(false);
  const QPageLayout chosen = printer->pageLayout();
  const QPageLayout layout(chosen.pageSize(), chosen.orientation(), QMarginsF(20, 20, 20, 20),
                           QPageLayout::Millimeter);
  QPointer<PagesController> self(this);
  if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
    // A PDF file is written whole or not at all.
    detail_->PrintToPdf(
        [self, printer](const QByteArray& pdf) {
          if (!self) return;
          bool ok = !pdf.isEmpty();
          if (ok) {
            try {
              files::AtomicWriteFile(printer->outputFileName().toStdString(),
                                     {pdf.constData(), size_t(pdf.size())});
            } catch (const files::WriteError& e) {
              self->ShowError(QString::fromUtf8(e.what()));
              ok = false;
            }
          } else {
            self->ShowError(QCoreApplication::translate("hb::PagesController", "The page could not be printed."));
          }
          Q_EMIT self->printFinished(ok);
        },
        layout);
    return;
  }
  detail_->PrintOn(printer, layout, [self](bool ok) {
    if (!self) return;
    if (!ok) self->ShowError(QCoreApplication::translate("hb::PagesController", "The page could not be printed."));
    Q_EMIT self->printFinished(ok);
  });
}

}  // namespace hb
