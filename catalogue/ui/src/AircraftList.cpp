/*
 * Fills a grouped list view from the catalogue tree, one group per aircraft and one item per
 * variation, and feeds its pictures in as they get made. Every fill goes through
 * UpdateAircraftView to AddAircraft, which stores a NodeRef (aircraft, variation, AirIcons
 * position) on each item; selection, filtering and style changes all read that ref back.
 * SetListStyle turns the stored position into the image shown, so ShowAll calls it after filling.
 * Items, AirIcons positions, pending keys and the ShowOnly index refer to one another and are
 * cleared together.
 */
#include "catalogue/AircraftList.h"

#include <QMultiHash>
#include <QPointer>
#include <algorithm>
#include <set>

#include "aircraftcfg/Paths.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueThumbnails.h"
#include "catalogue/DisplayName.h"
#include "common/EventLog.h"
#include "common/GroupedListView.h"
#include "common/Icons.h"
#include "common/ListViewUtils.h"
#include "text/TextHelpers.h"
#include "thumbs/ThumbLoader.h"

namespace hb {
// The list's thumbnails, made on demand by the loader's workers; those still being made come
// from the background thumbnailer, which takes the ones on screen first.
class AircraftList::ThumbnailSource : public ImageSource {
 public:
  explicit ThumbnailSource(std::shared_ptr<thumbs::ThumbStore> store)
      : loader_(PlaceholderThumbnail(), std::move(store)) {
    connect(&loader_, &thumbs::ThumbLoader::arrived, this, &ImageSource::arrived);
  }
  QImage Find(const QByteArray& key) override { return loader_.Find(key); }
  // With nothing pending the request passes through unchanged. Otherwise keys are split: pending
  // ones go to the thumbnailer, the rest to the loader, with the on-screen and ahead order kept.
  // For keys A, B on screen and C ahead with B pending, the thumbnailer is asked for B and the
  // loader for A, then C.
  void Want(const QList<QByteArray>& onScreen, const QList<QByteArray>& ahead) override {
    if (pending_.isEmpty()) return loader_.Want(onScreen, ahead);
    // The thumbnailer's pictures land in the loader's memory: room for all that is wanted.
    loader_.Reserve(int(onScreen.size() + ahead.size()));
    QList<QByteArray> screen, next, made;
    for (const QList<QByteArray>* list : {&onScreen, &ahead}) {
      for (const QByteArray& key : *list) {
        if (!pending_.contains(key)) {
          (list == &onScreen ? screen : next).append(key);
        } else {
          made.append(key);
        }
      }
    }
    // A QPointer reads as null once the thumbnailer is destroyed, hence the test before each use.
    if (thumbnailer_) thumbnailer_->Prefer(made);
    if (!screen.isEmpty() || !next.isEmpty()) loader_.Want(screen, next);
  }
  bool Pending(const QByteArray& key) const override { return pending_.contains(key); }
  QImage PendingPicture() const override { return PendingThumbnail(); }

  thumbs::ThumbLoader loader_;
  // Several variations can yield the same key, so one key may map to more than one position.
  QMultiHash<QByteArray, int> pending_;  // key -> its AirIcons positions
  QPointer<CatalogueThumbnails> thumbnailer_;
};

namespace {

// Brackets a batch of list changes: painting is suspended and the items are sorted once,
// and the bracket is closed on every way out, also when a step throws.
class ListUpdate {
 public:
  // Brackets nest: ShowAll holds one while UpdateAircraftView and SetListStyle open their own, so
  // the view must resume painting only at the outermost EndUpdate.
  explicit ListUpdate(GroupedListView* view) : view_(view) { view_->BeginUpdate(); }
  ~ListUpdate() { view_->EndUpdate(); }
  ListUpdate(const ListUpdate&) = delete;
  ListUpdate& operator=(const ListUpdate&) = delete;

 private:
  GroupedListView* view_;
};

}  // namespace

AircraftList::AircraftList(GroupedListView* view, const Catalogue& catalogue)
    : view_(view),
      catalogue_(catalogue),
      airIcons_(std::make_shared<ImageList>(QSize(180, 90))),
      airIcons2_(std::make_shared<ImageList>(QSize(16, 16))) {
  thumbnails_ = std::make_unique<ThumbnailSource>(catalogue.Thumbnails);
  airIcons_->SetSource(thumbnails_.get());
  // The disc is position 0, the index SetListStyle gives every item in style 0.
  airIcons2_->Add(icons::BlueDisc());
  view_->SetSmallImages(airIcons2_);
  view_->SetLargeImages(airIcons2_);
  view_->SetMultiSelection(true);
}

// The image list is shared with the view and with callers of AirIcons, so it can outlive this
// object; its plain pointer to the source is cleared before the source is destroyed.
AircraftList::~AircraftList() { airIcons_->SetSource(nullptr); }

ImageSource* AircraftList::Thumbnails() const { return thumbnails_.get(); }

void AircraftList::SetThumbnailer(CatalogueThumbnails* thumbnailer) {
  // The previous thumbnailer must stop reporting here, or its pictures would still be taken in
  // after the switch.
  if (thumbnails_->thumbnailer_) thumbnails_->thumbnailer_->disconnect(thumbnails_.get());
  thumbnails_->thumbnailer_ = thumbnailer;
  if (!thumbnailer) return;
  // The source is the connection's context object, so the connection ends with it and the lambda
  // cannot run on a destroyed list.
  QObject::connect(thumbnailer, &CatalogueThumbnails::made, thumbnails_.get(),
                   [this](const QList<ThumbnailRecord*>& records, const QList<QImage>& pictures) {
                     ThumbnailsMade(records, pictures);
                   });
}

void AircraftList::ThumbnailsMade(const QList<ThumbnailRecord*>& records,
                                  const QList<QImage>& pictures) {
  ThumbnailSource& source = *thumbnails_;
  if (source.pending_.isEmpty()) return;
  bool shown = false;
  for (qsizetype i = 0; i < records.size(); ++i) {
    const ThumbnailRecord* record = records.at(i);
    // The key must be built exactly as in AddAircraft, or the waiting positions are not found.
    // Records that are not listed have no positions and are skipped.
    const QByteArray key = thumbs::KeyFor(record->ThumbnailFile, record->Stamp);
    const QList<int> positions = source.pending_.values(key);
    if (positions.isEmpty()) continue;
    source.pending_.remove(key);
    shown = true;
    // A record that turned out to have no thumbnail gets the placeholder at each waiting position;
    // otherwise the picture enters the loader's memory under its key, where Find looks it up.
    if (!record->HasThumbnail) {
      for (int position : positions) airIcons_->Replace(position, PlaceholderThumbnail());
    } else if (i < pictures.size() && !pictures.at(i).isNull()) {
      source.loader_.Insert(key, pictures.at(i));
    }
  }
  // One signal serves the whole batch. It is also sent when a picture came back null: that key is
  // no longer pending, so the next Want asks the loader for it.
  if (shown) Q_EMIT source.arrived();
}

void AircraftList::UpdateAircraftView(int sectionIndex, bool clear, bool clearOnly) {
  WriteLog(u"Updating AircraftView SectionIndex=%d", {sectionIndex});
  ListUpdate update(view_);
  GroupedListModel* model = view_->ListModel();
  if (clear) {
    showsAll_ = false;
    // The index holds item numbers, which clearing makes meaningless; empty tells ShowOnly to
    // rebuild it.
    itemOf_.clear();
    model->ClearItems();
    airIcons_->Clear();
    // Pending entries name AirIcons positions and must go with them, or a late picture would be
    // applied to a newly added item.
    thumbnails_->pending_.clear();
    RemoveAllGroups(view_);
    // Callers that only clear pass -1 as sectionIndex; returning here keeps it from reaching
    // AddAircraft, which needs a real aircraft.
    if (clearOnly) return;
  }
  AddAircraft(sectionIndex);
}

void AircraftList::AddAircraft(int sectionIndex, const std::vector<int>* only) {
  GroupedListModel* model = view_->ListModel();
  const TreeNode* aircraft = catalogue_.Database.Child(sectionIndex);
  // The aircraft's index doubles as the group's id, which MoveItemToGroup uses below.
  AddGroup(
      view_,
      MakeDisplayName(aircraft->AttributeText(u"airtype"), aircraft->AttributeText(u"airmodel")),
      sectionIndex);
  const int count = only ? int(only->size()) : aircraft->ChildCount();
  for (int k = 0; k < count; ++k) {
    const int i = only ? (*only)[std::size_t(k)] : k;
    const TreeNode* variation = aircraft->Child(i);
    // A missing child is skipped without renumbering, so VariationIndex stays the child's position
    // in the tree.
    if (!variation) continue;
    const int item = model->AddItem();
    model->SetCaption(item, VariationCaption(variation));
    // A variation whose record was never made counts as one without a thumbnail.
    const auto* record = static_cast<const ThumbnailRecord*>(variation->Data);
    // Only the picture's name: it is made when it comes on screen.
    int picture = 0;
    if (record && (record->HasThumbnail || record->ThumbnailPending)) {
      const QByteArray key = thumbs::KeyFor(record->ThumbnailFile, record->Stamp);
      picture = airIcons_->AddKey(key);
      if (record->ThumbnailPending) thumbnails_->pending_.insert(key, picture);
    } else {
      picture = airIcons_->Add(PlaceholderThumbnail());
    }
    model->SetSubItem(item, record ? aircraftcfg::FolderOf(record->ThumbnailFile)
                                   : aircraftcfg::FolderOf(variation->AttributeText(u"FileName")));
    MoveItemToGroup(view_, sectionIndex, item);
    // The picture's position is kept in the ref because style 0 overwrites the item's image index
    // with 0.
    model->SetItemRef(item, NewItemRef(sectionIndex, i, picture));
  }
}

int AircraftList::ShowAll(const FailureReport& failed) {
  WriteLog(u"Executing ShowAll");
  ListUpdate update(view_);
  UpdateAircraftView(-1, true, true);
  RemoveAllGroups(view_);
  const auto& sorted = catalogue_.SortedAircraft;
  for (int k = 0; k < static_cast<int>(sorted.size()); ++k) {
    // One failing aircraft does not end the fill; whatever it had added before the exception stays
    // listed.
    try {
      UpdateAircraftView(sorted[k].Index, false, false);
    } catch (const std::exception&) {
      if (failed) failed(k, sorted[k].Key);
    }
  }
  EnableGroupView(view_, true);
  SetListStyle(listSortMode_);
  // Set last, since the clearing above resets it.
  showsAll_ = true;
  return ItemCount();
}

int AircraftList::ShowOnly(const std::vector<std::pair<int, int>>& variations) {
  const NodeTree& db = catalogue_.Database;
  if (!showsAll_) {
    // The variation selected stays selected across the refill, so the search can hide it and
    // list it again.
    NodeRef ref;
    QString caption;
    const bool selected = SelectedItem(ref, caption);
    ShowAll();
    if (selected) SelectVariation(ref.SectionIndex, ref.VariationIndex);
  }
  // Flat numbers of the variations, aircraft after aircraft.
  std::vector<int> offset(std::size_t(db.ChildCount()) + 1, 0);
  // Running totals: aircraft with 2, 3 and 1 variations give offsets 0, 2, 5, 6, so variation 1 of
  // aircraft 1 has flat number 2 + 1 = 3.
  for (int k = 0; k < db.ChildCount(); ++k)
    offset[std::size_t(k) + 1] = offset[std::size_t(k)] + db.Child(k)->ChildCount();
  GroupedListModel* model = view_->ListModel();
  // Built on the first filter after a fill and reused until the list is cleared.
  if (itemOf_.empty() && model->ItemCount() > 0) {
    itemOf_.assign(std::size_t(offset.back()), -1);
    for (int i = 0; i < model->ItemCount(); ++i) {
      const NodeRef ref = model->ItemRef(i);
      if (ref.SectionIndex < 0 || ref.SectionIndex >= db.ChildCount()) continue;
      const int flat = offset[std::size_t(ref.SectionIndex)] + ref.VariationIndex;
      if (ref.VariationIndex >= 0 && flat < offset[std::size_t(ref.SectionIndex) + 1])
        itemOf_[std::size_t(flat)] = i;
    }
  }
  std::vector<bool> shown(std::size_t(model->ItemCount()), false);
  int listed = 0;
  for (const auto& [section, variation] : variations) {
    if (section < 0 || section >= db.ChildCount() || variation < 0) continue;
    const int flat = offset[std::size_t(section)] + variation;
    // The next aircraft's offset is the limit: with offsets 0, 2, 5, 6, variation 3 of aircraft 1
    // would give 5, which belongs to aircraft 2.
    if (flat >= offset[std::size_t(section) + 1] || std::size_t(flat) >= itemOf_.size()) continue;
    const int item = itemOf_[std::size_t(flat)];
    // A variation named twice is counted once.
    if (item >= 0 && !shown[std::size_t(item)]) {
      shown[std::size_t(item)] = true;
      ++listed;
    }
  }
  ListUpdate update(view_);
  model->SetShownItems(shown);
  return listed;
}

void AircraftList::ShowEveryItem() {
  ListUpdate update(view_);
  view_->ListModel()->SetShownItems({});
}

// Leaves showsAll_ false, so a following ShowOnly refills the whole list first.
void AircraftList::ShowAirtype(int sectionIndex) {
  ListUpdate update(view_);
  UpdateAircraftView(-1, true, true);
  const NodeTree& db = catalogue_.Database;
  const std::u16string airtype = db.Child(sectionIndex)->AttributeValue(u"airtype");
  for (int i = 0; i < db.ChildCount(); ++i)
    if (SameTrimmedText(db.Child(i)->AttributeValue(u"airtype"), airtype))
      UpdateAircraftView(i, false, false);
}

void AircraftList::SetListStyle(int style) {
  WriteLog(u"Executing LVSort with Sortmode %d", {style});
  {
    ListUpdate update(view_);
    const ImageListPtr& images = style == 0 ? airIcons2_ : airIcons_;
    view_->SetSmallImages(images);
    view_->SetLargeImages(images);
    GroupedListModel* model = view_->ListModel();
    const int count = model->ItemCount();
    // An item whose ref holds position 7 shows image 0 in style 0 and image 7 in the other styles.
    for (int i = 0; i < count; ++i)
      model->SetImageIndex(i, style == 0 ? 0 : model->ItemRef(i).ImageIndex);
    view_->SetViewStyle(style == 2 ? GroupedListView::ViewStyle::Icon
                                   : GroupedListView::ViewStyle::Report);
  }
  listSortMode_ = style;
}

bool AircraftList::SelectVariation(int sectionIndex, int variationIndex) {
  const GroupedListModel* model = view_->ListModel();
  for (int i = 0; i < model->ItemCount(); ++i) {
    const NodeRef ref = model->ItemRef(i);
    if (ref.SectionIndex == sectionIndex && ref.VariationIndex == variationIndex) {
      view_->SelectItem(i);
      return true;
    }
  }
  return false;
}

// Variation numbers restart with each aircraft, so with several aircraft listed the first group
// having that number wins.
bool AircraftList::SelectVariation(int variationIndex) {
  const GroupedListModel* model = view_->ListModel();
  for (int i = 0; i < model->ItemCount(); ++i) {
    if (model->ItemRef(i).VariationIndex == variationIndex) {
      view_->SelectItem(i);
      return true;
    }
  }
  return false;
}

// With nothing selected, ref and caption are left untouched.
bool AircraftList::SelectedItem(NodeRef& ref, QString& caption) const {
  const int item = view_->SelectedItem();
  if (item < 0) return false;
  ref = view_->ListModel()->ItemRef(item);
  caption = view_->ListModel()->Caption(item);
  return true;
}

std::vector<std::pair<int, int>> AircraftList::SelectedVariations() const {
  std::vector<std::pair<int, int>> out;
  const GroupedListModel* model = view_->ListModel();
  for (const int item : view_->SelectedItems()) {
    const NodeRef ref = model->ItemRef(item);
    out.emplace_back(ref.SectionIndex, ref.VariationIndex);
  }
  return out;
}

int AircraftList::SelectedCount() const { return view_->SelectedCount(); }

void AircraftList::SelectVariations(const std::vector<std::pair<int, int>>& variations,
                                    std::pair<int, int> current) {
  std::set<std::pair<int, int>> wanted(variations.begin(), variations.end());
  const GroupedListModel* model = view_->ListModel();
  std::vector<int> items;
  int currentItem = -1;
  for (int i = 0; i < model->ItemCount(); ++i) {
    const NodeRef ref = model->ItemRef(i);
    const std::pair<int, int> at(ref.SectionIndex, ref.VariationIndex);
    // Items hidden by ShowOnly are passed over, so a selection never includes what the user cannot
    // see.
    if (!wanted.count(at) || !model->ItemShown(i)) continue;
    items.push_back(i);
    if (at == current) currentItem = i;
  }
  view_->SelectItems(items, currentItem);
}

void AircraftList::ReplaceThumbnail(int imageIndex, const QImage& image) {
  // A picture given whole is no longer being made.
  const QByteArray key = airIcons_->KeyAt(imageIndex);
  // Only this position's entry goes; other positions with the same key keep it pending.
  if (!key.isEmpty()) thumbnails_->pending_.remove(key, imageIndex);
  airIcons_->Replace(imageIndex, image);
  view_->ImagesChanged();
}

// Counts hidden items too, unlike the number ShowOnly returns.
int AircraftList::ItemCount() const { return view_->ListModel()->ItemCount(); }

}  // namespace hb
