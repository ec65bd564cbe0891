#pragma once

// For the benchmarks of browser views: the resident memory of this program
// and its helper processes (the WebEngine processes), from /proc, and child
// runs of the benchmark with or without one renderer per site (the browser
// reads its flags once, at start).

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <unistd.h>

namespace benchsupport {

// Resident kB of a process, from /proc.
inline long RssKb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      status >> kb;
      return kb;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// This process and every descendant (the WebEngine processes).
inline long TreeRssKb() {
  std::map<int, int> parent;
  for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
    bool ok = false;
    const int pid = name.toInt(&ok);
    if (!ok) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2) parent[pid] = ppid;
  }
  std::set<int> tree = {static_cast<int>(getpid())};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parent) {
      if (tree.count(ppid) != 0 && tree.insert(pid).second) grew = true;
    }
  }
  long kb = 0;
  for (int pid : tree) kb += RssKb(pid);
  return kb;
}

// Runs this program with `args`, "--process-per-site" added to or taken from
// the browser's flags; its standard output once it has ended.
inline QString RunChild(const QStringList& args, bool per_site, int limit_ms) {
  QProcess child;
  auto env = QProcessEnvironment::systemEnvironment();
  QString flags = env.value("QTWEBENGINE_CHROMIUM_FLAGS");
  flags.remove("--process-per-site");
  if (per_site) flags += " --process-per-site";
  env.insert("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), args);
  child.waitForFinished(limit_ms);
  return QString::fromUtf8(child.readAllStandardOutput());
}

}  // namespace benchsupport
