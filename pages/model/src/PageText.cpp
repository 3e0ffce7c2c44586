#include "pages/PageText.h"

#include "catalogue/DisplayName.h"
#include "common/EventLog.h"
#include "resources/Resources.h"
#include "text/TextHelpers.h"

namespace hb::pages {

QString LoadResourceText(const QString& name) {
  WriteLog(u"Resource Access to %s", {name});
  const std::optional<QByteArray> bytes = resources::Find(name);
  if (!bytes) throw ResourceError("Resource " + name.toStdString() + " not found");
  // The templates are 8-bit text of the system code page; they hold ASCII only.
  const QString text = QString::fromLatin1(*bytes);
  QString out;
  out.reserve(text.size() + text.size() / 16 + 2);
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype end = start;
    while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
    out += QStringView(text).sliced(start, end - start);
    out += QLatin1StringView("\r\n");
    if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
  return out;
}

std::optional<QByteArray> HtmlViewRequestFile(QStringView source) {
  if (source.isEmpty() || source[0] != u'@') return std::nullopt;
  QStringView name = source.sliced(1);
  const qsizetype cut = std::max(name.lastIndexOf(u'\\'), name.lastIndexOf(u':'));
  if (cut >= 0) name = name.sliced(cut + 1);
  return resources::Find(name);
}

QString HtmlEscape(QStringView text) {
  QString out;
  out.reserve(text.size() + 8);
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'&': out += QLatin1StringView("&amp;"); break;
      case u'<': out += QLatin1StringView("&lt;"); break;
      case u'>': out += QLatin1StringView("&gt;"); break;
      case u'"': out += QLatin1StringView("&quot;"); break;
      case u'\'': out += QLatin1StringView("&#39;"); break;
      default: out += c;
    }
  }
  return out;
}

QString FillTemplate(QStringView tmpl, const std::vector<std::pair<QString, QString>>& values) {
  QString out;
  out.reserve(tmpl.size() + 1024);
  qsizetype pos = 0;
  while (pos < tmpl.size()) {
    const qsizetype open = tmpl.indexOf(u'{', pos);
    if (open < 0) break;
    const qsizetype close = tmpl.indexOf(u'}', open + 1);
    if (close < 0) break;
    const QStringView name = tmpl.sliced(open + 1, close - open - 1);
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const auto& v) { return v.first == name; });
    if (it == values.end()) {
      out += tmpl.sliced(pos, open + 1 - pos);
      pos = open + 1;
      continue;
    }
    out += tmpl.sliced(pos, open - pos);
    out += it->second;
    pos = close + 1;
  }
  out += tmpl.sliced(pos);
  return out;
}

QString AttentionBox(const HomeChecks& checks) {
  QString rows;
  if (checks.noFolders)
    rows += QLatin1StringView(
        "<tr><td class=\"graybox2\"><b>Notice:</b> Before you can start working with Hangarbook "
        "you have to configure the directories settings in the Options Dialog.<a "
        "href=\"OpenOptions\"><b>Click here to open the Options Dialog.</b></a></td></tr>");
  if (checks.noCallsignFile)
    rows += QLatin1StringView(
        "<tr><td class=\"graybox2\"><b>Notice:</b> Before you can configure the airline "
        "callsigns you have to configure the airlines.cfg in the Options Dialog.<a "
        "href=\"OpenOptions\"><b>Click here to open the Options Dialog.</b></a></td></tr>");
  if (checks.noSimulator)
    rows += QLatin1StringView(
        "<tr><td class=\"graybox2\"><b>Warning:</b> Microsoft&trade; Flightsimulator&trade; X "
        "was not found on your computer. Some features probably don not work or encounters "
        "malfunctions.To solve this problem please install Microsoft&trade; "
        "Flightsimulator&trade; X.</td></tr>");
  if (rows.isEmpty()) return {};
  return QLatin1StringView(
             "<hr size=\"1\" color=\"#999999\" style=\"padding-bottom:5px\"><table "
             "border=\"0\"><tr><td class=\"graybox\"><table><tr><td><img "
             "src=\"@html_images_warn0\"></td><td><b>One ore more item(s) need your "
             "attention</b></td></tr></table></td></tr></table>") +
         QLatin1StringView("<table border=\"0\">") + rows +
         QLatin1StringView("</table><br><br>");
}

QString FollowedBox(const FollowedInfo& followed) {
  if (followed.simulator.isEmpty()) return {};
  const QString folders = followed.folders == 1 ? QStringLiteral("1 folder")
                                                : QStringLiteral("%1 folders").arg(followed.folders);
  return QLatin1StringView("<table border=\"0\"><tr><td class=\"graybox2\"><b>Simulator:</b> "
                           "The catalogue follows the aircraft folders of ") +
         HtmlEscape(followed.simulator) + QLatin1StringView(": its lists added ") + folders +
         QLatin1StringView(" to your own. <a href=\"OpenOptions\">Options</a></td></tr>"
                           "</table><br>");
}

QString BuildHomePage(const QString& welcomeTemplate, const HomeChecks& checks,
                      const FollowedInfo& followed) {
  return FillTemplate(welcomeTemplate, {{QStringLiteral("WARNMSG"),
                                         AttentionBox(checks) + FollowedBox(followed)}});
}

QString ButtonText(PageMode mode) {
  if (mode == PageMode::Display)
    return QStringLiteral(
        "<td><input type=\"button\" value=\"Open Folder\" onclick=\"OpenAircraftFolder\"></td>"
        "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Edit Aircraft\" "
        "onclick=\"EditAircraft\"></td>"
        "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Change Thumbnail\" "
        "onclick=\"ChangeThumbnail\"></td>");
  return QStringLiteral(
      "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Save\" "
      "onclick=\"EditAircraft:Save\"></td>"
      "<td style=\"padding-left:3px\"><input type=\"button\" value=\"Cancel\" "
      "onclick=\"EditAircraft:Cancel\"></td>");
}

QString MakeEditField(PageMode mode, const QString& value, const QString& key, int kind,
                      std::vector<FormField>* fields) {
  if (mode == PageMode::Display) return HtmlEscape(value);
  if (kind == 1) {
    const QString text = DescriptionToEditText(value);
    if (fields) fields->push_back({AsParsed(key), AsParsed(text)});
    // The parser drops one line break right after <textarea>; a text that starts with one
    // gets a spare, so the field still holds it.
    const QString lead = text.startsWith(u'\n') ? QStringLiteral("\n") : QString();
    // aria-label: a screen reader names the field as the page labels it.
    return QLatin1StringView("<textarea name=\"") + HtmlEscape(key) +
           QLatin1StringView("\" rows=\"10\" style=\"width:450px\" aria-label=\"") +
           HtmlEscape(MakeDisplayName(key, QString())) + QLatin1StringView("\">") + lead +
           HtmlEscape(text) + QLatin1StringView("</textarea>");
  }
  if (fields) fields->push_back({AsParsed(key), AsParsed(value)});
  return QLatin1StringView("<input type=\"text\" name=\"") + HtmlEscape(key) +
         QLatin1StringView("\" value=\"") + HtmlEscape(value) +
         QLatin1StringView("\" size=\"45\" aria-label=\"") +
         HtmlEscape(MakeDisplayName(key, QString())) + QLatin1StringView("\">");
}

DetailPage BuildDetailPage(const QString& detailTemplate, PageMode mode,
                           const DetailContent& content) {
  DetailPage page;
  const bool edit = mode == PageMode::Edit;
  QString description;
  if (edit) {
    description = MakeEditField(mode, content.description, QStringLiteral("description"), 1,
                                &page.fields);
  } else {
    description = HtmlEscape(content.description);
    description.replace(QLatin1StringView("\\n"), QLatin1StringView("<br>"));
  }
  QString rows;
  for (const auto& [key, value] : content.rows) {
    if (SameTrimmedText(key.toStdU16String(), u"description")) continue;
    rows += QLatin1StringView("<tr><td class=\"td0\">") +
            HtmlEscape(MakeDisplayName(key, QString())) +
            QLatin1StringView("</td><td class=\"td1\">") +
            MakeEditField(mode, value, key, 0, &page.fields) +
            QLatin1StringView("</td></tr>");
  }
  const QString caption = HtmlEscape(content.caption);
  page.html = FillTemplate(
      detailTemplate,
      {{QStringLiteral("BUTTONS"), ButtonText(mode)},
       {QStringLiteral("BUTTONS2"), QString()},
       {QStringLiteral("AIRCRAFT_NAME"), caption},
       {QStringLiteral("AIRCRAFT_FOLDER"), HtmlEscape(content.folder)},
       {QStringLiteral("AIRCRAFT_THUMB"), HtmlEscape(content.thumbUrl)},
       {QStringLiteral("AIRCRAFT_THUMB_NAME"), QString()},
       {QStringLiteral("AIR_C0"), HtmlEscape(MakeDisplayName(content.airType, QString()))},
       {QStringLiteral("AIR_C1"), HtmlEscape(MakeDisplayName(content.airModel, QString()))},
       {QStringLiteral("AIR_C2"), HtmlEscape(MakeDisplayName(content.airCategory, QString()))},
       {QStringLiteral("CAPTION"), caption},
       {QStringLiteral("DESCRIPTION"), description},
       {QStringLiteral("AIR_USER"), rows}});
  return page;
}

}  // namespace hb::pages
