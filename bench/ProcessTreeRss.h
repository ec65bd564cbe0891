#pragma once

// The resident memory of this program and its helper processes (the
// WebEngine processes), from /proc, for the benchmarks of browser views.

#include <QDir>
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

}  // namespace benchsupport
