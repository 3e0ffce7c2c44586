#pragma once
// Disable and Enable on a selection of variations, without widgets: a plan that says what
// moves (for the user to confirm), and its execution, which keeps one undo step first and
// writes each aircraft's two files (the file of disabled sections first, so that a section is
// never in neither) in atomic writes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

#include "install/Install.h"

namespace hb::undo {
class UndoStore;
}

namespace hb::disable {

using install::Outcome;

// A section the simulator reads: [fltsim.number] of cfgPath.
struct SectionRef {
  QString cfgPath;
  int number = 0;
};
// A disabled section: the index-th block of cfgPath's file of disabled sections.
struct DisabledRef {
  QString cfgPath;
  std::size_t index = 0;
};

// The file of disabled sections of an aircraft.cfg.
QString DisabledPathOf(const QString& cfgPath);

struct FilePlan {
  QString cfgPath, disabledPath;
  std::string cfgBefore, disabledBefore;
  bool disabledExisted = false;
  std::string cfgAfter, disabledAfter;  // disabledAfter empty: that file goes
  QStringList moved;                    // "[fltsim.3] Title" per section, as the user sees it
  int renumbered = 0;
};

struct Plan {
  QString command;  // "Disable" or "Enable"
  std::vector<FilePlan> files;
  QString refusal;  // not empty: nothing can be done (and why)
  // The question's text: what moves, where.
  QString Question() const;
};

// Throws nothing: a file that cannot be read or no longer holds a section is the refusal.
Plan PlanDisable(const std::vector<SectionRef>& sections);
Plan PlanEnable(const std::vector<DisabledRef>& sections);
Outcome Execute(const Plan& plan, undo::UndoStore& store);

// ---- a whole aircraft: its folder moves to the folder of disabled aircraft, which neither the
// simulator nor the catalogue's search reads, and back. A note beside it there
// ("<name>.origin", its old path in UTF-8) says where Enable puts it back. Nothing is ever
// moved over anything.
inline constexpr const char* kOriginSuffix = ".origin";

struct AircraftPlan {
  QString command;  // "Disable" or "Enable"
  QString from, to;
  QString notePath;
  QByteArray note;  // the note's bytes (Disable writes them, Enable finds them)
  QString refusal;
  QString Question() const;
};
// folder: the aircraft's folder (that of its aircraft.cfg); searched: the folders the catalogue
// searches, none of which may hold the folder of disabled aircraft.
AircraftPlan PlanDisableAircraft(const QString& folder, const QString& disabledRoot,
                                 const QStringList& searched);
// cfgPath: an aircraft.cfg below the folder of disabled aircraft.
AircraftPlan PlanEnableAircraft(const QString& cfgPath, const QString& disabledRoot);
// Several aircraft of one command in one undo step; one that cannot move puts back those moved.
Outcome Execute(const std::vector<AircraftPlan>& plans, undo::UndoStore& store);

}  // namespace hb::disable
