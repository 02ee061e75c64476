/*
 * Keeps the pointers the program registers at start-up and hands them back by id. Registration and
 * lookup meet in one process-wide table, and each public call holds its lock for the whole body.
 * The lock covers the table only: a returned pointer is used after the lock is released, so what
 * it refers to must stay alive on its own.
 */
#include "afx/core/resources.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

struct IconData {
  const unsigned char* bytes;
  std::size_t size;
};

// The program's resource table. Filled at start-up, read afterwards; the lock only guards
// against a test registering while another thread reads.
struct ResourceTable {
  std::mutex lock;
  std::map<UINT, const DialogTemplate*> dialogs;
  std::map<UINT, const char*> strings;
  std::map<UINT, IconData> icons;
  const VersionBlock* version = nullptr;
};

// Built on the first call, so registering works even from another file's static initialiser.
ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

}  // namespace

void AfxRegisterDialogTemplate(UINT nID, const DialogTemplate* pTemplate) {
  // The mutex is not recursive: calling another function of this table while the guard is held
  // would deadlock.
  std::lock_guard guard(Table().lock);
  // Null removes the entry, and a second registration of the same id replaces the first.
  if (pTemplate)
    Table().dialogs[nID] = pTemplate;
  else
    Table().dialogs.erase(nID);
}

void AfxRegisterString(UINT nID, const char* pszText) {
  std::lock_guard guard(Table().lock);
  if (pszText)
    Table().strings[nID] = pszText;
  else
    Table().strings.erase(nID);
}

void AfxRegisterIcon(UINT nID, const unsigned char* pIcoFile, std::size_t nBytes) {
  std::lock_guard guard(Table().lock);
  if (pIcoFile)
    Table().icons[nID] = IconData{pIcoFile, nBytes};
  else
    Table().icons.erase(nID);
}

void AfxRegisterVersionInfo(const VersionBlock* pBlock) {
  std::lock_guard guard(Table().lock);
  Table().version = pBlock;
}

const DialogTemplate* AfxFindDialogTemplate(UINT nID) {
  std::lock_guard guard(Table().lock);
  auto it = Table().dialogs.find(nID);
  return it == Table().dialogs.end() ? nullptr : it->second;
}

const char* AfxFindString(UINT nID) {
  std::lock_guard guard(Table().lock);
  auto it = Table().strings.find(nID);
  return it == Table().strings.end() ? nullptr : it->second;
}

BOOL AfxFindIcon(UINT nID, const unsigned char** ppIcoFile, std::size_t* pnBytes) {
  std::lock_guard guard(Table().lock);
  auto it = Table().icons.find(nID);
  // On a miss the out parameters keep their old values. Either may be null when the caller wants
  // only the other.
  if (it == Table().icons.end()) return FALSE;
  if (ppIcoFile) *ppIcoFile = it->second.bytes;
  if (pnBytes) *pnBytes = it->second.size;
  return TRUE;
}

const VersionBlock* AfxFindVersionInfo() {
  std::lock_guard guard(Table().lock);
  return Table().version;
}

void AfxResetResources() {
  std::lock_guard guard(Table().lock);
  Table().dialogs.clear();
  Table().strings.clear();
  Table().icons.clear();
  Table().version = nullptr;
}
