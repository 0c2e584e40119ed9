// A named settings store with groups and values that lives in the registry under the current
// user or in an INI file in the tool settings folder, with one interface for both. This
// program names no registry key, so its stores are INI files ("Tool" is Tool.ini).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// RI_app: an application's registry-or-INI settings store, as described above: one name, and
// numbers and texts by group and value name.
class RI_app {
 public:
  explicit RI_app(const std::wstring& name);
  virtual ~RI_app();
  RI_app(const RI_app&) = delete;
  RI_app& operator=(const RI_app&) = delete;

  virtual bool SetRegistryMode(bool registry);
  // Reads give the default on any failure.
  virtual uint32_t GetNumber(const wchar_t* group, const wchar_t* name, uint32_t def);
  virtual uint64_t GetNumber64(const wchar_t* group, const wchar_t* name, uint64_t def);
  virtual std::wstring GetText(const wchar_t* group, const wchar_t* name, const wchar_t* def);
  virtual bool SetNumber(const wchar_t* group, const wchar_t* name, uint32_t value);
  virtual bool SetNumber64(const wchar_t* group, const wchar_t* name, uint64_t value);
  // No name: the whole group goes; no text: the value goes.
  virtual bool SetText(const wchar_t* group, const wchar_t* name, const wchar_t* text);
  // Registry mode only: the group's key is open (created when missing).
  virtual bool OpenGroup(const wchar_t* group);

  // The caller's integer types, forwarded unchanged (16-bit values widened with their sign).
  uint32_t GetNumber(const std::wstring& g, const std::wstring& n, uint32_t d) { return GetNumber(g.c_str(), n.c_str(), d); }
  uint32_t GetNumber(const std::wstring& g, const std::wstring& n, int32_t d) { return GetNumber(g, n, static_cast<uint32_t>(d)); }
  uint32_t GetNumber(const std::wstring& g, const std::wstring& n, long d) { return GetNumber(g, n, static_cast<uint32_t>(d)); }
  uint32_t GetNumber(const std::wstring& g, const std::wstring& n, int16_t d) { return GetNumber(g, n, static_cast<uint32_t>(static_cast<int32_t>(d))); }
  uint64_t GetNumber64(const std::wstring& g, const std::wstring& n, uint64_t d) { return GetNumber64(g.c_str(), n.c_str(), d); }
  uint64_t GetNumber64(const std::wstring& g, const std::wstring& n, int64_t d) { return GetNumber64(g, n, static_cast<uint64_t>(d)); }
  std::wstring GetText(const std::wstring& g, const std::wstring& n, const std::wstring& d) { return GetText(g.c_str(), n.c_str(), d.c_str()); }
  bool SetNumber(const std::wstring& g, const std::wstring& n, uint32_t v) { return SetNumber(g.c_str(), n.c_str(), v); }
  bool SetNumber(const std::wstring& g, const std::wstring& n, int32_t v) { return SetNumber(g, n, static_cast<uint32_t>(v)); }
  bool SetNumber(const std::wstring& g, const std::wstring& n, long v) { return SetNumber(g, n, static_cast<uint32_t>(v)); }
  bool SetNumber(const std::wstring& g, const std::wstring& n, int16_t v) { return SetNumber(g, n, static_cast<uint32_t>(static_cast<int32_t>(v))); }
  bool SetNumber64(const std::wstring& g, const std::wstring& n, uint64_t v) { return SetNumber64(g.c_str(), n.c_str(), v); }
  bool SetNumber64(const std::wstring& g, const std::wstring& n, int64_t v) { return SetNumber64(g, n, static_cast<uint64_t>(v)); }

  [[nodiscard]] bool RegistryMode() const { return registry_; }
  [[nodiscard]] const std::wstring& IniPath() const { return ini_path_; }
  [[nodiscard]] const std::wstring& RegistryPath() const { return registry_path_; }

 private:
  bool OpenStoreKey(HKEY root, const std::wstring& path);
  void CloseStoreKey();
  // The value's type and size; false (with the "REG_get error " line) when it cannot be asked.
  bool QueryValue(const wchar_t* name, DWORD& type, DWORD& size);
  std::wstring ReadStoreText(const wchar_t* name, const wchar_t* def);
  bool WriteStoreText(const wchar_t* name, const wchar_t* text);

  bool registry_ = false;
  std::wstring name_;
  std::wstring ini_path_;
  std::wstring registry_path_;
  HKEY root_ = nullptr;
  HKEY key_ = nullptr;
  std::wstring key_path_;
  REGSAM rights_ = 0;
};

// RI_env: the registry-or-INI store for environment settings, such as the update server.
// The store the update check opens; the same in every respect.
class RI_env : public RI_app {
 public:
  using RI_app::RI_app;
};

// The INI forms: reads give the default unless file, section and key are all given; a write
// that fails is reported and tried again up to ten times.
[[nodiscard]] std::wstring ReadIniText(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                                       const std::wstring& def);
bool WriteIniText(const std::wstring& file, const wchar_t* section, const wchar_t* key, const wchar_t* text);
