#include "catalogue/CatalogueBrowser.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>

#include "catalogue/BackgroundBuild.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "common/Application.h"
#include "common/Dialogs.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "common/Icons.h"
#include "common/ListViewUtils.h"
#include "common/ProgressWindow.h"
#include "common/ThumbnailProgress.h"

namespace hb {

CatalogueBrowser::CatalogueBrowser(CommandContext context, Catalogue& catalogue,
                                   ini::IniFile& settings, Widgets widgets, QObject* parent)
    : Command(std::move(context), parent),
      catalogue_(catalogue),
      settings_(settings),
      widgets_(widgets),
      tree_(widgets.tree),
      list_(widgets.list, catalogue) {
  reload_ = new QAction(icons::Reload(), tr("&Reload"), this);
  reload_->setObjectName(QStringLiteral("actReload"));
  reload_->setShortcut(QKeySequence(Qt::Key_F5));
  connect(reload_, &QAction::triggered, this, &CatalogueBrowser::Reload);
  Place(reload_, {{Spot::FileMenu, 11}, {Spot::MainToolBar, 12}});

  styles_ = new QActionGroup(this);
  styles_->setExclusive(true);
  const std::pair<QString, const char*> styles[] = {
      {tr("List"), "actList"}, {tr("List with Images"), "actListImages"}, {tr("Gallery"), "actGallery"}};
  for (int style = 0; style < 3; ++style) {
    auto* a = new QAction(styles[style].first, this);
    a->setObjectName(QLatin1String(styles[style].second));
    a->setCheckable(true);
    a->setChecked(style == 0);
    styles_->addAction(a);
    connect(a, &QAction::triggered, this, [this, style] { SetListStyle(style); });
    Place(a, {});  // in the style button's menu
  }
  PlaceWidget([this](QWidget* bar) { return MakeTreeViewButton(bar); }, {{Spot::TreeToolBar, 10}});
  PlaceWidget([this](QWidget* bar) { return MakeStyleButton(bar); }, {{Spot::ListToolBar, 20}});

  connect(widgets_.tree, &QTreeWidget::itemClicked, this, &CatalogueBrowser::TreeClick);
  widgets_.tree->installEventFilter(this);
  connect(widgets_.list, &GroupedListView::listClicked, this, &CatalogueBrowser::itemActivated);
  connect(widgets_.list, &GroupedListView::listKeyReleased, this,
          &CatalogueBrowser::itemKeyReleased);
}

CatalogueBrowser::~CatalogueBrowser() = default;

QAction* CatalogueBrowser::styleAction(int style) const {
  const QList<QAction*> all = styles_->actions();
  return style >= 0 && style < all.size() ? all[style] : nullptr;
}

QWidget* CatalogueBrowser::MakeCounters(QWidget* parent) {
  QFont bold = parent->font();
  bold.setBold(true);
  auto* installed = new QLabel(tr("Aircrafts Installed"), parent);
  aircraftCount_ = new QLabel(QStringLiteral("0"), parent);
  aircraftCount_->setObjectName(QStringLiteral("aircraftCount"));
  aircraftCount_->setFont(bold);
  auto* separator = new QFrame(parent);
  separator->setFrameShape(QFrame::VLine);
  separator->setFrameShadow(QFrame::Sunken);
  auto* variations = new QLabel(tr("Variations"), parent);
  variationCount_ = new QLabel(QStringLiteral("0"), parent);
  variationCount_->setObjectName(QStringLiteral("variationCount"));
  variationCount_->setFont(bold);
  auto* counters = new QWidget(parent);
  auto* row = new QHBoxLayout(counters);
  row->setContentsMargins(6, 0, 6, 0);
  row->setSpacing(6);
  row->addWidget(installed);
  row->addWidget(aircraftCount_);
  row->addSpacing(4);
  row->addWidget(separator);
  row->addSpacing(4);
  row->addWidget(variations);
  row->addWidget(variationCount_);
  return counters;
}

QToolButton* CatalogueBrowser::MakeStyleButton(QWidget* parent) const {
  auto* styles = new QMenu(parent);
  styles->setObjectName(QStringLiteral("StyleMenu"));
  styles->addAction(styleAction(0));
  styles->addSeparator();
  styles->addAction(styleAction(1));
  styles->addAction(styleAction(2));
  styles->setAccessibleName(tr("View style"));
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("StyleButton"));
  button->setIcon(icons::TreeIcon(3));
  button->setPopupMode(QToolButton::InstantPopup);
  button->setMenu(styles);
  button->setToolTip(tr("View"));
  button->setAccessibleName(tr("View style"));
  return button;
}

QToolButton* CatalogueBrowser::MakeTreeViewButton(QWidget* parent) const {
  auto* menu = new QMenu(tr("View"), parent);
  menu->setObjectName(QStringLiteral("TreeViewMenu"));
  auto* modes = new QActionGroup(menu);
  const QString grouped = tr("Grouped");
  for (const QString& caption : {tr("Categories"), grouped, tr("Explorer")}) {
    QAction* a = menu->addAction(caption);
    a->setCheckable(true);
    a->setChecked(caption == grouped);
    modes->addAction(a);
  }
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("TreeViewButton"));
  button->setText(tr("View"));
  button->setIcon(icons::TreeIcon(3));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setMenu(menu);
  button->setEnabled(false);
  return button;
}

std::optional<NodeRef> CatalogueBrowser::Selected() const {
  NodeRef ref;
  QString caption;
  if (!list_.SelectedItem(ref, caption)) return std::nullopt;
  return ref;
}

void CatalogueBrowser::SelectFirstListed() {
  const GroupedListModel* model = widgets_.list->ListModel();
  for (int r = 0; r < model->rowCount(); ++r)
    if (const int item = model->ItemOfRow(r); item >= 0 && model->ItemShown(item)) {
      widgets_.list->SelectItem(item);
      Q_EMIT itemActivated();
      return;
    }
}

Selection CatalogueBrowser::CurrentSelection() const {
  Selection out;
  NodeRef ref;
  if (list_.SelectedItem(ref, out.caption)) out.current = ref;
  out.variations = list_.SelectedVariations();
  return out;
}

void CatalogueBrowser::SelectItem(const NodeRef& ref) {
  GroupedListModel* model = widgets_.list->ListModel();
  for (int i = 0; i < model->ItemCount(); ++i) {
    const NodeRef item = model->ItemRef(i);
    if (item.SectionIndex == ref.SectionIndex && item.VariationIndex == ref.VariationIndex)
      return widgets_.list->SelectItem(i);
  }
}

void CatalogueBrowser::Guarded(std::function<void()> proceed, std::function<void()> stayed) {
  if (guard_) return guard_(std::move(proceed), std::move(stayed));
  proceed();
}

bool CatalogueBrowser::eventFilter(QObject* watched, QEvent* event) {
  // Enter on a tree node does what a click does, for those who move through the tree by keys;
  // so does moving the current node with a key, once the tree has moved it.
  if (watched == widgets_.tree && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      TreeClick();
      return true;
    }
    // Compared, never dereferenced: the tree may have been rebuilt by then.
    QTreeWidgetItem* before = widgets_.tree->currentItem();
    QTimer::singleShot(0, this, [this, before] {
      QTreeWidgetItem* now = widgets_.tree->currentItem();
      if (now && now != before) TreeClick();
    });
  }
  return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// The build

void CatalogueBrowser::Reload() {
  Guarded([this] {
    if (dialogs().AskYesNo(window(), tr("Question"),
                          tr("Do you really want to reload the database?")))
      Build();
  });
}

void CatalogueBrowser::Build() {
  if (job_ || closed_) return;  // one build at a time, none once the window is closed
  // The records it fills go with the catalogue shown; the next build's thumbnailer goes on.
  StopThumbnails();
  WriteLog(u"Allocation Application");
  // One reading of the registry for this build: its lists, the welcome page and Options.
  catalogue_.Registry = std::make_shared<const RegistrySnapshot>();
  Q_EMIT buildStarting();
  if (progress_) {
    progress_->SetCancellable(true);
    progress_->ShowCentred();
    // The keyboard goes with it, so Escape (or Space on Cancel) stops the build at once; a
    // long search (a list naming a big folder) shows nothing else for a while.
    progress_->activateWindow();
    progress_->progressBar->setValue(0);
    progress_->SetCaption(tr("Compiling List..."));
  }
  // The new catalogue is built aside; the one shown stays until it is complete.
  // The simulator's lists are read on the build's thread, as they are at this moment.
  BuildOptions options;
  options.cache = catalogue_.Thumbnails;
  options.thumbnailsLater = true;  // the window comes first, the pictures as they are made
  options.followed = simulators::FollowedOf(settings_);
  options.registry = catalogue_.Registry;
  job_ = new BackgroundBuild(SearchFoldersOf(settings_), options, this);
  connect(job_, &BackgroundBuild::headline, this, [this](const QString& text) {
    if (progress_) progress_->SetHeadline(text);
  });
  connect(job_, &BackgroundBuild::progress, this,
          [this](const QString& caption, int position, int maximum) {
            if (!progress_) return;
            progress_->SetProgress(caption, position, maximum);
            // The web viewers come to life during the first build, and making them can put
            // the main window back on top of the progress window; lift it again now and then.
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (progress_->isVisible() && now - progressRaised_ > 250) {
              progress_->raise();
              progressRaised_ = now;
            }
          });
  connect(job_, &BackgroundBuild::finished, this, &CatalogueBrowser::HandOver);
  Q_EMIT stateChanged();
  job_->Start();
}

void CatalogueBrowser::HandOver() {
  std::unique_ptr<Catalogue> built = job_->TakeCatalogue();
  job_->deleteLater();  // this runs inside its signal
  job_ = nullptr;
  Q_EMIT buildHandedOver();
  if (built) catalogue_.Swap(*built);
  aircraftCount_->setText(QString::number(catalogue_.Database.ChildCount()));
  if (progress_) progress_->SetCaption(tr("Initializing Database..."));
  UpdateTree(0);
  ReleaseInBackground(std::move(built));  // the catalogue shown before, no longer referred to
  StartThumbnails();
  EndBuild(true, false);
}

QWidget* CatalogueBrowser::MakeThumbnailProgress(QWidget* parent) {
  if (!thumbnailProgress_) thumbnailProgress_ = new ThumbnailProgress(parent);
  return thumbnailProgress_;
}

void CatalogueBrowser::StartThumbnails() {
  StopThumbnails();
  if (closed_ || job_ || catalogue_.PendingThumbnails.empty()) return;
  thumbnails_ = new CatalogueThumbnails(catalogue_, catalogue_.Thumbnails, 0, this);
  list_.SetThumbnailer(thumbnails_);
  if (thumbnailProgress_) {
    connect(thumbnails_, &CatalogueThumbnails::progress, thumbnailProgress_,
            &ThumbnailProgress::SetProgress);
    thumbnailProgress_->SetProgress(0, thumbnails_->Total());
  }
  connect(thumbnails_, &CatalogueThumbnails::finished, this, &CatalogueBrowser::StopThumbnails);
  thumbnails_->Start();
}

void CatalogueBrowser::StopThumbnails() {
  if (!thumbnails_) return;
  thumbnails_->Stop();
  list_.SetThumbnailer(nullptr);
  thumbnails_->deleteLater();  // it may be the sender
  thumbnails_ = nullptr;
  if (thumbnailProgress_) thumbnailProgress_->SetProgress(0, 0);
}

void CatalogueBrowser::MakeThumbnailFirst(const std::optional<NodeRef>& ref) {
  if (!thumbnails_ || !ref) return;
  if (const ThumbnailRecord* data = catalogue_.AirData(ref->SectionIndex, ref->VariationIndex);
      data && data->ThumbnailPending)
    thumbnails_->MakeNow(data);
}

void CatalogueBrowser::CancelBuild() { StopBuild(false); }

void CatalogueBrowser::StopBuild(bool closing) {
  if (!job_) return;
  job_->Cancel();
  job_->deleteLater();
  job_ = nullptr;
  WriteLog(u"Catalogue build cancelled.");
  // At start-up nothing was shown yet: the tree then shows the empty catalogue.
  if (!closing && widgets_.tree->topLevelItemCount() == 0) UpdateTree(0);
  EndBuild(false, closing);
}

void CatalogueBrowser::EndBuild(bool completed, bool closing) {
  if (progress_) {
    const bool hadKeyboard = progress_->isActiveWindow();
    progress_->hide();
    progress_->SetCancellable(false);
    // And back to the window, where the user goes on.
    if (hadKeyboard && !closing && window()) window()->activateWindow();
  }
  Q_EMIT stateChanged();
  Q_EMIT buildEnded(completed, closing);
}

// ---------------------------------------------------------------------------------------------
// Tree and list

void CatalogueBrowser::UpdateTree(int mode) {
  const int variations = tree_.UpdateTree(catalogue_, mode, [this] { ShowAll(); });
  variationCount_->setText(QString::number(variations));
}

void CatalogueBrowser::TreeClick() {
  // The list is refilled: an edit form with changed fields asks first.
  Guarded([this] {
    WriteLog(u"Trying TreeClick");
    const QList<QTreeWidgetItem*> selected = widgets_.tree->selectedItems();
    NodeRef ref;
    if (selected.isEmpty() || !AircraftTree::ItemRefOf(selected.constFirst(), ref)) return;
    Q_EMIT listPageWanted();
    Q_EMIT aboutToRefill();
    const int sx = ref.SectionIndex;
    const int nx = ref.VariationIndex;
    WriteLog(u"Execute TreeClick with SX=%d NX=%d", {sx, nx});
    if (sx == -2) {
      ShowAll();
      return;
    }
    if (nx == -2) {
      list_.ShowAirtype(sx);
    } else {
      list_.UpdateAircraftView(sx, true, false);
      if (nx != -1 && list_.SelectVariation(nx)) Q_EMIT itemActivated();
    }
    EnableGroupView(widgets_.list, true);
    SetListStyle(list_.ListSortMode());
    Q_EMIT refilled(Selected().has_value());
    Q_EMIT stateChanged();
  });
}

bool CatalogueBrowser::RelistTreeSelection() {
  const QList<QTreeWidgetItem*> selected = widgets_.tree->selectedItems();
  NodeRef ref;
  if (selected.isEmpty() || !AircraftTree::ItemRefOf(selected.constFirst(), ref) ||
      ref.SectionIndex == -2)
    return false;
  TreeClick();
  return true;
}

void CatalogueBrowser::ShowAll() {
  Q_EMIT aboutToRefill();
  const int listed = list_.ShowAll([this](int k, const QString& airtype) {
    dialogs().ShowMessage(window(), ApplicationTitle(),
                         FormatLog(u"Could not add %d = %s", {k, airtype}),
                         Dialogs::Icon::Warning);
  });
  // The counter names what the list holds after it was filled with everything.
  variationCount_->setText(QString::number(listed));
  Q_EMIT refilled(Selected().has_value());
  Q_EMIT stateChanged();
}

void CatalogueBrowser::ShowAllAs(int style) {
  ShowAll();
  SetListStyle(style);
  Q_EMIT listPageWanted();
}

void CatalogueBrowser::ShowAllKeepingSelection() {
  const std::optional<NodeRef> selected = Selected();
  ShowAll();
  if (!selected) return;
  SelectItem(*selected);
  if (Selected()) Q_EMIT itemActivated();
}

void CatalogueBrowser::SetListStyle(int style) {
  list_.SetListStyle(style);
  // The radio items always name the style on show, however it was chosen.
  if (QAction* mark = styleAction(style)) mark->setChecked(true);
}

void CatalogueBrowser::SelectListVariation(int sectionIndex, int variationIndex) {
  if (BuildRunning() || !catalogue_.Variation(sectionIndex, variationIndex)) return;
  Q_EMIT aboutToRefill();
  list_.UpdateAircraftView(sectionIndex, true, false);
  EnableGroupView(widgets_.list, true);
  SetListStyle(list_.ListSortMode());
  Q_EMIT listPageWanted();
  if (list_.SelectVariation(variationIndex)) Q_EMIT itemActivated();
  widgets_.list->setFocus();
}

void CatalogueBrowser::Relist(const std::vector<int>& sectionIndexes, bool airtype) {
  if (sectionIndexes.empty()) return;
  Q_EMIT aboutToRefill();
  if (airtype) {
    list_.ShowAirtype(sectionIndexes.front());
  } else {
    widgets_.list->BeginUpdate();
    list_.UpdateAircraftView(sectionIndexes.front(), true, false);
    for (std::size_t i = 1; i < sectionIndexes.size(); ++i)
      list_.UpdateAircraftView(sectionIndexes[i], false, false);
    widgets_.list->EndUpdate();
  }
  EnableGroupView(widgets_.list, true);
  SetListStyle(list_.ListSortMode());
  Q_EMIT refilled(Selected().has_value());
  Q_EMIT stateChanged();
}

}  // namespace hb
