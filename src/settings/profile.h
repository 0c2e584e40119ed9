// The settings object built on the spot from a profile name: integers and texts in one INI
// file (or, when the application names a registry key, under the current user), with the
// typed values on top. Reads never fail and give the default for anything missing; writes
// give the store's success. Every access is bracketed by the settings guard, goes through
// the profile cache, can be traced ([Debug] Log) and can write what it read back ([Debug] Write).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "util/lock_markers.h"

namespace win {
class Window;
}

// Brackets every store access of every profile and the list of prepared files.
CriticalS& SettingsGuard();

// The full path of a profile file for a name ("" : the program's title), with ".ini" added
// unless it ends so, in the settings base folder unless it names a folder. The first call in
// a process for an existing file that is not UTF-16 yet puts the three-line header in front
// and converts it to UTF-16LE; a missing file is made so, holding the header alone.
std::wstring PrepareProfileFile(const std::wstring& name);
// The three comment lines that head a prepared file, dated now.
[[nodiscard]] std::wstring ProfileHeader();

// Section, key and text parameters are null where the caller leaves them out.
class Profile {
 public:
  // "" : the application's own settings file; a plain name: that name with ".ini" in the
  // settings base folder.
  explicit Profile(const std::wstring& name);
  virtual ~Profile() = default;
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;

  virtual int GetInt(const wchar_t* section, const wchar_t* key, int def);
  virtual bool WriteInt(const wchar_t* section, const wchar_t* key, int value);
  virtual std::wstring GetString(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  virtual bool WriteString(const wchar_t* section, const wchar_t* key, const wchar_t* text);
  // True when the key was missing and the default has been written.
  virtual bool AddStringIfMissing(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  virtual bool AddIntIfMissing(const wchar_t* section, const wchar_t* key, int def);
  virtual int64_t GetInt64(const wchar_t* section, const wchar_t* key, int64_t def);
  virtual bool WriteInt64(const wchar_t* section, const wchar_t* key, int64_t value);
  virtual double GetDouble(const wchar_t* section, const wchar_t* key, double def);
  virtual bool WriteDouble(const wchar_t* section, const wchar_t* key, double value);
  virtual RECT GetRect(const wchar_t* section, const wchar_t* key, const RECT& def);
  virtual bool WriteRect(const wchar_t* section, const wchar_t* key, const RECT& value);
  virtual POINT GetPoint(const wchar_t* section, const wchar_t* key, const POINT& def);
  virtual bool WritePoint(const wchar_t* section, const wchar_t* key, const POINT& value);
  virtual int64_t GetInt64Halves(const wchar_t* section, const wchar_t* key, int64_t def);
  virtual bool WriteInt64Halves(const wchar_t* section, const wchar_t* key, int64_t value);
  virtual double GetDoublePlain(const wchar_t* section, const wchar_t* key, double def);
  virtual bool WriteDoublePlain(const wchar_t* section, const wchar_t* key, double value);
  virtual RECT GetRectPlain(const wchar_t* section, const wchar_t* key, const RECT& def);
  virtual bool WriteRectPlain(const wchar_t* section, const wchar_t* key, const RECT& value);
  virtual POINT GetPointPlain(const wchar_t* section, const wchar_t* key, const POINT& def);
  virtual bool WritePointPlain(const wchar_t* section, const wchar_t* key, const POINT& value);
  // The store itself, without the guard and without write-back.
  virtual int ReadIntRaw(const wchar_t* section, const wchar_t* key, int def);
  virtual bool StoreIntRaw(const wchar_t* section, const wchar_t* key, int value);
  virtual std::wstring ReadStringRaw(const wchar_t* section, const wchar_t* key, const wchar_t* def);
  virtual bool StoreStringRaw(const wchar_t* section, const wchar_t* key, const wchar_t* text);
  virtual std::wstring GetName() { return name_; }

  // Window placement, in the section "Position" and its sub-sections. The DPI is stored with
  // every rectangle and a change of it detected at every restore.
  // The window's rectangle (or the one given) and the DPI under its placement key; a minimised
  // window or none stores nothing. True when a rectangle was stored.
  virtual bool SaveWindowRect(const win::Window* wnd, const std::wstring& name, const RECT* rect = nullptr);
  // A frame's normal rectangle and whether it was minimised or maximised.
  virtual bool SaveFramePlacement(const win::Window* wnd, const RECT* rect = nullptr);
  // Moves the window to its stored rectangle, scaled to the window's DPI when saved at
  // another, fitted into the work area of its monitor; leaves it where it is when nothing
  // placeable is stored. Always true.
  virtual bool RestoreWindowRect(const win::Window* wnd, const std::wstring& name);
  virtual bool RestoreFramePlacement(const win::Window* wnd);
  virtual bool StoreWindowRect(const std::wstring& name, const RECT& rect);

  virtual int FindCachedInt(const wchar_t* section, const wchar_t* key);
  virtual int FindCachedString(const wchar_t* section, const wchar_t* key);
  virtual bool CacheInt(const wchar_t* section, const wchar_t* key, int value);
  virtual bool CacheString(const wchar_t* section, const wchar_t* key, const wchar_t* text);
  virtual bool ExpireCaches();

  [[nodiscard]] int32_t WriteBackFlag() const { return write_back_; }
  [[nodiscard]] int32_t LogFlag() const { return log_; }

 private:
  // The suffixed key of a typed read: read (and written back) for its own sake only.
  void ReadSuffixed(const wchar_t* section, const wchar_t* key, const std::wstring& def);
  // Drops a cached value that the store refused, so that reads do not show it.
  void ForgetCached(bool text, const wchar_t* section, const wchar_t* key);

  std::wstring name_;
  int32_t write_back_ = 0;
  int32_t log_ = 0;
};

// A profile with folder-path settings in the section "FilePath".
class Env : public Profile {
 public:
  explicit Env(const std::wstring& name) : Profile(name) {}

  // Ends in a backslash; ".\" when nothing is set.
  virtual std::wstring GetFilePath(const wchar_t* key, const wchar_t* def);
  virtual bool WriteFilePath(const wchar_t* key, const std::wstring& path);
};

// The registry key path of a profile section: "Software\<registry key>\<name>\<section>".
[[nodiscard]] std::wstring MakeProfileKeyPath(const std::wstring& name, const std::wstring& section);
