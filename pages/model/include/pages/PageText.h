#pragma once
// Page text of the welcome page and the aircraft detail page, built from the templates of
// hb_resources. Pure text functions: no widgets, no viewer, so they are tested headless.
//
// Every value that comes from a file goes into a page HTML-escaped, in display and edit mode
// alike, so it shows as itself and an edit field gives it back unchanged.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "pages/EditWrites.h"

namespace hb::pages {

// A template name that is no resource: a fault of the build.
class ResourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Logs "Resource Access to %s" and returns the resource as lines, each line (the last
// included) followed by CR LF. Throws ResourceError for a name that is no resource.
QString LoadResourceText(const QString& name);

// The bytes a viewer gets for a picture or style-sheet source: for a source beginning with
// "@", the resource named by the text behind the last backslash or colon (case ignored);
// nothing for any other source and for a name that is no resource.
std::optional<QByteArray> HtmlViewRequestFile(QStringView source);

// Replaces each "{NAME}" of the template whose NAME is in values, in one pass: text that a
// value brings in is never searched again, so a value holding "{AIR_USER}" stays as it is.
QString FillTemplate(QStringView tmpl, const std::vector<std::pair<QString, QString>>& values);

// Welcome page. Each flag is a failed check; the rows follow in the order of the flags.
struct HomeChecks {
  bool noFolders = false;       // no aircraft folder configured
  bool noCallsignFile = false;  // CSCallsign names no existing file
  bool noSimulator = false;     // FindSimulatorPath is blank
};
// The attention box, or empty text when no check failed.
QString AttentionBox(const HomeChecks& checks);
// What the catalogue follows besides the user's own folders.
struct FollowedInfo {
  QString simulator;  // empty: it follows no simulator's lists
  int folders = 0;    // folders those lists added to the last build
};
// The box that says so under the attention box, or empty text when no simulator is followed.
QString FollowedBox(const FollowedInfo& followed);
QString BuildHomePage(const QString& welcomeTemplate, const HomeChecks& checks,
                      const FollowedInfo& followed = {});

enum class PageMode { Display = 0, Edit = 1 };

// The button cells of a mode, concatenated.
QString ButtonText(PageMode mode);

// Display mode: the value escaped. Edit mode: the one-line field (kind 0) or the text area
// (kind 1) holding it; the field is appended to fields when fields is given.
QString MakeEditField(PageMode mode, const QString& value, const QString& key, int kind,
                      std::vector<FormField>* fields = nullptr);

// What the detail page shows; values as read, not escaped.
struct DetailContent {
  QString caption;      // {AIRCRAFT_NAME}, {CAPTION}
  QString folder;       // {AIRCRAFT_FOLDER}
  QString thumbUrl;     // {AIRCRAFT_THUMB}: the viewer's URL of the thumbnail file
  QString airType;      // {AIR_C0..2}, through MakeDisplayName
  QString airModel;
  QString airCategory;
  QString description;  // "No description" when the key is absent
  std::vector<std::pair<QString, QString>> rows;  // key name as read, value; file order
};

struct DetailPage {
  QString html;
  std::vector<FormField> fields;  // edit mode: description first, then every row, in page order
};

// Fills the detail template. Rows whose key is "description" (by SameTrimmedText) are left out.
DetailPage BuildDetailPage(const QString& detailTemplate, PageMode mode,
                           const DetailContent& content);

}  // namespace hb::pages
