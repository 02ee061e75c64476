/*
 * Keeps classes, category members and filter merits in vectors that are searched linearly, under
 * one mutex. Queries return copies, so a caller walks its result without the lock and does not see
 * later changes. CoGetClassRegistry chooses the table: the one g_current points to, or the process
 * table while that is null.
 */
#include "com/class_registry.h"

#include <algorithm>
#include <atomic>

namespace {
ClassRegistry& ProcessTable() {
  static ClassRegistry table;
  return table;
}
std::atomic<ClassRegistry*> g_current{nullptr};
}  // namespace

void ClassRegistry::RegisterClass(const CLSID& clsid, ClassFactoryFn factory) {
  std::lock_guard lock(mutex_);
  for (auto& e : classes_) {
    if (e.clsid == clsid) {
      // Replaced in place: the class keeps its position in Classes(), and a CLSID has at most one
      // entry.
      e.factory = factory;
      return;
    }
  }
  classes_.push_back({clsid, factory});
}

void ClassRegistry::UnregisterClass(const CLSID& clsid) {
  std::lock_guard lock(mutex_);
  std::erase_if(classes_, [&](const ClassEntry& e) { return e.clsid == clsid; });
}

ClassFactoryFn ClassRegistry::FindClass(const CLSID& clsid) const {
  std::lock_guard lock(mutex_);
  for (const auto& e : classes_)
    if (e.clsid == clsid) return e.factory;
  return nullptr;
}

std::vector<CLSID> ClassRegistry::Classes() const {
  std::lock_guard lock(mutex_);
  std::vector<CLSID> out;
  out.reserve(classes_.size());
  for (const auto& e : classes_) out.push_back(e.clsid);
  return out;
}

// Duplicates are not looked for: a member added twice is listed twice.
void ClassRegistry::AddCategoryMember(const GUID& category, CategoryMember member) {
  std::lock_guard lock(mutex_);
  for (auto& c : categories_) {
    if (c.id == category) {
      c.members.push_back(std::move(member));
      return;
    }
  }
  categories_.push_back({category, {std::move(member)}});
}

std::vector<CategoryMember> ClassRegistry::CategoryMembers(const GUID& category) const {
  std::lock_guard lock(mutex_);
  for (const auto& c : categories_)
    if (c.id == category) return c.members;
  return {};
}

void ClassRegistry::RegisterFilter(const CLSID& clsid, DWORD merit) {
  std::lock_guard lock(mutex_);
  for (auto& f : filters_) {
    if (f.clsid == clsid) {
      f.merit = merit;
      return;
    }
  }
  filters_.push_back({clsid, merit});
}

std::vector<RegisteredFilter> ClassRegistry::RegisteredFilters() const {
  std::vector<RegisteredFilter> out;
  {
    std::lock_guard lock(mutex_);
    out = filters_;
  }
  // Sorts the copy after the lock is released. Merits registered as 2, 5, 2 come out as 5, then
  // the first 2, then the second.
  std::stable_sort(out.begin(), out.end(),
                   [](const RegisteredFilter& a, const RegisteredFilter& b) { return a.merit > b.merit; });
  return out;
}

ClassRegistry& CoGetClassRegistry() {
  ClassRegistry* current = g_current.load(std::memory_order_acquire);
  return current ? *current : ProcessTable();
}

// Scopes can nest as long as they end in reverse order, since each puts back the table it found.
// The registry is held by address and must outlive the scope.
ScopedClassRegistry::ScopedClassRegistry(ClassRegistry& registry)
    : previous_(g_current.exchange(&registry, std::memory_order_acq_rel)) {}

ScopedClassRegistry::~ScopedClassRegistry() { g_current.store(previous_, std::memory_order_release); }
