// The table of in-process classes and device categories that CoCreateInstance and the device
// enumerator consult: the layer's stand-in for the system's class registrations.
//
// The process table is filled explicitly at start-up (see system/system_registry.h); a test
// builds a table of its own and installs it with ScopedClassRegistry.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "com/guid.h"
#include "com/hresult.h"

// Creates a new instance and returns the interface iid through ppv (null on failure).
using ClassFactoryFn = HRESULT (*)(REFIID iid, void** ppv);

// One member of a device category, as a moniker sees it.
struct CategoryMember {
  CLSID clsid{};                               // what BindToObject creates
  std::optional<std::u16string> friendlyName;  // "FriendlyName"; absent when the member has none
  bool hasPropertyBag = true;                  // false: BindToStorage fails
};

// A filter that the graph may insert on its own when it renders a pin, with its merit.
struct RegisteredFilter {
  CLSID clsid{};
  DWORD merit = 0;  // higher is tried first
};

class ClassRegistry {
 public:
  void RegisterClass(const CLSID& clsid, ClassFactoryFn factory);
  void UnregisterClass(const CLSID& clsid);
  // The factory for clsid, or null when it is not registered.
  ClassFactoryFn FindClass(const CLSID& clsid) const;
  // Every registered class, in registration order.
  std::vector<CLSID> Classes() const;

  // Appends a member to a category; members are enumerated in the order they were added.
  void AddCategoryMember(const GUID& category, CategoryMember member);
  std::vector<CategoryMember> CategoryMembers(const GUID& category) const;

  // The filters a render may add by itself. Registering a class again replaces its merit.
  void RegisterFilter(const CLSID& clsid, DWORD merit);
  // Highest merit first; equal merits in registration order.
  std::vector<RegisteredFilter> RegisteredFilters() const;

 private:
  struct ClassEntry {
    CLSID clsid;
    ClassFactoryFn factory;
  };
  struct Category {
    GUID id;
    std::vector<CategoryMember> members;
  };
  mutable std::mutex mutex_;
  std::vector<ClassEntry> classes_;
  std::vector<Category> categories_;
  std::vector<RegisteredFilter> filters_;
};

// The table in effect for the process.
ClassRegistry& CoGetClassRegistry();

// Puts another table in effect for its lifetime (tests).
class ScopedClassRegistry {
 public:
  explicit ScopedClassRegistry(ClassRegistry& registry);
  ~ScopedClassRegistry();
  ScopedClassRegistry(const ScopedClassRegistry&) = delete;
  ScopedClassRegistry& operator=(const ScopedClassRegistry&) = delete;

 private:
  ClassRegistry* previous_;
};
