/*
 * Reads and writes one user's values in the registry under CurrentUserRoot. Each value lives at
 * the tool's registry base, then the store, then the group. Every call builds its own RegAccess,
 * so no state is kept between calls.
 */
#include "settings/user_store.h"

#include "settings/location.h"
#include "settings/reg_access.h"
#include "util/system.h"

std::wstring UserStoreKey(const std::wstring& store, const std::wstring& group) {
  // Store "Tool" with group "Update" gives the base followed by \Tool\Update.
  return GetToolRegistryBase() + L"\\" + store + L"\\" + group;
}

std::wstring UserStoreText(const std::wstring& store, const std::wstring& group, const std::wstring& name,
                           const std::wstring& def) {
  RegAccess reg;
  // The key path is rebuilt on each call, so a changed registry base takes effect at once.
  return reg.GetString(CurrentUserRoot(), UserStoreKey(store, group), name, def);
}

uint32_t UserStoreNumber(const std::wstring& store, const std::wstring& group, const std::wstring& name, uint32_t def) {
  RegAccess reg;
  return reg.GetDword(CurrentUserRoot(), UserStoreKey(store, group), name, def);
}

bool SetUserStoreNumber(const std::wstring& store, const std::wstring& group, const std::wstring& name, uint32_t value) {
  RegAccess reg;
  return reg.SetDword(CurrentUserRoot(), UserStoreKey(store, group), name, value);
}

bool SetUserStoreText(const std::wstring& store, const std::wstring& group, const std::wstring& name,
                      const std::wstring& text) {
  RegAccess reg;
  // The text is passed as a C string, so any embedded null character ends it.
  return reg.SetString(CurrentUserRoot(), UserStoreKey(store, group), name.c_str(), text.c_str());
}
