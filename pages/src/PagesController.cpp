#include "hb/PagesController.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryFile>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include "hb/Catalogue.h"
#include "hb/Dialogs.h"
#include "hb/EventLog.h"
#include "hb/HtmlView.h"
#include "hb/MainContext.h"
#include "hb/SimulatorPath.h"
#include "hb/Thumbnail.h"
#include "hb/files.h"
#include "hb/inifile.h"
#include "hb/tevro_parse.h"
#include "hb/tevro_xml.h"
#include "hb/textcodec.h"

namespace hb {

namespace {

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

QString DecodeValue(const std::string& bytes, text::Encoding enc) {
  return Q(text::Decode(bytes, enc));
}

std::string EncodeValue(const QString& s, text::Encoding enc) {
  return text::Encode(s.toStdU16String(), enc);
}

QString Trimmed(const QString& s) { return Q(Trim(s.toStdU16String())); }

// The file as the catalogue names it, or its spelling on disk when only the letter case differs
// (aircraft come from a case-blind platform).
QString ResolveFile(const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isFile()) return path;
  if (auto found = files::ResolveCaseInsensitive(path.toStdString()))
    return QString::fromStdString(*found);
  return path;
}

QString FolderPart(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

const QString kTitleError = QStringLiteral("Error");

// Marks the controller busy while a command runs, so a second click that arrives meanwhile (the
// question and the form reading run nested event loops) is ignored.
class BusyGuard {
 public:
  explicit BusyGuard(bool& flag) : flag_(flag), owner_(!flag) { flag_ = true; }
  ~BusyGuard() {
    if (owner_) flag_ = false;
  }
  bool owner() const { return owner_; }

 private:
  bool& flag_;
  bool owner_;
};

}  // namespace

PagesController::PagesController(MainContext& context, HtmlView* html, HtmlView* detailView,
                                 QObject* parent)
    : QObject(parent), ctx_(context), html_(html), detail_(detailView) {
  simulatorPath = [] { return FindSimulatorPath(); };
}

PagesController::~PagesController() = default;

void PagesController::AssignPage(HtmlView* viewer, const QString& html) {
  WriteLog(u"Assign Page to %s", {viewer ? viewer->objectName() : QString()});
  if (viewer) viewer->SetPage(html);
}

void PagesController::ShowError(const QString& text) {
  CurrentDialogs().ShowMessage(ctx_.Window(), kTitleError, text, Dialogs::Icon::Critical);
}

void PagesController::SwitchToHomePage() {
  QWidget* window = ctx_.Window();
  if (!window) return;
  if (QObject* pages = window->findChild<QObject*>(QStringLiteral("APages")))
    pages->setProperty("currentIndex", 0);
}

void PagesController::ShowHomePage() {
  WriteLog(u"Executing Home Page");
  SwitchToHomePage();
  try {
    const QString tmpl = LoadResourceText(QStringLiteral("html_welcome"));
    pages::HomeChecks checks;
    checks.noFolders = ctx_.Catalog().SearchFolders.isEmpty();
    ini::IniFile& settings = ctx_.Settings();
    const QString callsigns =
        DecodeValue(settings.ReadString("Global", "CSCallsign", ""), settings.encoding());
    checks.noCallsignFile = callsigns.isEmpty() || !QFileInfo(callsigns).isFile();
    const QString simulator = simulatorPath ? simulatorPath() : QString();
    checks.noSimulator = IsBlank(simulator.toStdU16String());
    AssignPage(html_, pages::BuildHomePage(tmpl, checks));
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void PagesController::AssignNoSelectionPage() {
  edit_ = {};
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
    TItemRef ref;
    QString caption;
    if (!ctx_.SelectedItem(ref, caption)) return AssignNoSelectionPage();
    WriteLog(u"Executing ShowAircraft with SX=%d NX=%d",
             {int(ref.SectionIndex), int(ref.VariationIndex)});
    const pages::PageMode pageMode = mode == 1 ? pages::PageMode::Edit : pages::PageMode::Display;
    const QString tmpl = LoadResourceText(QStringLiteral("html_detail"));

    Catalogue& catalogue = ctx_.Catalog();
    TtvXMLNode* aircraft = catalogue.Aircraft(ref.SectionIndex);
    TtvXMLNode* variation = catalogue.Variation(ref.SectionIndex, ref.VariationIndex);
    const TAirData* data = catalogue.AirData(ref.SectionIndex, ref.VariationIndex);
    if (!aircraft || !variation) return AssignNoSelectionPage();

    pages::DetailContent content;
    content.caption = caption;
    const QString thumbnail = data ? data->ThumbnailFile : QString();
    content.folder = FolderPart(thumbnail);
    content.thumbUrl = QString::fromLatin1(HtmlView::FileUrl(thumbnail).toEncoded());
    content.airType = Q(aircraft->AttributeValue(u"airtype"));
    content.airModel = Q(aircraft->AttributeValue(u"airmodel"));
    content.airCategory = Q(aircraft->AttributeValue(u"aircategory"));

    const QString file = Q(variation->AttributeValue(u"FileName"));
    const QString section = QStringLiteral("fltsim.") + Q(variation->AttributeValue(u"FileGroupIndex"));
    const std::string sec = section.toStdString();
    const ini::IniFile ini(ResolveFile(file).toStdString());
    const text::Encoding enc = ini.encoding();
    content.description = DecodeValue(ini.ReadString(sec, "description", "No description"), enc);
    for (const std::string& key : ini.ReadSectionKeys(sec))
      content.rows.emplace_back(DecodeValue(key, enc), DecodeValue(ini.ReadString(sec, key, ""), enc));

    pages::DetailPage page = pages::BuildDetailPage(tmpl, pageMode, content);
    edit_ = {};
    if (pageMode == pages::PageMode::Edit)
      edit_ = EditState{true, ref, file, section, std::move(page.fields)};
    AssignPage(detail_, page.html);
  } catch (const std::exception& e) {
    ShowError(QString::fromUtf8(e.what()));
  }
}

void PagesController::DetailViewObjectClick(const QString& onclick) {
  BusyGuard busy(busy_);
  if (!busy.owner()) return;
  TItemRef ref;
  QString caption;
  if (!ctx_.SelectedItem(ref, caption)) return;
  TAirData* data = ctx_.Catalog().AirData(ref.SectionIndex, ref.VariationIndex);
  if (!data) return;
  const QString source = data->HasThumbnail ? data->ThumbnailFile : data->Folder;
  const std::u16string command = onclick.toStdU16String();
  auto is = [&](std::u16string_view name) { return SameTrimmedText(command, name); };

  if (is(u"OpenAircraftFolder")) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(FolderPart(source)));
  } else if (is(u"EditAircraft")) {
    ShowAircraftPage(1);
  } else if (is(u"EditAircraft:Save")) {
    const SaveResult result = SaveAircraftEdits();
    // A refused write keeps the form and the user's edits on screen.
    if (result != SaveResult::WriteRefused) ShowAircraftPage(0);
  } else if (is(u"EditAircraft:Cancel")) {
    ShowAircraftPage(0);
  } else if (is(u"ChangeThumbnail")) {
    const QString folder = FolderPart(data->ThumbnailFile);
    const QString chosen = CurrentDialogs().OpenPicture(
        ctx_.Window(), QString(), QFileInfo(folder).isDir() ? folder : data->Folder,
        QStringLiteral("JPEG-Grafikdatei (*.jpg)"));
    if (chosen.isEmpty()) return;
    pages::ReplaceThumbnail(chosen, *data);
    LoadThumbnail(*data);
    ctx_.ReplaceListThumbnail(ref.ImageIndex, ThumbnailOf(*data));
    ShowAircraftPage(0);
  }
}

PagesController::SaveResult PagesController::SaveAircraftEdits() {
  if (!CurrentDialogs().AskYesNo(
          ctx_.Window(), QStringLiteral("Question"),
          QStringLiteral("Do you really want to change this aircraft? Note: Only the selected "
                         "variation of this aircraft will be changed.")))
    return SaveResult::NotConfirmed;
  TItemRef ref;
  QString caption;
  TtvXMLNode* variation = nullptr;
  if (ctx_.SelectedItem(ref, caption))
    variation = ctx_.Catalog().Variation(ref.SectionIndex, ref.VariationIndex);
  if (!variation) {
    ShowNoSelectionPage();
    return SaveResult::NoSelection;
  }
  const QString file = Q(variation->AttributeValue(u"FileName"));
  const QString section = QStringLiteral("fltsim.") + Q(variation->AttributeValue(u"FileGroupIndex"));
  const QString path = ResolveFile(file);
  if (!QFileInfo(path).isFile()) {
    CurrentDialogs().ShowMessage(
        ctx_.Window(), kTitleError,
        QStringLiteral("The file %1 does not exist any more. Nothing has been saved.").arg(file),
        Dialogs::Icon::Warning);
    return SaveResult::FileMissing;
  }

  // The form as it stood when Save was clicked; asked for only when called otherwise.
  std::optional<QStringList> lines;
  if (detail_) lines = detail_->ClickedFormLines();
  if (detail_ && !lines) lines = detail_->FormLinesBlocking();
  if (!lines) {
    ShowError(QStringLiteral("The edited values could not be read from the page. Nothing has "
                             "been saved."));
    return SaveResult::WriteRefused;
  }

  // Only fields whose text differs from the text the form was built with are written: a value
  // the reading rules altered (outer quotes dropped, cut at 2,047) stays as it is in the file.
  const bool known = edit_.active && edit_.ref == ref && edit_.file == file &&
                     edit_.section == section;
  auto unchanged = [&](int index, const QString& name, const QString& text) {
    if (!known) return false;
    if (index < int(edit_.fields.size()) && edit_.fields[index].name == name)
      return edit_.fields[index].text == text;
    for (const pages::FormField& f : edit_.fields)
      if (f.name == name) return f.text == text;
    return false;
  };

  ini::IniFile ini(path.toStdString());
  const text::Encoding enc = ini.encoding();
  const std::string sec = section.toStdString();
  std::vector<std::u16string> existing;
  for (const std::string& key : ini.ReadSectionKeys(sec)) existing.push_back(text::Decode(key, enc));

  std::vector<std::pair<std::string, std::string>> changes;
  for (int i = 0; i < lines->size(); ++i) {
    const QString& line = (*lines)[i];
    const qsizetype eq = line.indexOf(u'=');
    const QString rawKey = eq < 0 ? line : line.left(eq);
    const QString rawValue = eq < 0 ? QString() : line.mid(eq + 1);
    if (unchanged(i, rawKey, rawValue)) continue;
    const std::u16string key = Trim(rawKey.toStdU16String());
    if (IsBlank(key)) continue;
    // A line break typed into the text area is stored as the simulator's "\n", so the key
    // stays on one line.
    const QString value = Trimmed(pages::DescriptionFromEditText(rawValue));
    const bool present = std::any_of(existing.begin(), existing.end(), [&](const std::u16string& k) {
      return SameTrimmedText(k, key);
    });
    if (!present) continue;
    changes.emplace_back(text::Encode(key, enc), EncodeValue(value, enc));
  }
  if (changes.empty()) {
    edit_ = {};
    return SaveResult::Written;
  }
  try {
    ini.WriteValues(sec, changes, true);
  } catch (const files::WriteError& e) {
    ShowError(QString::fromUtf8(e.what()));
    return SaveResult::WriteRefused;
  }
  edit_ = {};
  return SaveResult::Written;
}

void PagesController::Print() {
  auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
  if (!CurrentDialogs().Print(ctx_.Window(), printer.get())) return;
  PrintTo(printer);
}

void PagesController::PrintTo(std::shared_ptr<QPrinter> printer) {
  if (!detail_ || !printer) return Q_EMIT printFinished(false);
  const QPageLayout chosen = printer->pageLayout();
  const QPageLayout layout(chosen.pageSize(), chosen.orientation(), QMarginsF(20, 20, 20, 20),
                           QPageLayout::Millimeter);
  QPageRanges ranges;
  ranges.addRange(1, 9999);
  QPointer<PagesController> self(this);
  detail_->PrintToPdf(
      [self, printer](const QByteArray& pdf) {
        if (!self) return;
        bool ok = !pdf.isEmpty();
        if (ok && printer->outputFormat() == QPrinter::PdfFormat &&
            !printer->outputFileName().isEmpty()) {
          try {
            files::AtomicWriteFile(printer->outputFileName().toStdString(),
                                   {pdf.constData(), size_t(pdf.size())});
          } catch (const files::WriteError& e) {
            self->ShowError(QString::fromUtf8(e.what()));
            ok = false;
          }
        } else if (ok) {
          ok = PrintPdfOnPrinter(pdf, *printer);
          if (!ok) self->ShowError(QStringLiteral("The page could not be printed."));
        } else {
          self->ShowError(QStringLiteral("The page could not be printed."));
        }
        Q_EMIT self->printFinished(ok);
      },
      layout, ranges);
}

bool PrintPdfOnPrinter(const QByteArray& pdf, QPrinter& printer) {
  // QPdfDocument reads a file synchronously; a device would load in the background.
  QTemporaryFile temp;
  if (!temp.open() || temp.write(pdf) != pdf.size() || !temp.flush()) return false;
  QPdfDocument doc;
  if (doc.load(temp.fileName()) != QPdfDocument::Error::None || doc.pageCount() < 1) return false;
  printer.setFullPage(true);  // the PDF carries the margins
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const int dpi = std::min(printer.resolution(), 300);
  for (int i = 0; i < doc.pageCount(); ++i) {
    if (i > 0 && !printer.newPage()) return false;
    const QSizeF points = doc.pagePointSize(i);
    const QSize pixels((points * dpi / 72.0).toSize());
    const QImage image = doc.render(i, pixels);
    if (image.isNull()) return false;
    const QRect target = painter.viewport();
    painter.setWindow(0, 0, target.width(), target.height());
    painter.drawImage(QRect(QPoint(0, 0), target.size()), image);
  }
  return painter.end();
}

}  // namespace hb
