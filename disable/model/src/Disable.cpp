#include "disable/Disable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <map>

#include "aircraftcfg/Paths.h"
#include "common/EventLog.h"
#include "disable/DisabledSections.h"
#include "files/fileio.h"
#include "files/files.h"
#include "text/textcodec.h"
#include "undo/Trash.h"
#include "undo/UndoStore.h"

namespace hb::disable {
namespace {
using aircraftcfg::NativePath;
using aircraftcfg::ShownPath;

QString Decoded(const std::string& raw, const std::string& file) {
  return QString::fromStdU16String(text::Decode(raw, text::DetectEncoding(file)));
}

QString Moved(const std::string& header, const std::optional<std::string>& title,
              const std::string& file) {
  QString s = Decoded(header, file).trimmed();
  if (title && !title->empty()) s += QLatin1Char(' ') + Decoded(*title, file);
  return s;
}

struct Read {
  std::string cfg, disabled;
  bool disabledExisted = false;
};
std::optional<Read> ReadBoth(const QString& cfgPath, QString* why) {
  Read r;
  auto cfg = files::ReadFile(NativePath(cfgPath));
  if (!cfg) {
    *why = QStringLiteral("\"%1\" cannot be read.").arg(ShownPath(cfgPath));
    return std::nullopt;
  }
  r.cfg = std::move(*cfg);
  const QString dp = DisabledPathOf(cfgPath);
  if (QFileInfo::exists(dp)) {
    auto d = files::ReadFile(NativePath(dp));
    if (!d) {
      *why = QStringLiteral("\"%1\" cannot be read.").arg(ShownPath(dp));
      return std::nullopt;
    }
    r.disabled = std::move(*d);
    r.disabledExisted = true;
  }
  return r;
}

Outcome Fail(const QString& command, const QString& message) {
  WriteLog(u"%s refused: %s", {command, message});
  return {false, message};
}

}  // namespace

QString DisabledPathOf(const QString& cfgPath) {
  return QFileInfo(cfgPath).path() + QLatin1Char('/') + QLatin1String(kDisabledFileName);
}

QString Plan::Question() const {
  QStringList lines;
  const bool disable = command == QLatin1String("Disable");
  for (const FilePlan& f : files) {
    lines << (disable ? QStringLiteral("From %1 to %2:") : QStringLiteral("From %1 back to %2:"))
                 .arg(ShownPath(disable ? f.cfgPath : f.disabledPath),
                      ShownPath(disable ? f.disabledPath : f.cfgPath));
    for (const QString& m : f.moved) lines << QStringLiteral("    ") + m;
    if (f.renumbered > 0)
      lines << QStringLiteral("    (%1 sections of aircraft.cfg are renumbered)").arg(f.renumbered);
  }
  lines << (disable ? QStringLiteral("Their texture folders stay where they are.")
                    : QString());
  return lines.join(QLatin1Char('\n')).trimmed();
}

// A file's plan before any section moves: both files as they stand.
template <typename Read>
FilePlan Unchanged(const QString& cfgPath, const Read& read) {
  FilePlan f;
  f.cfgPath = cfgPath;
  f.disabledPath = DisabledPathOf(cfgPath);
  f.cfgBefore = f.cfgAfter = read.cfg;
  f.disabledBefore = f.disabledAfter = read.disabled;
  f.disabledExisted = read.disabledExisted;
  return f;
}

Plan PlanDisable(const std::vector<SectionRef>& sections) {
  Plan plan;
  plan.command = QStringLiteral("Disable");
  std::map<QString, std::vector<int>> byFile;
  for (const auto& s : sections) byFile[s.cfgPath].push_back(s.number);
  for (auto& [cfgPath, numbers] : byFile) {
    auto read = ReadBoth(cfgPath, &plan.refusal);
    if (!read) return plan;
    FilePlan f = Unchanged(cfgPath, *read);
    // The highest first: the lower numbers stay where they were.
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    QStringList moved;
    for (int n : numbers) {
      const Disabling d = DisableSection(f.cfgAfter, f.disabledAfter, n);
      if (!d.found) {
        plan.refusal = QStringLiteral("\"%1\" holds no [fltsim.%2] section the simulator reads.")
                           .arg(ShownPath(cfgPath))
                           .arg(n);
        return plan;
      }
      f.renumbered = std::max(f.renumbered, int(d.renumbered.size()));
      moved.prepend(Moved(d.header, d.title, f.cfgBefore));
      f.cfgAfter = d.cfgAfter;
      f.disabledAfter = d.disabledAfter;
    }
    f.moved = moved;
    plan.files.push_back(std::move(f));
  }
  return plan;
}

Plan PlanEnable(const std::vector<DisabledRef>& sections) {
  Plan plan;
  plan.command = QStringLiteral("Enable");
  std::map<QString, std::vector<std::size_t>> byFile;
  for (const auto& s : sections) byFile[s.cfgPath].push_back(s.index);
  for (auto& [cfgPath, indexes] : byFile) {
    auto read = ReadBoth(cfgPath, &plan.refusal);
    if (!read) return plan;
    FilePlan f = Unchanged(cfgPath, *read);
    // In the order they were disabled, each after the last; cut from the end of the file
    // first so the earlier blocks keep their places.
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    const auto blocks = DisabledBlocks(read->disabled);
    std::string cfg = read->cfg;
    for (std::size_t i : indexes) {
      const Enabling e = EnableSection(cfg, read->disabled, i);
      if (!e.found) {
        plan.refusal =
            QStringLiteral("\"%1\" holds no such disabled section.").arg(ShownPath(f.disabledPath));
        return plan;
      }
      cfg = e.cfgAfter;
      f.renumbered += int(e.renumbered.size());
      f.moved << Moved(e.header, blocks[i].title, read->disabled) +
                     QStringLiteral(" as [fltsim.%1]").arg(e.number);
    }
    f.cfgAfter = cfg;
    std::string rest;
    std::size_t at = 0;
    for (std::size_t i : indexes) {
      rest += read->disabled.substr(at, blocks[i].begin - at);
      at = blocks[i].end;
    }
    rest += read->disabled.substr(at);
    if (rest == text::kUtf8Bom || rest.find_first_not_of(" \t\r\n") == std::string::npos)
      rest.clear();
    f.disabledAfter = rest;
    plan.files.push_back(std::move(f));
  }
  return plan;
}

Outcome Execute(const Plan& plan, undo::UndoStore& store) {
  const QString& command = plan.command;
  if (!plan.refusal.isEmpty()) return Fail(command, plan.refusal);
  WriteLog(u"Executing %s of %d sections", {command, int(plan.files.size())});
  auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
  undo::UndoStep step;
  step.command = command;
  int sections = 0;
  for (const FilePlan& f : plan.files) {
    QString why;
    const auto now = ReadBoth(f.cfgPath, &why);
    if (!now || now->cfg != f.cfgBefore || now->disabled != f.disabledBefore ||
        now->disabledExisted != f.disabledExisted)
      return Fail(command, QStringLiteral("%1 changed since it was shown. Nothing was changed.")
                               .arg(ShownPath(f.cfgPath)));
    const bool disabledGoes = f.disabledAfter.empty();
    if (f.disabledExisted || !disabledGoes)
      step.files.push_back({f.disabledPath, bytes(f.disabledBefore), f.disabledExisted,
                            disabledGoes ? QByteArray() : undo::Sha1(bytes(f.disabledAfter))});
    step.files.push_back({f.cfgPath, bytes(f.cfgBefore), true, undo::Sha1(bytes(f.cfgAfter))});
    sections += int(f.moved.size());
  }
  step.summary = QStringLiteral("%1 sections in %2 files").arg(sections).arg(plan.files.size());
  try {
    store.Save(step);
  } catch (const std::exception& e) {
    return Fail(command, QStringLiteral("The undo step cannot be kept (%1). Nothing was changed.")
                             .arg(QString::fromUtf8(e.what())));
  }
  for (const FilePlan& f : plan.files) {
    try {
      if (f.disabledAfter.empty()) {
        if (f.disabledExisted && files::io::Remove(NativePath(f.disabledPath)) != 0)
          throw files::WriteError(NativePath(f.disabledPath), "it cannot be removed");
      } else {
        files::AtomicWriteFile(NativePath(f.disabledPath), f.disabledAfter);
      }
      files::AtomicWriteFile(NativePath(f.cfgPath), f.cfgAfter);
    } catch (const std::exception& e) {
      // What was written so far goes back through the step itself.
      const undo::UndoResult back = store.Undo(step);
      Outcome out = Fail(command, QString::fromUtf8(e.what()) +
                                      (back.done ? QStringLiteral(" Nothing was changed.")
                                                 : QLatin1Char(' ') + back.message));
      out.partly = !back.done;
      return out;
    }
    WriteLog(u"%s %d sections of %s", {command, int(f.moved.size()), f.cfgPath});
  }
  try {
    store.Update(step);
  } catch (const std::exception&) {
  }
  const QString what = sections == 1 ? QStringLiteral("1 section")
                                      : QStringLiteral("%1 sections").arg(sections);
  Outcome done{true, QStringLiteral("%1d %2.").arg(command, what)};
  done.stepId = step.id;
  return done;
}

}  // namespace hb::disable

namespace hb::disable {
namespace {

constexpr qint64 kNoteLimit = 8192;  // a path, however long, is far below

QString Clean(const QString& path) {
  QString p = QDir::cleanPath(QDir::fromNativeSeparators(path));
  while (p.size() > 1 && p.endsWith(u'/')) p.chop(1);
  return p;
}

bool Inside(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + u'/');
}

}  // namespace

QString AircraftPlan::Question() const {
  const QString name = QFileInfo(from).fileName();
  if (command == QLatin1String("Disable"))
    return QStringLiteral(
               "Disable the aircraft %1?\n\nIts folder %2 moves to %3, where neither the "
               "simulator nor the catalogue's search looks. Enable moves it back.")
        .arg(name, ShownPath(from), ShownPath(to));
  return QStringLiteral("Enable the aircraft %1?\n\nIts folder %2 moves back to %3.")
      .arg(name, ShownPath(from), ShownPath(to));
}

AircraftPlan PlanDisableAircraft(const QString& folder, const QString& disabledRoot,
                                 const QStringList& searched) {
  AircraftPlan plan;
  plan.command = QStringLiteral("Disable");
  plan.from = Clean(folder);
  const QString root = Clean(disabledRoot);
  if (root.isEmpty()) {
    plan.refusal = QStringLiteral("No folder of disabled aircraft is set (Extras > Options).");
    return plan;
  }
  plan.to = root + u'/' + QFileInfo(plan.from).fileName();
  plan.notePath = plan.to + QLatin1String(kOriginSuffix);
  plan.note = plan.from.toUtf8() + '\n';
  if (!QFileInfo(plan.from).isDir()) {
    plan.refusal = QStringLiteral("The folder %1 is gone.").arg(ShownPath(plan.from));
  } else if (Inside(root, plan.from)) {
    plan.refusal = QStringLiteral("The folder of disabled aircraft %1 lies inside the aircraft's "
                                  "folder.").arg(ShownPath(root));
  } else if (QFileInfo::exists(plan.to) || QFileInfo(plan.to).isSymLink() ||
             QFileInfo::exists(plan.notePath)) {
    plan.refusal = QStringLiteral("%1 exists already: nothing is moved over it.").arg(ShownPath(plan.to));
  } else {
    for (const QString& s : searched) {
      const QString f = Clean(s);
      if (!f.isEmpty() && Inside(root, f)) {
        plan.refusal = QStringLiteral(
                           "The folder of disabled aircraft %1 lies inside the searched folder "
                           "%2, where the aircraft would still be found. Choose another one in "
                           "Extras > Options.")
                           .arg(ShownPath(root), ShownPath(f));
        break;
      }
    }
  }
  return plan;
}

AircraftPlan PlanEnableAircraft(const QString& cfgPath, const QString& disabledRoot) {
  AircraftPlan plan;
  plan.command = QStringLiteral("Enable");
  const QString root = Clean(disabledRoot);
  const QString cfg = Clean(cfgPath);
  if (root.isEmpty() || !cfg.startsWith(root + u'/')) {
    plan.refusal = QStringLiteral("%1 is not in the folder of disabled aircraft.").arg(ShownPath(cfg));
    return plan;
  }
  // The folder directly in the root that holds it is what Disable moved there.
  const QString below = cfg.mid(root.size() + 1);
  plan.from = root + u'/' + below.section(u'/', 0, 0);
  plan.notePath = plan.from + QLatin1String(kOriginSuffix);
  QFile note(plan.notePath);
  if (!note.open(QIODevice::ReadOnly) || note.size() > kNoteLimit) {
    plan.refusal = QStringLiteral("Where %1 came from is not known (%2 is missing or unreadable); "
                                  "move it back by hand.")
                       .arg(ShownPath(plan.from), ShownPath(plan.notePath));
    return plan;
  }
  plan.note = note.read(kNoteLimit);
  plan.to = Clean(QString::fromUtf8(plan.note).trimmed());
  if (plan.to.isEmpty() || QDir::isRelativePath(plan.to) || plan.to.contains(u'\n') ||
      Inside(plan.to, root)) {
    plan.refusal = QStringLiteral("%1 names no place to move %2 back to.")
                       .arg(ShownPath(plan.notePath), ShownPath(plan.from));
  } else if (QFileInfo::exists(plan.to) || QFileInfo(plan.to).isSymLink()) {
    plan.refusal = QStringLiteral("%1 exists already: nothing is moved over it.").arg(ShownPath(plan.to));
  } else if (!QFileInfo(QFileInfo(plan.to).path()).isDir()) {
    plan.refusal = QStringLiteral("The folder %1 is gone.").arg(ShownPath(QFileInfo(plan.to).path()));
  }
  return plan;
}

Outcome Execute(const std::vector<AircraftPlan>& plans, undo::UndoStore& store) {
  if (plans.empty()) return {false, QStringLiteral("Nothing to do.")};
  const QString& command = plans.front().command;
  for (const AircraftPlan& p : plans)
    if (!p.refusal.isEmpty()) return Fail(command, p.refusal);
  const bool disable = command == QLatin1String("Disable");
  WriteLog(u"Executing %s of %d aircraft folders", {command, int(plans.size())});
  undo::UndoStep step;
  step.command = command;
  step.summary = plans.size() == 1
                     ? QStringLiteral("aircraft folder %1").arg(QFileInfo(plans.front().from).fileName())
                     : QStringLiteral("%1 aircraft folders").arg(plans.size());
  for (const AircraftPlan& p : plans) {
    if (disable && !QDir().mkpath(QFileInfo(p.to).path()))
      return Fail(command, QStringLiteral("The folder %1 cannot be made. Nothing was changed.")
                               .arg(ShownPath(QFileInfo(p.to).path())));
    if (disable)
      step.files.push_back({p.notePath, QByteArray(), false, undo::Sha1(p.note)});
    else
      step.files.push_back({p.notePath, p.note, true, QByteArray()});
    step.moved.push_back({p.from, p.to});
  }
  try {
    store.Save(step);
  } catch (const std::exception& e) {
    return Fail(command, QStringLiteral("The undo step cannot be kept (%1). Nothing was changed.")
                             .arg(QString::fromUtf8(e.what())));
  }
  std::vector<const AircraftPlan*> done;
  // What a failure leaves: the folders moved go back, the notes as they were.
  const auto putBack = [&](const QString& why) {
    QStringList left;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      const AircraftPlan& p = **it;
      if (!undo::MoveNoReplace(p.to, p.from)) left << ShownPath(p.to);
      try {
        if (disable)
          files::io::Remove(NativePath(p.notePath));
        else
          files::AtomicWriteFile(NativePath(p.notePath),
                                 std::string(p.note.constData(), std::size_t(p.note.size())));
      } catch (const std::exception&) {
        left << ShownPath(p.notePath);
      }
    }
    if (left.isEmpty()) {
      store.Drop(step.id);
      return Fail(command, why + QStringLiteral(" Nothing was changed."));
    }
    Outcome out = Fail(command, why + QStringLiteral(" Still changed: ") + left.join(u", "));
    out.partly = true;
    return out;
  };
  QString why;
  for (const AircraftPlan& p : plans) {
    if (disable) {
      // The note first: a folder there is never without its way back.
      if (QFileInfo::exists(p.notePath) || QFileInfo(p.notePath).isSymLink())
        return putBack(QStringLiteral("%1 exists already.").arg(ShownPath(p.notePath)));
      try {
        files::AtomicWriteFile(NativePath(p.notePath),
                               std::string(p.note.constData(), std::size_t(p.note.size())));
      } catch (const std::exception& e) {
        return putBack(QString::fromUtf8(e.what()));
      }
      if (!undo::MoveNoReplace(p.from, p.to, &why)) {
        files::io::Remove(NativePath(p.notePath));
        return putBack(QStringLiteral("%1 cannot be moved: %2.").arg(ShownPath(p.from), why));
      }
    } else {
      if (!undo::MoveNoReplace(p.from, p.to, &why))
        return putBack(QStringLiteral("%1 cannot be moved: %2.").arg(ShownPath(p.from), why));
      if (files::io::Remove(NativePath(p.notePath)) != 0 && QFileInfo::exists(p.notePath)) {
        undo::MoveNoReplace(p.to, p.from);
        return putBack(QStringLiteral("%1 cannot be removed.").arg(ShownPath(p.notePath)));
      }
    }
    done.push_back(&p);
    WriteLog(u"%sd the aircraft folder %s: it is now %s", {command, p.from, p.to});
  }
  try {
    store.Update(step);
  } catch (const std::exception&) {
  }
  Outcome out{true, plans.size() == 1
                        ? QStringLiteral("%1d the aircraft %2.").arg(command, QFileInfo(plans.front().from).fileName())
                        : QStringLiteral("%1d %2 aircraft.").arg(command).arg(plans.size())};
  out.stepId = step.id;
  return out;
}

}  // namespace hb::disable
