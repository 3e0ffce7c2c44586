#pragma once
// The links of the HTML pages, routed once to the feature that handles them. A target is
// matched whole, trimmed and in any letter case; a prefix route takes every other target that
// starts with it (the check report's links start with "Check").
#include <QString>
#include <functional>
#include <vector>

namespace hb {

class LinkRoutes {
 public:
  using Handler = std::function<void(const QString& target)>;

  void Add(const QString& target, Handler handler);
  void AddPrefix(const QString& prefix, Handler handler);
  // Runs the handler src is routed to (whole targets first); false when there is none.
  bool Route(const QString& src) const;

 private:
  struct Entry {
    QString target;
    bool prefix;
    Handler handler;
  };
  std::vector<Entry> routes_;
};

// What the welcome page's and the check report's links lead to.
struct PageLinkHandlers {
  std::function<void(int style)> listAircraft;  // 0 List, 1 List with Images, 2 Gallery
  std::function<void()> callsigns;
  std::function<void()> options;
  std::function<void()> manual;
  std::function<void()> checkCatalogue;
  std::function<void(const QString& link)> checkReport;  // trimmed
};
// The table of the pages' links.
LinkRoutes PageLinks(const PageLinkHandlers& handlers);

// The manual beside the executable, opened by the desktop's handler. Returns what to tell the
// user when it is missing or nothing on the desktop can open it; empty when it was opened.
QString ManualPath(const QString& exeFolder);
QString OpenManual(const QString& exeFolder);

}  // namespace hb
