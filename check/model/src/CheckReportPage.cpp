#include "check/CheckReportPage.h"

#include "check/ReportColumns.h"
#include "common/HtmlEscape.h"

#include <algorithm>

namespace hb::check {
namespace {

// Rows shown per section; the CSV holds them all. Keeps the page far below what the viewer
// takes in one piece.
constexpr int kRowsShown = 300;

// Escaped, and cut to a length that keeps the page bounded whatever the files hold (a value
// may be 2,047 characters long); the CSV keeps the whole text.
QString E(const QString& s) {
  constexpr qsizetype kCellChars = 300;
  return HtmlEscape(s.size() > kCellChars ? s.left(kCellChars) + u'\u2026' : s);
}

QString Head() {
  return QStringLiteral(
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n"
      "<html lang=\"en\"><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
      "charset=utf-8\">\r\n<link rel=\"Stylesheet\" type=\"text/css\" href=\"@html_css\">\r\n"
      "<title>Check Catalogue</title>\r\n<style>table.check{border-collapse:collapse;width:100%}"
      "table.check td,table.check th{border-bottom:1px solid #d0d8e4;padding:2px 6px;"
      "text-align:left;vertical-align:top;font-size:9pt}table.check th{background:#e8eef7}"
      "h2{margin-top:18px;margin-bottom:4px}.none{color:#4a6a2a}.note{color:#555}</style>\r\n"
      "</head><body class=\"main\"><div style=\"padding:10px 30px\">\r\n"
      "<h1>Check Catalogue</h1>\r\n");
}

// A link that selects the finding's variation; plain text when it names none.
QString Selecting(const Finding& f, const QString& text, std::size_t index) {
  if (f.sectionIndex < 0) return E(text);
  return QStringLiteral("<a href=\"CheckSelect:%1\">%2</a>")
      .arg(index)
      .arg(E(text.trimmed().isEmpty() ? QStringLiteral("(no name)") : text));
}

}  // namespace

QString SectionAnchor(Kind kind) { return QStringLiteral("findings-%1").arg(int(kind)); }

QString ReportPage(const Report& report, qint64 elapsedMs) {
  QString out = Head();
  out += QStringLiteral("<p>%1 variations in %2 files checked in %3 ms: %4 findings. "
                        "<a href=\"CheckSaveCsv\">Save as CSV</a> &middot; "
                        "<a href=\"CheckCatalogue\">Check again</a> &middot; "
                        "<a href=\"CheckHome\">Home</a></p>\r\n")
             .arg(report.variations)
             .arg(report.files)
             .arg(elapsedMs)
             .arg(report.findings.size());
  // The counts first, so a long section does not hide the others; each leads to its section.
  out += QStringLiteral("<table class=\"check\" style=\"width:auto\">");
  for (int k = 0; k < kKindCount; ++k)
    out += QStringLiteral("<tr><td><a href=\"#%1\">%2</a></td><td><b>%3</b></td></tr>")
               .arg(SectionAnchor(Kind(k)), E(KindName(Kind(k))))
               .arg(report.Count(Kind(k)));
  out += QStringLiteral("</table>\r\n");
  if (std::any_of(report.findings.begin(), report.findings.end(),
                  [](const Finding& f) { return f.unreadSection; }))
    out += QStringLiteral(
        "<p class=\"note\">Sections the simulator never reads are checked like the others: "
        "their findings are marked (unread section): the simulator meets them once the "
        "file is renumbered.</p>\r\n");
  for (int k = 0; k < kKindCount; ++k) {
    const Kind kind = Kind(k);
    const int count = report.Count(kind);
    out += QStringLiteral("<h2><a name=\"%1\"></a>%2 (%3)</h2>\r\n")
               .arg(SectionAnchor(kind), E(KindName(kind)))
               .arg(count);
    if (kind == Kind::DuplicateTitle)
      out += QStringLiteral(
          "<p class=\"note\">Titles are never changed automatically: AI flight plans name "
          "variations by their title. Edit a title on the variation's page.</p>\r\n");
    if (kind == Kind::UnreadSection && !report.renumber.empty()) {
      out += QStringLiteral("<p class=\"note\">Renumber gives the sections of a file the "
                            "numbers 0, 1, 2, ... and changes nothing but those header "
                            "lines.</p>\r\n<ul>\r\n");
      const std::size_t files = std::min<std::size_t>(report.renumber.size(), kRowsShown);
      for (std::size_t i = 0; i < files; ++i)
        out += QStringLiteral("<li>%1 (%2 headers) <a href=\"CheckRenumber:%3\">Renumber</a>"
                              "</li>\r\n")
                   .arg(E(report.renumber[i].file))
                   .arg(report.renumber[i].changes.size())
                   .arg(i);
      out += QStringLiteral("</ul>\r\n");
      if (report.renumber.size() > files)
        out += QStringLiteral("<p class=\"note\">%1 more files: check again after these.</p>\r\n")
                   .arg(report.renumber.size() - files);
    }
    if (count == 0) {
      out += QStringLiteral("<p class=\"none\">None found.</p>\r\n");
      continue;
    }
    out += QStringLiteral("<table class=\"check\"><tr>");
    for (const ReportColumn& c : ReportColumns())
      if (c.OnPage(kind)) out += u"<th>" + QLatin1StringView(c.caption) + u"</th>";
    out += QStringLiteral("</tr>\r\n");
    int shown = 0;
    for (std::size_t i = 0; i < report.findings.size(); ++i) {
      const Finding& f = report.findings[i];
      if (f.kind != kind) continue;
      if (++shown > kRowsShown) break;
      out += QStringLiteral("<tr>");
      for (const ReportColumn& c : ReportColumns())
        if (c.OnPage(kind))
          out += u"<td>" + (c.selects ? Selecting(f, c.value(f), i) : E(c.value(f))) + u"</td>";
      out += QStringLiteral("</tr>\r\n");
    }
    out += QStringLiteral("</table>\r\n");
    if (count > kRowsShown)
      out += QStringLiteral("<p class=\"note\">%1 more are in the CSV file.</p>\r\n")
                 .arg(count - kRowsShown);
  }
  out += QStringLiteral("</div></body></html>\r\n");
  return out;
}

QString ProgressPage(int done, int total) {
  return Head() + QStringLiteral("<p>Checking the catalogue: %1 of %2 files read ...</p>"
                                 "</div></body></html>\r\n")
                      .arg(done)
                      .arg(total);
}

}  // namespace hb::check
