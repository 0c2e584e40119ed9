// The user's own values of a named store, in the registry under the current user
// (Software\Fennic\<store>\<group>, where the registry-or-INI store keeps them in registry
// mode). Values that choose what runs or opens come from here when the shared file may not
// supply them, and values that belong to one user (the update count) always live here.
#pragma once

#include <cstdint>
#include <string>

[[nodiscard]] std::wstring UserStoreKey(const std::wstring& store, const std::wstring& group);
// Reads give the default for a missing key or value and for a value of another type.
[[nodiscard]] std::wstring UserStoreText(const std::wstring& store, const std::wstring& group, const std::wstring& name,
                                         const std::wstring& def);
[[nodiscard]] uint32_t UserStoreNumber(const std::wstring& store, const std::wstring& group, const std::wstring& name,
                                       uint32_t def);
// Creates the key when missing.
bool SetUserStoreNumber(const std::wstring& store, const std::wstring& group, const std::wstring& name, uint32_t value);
bool SetUserStoreText(const std::wstring& store, const std::wstring& group, const std::wstring& name,
                      const std::wstring& text);
