#pragma once
// The aircraft list: texture variations grouped by aircraft in the grouped list view `View`,
// in one of three styles (0 List, 1 List with Images, 2 Gallery). Owns the thumbnail list
// AirIcons and AirIcons2 (the blue disc). AirIcons holds, for a variation with a thumbnail,
// only the name of its picture: the pictures on screen (and a screen ahead) are made on
// workers and kept in a bounded cache; variations without one share the placeholder.
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "common/ImageList.h"
#include "common/ItemRef.h"

namespace hb {

class Catalogue;
class CatalogueThumbnails;
class GroupedListView;
class ImageSource;
struct ThumbnailRecord;

class AircraftList {
 public:
  // Called by ShowAll when one aircraft could not be added (its position in SortedAircraft
  // and its airtype); the others are added all the same.
  using FailureReport = std::function<void(int position, const QString& airtype)>;

  AircraftList(GroupedListView* view, const Catalogue& catalogue);
  ~AircraftList();

  // Empties the list (Clear), stops there (ClearOnly), else adds aircraft sectionIndex as one
  // group of its variations.
  void UpdateAircraftView(int sectionIndex, bool clear, bool clearOnly);
  // Every aircraft in SortedAircraft order, then group view on and the current style.
  // Returns the number of variations listed.
  int ShowAll(const FailureReport& failed = {});
  // Sets the view style; items, groups, order and selection stay.
  void SetListStyle(int style);
  int ListSortMode() const { return listSortMode_; }

  // The variations of every aircraft whose airtype equals that of aircraft sectionIndex
  // (SameTrimmedText), one group each, in catalogue order.
  void ShowAirtype(int sectionIndex);
  // Selects the first item, in list order, of variation variationIndex; false when none.
  bool SelectVariation(int variationIndex);
  // Selects the item of that variation of that aircraft; false when the list has none.
  bool SelectVariation(int sectionIndex, int variationIndex);

  // Only the given variations (sectionIndex, variationIndex) of the whole catalogue, grouped
  // by aircraft as ShowAll groups them, in the current style. The list is filled with every
  // aircraft first when it holds less (the selected variation stays selected); after that the
  // other items are only hidden, so each further call costs no refill. Returns the number listed.
  int ShowOnly(const std::vector<std::pair<int, int>>& variations);
  // Every item of the list shown again (ends ShowOnly).
  void ShowEveryItem();
  // The list holds every aircraft (ShowAll was the last fill).
  bool ShowsAll() const { return showsAll_; }

  bool SelectedItem(NodeRef& ref, QString& caption) const;
  // The list selects several (Shift, Ctrl, Ctrl+A): the selected variations as (aircraft
  // index, variation index), in list order, and how many there are.
  std::vector<std::pair<int, int>> SelectedVariations() const;
  int SelectedCount() const;
  // Selects the shown items of these variations (others deselected); current: the one to
  // make current when it is among them.
  void SelectVariations(const std::vector<std::pair<int, int>>& variations,
                        std::pair<int, int> current = {-1, -1});
  // Shows image at once for the items of AirIcons position imageIndex (a new thumbnail).
  void ReplaceThumbnail(int imageIndex, const QImage& image);
  int ItemCount() const;

  GroupedListView* View() const { return view_; }
  const ImageListPtr& AirIcons() const { return airIcons_; }
  const ImageListPtr& AirIcons2() const { return airIcons2_; }
  // Where AirIcons' pictures come from (tests, benchmarks).
  ImageSource* Thumbnails() const;
  // The background thumbnailer of the catalogue shown (or none): a variation whose picture
  // it still makes shows the "being made" placeholder until it arrives, and the ones on
  // screen are asked of it first.
  void SetThumbnailer(CatalogueThumbnails* thumbnailer);

 private:
  // Every variation of the aircraft, or only those named in `only` (ascending).
  void AddAircraft(int sectionIndex, const std::vector<int>* only = nullptr);

  class ThumbnailSource;
  void ThumbnailsMade(const QList<ThumbnailRecord*>& records, const QList<QImage>& pictures);

  GroupedListView* view_;
  const Catalogue& catalogue_;
  std::unique_ptr<ThumbnailSource> thumbnails_;
  ImageListPtr airIcons_;
  ImageListPtr airIcons2_;
  int listSortMode_ = 0;
  bool showsAll_ = false;
  std::vector<int> itemOf_;  // flat variation number -> item index, for ShowOnly
};

}  // namespace hb
